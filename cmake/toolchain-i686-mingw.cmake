# Cross build of the 32-bit Windows driver with Debian's i686 mingw-w64 compilers. The POSIX
# thread variant is used for the standard library's threads. Programs link every runtime (C, C++,
# threads) statically. DLLs link the C++ and GCC runtimes statically but the thread runtime as
# the DLL libwinpthread-1.dll, which ships beside them and which each DLL pins at its process
# attach: linked into each DLL, its set-up (a TLS index, a thread handle and an event per thread
# seen) was lost at every unload, and a host process ended after about 1,085 loads. Programs of
# the build that run at build time (the sample-file generator) and the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTREL2_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTREL2_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTREL2_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTREL2_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTREL2_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KESTREL2_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KESTREL2_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# The thread runtime DLL that the DLLs import; the build copies it beside them.
set(KESTREL2_THREAD_RUNTIME_DLL /usr/${KESTREL2_MINGW_PREFIX}/lib/libwinpthread-1.dll)


find_program(KESTREL2_WINE wine)
if(KESTREL2_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTREL2_WINE})
endif()
