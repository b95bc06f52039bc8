# Cross-building for 64-bit Windows with Debian's mingw-w64. The posix
# thread model is the one whose GCC 12 has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZUBIT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUBIT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUBIT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUBIT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUBIT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically, so that it needs no DLL beyond
# Windows' own: not the compiler's runtime, not the thread library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
