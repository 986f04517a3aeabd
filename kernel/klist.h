// klist: a flat list of untyped pointers with an optional re-entrant lock; it never deletes its items.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/kblock.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

// With locking enabled every virtual operation except Clear holds the list's mutex for its whole run;
// the accessors never lock, so a caller that walks a shared list holds Lock() around the walk.
class klist : public kblock {
 public:
  explicit klist(bool locking = false);
  ~klist() override;

  virtual void Clear();                    // count 0; items are not deleted; takes no lock
  virtual kresult AddFirst(void* item);    // AddLast, then MoveToFront
  virtual kresult Push(void* item);        // AddFirst
  virtual kresult AddLast(void* item);     // K_NOMEM for a null item or no memory
  virtual void* PeekFirst();
  virtual void* PeekLast();
  virtual void* RemoveFirst();
  virtual void* Pop();                     // RemoveFirst
  virtual void* RemoveLast();
  virtual kresult Remove(void* item);      // K_NOTFOUND on an empty list, K_FAIL when absent
  virtual kresult RemoveAndDelete(void* item);  // Remove, then delete the item as a root object
  virtual bool Contains(void* item);
  virtual kresult IndexOf(void* item, int32_t* index);  // K_NOTFOUND when absent
  virtual kresult MoveToFront(void* item);
  virtual kresult MoveUp(void* item);
  virtual kresult MoveDown(void* item);
  virtual kresult MoveToBack(void* item);
  virtual kresult Reverse();
  // qsort over the item slots: compare receives pointers to two slots (void**).
  virtual kresult Sort(int (*compare)(const void*, const void*));

  // Switches locking on; done before the list is shared between threads.
  void EnableLocking() { locking_.store(true, std::memory_order_release); }
  bool IsLocking() const { return locking_.load(std::memory_order_acquire); }
  // The scoped lock acquires the list's mutex and holds it until released or destroyed.
  void Lock(scopedlock* lock);

  // Holds the list's mutex while it lives, as a scoped lock given to Lock does (for one short look
  // taken very often, without the scoped lock's calls).
  class hold {
   public:
    explicit hold(klist* list) : os_(list->mutex_.GetOsMutex()) {
      if (os_) os_->Lock();  // always VX_OK
    }
    ~hold() {
      if (os_) os_->Unlock();  // always VX_OK
    }
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;

   private:
    osmutex* os_;
  };

  // A list whose items are found by name (a frame's variables, a compiled body's statics) is watched:
  // each change of its items, and each new name of a reference it holds, moves one process-wide
  // count, by which an answer kept from an earlier search is known to be still good.
  void WatchNames() { watched_ = true; }
  bool IsWatched() const { return watched_; }
  static uint64_t NamesEpoch() { return names_epoch_.load(std::memory_order_acquire); }
  static void NamesChanged() { names_epoch_.fetch_add(1, std::memory_order_acq_rel); }

  // A list whose items decide what an object of a class is made with (a class's declarations and
  // helper-thread names) moves a third process-wide count at each change of its items, by which what
  // was worked out from the class records (see a_ref::Construct) is known to be still good.
  void ShapesObjects() { shaping_ = true; }
  static uint64_t ShapesEpoch() { return shapes_epoch_.load(std::memory_order_acquire); }
  static void ShapesChanged() { shapes_epoch_.fetch_add(1, std::memory_order_acq_rel); }

  // A list that counts its changes: each change of its items (under its lock) moves the count, by
  // which a thread that looked at the list under the lock knows, without taking the lock again,
  // that it still holds what it saw.
  void CountChanges() { counted_ = true; }
  uint64_t Changes() const { return changes_.load(std::memory_order_acquire); }

  int32_t GetCount() const { return count_; }
  void GetItems(void*** items, int32_t* count) const {
    if (items) *items = Items();
    if (count) *count = count_;
  }
  void** Items() const { return reinterpret_cast<void**>(BlockData()); }

 protected:
  // Holds the list's mutex while it lives when locking is on; nothing otherwise.
  class guard {
   public:
    explicit guard(klist* list) : os_(list->IsLocking() ? list->mutex_.GetOsMutex() : nullptr) {
      if (os_) os_->Lock();  // always VX_OK
    }
    ~guard() {
      if (os_) os_->Unlock();  // always VX_OK
    }
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;

   private:
    osmutex* os_;
  };

  int32_t FindIndex(void* item) const;  // -1 when absent; no lock
  kresult Append(void* item);           // AddLast without the lock
  void RemoveAt(int32_t index);         // no lock
  void Touched() {
    if (watched_) NamesChanged();
    if (counted_) changes_.fetch_add(1, std::memory_order_acq_rel);
    if (shaping_) ShapesChanged();
  }

  mutex mutex_;
  std::atomic<bool> locking_;
  int32_t count_ = 0;
  bool watched_ = false;
  bool counted_ = false;
  bool shaping_ = false;
  bool unordered_ = false;  // kobjlist's (KeepNoOrder), kept here in the room the flags leave free
  std::atomic<uint64_t> changes_{0};
  static std::atomic<uint64_t> names_epoch_;
  static std::atomic<uint64_t> shapes_epoch_;
};
