# Cross toolchain: 32-bit Windows (PE32, i686) with the MinGW-w64 posix-thread compilers.
#
#   cmake --preset win32            (or: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
#
# Programs are linked statically so each .exe runs alone on Windows. Test programs run
# under Wine through scripts/wine-run.sh, which sets up a private prefix in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QH_MINGW_PREFIX i686-w64-mingw32)

find_program(CMAKE_C_COMPILER ${QH_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_CXX_COMPILER ${QH_MINGW_PREFIX}-g++-posix)
find_program(CMAKE_RC_COMPILER ${QH_MINGW_PREFIX}-windres)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
  message(SEND_ERROR "MinGW-w64 i686 posix compilers not found: run scripts/install-deps.sh")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
