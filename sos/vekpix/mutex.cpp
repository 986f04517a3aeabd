// Locks: osmutex, mutex, scopedlock and the library's global mutex.
#include "sos/vekpix/mutex.h"

#include <new>

#include "sos/ktext/kresult.h"

// ThreadSanitizer is told of the lock as a recursive mutex, so that it orders the accesses the lock
// guards and still finds lock-order inversions.
#if defined(__SANITIZE_THREAD__)
#define VX_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_TSAN_LOCKS 1
#endif
#endif
#ifdef VX_TSAN_LOCKS
#include <sanitizer/tsan_interface.h>
#endif

namespace {
// A token per thread: the address of a thread-local byte, unique among the running threads.
thread_local char thread_token_byte;
inline const void* thread_token() { return &thread_token_byte; }
}  // namespace

osmutex::osmutex() {
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_create(this, __tsan_mutex_write_reentrant);
#endif
}

osmutex::~osmutex() {
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_destroy(this, 0);
#endif
}

// The word follows the classic three-state futex lock: 0 free, 1 held, 2 held with a sleeper
// possible. A thread that finds the word taken marks it 2 and sleeps until it can take it as 2 (it
// cannot know whether others still sleep, so it keeps the mark); the holder's unlock wakes one
// sleeper when the mark is set. The holder's token lets it lock again without touching the word; only
// the holding thread ever writes its own token, so no other thread can find its token there.
kresult osmutex::Lock() {
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_pre_lock(this, 0);
#endif
  const void* me = thread_token();
  if (holder_.load(std::memory_order_relaxed) == me) {
    depth_++;
  } else {
    uint32_t expected = 0;
    if (!word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) Wait();
    holder_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_post_lock(this, 0, 0);
#endif
  return VX_OK;
}

void osmutex::Wait() {
  // A short spin first: the lists' locks are held for a few hundred instructions at a time.
  for (int spin = 0; spin < 64; spin++) {
    uint32_t expected = 0;
    if (word_.load(std::memory_order_relaxed) == 0 &&
        word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  while (word_.exchange(2, std::memory_order_acquire) != 0) word_.wait(2, std::memory_order_relaxed);
}

kresult osmutex::Unlock() {
  if (holder_.load(std::memory_order_relaxed) != thread_token()) return VX_OK;  // not held by this thread
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_pre_unlock(this, 0);
#endif
  if (--depth_ == 0) {
    holder_.store(nullptr, std::memory_order_relaxed);
    if (word_.exchange(0, std::memory_order_release) == 2) word_.notify_one();
  }
#ifdef VX_TSAN_LOCKS
  __tsan_mutex_post_unlock(this, 0);
#endif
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
  if (osmutex* os = m->GetOsMutex()) os->Lock();  // always VX_OK
}

void scopedlock::Release() {
  if (!held_) return;
  if (osmutex* os = held_->GetOsMutex()) os->Unlock();  // always VX_OK
  held_ = nullptr;
}

void scopedlock::AcquireLibraryMutex(scopedlock* lock) {
  if (lock) lock->Acquire(&library_mutex);
}

// The global lock is constant-initialised, so it is ready before any static initialiser runs (heap
// buffers made by static initialisers are already guarded), and is never destroyed: static
// destructors and threads still running at exit free heap blocks after the rest of the static data
// is gone.
namespace {
union library_mutex_holder {
  constexpr library_mutex_holder() : m() {}
  ~library_mutex_holder() {}
  mutex m;
};
constinit library_mutex_holder library_mutex_storage;
}  // namespace

constinit mutex& library_mutex = library_mutex_storage.m;
