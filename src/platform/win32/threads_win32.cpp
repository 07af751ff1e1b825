/*
 * Implements the platform threading primitives with Win32 calls: a processor count, a monitor
 * pairing a slim reader/writer lock with a condition variable, and a worker thread that runs a
 * stored callable. The new thread reaches the callable through a pointer to the worker's own
 * member, so start joins any earlier thread before replacing it.
 */
#include "platform/threads.h"

#include <windows.h>

namespace qh {

unsigned processorCount() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned n = 0;
  // Each pass clears the lowest set bit, so mask 0b1011 takes three passes and gives 3.
  for (; process; process &= process - 1) ++n;
  return n;
}

struct Monitor::Impl {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() : impl_(new Impl) {}
Monitor::~Monitor() { delete impl_; }
void Monitor::lock() { AcquireSRWLockExclusive(&impl_->lock); }
void Monitor::unlock() { ReleaseSRWLockExclusive(&impl_->lock); }
void Monitor::wait() { SleepConditionVariableSRW(&impl_->condition, &impl_->lock, INFINITE, 0); }
void Monitor::notifyAll() { WakeAllConditionVariable(&impl_->condition); }

namespace {
DWORD WINAPI runWork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}
}  // namespace

bool WorkerThread::start(std::function<void()> work) {
  join();
  work_ = std::move(work);
  handle_ = CreateThread(nullptr, 0, runWork, &work_, 0, nullptr);
  return handle_ != nullptr;
}

void WorkerThread::join() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace qh
