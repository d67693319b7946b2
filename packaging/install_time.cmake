# Run by `cmake --install` (and by CPack): writes the files that name install paths with the
# prefix of this install, and installs them under DESTDIR.
function(quadshow_full_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()
quadshow_full_path(datadir "${QUADSHOW_DATADIR}")
quadshow_full_path(mandir "${QUADSHOW_MANDIR}")

# The names that the sources use.
set(PROJECT_VERSION ${QUADSHOW_VERSION})
quadshow_full_path(QUADSHOW_MODULES_DIR "${QUADSHOW_MODULES}")
set(QUADSHOW_PICTURES_DIR ${datadir}/quadshow/pictures)

# A folder of this install's own: installs may run side by side.
string(RANDOM LENGTH 12 run)
set(QUADSHOW_WORK ${QUADSHOW_WORK}/${run})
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
file(INSTALL ${QUADSHOW_WORK}/quadshow.desktop DESTINATION ${datadir}/applications)
file(REMOVE_RECURSE ${QUADSHOW_WORK})
