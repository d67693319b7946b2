# Sources of C libraries for the builds that cannot use this machine's installed libraries
# (the WebAssembly page, the Windows programs), taken from Debian's source packages of the
# release this machine runs, so that nothing is downloaded from elsewhere. They are fetched
# once into the build tree with apt-get source (deb-src entries: see tools/setup.sh) and
# compiled with the build's own compiler.

# Sets ${var} to the unpacked source folder of Debian source package `package`.
function(debian_source package var)
  set(root ${CMAKE_BINARY_DIR}/debian-source)
  file(GLOB found LIST_DIRECTORIES true ${root}/${package}-[0-9]*)
  list(FILTER found EXCLUDE REGEX "\\.(tar|dsc|gz|xz|bz2)")
  if(NOT found)
    find_program(APT_GET apt-get REQUIRED)
    # The release's own suite: these builds do not follow the security suite's updates,
    # and a mirror need not carry them.
    file(STRINGS /etc/os-release codename_line REGEX "^VERSION_CODENAME=")
    string(REGEX REPLACE "^VERSION_CODENAME=\"?([a-z]*)\"?$" "\\1" codename "${codename_line}")
    set(request ${package})
    if(codename)
      set(request ${package}/${codename})
    endif()
    file(MAKE_DIRECTORY ${root})
    message(STATUS "Fetching the Debian source package ${request}")
    execute_process(COMMAND ${APT_GET} source -qq ${request}
                    WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    file(GLOB found LIST_DIRECTORIES true ${root}/${package}-[0-9]*)
    list(FILTER found EXCLUDE REGEX "\\.(tar|dsc|gz|xz|bz2)")
    if(NOT status EQUAL 0 OR NOT found)
      message(FATAL_ERROR "apt-get source ${request} failed (are deb-src entries configured? "
                          "bash tools/setup.sh adds them):\n${err}")
    endif()
  endif()
  list(GET found 0 dir)
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# The C files of zlib and of libpng (its pnglibconf.h made from the prebuilt one into
# ${config_dir}) that the builds from Debian's sources compile.
function(debian_zlib_sources dir var)
  set(${var}
    ${dir}/adler32.c ${dir}/compress.c ${dir}/crc32.c ${dir}/deflate.c ${dir}/inffast.c
    ${dir}/inflate.c ${dir}/inftrees.c ${dir}/trees.c ${dir}/uncompr.c ${dir}/zutil.c
    PARENT_SCOPE)
endfunction()

function(debian_png_sources dir config_dir var)
  configure_file(${dir}/scripts/pnglibconf.h.prebuilt ${config_dir}/pnglibconf.h COPYONLY)
  set(${var}
    ${dir}/png.c ${dir}/pngerror.c ${dir}/pngget.c ${dir}/pngmem.c ${dir}/pngpread.c
    ${dir}/pngread.c ${dir}/pngrio.c ${dir}/pngrtran.c ${dir}/pngrutil.c ${dir}/pngset.c
    ${dir}/pngtrans.c ${dir}/pngwio.c ${dir}/pngwrite.c ${dir}/pngwtran.c ${dir}/pngwutil.c
    PARENT_SCOPE)
endfunction()

function(debian_imagequant_sources dir var)
  set(${var}
    ${dir}/blur.c ${dir}/kmeans.c ${dir}/libimagequant.c ${dir}/mediancut.c ${dir}/mempool.c
    ${dir}/nearest.c ${dir}/pam.c
    PARENT_SCOPE)
endfunction()

# CLI11 is headers only: Debian's installed copy, seen through a folder of its own (made in
# ${dir}) so that the rest of /usr/include stays out of a build for another system.
function(debian_cli11_headers dir)
  if(NOT EXISTS ${dir}/CLI/CLI.hpp)
    if(NOT EXISTS /usr/include/CLI/CLI.hpp)
      message(FATAL_ERROR "CLI11's headers are missing (libcli11-dev; bash tools/setup.sh)")
    endif()
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK /usr/include/CLI ${dir}/CLI SYMBOLIC)
  endif()
endfunction()
