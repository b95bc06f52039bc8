cmake_minimum_required(VERSION 3.25)
# Fails when PROGRAM imports a DLL that is not part of Windows itself (the
# game must run from its folder with nothing installed beside it), is not
# a program of the GUI subsystem (which opens no console window), or still
# carries its symbol table (more than half its size).
set(windows_dlls
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll
  ole32.dll oleaut32.dll shell32.dll user32.dll uxtheme.dll version.dll
  winmm.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+0*2[ \t]+\\(Windows GUI\\)")
  message(FATAL_ERROR "${PROGRAM} is not a program of the Windows GUI subsystem")
endif()
execute_process(COMMAND ${OBJDUMP} -t ${PROGRAM}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed OR NOT symbols MATCHES "SYMBOL TABLE:[\r\n]+no symbols")
  message(FATAL_ERROR "${PROGRAM} is not stripped of its symbols")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imported DLL found in ${PROGRAM}: not a program?")
endif()
set(foreign "")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  list(APPEND found ${dll})
  if(NOT name IN_LIST windows_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows lacks: ${foreign}")
endif()
message(STATUS "${PROGRAM} imports only Windows' own DLLs: ${found}")
