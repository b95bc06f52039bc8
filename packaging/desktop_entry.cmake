# Writes a menu entry from zubit.desktop.in, the one source of both: the
# package's, at install time when the prefix is known (its Exec line names
# the installed program), and the game folder's of `make play`, which names
# ZUBIT_PROGRAM_PATH and starts it in ZUBIT_GAME_DIR, since the game works
# in the folder it runs in. The program is quoted as the desktop entry rules
# ask when the path holds a blank or a reserved character.
if(NOT DEFINED ZUBIT_PROGRAM_PATH)
  set(ZUBIT_PROGRAM_PATH "${CMAKE_INSTALL_PREFIX}/${ZUBIT_PROGRAMDIR}/zubit")
endif()
set(ZUBIT_PROGRAM "${ZUBIT_PROGRAM_PATH}")
if(ZUBIT_PROGRAM MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" ZUBIT_PROGRAM "${ZUBIT_PROGRAM}")
  set(ZUBIT_PROGRAM "\"${ZUBIT_PROGRAM}\"")
endif()
configure_file("${ZUBIT_DESKTOP_IN}" "${ZUBIT_DESKTOP}" @ONLY)
if(DEFINED ZUBIT_GAME_DIR)
  file(APPEND "${ZUBIT_DESKTOP}" "Path=${ZUBIT_GAME_DIR}\n")
endif()
