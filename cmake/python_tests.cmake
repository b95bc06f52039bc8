# The Python tests: run by Debian's interpreter, which has the
# accessibility bindings (python3-gi), with the tests' own package
# (tests/zubit_testing) on PYTHONPATH.
find_program(ZUBIT_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZUBIT_SYSTEM_PYTHON)
  find_program(ZUBIT_SYSTEM_PYTHON python3 REQUIRED)
endif()
set(ZUBIT_PYTHONPATH ${PROJECT_SOURCE_DIR}/tests)

# The build is configured again whenever a Python file of the tests
# changes, so that the tests' list follows their files.
file(GLOB_RECURSE ZUBIT_PYTHON_FILES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tests/*.py ${PROJECT_SOURCE_DIR}/packaging/*.py)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
             CMAKE_CONFIGURE_DEPENDS ${ZUBIT_PYTHON_FILES})

# zubit_python_tests(<test file>... [ENVIRONMENT <NAME=VALUE>...]
#                    [PROPERTIES <property> <value>...])
#
# Adds every test of each test file, as its runner lists them
# (tests/zubit_testing/discover.py), each a CTest test run in a process of
# its own, with the environment given and that of its variant.
function(zubit_python_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ENVIRONMENT;PROPERTIES")
  foreach(script IN LISTS arg_UNPARSED_ARGUMENTS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${ZUBIT_PYTHONPATH}
              ${ZUBIT_SYSTEM_PYTHON} -m zubit_testing.discover ${script}
      OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot list the tests of ${script}:\n${errors}")
    endif()
    string(STRIP "${listing}" listing)
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      string(REPLACE "|" ";" fields "${line}|")
      list(GET fields 0 name)
      list(GET fields 1 argument)
      list(GET fields 2 variant)
      set(environment PYTHONPATH=${ZUBIT_PYTHONPATH} ${arg_ENVIRONMENT})
      if(variant)
        string(REPLACE "," ";" variant "${variant}")
        list(APPEND environment ${variant})
      endif()
      add_test(NAME ${name}
               COMMAND ${ZUBIT_SYSTEM_PYTHON} ${script} ${argument})
      set_tests_properties(${name} PROPERTIES TIMEOUT 300
                           ENVIRONMENT "${environment}" ${arg_PROPERTIES})
    endforeach()
  endforeach()
endfunction()
