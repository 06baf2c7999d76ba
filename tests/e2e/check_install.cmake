# Installs the build into a scratch prefix and checks what lands where.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P check_install.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR} RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${_rc})")
endif()
foreach(_file bin/tidelark bin/tidelark-cli share/applications/com.wendmoor.tidelark.desktop
              share/icons/hicolor/64x64/apps/com.wendmoor.tidelark.png
              share/icons/hicolor/scalable/apps/com.wendmoor.tidelark.svg
              share/metainfo/com.wendmoor.tidelark.metainfo.xml
              share/man/man1/tidelark.1.gz share/man/man1/tidelark-cli.1.gz
              share/bash-completion/completions/tidelark-cli)
  if(NOT EXISTS ${WORK_DIR}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
if(EXISTS ${WORK_DIR}/bin/tidelark-devserver)
  message(FATAL_ERROR "the dev server must not be installed")
endif()
file(READ ${WORK_DIR}/share/applications/com.wendmoor.tidelark.desktop _desktop)
if(NOT _desktop MATCHES "\nExec=tidelark\n" OR NOT _desktop MATCHES "\nIcon=com.wendmoor.tidelark\n")
  message(FATAL_ERROR "the launcher does not start tidelark with its icon")
endif()
find_program(_validate desktop-file-validate)
if(_validate)
  execute_process(COMMAND ${_validate} ${WORK_DIR}/share/applications/com.wendmoor.tidelark.desktop
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate refused the launcher")
  endif()
endif()
# --version answers without a display.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${WORK_DIR}/bin/tidelark --version
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "tidelark ${VERSION}\n")
  message(FATAL_ERROR "tidelark --version exited ${_rc} with: ${_out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
