// The few POSIX-thread calls the C++ run-time support makes in a program that starts no threads
// of its own through the C++ library (setup.exe), answered with the system's own primitives.
//
// The compiler's exception support locks a mutex around its tables, runs one-time setup and
// keeps per-thread exception state in a thread key, all through POSIX-thread calls. The library
// that normally answers them arrives as a few large objects (thread creation, condition
// variables, read-write locks: ~32 KB with unwind tables) of which these calls use almost
// nothing, and setup.exe is downloaded with every installer.
//
// What is supported is what those callers need: plain (non-recursive) mutexes, statically
// initialised or not; one-time initialisation; thread keys with destructors. Like lean_runtime.cpp
// this must reach the linker as an object, and it must not be linked into a program that uses
// std::thread (the real library would then be linked beside it).
#include <windows.h>

#include <pthread.h>

#include <cerrno>

namespace {

// A free mutex holds 0 or a static initialiser (negative); a held one holds 1. Contention is
// rare (exception throws on two threads at once), so a waiter just yields its time slice.
constexpr intptr_t kHeld = 1;

bool tryTake(pthread_mutex_t* m) {
  const intptr_t seen = *static_cast<volatile intptr_t*>(m);
  if (seen == kHeld) return false;
  return InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(m), reinterpret_cast<void*>(kHeld),
                                           reinterpret_cast<void*>(seen)) == reinterpret_cast<void*>(seen);
}

// Thread keys live in fiber-local storage, whose callback runs when a thread ends: the one
// place a key's destructor can be called from. The callback only gets the value, so each key
// has its own callback that knows its destructor.
constexpr int kMaxKeys = 4;
void (*gDestructors[kMaxKeys])(void*);
DWORD gSlots[kMaxKeys];
volatile LONG gKeyCount = 0;

template <int N>
void NTAPI endOfThread(void* value) {
  if (value && gDestructors[N]) gDestructors[N](value);
}

constexpr PFLS_CALLBACK_FUNCTION kCallbacks[kMaxKeys] = {endOfThread<0>, endOfThread<1>, endOfThread<2>,
                                                          endOfThread<3>};

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t*) {
  *m = 0;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int pthread_mutex_lock(pthread_mutex_t* m) {
  while (!tryTake(m)) SwitchToThread();
  return 0;
}

int pthread_mutex_trylock(pthread_mutex_t* m) { return tryTake(m) ? 0 : EBUSY; }

int pthread_mutex_unlock(pthread_mutex_t* m) {
  InterlockedExchangePointer(reinterpret_cast<void* volatile*>(m), nullptr);
  return 0;
}

// 0: not yet run, 1: running on some thread, 2: done.
int pthread_once(pthread_once_t* once, void (*init)(void)) {
  if (InterlockedCompareExchange(once, 1, 0) == 0) {
    init();
    InterlockedExchange(once, 2);
    return 0;
  }
  while (*static_cast<volatile long*>(once) != 2) SwitchToThread();
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  const LONG n = InterlockedIncrement(&gKeyCount) - 1;
  if (n >= kMaxKeys) return EAGAIN;
  gDestructors[n] = destructor;
  gSlots[n] = FlsAlloc(kCallbacks[n]);
  if (gSlots[n] == FLS_OUT_OF_INDEXES) return EAGAIN;
  *key = pthread_key_t(n);
  return 0;
}

int pthread_key_delete(pthread_key_t key) {
  if (key >= pthread_key_t(kMaxKeys)) return EINVAL;
  FlsFree(gSlots[key]);
  return 0;
}

void* pthread_getspecific(pthread_key_t key) { return key < pthread_key_t(kMaxKeys) ? FlsGetValue(gSlots[key]) : nullptr; }

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= pthread_key_t(kMaxKeys)) return EINVAL;
  return FlsSetValue(gSlots[key], const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
