// klazy: a member object built in place the first time it is asked for (and never before).
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

// Most script objects never get members, helper threads or a file name, yet each used to build and
// tear down a list or a text for them. A klazy member keeps the room for the object inside its holder
// but builds it only on first use: an object that is never asked for costs one byte to check.
//
// Publication is safe across threads: the first thread to ask builds the object while any other
// thread asking at the same moment waits (the build is a handful of stores), and a reader that finds
// it made sees it complete. IfMade answers without building: an object not yet made is as good as an
// empty one to a reader.
template <class T>
class klazy {
 public:
  klazy() = default;
  ~klazy() { Destroy(); }
  klazy(const klazy&) = delete;
  klazy& operator=(const klazy&) = delete;

  // The object, built on first use; init, when given, is run on it once, before anyone else sees it.
  T& Get(void (*init)(T&) = nullptr) {
    if (state_.load(std::memory_order_acquire) == kMade) return *Where();
    return Make(init);
  }
  // The object when it is made, else null.
  T* IfMade() const { return state_.load(std::memory_order_acquire) == kMade ? Where() : nullptr; }
  // Where the object is or will be: an address for comparisons, valid to use only through Get.
  T* Where() const { return std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(storage_))); }
  // Ends the object when it was made; the next Get builds a new one. Only the holder calls it, when
  // nobody else can be using the object (its destructor).
  void Destroy() {
    if (state_.load(std::memory_order_acquire) != kMade) return;
    Where()->~T();
    state_.store(kNotMade, std::memory_order_release);
  }

 private:
  enum : uint8_t { kNotMade = 0, kMaking = 1, kMade = 2 };

  T& Make(void (*init)(T&)) {
    uint8_t expected = kNotMade;
    if (state_.compare_exchange_strong(expected, kMaking, std::memory_order_acquire)) {
      T* made = new (storage_) T();
      if (init) init(*made);
      state_.store(kMade, std::memory_order_release);
      return *made;
    }
    while (state_.load(std::memory_order_acquire) != kMade) std::this_thread::yield();
    return *Where();
  }

  alignas(T) unsigned char storage_[sizeof(T)];
  std::atomic<uint8_t> state_{kNotMade};
};
