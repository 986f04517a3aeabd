// Locks: osmutex, mutex, scopedlock and the library's global mutex.
#include "sos/vekpix/mutex.h"

#include <new>

#include "sos/vekpix/status.h"

osmutex::~osmutex() = default;

int32_t osmutex::Lock() {
  m_.lock();
  return VX_OK;
}

int32_t osmutex::Unlock() {
  m_.unlock();
  return VX_OK;
}

osmutex* create_os_mutex() { return new (std::nothrow) osmutex(); }

// Two threads locking a new mutex at once may both make one: the first stored wins, the other is
// dropped.
osmutex* mutex::MakeOsMutex() const {
  osmutex* made = create_os_mutex();
  if (!made) return nullptr;
  osmutex* expected = nullptr;
  if (os_.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
    return made;
  delete made;
  return expected;
}

// Nobody may lock a mutex that is being destroyed: a plain load suffices.
mutex::~mutex() { delete os_.load(std::memory_order_relaxed); }

scopedlock::scopedlock(mutex* m) { Acquire(m); }

scopedlock::~scopedlock() { Release(); }

void scopedlock::Acquire(mutex* m) {
  Release();
  if (!m) return;
  held_ = m;
  if (osmutex* os = m->GetOsMutex()) os->Lock();
}

void scopedlock::Release() {
  if (!held_) return;
  if (osmutex* os = held_->GetOsMutex()) os->Unlock();
  held_ = nullptr;
}

void scopedlock::AcquireLibraryMutex(scopedlock* lock) {
  if (lock) lock->Acquire(&library_mutex);
}

// The global lock is built before any other static data of the program (so that heap buffers made
// by static initialisers are already guarded) and is never destroyed: static destructors and threads
// still running at exit free heap blocks after the rest of the static data is gone.
namespace {
union library_mutex_holder {
  library_mutex_holder() : m() {}
  ~library_mutex_holder() {}
  mutex m;
};
__attribute__((init_priority(101))) library_mutex_holder library_mutex_storage;
}  // namespace

constinit mutex& library_mutex = library_mutex_storage.m;
