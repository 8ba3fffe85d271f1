# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
# The programs are linked statically, so the folder runs on a clean Windows
# without the compiler's DLLs; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(NELVARIN_WINE wine)
if(NELVARIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NELVARIN_WINE})
endif()

# GCC 12 warns wrongly about std::string's operator+ with a literal on the
# left once it is inlined at -O2 (GCC bug 105329); the warning is off for the
# cross build so that warnings stay errors there.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
