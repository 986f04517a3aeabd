// kblock: a counted object that owns one heap block (the memory of kstring and of every klist).
#pragma once
#include <cstdint>

#include "kernel/kcounted.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"

// The heap block is held as a member rather than as a second base class, so that a kblock (and every
// list built on it) has one root object and converts to rootobject* without ambiguity.
class kblock : public kcounted {
 public:
  kblock() = default;
  ~kblock() override = default;

  char* BlockData() const { return reinterpret_cast<char*>(block_.GetData()); }
  uint64_t BlockSize() const { return block_.GetData() ? block_.GetSize() : 0; }
  // Ensures at least n bytes, keeping the content; a block that grows takes half its size more at
  // least, the size is rounded up by the heap block and never shrinks. K_OK, or K_NOMEM when memory
  // runs out (the block stays as it was).
  [[nodiscard]] kresult GrowBlock(uint64_t n) {
    if (n != 0 && n <= BlockSize()) return K_OK;  // room already (most appends to a list)
    return GrowBlockNow(n);
  }
  void FreeBlock();
  // A block holding a short text or an object's member list: below 1 KiB it is sized to what it holds
  // instead of taking a whole pooled block. Only for storage that nothing reads while another thread
  // grows it (lists shared between threads keep whole blocks, which move rarely).
  void SizeBlockToContent() { block_sized_to_content_ = true; }

 private:
  [[nodiscard]] kresult GrowBlockNow(uint64_t n);

  heapbuffer block_;
};
