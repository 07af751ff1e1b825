# Cross toolchain: 32-bit Windows (PE32, i686) with the MinGW-w64 posix-thread compilers.
#
#   cmake --preset win32            (or: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
#
# Programs are linked statically so each .exe runs alone on Windows. Test programs run
# under Wine through scripts/wine-run.sh, which sets up a private prefix in the build folder.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QH_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
