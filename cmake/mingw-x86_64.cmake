# Cross toolchain: 64-bit Windows (PE32+) with the MinGW-w64 posix-thread compilers.
#
#   cmake --preset win64
#
# The product ships as 32-bit programs (preset win32). This build of the same sources exists
# only to run the Windows tests under Wine on hosts whose kernel cannot execute 32-bit code
# (wine32 needs it); scripts/test-all.sh picks it when that is the case.
#
# Programs are linked statically so each .exe runs alone on Windows. Test programs run
# under Wine through scripts/wine-run.sh, which sets up a private prefix in the build folder.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QH_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
