# The game for Windows: zubit.exe with its manifest and version, over the
# Win32 host (src/platform/win32), the release zip, and its tests under
# wine.

# The manifest and the version resource, from the project's version.
set(ZUBIT_VERSION_QUAD
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(ZUBIT_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(ZUBIT_MANIFEST ${CMAKE_BINARY_DIR}/zubit.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zubit.manifest.in
               ${ZUBIT_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zubit.rc.in
               ${CMAKE_BINARY_DIR}/zubit.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/zubit.rc PROPERTIES
                            OBJECT_DEPENDS ${ZUBIT_MANIFEST})

# One program for the GUI subsystem, statically linked (the toolchain's
# linker flags), that needs no DLL beyond Windows' own.
add_executable(zubit WIN32 src/main.cpp ${CMAKE_BINARY_DIR}/zubit.rc)
target_link_libraries(zubit PRIVATE zubit_core zubit_command_line zubit_win32)

# The release zip: the game folder, to unpack anywhere and play. Its
# zubit.exe is stripped of its symbols (the one in the build keeps them, for
# debugging).
find_program(ZUBIT_STRIP NAMES ${ZUBIT_MINGW_PREFIX}-strip REQUIRED)
file(GLOB ZUBIT_SOUNDS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sounds/*.wav)
set(ZUBIT_ZIP_NAME zubit-${PROJECT_VERSION}-windows.zip)
set(ZUBIT_ZIP ${CMAKE_BINARY_DIR}/${ZUBIT_ZIP_NAME})
set(ZUBIT_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt.in
               ${CMAKE_BINARY_DIR}/README.txt.lf @ONLY)
set(ZUBIT_SOUND_NAMES "")
foreach(sound IN LISTS ZUBIT_SOUNDS)
  get_filename_component(name ${sound} NAME)
  list(APPEND ZUBIT_SOUND_NAMES ${name})
endforeach()
add_custom_command(
  OUTPUT ${ZUBIT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZUBIT_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZUBIT_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zubit> ${ZUBIT_SOUNDS}
          ${ZUBIT_ZIP_DIR}
  COMMAND ${ZUBIT_STRIP} --strip-all ${ZUBIT_ZIP_DIR}/zubit.exe
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/README.txt.lf
          -DOUTPUT=${ZUBIT_ZIP_DIR}/README.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/write_crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ZUBIT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${ZUBIT_ZIP_DIR}
          ${CMAKE_COMMAND} -E tar cf ${ZUBIT_ZIP} --format=zip --
          zubit.exe README.txt ${ZUBIT_SOUND_NAMES}
  DEPENDS zubit ${ZUBIT_SOUNDS} ${CMAKE_BINARY_DIR}/README.txt.lf
          ${PROJECT_SOURCE_DIR}/cmake/write_crlf.cmake
  COMMENT "Packing ${ZUBIT_ZIP_NAME}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${ZUBIT_ZIP})

if(NOT ZUBIT_TESTS)
  return()
endif()

# The zubit.exe that the zip holds imports only Windows' own DLLs.
find_program(ZUBIT_OBJDUMP NAMES ${ZUBIT_MINGW_PREFIX}-objdump objdump
             REQUIRED)
add_test(NAME windows_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZUBIT_OBJDUMP}
          -DPROGRAM=${ZUBIT_ZIP_DIR}/zubit.exe
          -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_imports.cmake)

# The game from its zip under wine, read through the Win32 API by a driver
# of the tests' own.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/win32 ${CMAKE_BINARY_DIR}/tests/win32)
