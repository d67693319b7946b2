# Run by CPack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS): takes out the
# postinst and postrm that CPack writes for any shared object under /usr/lib. They call
# ldconfig, which the modules in /usr/lib/quadshow do not need (the programs load them by
# path with dlopen; nothing links them), lintian warns of it, and a postrm keeps a removed
# package in dpkg's "config-files" state until it is purged. The package has no maintainer
# scripts of its own.
foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/unpacked)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${deb} failed")
  endif()
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb --build ${deb} failed")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
