# Writes the menu entry at install time, when the prefix is known: its Exec
# line names the installed program, quoted as the desktop entry rules ask
# when the path holds a blank or a reserved character.
set(ZUBIT_PROGRAM "${CMAKE_INSTALL_PREFIX}/${ZUBIT_PROGRAMDIR}/zubit")
if(ZUBIT_PROGRAM MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" ZUBIT_PROGRAM "${ZUBIT_PROGRAM}")
  set(ZUBIT_PROGRAM "\"${ZUBIT_PROGRAM}\"")
endif()
configure_file("${ZUBIT_DESKTOP_IN}" "${ZUBIT_DESKTOP}" @ONLY)
