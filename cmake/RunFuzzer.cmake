# Runs one libFuzzer target for a bounded time over a scratch copy of its seed
# corpus (so runs never write into the source tree). Fails on any finding.
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "fuzz target not built: ${FUZZER}")
endif()
string(RANDOM LENGTH 8 _tag)
set(_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-run-${_tag})
file(MAKE_DIRECTORY ${_work}/corpus)
if(EXISTS ${CORPUS})
  file(GLOB _seeds ${CORPUS}/*)
  if(_seeds)
    file(COPY ${_seeds} DESTINATION ${_work}/corpus)
  endif()
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10
                        -artifact_prefix=${_work}/ ${_work}/corpus
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${_rc}); artifacts in ${_work}")
endif()
file(REMOVE_RECURSE ${_work})
