# The ISO date (YYYY-MM-DD) of a Debian changelog signature line,
# " -- Name <mail>  Mon, 21 Dec 2026 01:00:00 +0000", in `out`; a line
# without a date is a fatal error.
function(zubit_release_date signature out)
  if(NOT signature MATCHES
     ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: no date in \"${signature}\"")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month in \"${signature}\"")
  endif()
  math(EXPR month "${month} + 1")
  # The day may come with its leading zero ("05") or without ("5").
  string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
  string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
  set(${out} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()
