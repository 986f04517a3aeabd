// klazy: a member object built on the heap the first time it is asked for (and never before).
#pragma once
#include <atomic>

// Most script objects never get members, helper threads or a file name, yet each used to build and
// tear down a list or a text for them, and then to keep the room for them inside every object. A
// klazy member is one pointer until the object is first asked for; then the object is built on the
// heap and kept until the holder ends.
//
// Publication is safe across threads: threads asking at the same moment each build one, the first to
// publish wins and the others drop theirs (an empty list or text, built by its constructor and the
// init alone), and a reader that finds it made sees it complete. IfMade answers without building: an
// object not yet made is as good as an empty one to a reader.
template <class T>
class klazy {
 public:
  klazy() = default;
  ~klazy() { Destroy(); }
  klazy(const klazy&) = delete;
  klazy& operator=(const klazy&) = delete;

  // The object, built on first use; init, when given, is run on it before anyone else sees it.
  T& Get(void (*init)(T&) = nullptr) {
    if (T* made = made_.load(std::memory_order_acquire)) return *made;
    return Make(init);
  }
  // The object when it is made, else null.
  T* IfMade() const { return made_.load(std::memory_order_acquire); }
  // Ends the object when it was made; the next Get builds a new one. Only the holder calls it, when
  // nobody else can be using the object (its destructor).
  void Destroy() { delete made_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  T& Make(void (*init)(T&)) {
    T* fresh = new T();
    if (init) init(*fresh);
    T* expected = nullptr;
    if (made_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) return *fresh;
    delete fresh;  // another thread published first
    return *expected;
  }

  std::atomic<T*> made_{nullptr};
};
