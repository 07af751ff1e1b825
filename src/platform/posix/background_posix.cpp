/*
 * Runs work on a worker thread while the calling thread keeps the Os message pump going, and
 * returns only once the work is done.
 */
#include "platform/background.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qh {

void runWhilePumping(Os& os, const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    finished.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
      // The lock is released while pumping so the worker can set done.
      lock.unlock();
      os.processMessages();
      lock.lock();
    }
  }
  worker.join();
}

}  // namespace qh
