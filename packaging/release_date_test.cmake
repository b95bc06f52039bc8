# Checks zubit_release_date on signature lines as dpkg and people write
# them: cmake -P packaging/release_date_test.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

set(cases
    "Mon, 21 Dec 2026 01:00:00 +0000=2026-12-21"
    "Tue, 05 Jan 2027 10:00:00 +0100=2027-01-05"
    "Fri, 1 Oct 2027 10:00:00 +0000=2027-10-01"
    "Sat, 09 Sep 2028 23:59:59 -0500=2028-09-09")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 date)
  list(GET parts 1 expected)
  zubit_release_date(" -- The zubit developers <zubit@example.org>  ${date}"
                     got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "\"${date}\" gave ${got}, not ${expected}")
  endif()
endforeach()
