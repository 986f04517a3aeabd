// Locks: osmutex (one recursive critical section), mutex (the lockable member object), scopedlock (holds
// a mutex while it lives) and library_mutex (the support library's one global lock).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/rootobject.h"

// One recursive lock: the holding thread may lock it again and must unlock it as often; an unlock by
// a thread that does not hold it does nothing.
//
// Kernel lists take their lock on every change (each object made by name is added to and removed from
// the kernel's object list), so the lock is a word of its own: a free lock is taken and given back with
// one atomic exchange each, a thread finding it held sleeps on the word until the holder wakes it.
class osmutex : public rootobject {
 public:
  osmutex();
  ~osmutex() override;
  osmutex(const osmutex&) = delete;
  osmutex& operator=(const osmutex&) = delete;
  virtual kresult Lock();
  virtual kresult Unlock();

 private:
  void Wait();  // until the word is taken by this thread

  std::atomic<uint32_t> word_{0};             // 0 free, 1 held, 2 held and a thread may be sleeping
  std::atomic<const void*> holder_{nullptr};  // the holding thread's token (see mutex.cpp)
  uint32_t depth_ = 0;                        // times the holder has locked it; only the holder touches it
};

// A new osmutex, or null when out of memory.
osmutex* create_os_mutex();

// Embedded by every component that shares data. Its osmutex is made when it is first locked (most
// lists and strings are never locked, and making one costs a heap block); when it could not be made,
// locking does nothing.
class mutex : public rootobject {
 public:
  mutex() = default;
  ~mutex() override;
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;
  osmutex* GetOsMutex() const {
    osmutex* os = os_.load(std::memory_order_acquire);
    return os ? os : MakeOsMutex();
  }

 private:
  osmutex* MakeOsMutex() const;
  mutable std::atomic<osmutex*> os_{nullptr};
};

// Holds one mutex locked from Acquire (or the constructor) to Release (or the destructor).
class scopedlock {
 public:
  explicit scopedlock(mutex* m = nullptr);
  virtual ~scopedlock();
  scopedlock(const scopedlock&) = delete;
  scopedlock& operator=(const scopedlock&) = delete;
  // Releases what is held, then holds and locks m (nothing for a null m).
  virtual void Acquire(mutex* m);
  virtual void Release();
  mutex* Held() const { return held_; }
  static void AcquireLibraryMutex(scopedlock* lock);

 private:
  mutex* held_ = nullptr;
};

// The support library's global lock (block pool, text splitting). Hold it only for short bookkeeping.
// It exists from before any other static data is built until the process ends.
extern mutex& library_mutex;
