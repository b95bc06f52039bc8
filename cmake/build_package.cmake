# Builds the Debian package as `make package` does, from the package preset's
# optimised build: configure, build, cpack. The tests of the package run it
# first, so that they always check the package of the sources at hand.
#   cmake -DSOURCE_DIR=... [-DJOBS=6] -P build_package.cmake
if(NOT JOBS)
  set(JOBS 6)
endif()
foreach(step IN ITEMS configure build package)
  if(step STREQUAL "configure")
    set(command ${CMAKE_COMMAND} --preset package)
  elseif(step STREQUAL "build")
    set(command ${CMAKE_COMMAND} --build --preset package -j ${JOBS})
  else()
    set(command ${CMAKE_CPACK_COMMAND} --preset package)
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the package's ${step} step failed: ${result}")
  endif()
endforeach()
