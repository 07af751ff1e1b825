// The little the install run needs to let a second core work beside it: a thread, and a lock
// with one condition for two threads to hand work over. System threads on Windows (std::thread
// would bring the POSIX-threads layer into setup.exe), POSIX threads elsewhere.
#pragma once

#include <functional>

namespace qh {

// Processors this process may run on (at least 1).
unsigned processorCount();

// A lock and one condition to wait for.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  void lock();
  void unlock();
  // Releases the lock while waiting for notifyAll, and holds it again on return (which may come
  // without a notification: callers wait in a loop over their condition).
  void wait();
  void notifyAll();

 private:
  struct Impl;
  Impl* impl_;
};

class MonitorLock {
 public:
  explicit MonitorLock(Monitor& m) : m_(m) { m_.lock(); }
  ~MonitorLock() { m_.unlock(); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;

 private:
  Monitor& m_;
};

// Runs `work` on a thread of its own; join() (or the destructor) waits for it to return.
class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { join(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // False when no thread could be had; `work` has not run then.
  bool start(std::function<void()> work);
  void join();

 private:
  std::function<void()> work_;
  void* handle_ = nullptr;
};

}  // namespace qh
