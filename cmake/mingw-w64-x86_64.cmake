# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# variant, for std::thread). Libraries come from the folder that
# scripts/windows/build-deps.sh fills (VELMORA_WIN_DEPS, default
# ~/.cache/velmora-win-deps); nothing is taken from the build host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)

if(NOT VELMORA_WIN_DEPS)
  if(DEFINED ENV{VELMORA_WIN_DEPS})
    set(VELMORA_WIN_DEPS $ENV{VELMORA_WIN_DEPS})
  else()
    set(VELMORA_WIN_DEPS $ENV{HOME}/.cache/velmora-win-deps)
  endif()
endif()
set(VELMORA_WIN_DEPS ${VELMORA_WIN_DEPS} CACHE PATH "Cross-built Windows dependencies")
# Try-compile projects get the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE} ${VELMORA_WIN_DEPS})
set(CMAKE_PREFIX_PATH ${VELMORA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 reports a false -Wrestrict inside libstdc++'s std::string code
# when optimising (GCC bug 105329); it is not about our code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# The C++ runtime is linked in, so the executable needs no DLL of the
# compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables (and gtest's test discovery) run under Wine.
find_program(VELMORA_WINE NAMES wine wine64)
if(VELMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE})
endif()
