# The game for Windows: the Win32 host, zubit.exe with its manifest and
# version, the release zip, and the tests that run under wine.

# The Win32 window and dialogs, and the desktop they make with the sound
# control over MCI (zubit_mci, from src/platform/win32).
add_library(zubit_win32 STATIC
  src/platform/win32/win32_host.cpp
  src/platform/win32/input_box.cpp
  src/platform/win32/win32_desktop.cpp)
target_link_libraries(zubit_win32 PUBLIC zubit_core zubit_mci user32 gdi32
                      comctl32 winmm)
# The wide API throughout; the game's UTF-8 is converted at its border.
target_compile_definitions(zubit_win32 PRIVATE UNICODE _UNICODE NOMINMAX)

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

# The end-to-end tests' driver, which reads and answers the game's windows
# through the Win32 API.
add_executable(zubit_e2e_driver src/platform/win32/e2e_driver.cpp
               src/platform/win32/text.cpp)
target_include_directories(zubit_e2e_driver PRIVATE src)
target_compile_definitions(zubit_e2e_driver PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(zubit_e2e_driver PRIVATE user32 oleacc ole32 oleaut32
                      uuid)

# The game from its zip under wine, on a desktop of its own, one test at a
# time in a wine session of their own: Windows keeps one foreground window
# and one focus per session.
set(ZUBIT_E2E_TESTS FirstRun.test_first_run
                    Closing.test_closing_form1_during_a_wait_ends_the_run
                    Record.test_hits_set_a_record_that_the_next_game_reports)
foreach(test IN LISTS ZUBIT_E2E_TESTS)
  add_test(NAME wine_e2e.${test}
    COMMAND ${ZUBIT_SYSTEM_PYTHON}
            ${PROJECT_SOURCE_DIR}/tests/win32/zubit_wine_e2e.py ${test})
  set_tests_properties(wine_e2e.${test} PROPERTIES
    TIMEOUT 300
    RESOURCE_LOCK zubit_wine_desktop
    ENVIRONMENT
      "ZUBIT_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;ZUBIT_WINESERVER=${ZUBIT_WINESERVER};ZUBIT_E2E_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-e2e;ZUBIT_ZIP=${ZUBIT_ZIP};ZUBIT_DRIVER=$<TARGET_FILE:zubit_e2e_driver>")
endforeach()

# The Win32 host for real, on a desktop and in a wine session of its own.
add_executable(zubit_win32_host_tests src/platform/win32/win32_host_test.cpp)
target_compile_definitions(zubit_win32_host_tests PRIVATE UNICODE _UNICODE
                           NOMINMAX)
target_link_libraries(zubit_win32_host_tests PRIVATE zubit_win32 GTest::gtest
                      GTest::gtest_main)
add_test(NAME win32_host_on_a_desktop
  COMMAND ${ZUBIT_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/win32/wine_desktop.py
          ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:zubit_win32_host_tests>)
set_tests_properties(win32_host_on_a_desktop PROPERTIES
  TIMEOUT 300
  RESOURCE_LOCK zubit_wine_desktop
  ENVIRONMENT
    "ZUBIT_WINESERVER=${ZUBIT_WINESERVER};ZUBIT_E2E_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-e2e")

# The Win32 file calls, with no display.
add_executable(zubit_win32_tests src/platform/win32/disk_calls_test.cpp)
target_link_libraries(zubit_win32_tests PRIVATE zubit_core GTest::gtest
                      GTest::gtest_main)
gtest_discover_tests(zubit_win32_tests DISCOVERY_TIMEOUT 60)
