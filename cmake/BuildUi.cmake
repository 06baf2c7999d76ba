# Builds the interface into OUT_DIR: `npm ci` when the lockfile changed since
# the last install (same stamp as scripts/setup), then `vite build`.
#   cmake -DUI_DIR=... -DOUT_DIR=... -P BuildUi.cmake
find_program(NPM npm REQUIRED)
file(SHA256 ${UI_DIR}/package-lock.json _lock_sum)
set(_stamp ${UI_DIR}/node_modules/.tidelark-stamp)
set(_installed "")
if(EXISTS ${_stamp})
  file(READ ${_stamp} _installed)
  string(STRIP "${_installed}" _installed)
endif()
if(NOT _installed STREQUAL _lock_sum)
  message(STATUS "npm ci in ${UI_DIR}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
  file(WRITE ${_stamp} "${_lock_sum}\n")
endif()
execute_process(COMMAND ${UI_DIR}/node_modules/.bin/vite build --logLevel warn --outDir ${OUT_DIR} --emptyOutDir
                WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "vite build failed in ${UI_DIR}")
endif()
