# Fails when a source file of the game includes a toolkit or sound library
# header: the game reaches the host only through platform/host.h.
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/src/game/* ${SOURCE_DIR}/src/sound/* ${SOURCE_DIR}/src/ui/*
  ${SOURCE_DIR}/src/storage/* ${SOURCE_DIR}/src/runtime/*)
set(bad "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk|gdk|glib|gio|atk|SDL|X11|windows\\.h)")
  if(lines)
    list(APPEND bad "${source}: ${lines}")
  endif()
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no game sources found under ${SOURCE_DIR}/src")
endif()
if(bad)
  message(FATAL_ERROR "toolkit headers in the game code:\n${bad}")
endif()
message(STATUS "${count} game sources, none includes a toolkit header")
