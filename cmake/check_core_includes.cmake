# Fails when the game code breaks its layering:
#  - a shared source of the host (src/platform/, not its folders) picks a
#    system by #ifdef _WIN32;
#  - a source above the host includes a toolkit, sound library or Windows
#    header (the game reaches the host only through platform/host.h);
#  - a source includes a header of a layer above its own, or of another
#    layer at its own height. The layers, top to bottom:
#    game; storage and sound; ui; runtime; platform.
#    Tests (*_test.cpp) may assemble several layers, as the shared rigs in
#    testing/ do, so the order is checked for the code of the game only.
set(layers game storage sound ui runtime platform)
set(rank_game 5)
set(rank_storage 4)
set(rank_sound 4)
set(rank_ui 3)
set(rank_runtime 2)
set(rank_platform 1)

set(bad "")
set(count 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${layer}/*.h
       ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR count "${count} + 1")
    if(NOT layer STREQUAL "platform")
      file(STRINGS ${source} lines REGEX
           "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk|gdk|glib|gio|atk|SDL|X11|windows\\.h)")
      if(lines)
        list(APPEND bad "${source}: toolkit header: ${lines}")
      endif()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
      if(target STREQUAL layer)
        continue()
      endif()
      if(source MATCHES "_test\\.cpp$")
        continue()
      endif()
      if(DEFINED rank_${target} AND rank_${target} LESS rank_${layer})
        continue()
      endif()
      list(APPEND bad "${source}: includes upward or sideways: ${line}")
    endforeach()
  endforeach()
endforeach()
# The shared sources of the host pick no system by #ifdef: each system's
# calls live in files of their own (foo-posix.cpp, foo-win32.cpp,
# foo-web.cpp), which the build chooses.
file(GLOB shared ${SOURCE_DIR}/src/platform/*.h ${SOURCE_DIR}/src/platform/*.cpp)
foreach(source IN LISTS shared)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*if.*_WIN32")
  if(lines)
    list(APPEND bad "${source}: picks a system by #ifdef: ${lines}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no game sources found under ${SOURCE_DIR}/src")
endif()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "layering broken:\n${bad}")
endif()
message(STATUS "${count} sources, every include runs downward")
