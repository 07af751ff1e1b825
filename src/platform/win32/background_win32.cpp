#include "platform/background.h"

#include <windows.h>

namespace qh {
namespace {

// A system thread rather than std::thread, which would bring the POSIX-threads layer into every
// Windows program for this one worker.
DWORD WINAPI runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

void runWhilePumping(Os& os, const std::function<void()>& work) {
  HANDLE thread = CreateThread(nullptr, 0, runWork, const_cast<std::function<void()>*>(&work), 0, nullptr);
  if (!thread) {
    work();  // no thread to be had: the window waits, but the work is done
    return;
  }
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) os.processMessages();
  CloseHandle(thread);
}

}  // namespace qh
