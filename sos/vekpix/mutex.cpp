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

mutex::mutex() : os_(create_os_mutex()) {}

mutex::~mutex() {
  if (keep_) return;
  delete os_;
  os_ = nullptr;
}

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

// The global lock is built with the program's static data. Its critical section is never destroyed:
// a detached thread or a late static destructor may still free a heap block after exit has begun.
struct library_mutex_setup {
  explicit library_mutex_setup(mutex& m) { m.keep_ = true; }
};

mutex library_mutex;
static library_mutex_setup library_mutex_keep(library_mutex);
