# Run by `cmake --install` (and by CPack): writes the files that name install paths with the
# prefix of this install, and installs them under DESTDIR.
set(full_datadir ${QUADSHOW_DATADIR})
set(full_libdir ${QUADSHOW_LIBDIR})
if(NOT IS_ABSOLUTE "${full_datadir}")
  set(full_datadir "${CMAKE_INSTALL_PREFIX}/${full_datadir}")
endif()
if(NOT IS_ABSOLUTE "${full_libdir}")
  set(full_libdir "${CMAKE_INSTALL_PREFIX}/${full_libdir}")
endif()
set(mandir ${QUADSHOW_MANDIR})
if(NOT IS_ABSOLUTE "${mandir}")
  set(mandir "${CMAKE_INSTALL_PREFIX}/${mandir}")
endif()

# The names that the page sources use.
set(PROJECT_VERSION ${QUADSHOW_VERSION})
set(CMAKE_INSTALL_FULL_DATADIR ${full_datadir})
set(CMAKE_INSTALL_FULL_LIBDIR ${full_libdir})
set(QUADSHOW_PICTURES_DIR ${full_datadir}/quadshow/pictures)

file(MAKE_DIRECTORY ${QUADSHOW_WORK})
foreach(page ${QUADSHOW_PAGES})
  configure_file(${QUADSHOW_SOURCE}/man/${page} ${QUADSHOW_WORK}/${page} @ONLY)
  execute_process(COMMAND gzip -9nf ${QUADSHOW_WORK}/${page} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
  file(INSTALL ${QUADSHOW_WORK}/${page}.gz DESTINATION ${mandir}/man1)
endforeach()

configure_file(${QUADSHOW_SOURCE}/quadshow.desktop.in ${QUADSHOW_WORK}/quadshow.desktop @ONLY)
file(INSTALL ${QUADSHOW_WORK}/quadshow.desktop DESTINATION ${full_datadir}/applications)
