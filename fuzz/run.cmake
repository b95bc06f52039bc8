# Runs one fuzz target over its seeds and then for SECONDS, writing what it
# finds to FOUND and ARTIFACTS. With FORK set, it fuzzes in child processes
# and an out-of-memory is noted without failing (libFuzzer then ends with
# its out-of-memory code, 71, when the last child ran out); a crash or a
# sanitizer's finding fails either way.
set(options -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${ARTIFACTS})
if(FORK)
  list(PREPEND options -fork=1)
endif()
execute_process(COMMAND ${FUZZER} ${options} ${FOUND} ${SEEDS}
                RESULT_VARIABLE result)
set(out_of_memory 71)
if(result EQUAL 0 OR (FORK AND result EQUAL out_of_memory))
  return()
endif()
message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); the input is "
                    "in ${ARTIFACTS}*")
