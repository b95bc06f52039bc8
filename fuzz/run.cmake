# Runs one fuzz target over its seeds and then for SECONDS, writing what it
# finds to FOUND and ARTIFACTS. A crash, a sanitizer's finding, a timeout or
# an allocation past the RSS limit fails it.
set(options -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${ARTIFACTS})
execute_process(COMMAND ${FUZZER} ${options} ${FOUND} ${SEEDS}
                RESULT_VARIABLE result)
if(result EQUAL 0)
  return()
endif()
message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); the input is "
                    "in ${ARTIFACTS}*")
