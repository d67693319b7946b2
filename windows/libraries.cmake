# The C libraries of the Windows build, cross-compiled from Debian's source packages in the
# build tree (cmake/debian_source.cmake), under the target names that the Linux build gets from
# find_package and pkg-config, so that the rest of the build does not tell the two apart.
#
# Which are DLLs and why:
#  - libpng (with zlib) and giflib are DLLs beside the programs, as on Linux: quadshow opens
#    them at their first use, so that a run that writes no PNG or GIF loads neither.
#  - SDL2 is linked into the window module (quadshow-window.dll), which quadshow already loads
#    only for a window or sound: a DLL of its own would be one more file to load at the same
#    moment, which nothing else shares.
#  - libimagequant and libjpeg are linked into lostool, the one program that uses them.
#  - GoogleTest is linked into the test program.
include(${PROJECT_SOURCE_DIR}/cmake/debian_source.cmake)

# Their warnings are theirs; the programs are built without the MinGW runtime DLLs
# (libstdc++, libgcc, winpthread), so that the zip needs none of them.
function(quadshow_foreign_library target)
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
add_link_options(-static $<$<CONFIG:Release>:-s>)
# MinGW's C headers give M_PI and localtime_r only when asked, as the POSIX headers do.
add_compile_definitions(_USE_MATH_DEFINES _POSIX_THREAD_SAFE_FUNCTIONS)
# Windows finds a program's DLLs beside it: every program and DLL of the build in one folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

debian_source(zlib zlib_dir)
debian_zlib_sources(${zlib_dir} zlib_sources)
add_library(win_zlib SHARED ${zlib_sources})
target_include_directories(win_zlib SYSTEM PUBLIC ${zlib_dir})
quadshow_foreign_library(win_zlib)
set_target_properties(win_zlib PROPERTIES OUTPUT_NAME zlib1)

debian_source(libpng1.6 png_dir)
debian_png_sources(${png_dir} ${CMAKE_BINARY_DIR}/png png_sources)
add_library(win_png SHARED ${png_sources})
target_include_directories(win_png SYSTEM PUBLIC ${png_dir} ${CMAKE_BINARY_DIR}/png)
target_link_libraries(win_png PUBLIC win_zlib)
quadshow_foreign_library(win_png)
set_target_properties(win_png PROPERTIES OUTPUT_NAME libpng16)
add_library(PNG::PNG ALIAS win_png)
set(PNG_INCLUDE_DIRS ${png_dir} ${CMAKE_BINARY_DIR}/png)
set(QUADSHOW_LIBPNG_FILE libpng16.dll)

debian_source(giflib gif_dir)
add_library(win_gif SHARED
  ${gif_dir}/dgif_lib.c ${gif_dir}/egif_lib.c ${gif_dir}/gif_err.c ${gif_dir}/gif_font.c
  ${gif_dir}/gif_hash.c ${gif_dir}/gifalloc.c ${gif_dir}/openbsd-reallocarray.c ${gif_dir}/quantize.c)
target_include_directories(win_gif SYSTEM PUBLIC ${gif_dir})
quadshow_foreign_library(win_gif)
set_target_properties(win_gif PROPERTIES OUTPUT_NAME libgif)
add_library(PkgConfig::GIFLIB ALIAS win_gif)
set(GIFLIB_INCLUDE_DIRS ${gif_dir})
set(QUADSHOW_GIFLIB_FILE libgif.dll)

debian_source(libimagequant imagequant_dir)
debian_imagequant_sources(${imagequant_dir} imagequant_sources)
add_library(win_imagequant STATIC ${imagequant_sources})
target_include_directories(win_imagequant SYSTEM PUBLIC ${imagequant_dir})
target_compile_options(win_imagequant PRIVATE -w -std=c99)
add_library(PkgConfig::IMAGEQUANT ALIAS win_imagequant)

# libjpeg-turbo's own build, without its SIMD code (which needs nasm), as a static library: a
# project of its own, since it registers its own tests, which are not ours to run.
debian_source(libjpeg-turbo jpeg_dir)
include(ExternalProject)
set(jpeg_build ${CMAKE_BINARY_DIR}/libjpeg-turbo)
ExternalProject_Add(win_jpeg_build
  SOURCE_DIR ${jpeg_dir}
  BINARY_DIR ${jpeg_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER} -DCMAKE_POLICY_DEFAULT_CMP0048=NEW
             -DCMAKE_INSTALL_PREFIX=${jpeg_build}/install -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -Wno-dev
  # Within the build's own share of the machine.
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${jpeg_build} --target jpeg-static -j 2
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${jpeg_build}/libjpeg.a)
add_library(win_jpeg STATIC IMPORTED)
set_target_properties(win_jpeg PROPERTIES IMPORTED_LOCATION ${jpeg_build}/libjpeg.a)
file(MAKE_DIRECTORY ${jpeg_build})
target_include_directories(win_jpeg SYSTEM INTERFACE ${jpeg_dir} ${jpeg_build})
add_dependencies(win_jpeg win_jpeg_build)
add_library(JPEG::JPEG ALIAS win_jpeg)

# SDL2's own build, as a static library for the window module.
debian_source(libsdl2 sdl_dir)
set(SDL_SHARED OFF CACHE BOOL "" FORCE)
set(SDL_STATIC ON CACHE BOOL "" FORCE)
set(SDL_TEST OFF CACHE BOOL "" FORCE)
set(SDL2_DISABLE_SDL2MAIN ON CACHE BOOL "" FORCE)
add_subdirectory(${sdl_dir} ${CMAKE_BINARY_DIR}/sdl2 EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(SDL2-static PRIVATE -w)
add_library(PkgConfig::SDL2 ALIAS SDL2-static)
set(SDL2_FOUND TRUE)
set(SDL2_INCLUDE_DIRS ${sdl_dir}/include ${CMAKE_BINARY_DIR}/sdl2/include)

set(cli11_dir ${CMAKE_BINARY_DIR}/cli11)
debian_cli11_headers(${cli11_dir})
add_library(win_cli11 INTERFACE)
target_include_directories(win_cli11 SYSTEM INTERFACE ${cli11_dir})
add_library(CLI11::CLI11 ALIAS win_cli11)

# GoogleTest from the sources Debian installs with libgtest-dev.
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are missing (libgtest-dev; bash tools/setup.sh)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)  # defines GTest::gtest and GTest::gtest_main
