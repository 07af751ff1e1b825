/*
 * POSIX threads back the portable header here: Monitor keeps one mutex and one condition variable
 * in a heap Impl, and WorkerThread runs a stored function on a pthread whose handle it keeps on
 * the heap. start joins any earlier thread before replacing work_, because the running thread
 * reads work_ through a pointer to that member.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

namespace qh {

unsigned processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when the count is unknown, so the result never drops below 1.
  return n > 0 ? unsigned(n) : 1;
}

struct Monitor::Impl {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
};

Monitor::Monitor() : impl_(new Impl) {}
Monitor::~Monitor() {
  pthread_cond_destroy(&impl_->condition);
  pthread_mutex_destroy(&impl_->lock);
  delete impl_;
}
void Monitor::lock() { pthread_mutex_lock(&impl_->lock); }
void Monitor::unlock() { pthread_mutex_unlock(&impl_->lock); }
void Monitor::wait() { pthread_cond_wait(&impl_->condition, &impl_->lock); }
void Monitor::notifyAll() { pthread_cond_broadcast(&impl_->condition); }

namespace {
void* runWork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}
}  // namespace

bool WorkerThread::start(std::function<void()> work) {
  join();
  work_ = std::move(work);
  auto* thread = new pthread_t;
  if (pthread_create(thread, nullptr, runWork, &work_) != 0) {
    delete thread;
    return false;
  }
  handle_ = thread;
  return true;
}

void WorkerThread::join() {
  if (!handle_) return;
  auto* thread = static_cast<pthread_t*>(handle_);
  pthread_join(*thread, nullptr);
  delete thread;
  handle_ = nullptr;
}

}  // namespace qh
