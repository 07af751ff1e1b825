// The Os whose HTTP really goes over the network stack: the Linux backend natively, the Windows
// API under Wine. Tests point it only at their own loopback server.
#pragma once

#ifdef _WIN32
#include "platform/win32/win32_os.h"
namespace qh::test {
using NetworkOs = Win32Os;
}
#else
#include "platform/posix/posix_os.h"
namespace qh::test {
using NetworkOs = PosixOs;
}
#endif
