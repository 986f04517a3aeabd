// kcounted: the base of every kernel object, a reference count and the list that owns the object.
#pragma once
#include <atomic>
#include <cstdint>

#include "sos/vekpix/rootobject.h"

class kobjlist;

// The count is moved by object references only; when a release takes it to 0 or below and a list
// owns the object, that list removes and deletes it. References to one object are made and released
// on different threads (kernel, GUI, workers), so the count is atomic.
class kcounted : public rootobject {
 public:
  kcounted() = default;
  ~kcounted() override = default;
  kcounted(const kcounted&) = delete;
  kcounted& operator=(const kcounted&) = delete;

  // True for script objects.
  virtual bool IsKernelObject() const { return false; }

  // Counts one more reference; returns the new count.
  int32_t AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Counts one reference less; returns the new count. Deletes nothing.
  int32_t DropRef() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

  // Drops one reference; when the count falls to 0 or below and an owner list holds the object, the
  // owner removes and deletes it. True when the object was deleted (it must not be touched then).
  bool ReleaseRef();

  // Called by the owner list just before it deletes the object, while the object is still whole: stops
  // the object's own threads (StopOwnThreads).
  virtual void BeforeDelete() { StopOwnThreads(); }
  // An object that runs threads of its own (a worker) which call it stops and joins them here: during
  // the destructors its type changes under any thread still calling it (the base destructors run as the
  // bases' classes). Called before the object is deleted (BeforeDelete), and by the kernel's Shutdown
  // for every object it lists, which may live on after it (a program or test that stops the kernel and
  // exits): no thread is left unjoined. May be called more than once; a later use may start them again.
  virtual void StopOwnThreads() {}

  // Where an owner list that keeps no order (kobjlist::KeepNoOrder) keeps the object's index among its
  // items, so that it takes the object out without a search; null for objects that keep none (they are
  // searched for). Only the owner writes it, under its lock; it checks the index before it trusts it.
  virtual std::atomic<int32_t>* PlaceInOwner() { return nullptr; }

  kobjlist* GetOwner() const { return owner_.load(std::memory_order_acquire); }
  void SetOwner(kobjlist* owner) { owner_.store(owner, std::memory_order_release); }

 private:
  std::atomic<int32_t> refs_{0};

 protected:
  // kblock's: its block is sized to its content (kept here, in the room the count leaves free).
  bool block_sized_to_content_ = false;

 private:
  std::atomic<kobjlist*> owner_{nullptr};
};
