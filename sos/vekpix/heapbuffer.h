// heapbuffer: the support library's owned memory block; 1,024-byte blocks circulate through a pool.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/rootobject.h"

// Size of the small blocks that are recycled through the process-wide block pool.
constexpr uint64_t HEAPBUFFER_BLOCK = 1024;
// Bytes of the static area holding the pool's free-block pointers.
constexpr uint64_t HEAPBUFFER_POOL_AREA = 65536;
// The most pointers the pool keeps: its ring holds area - 1 bytes, whole pointers only.
constexpr uint64_t HEAPBUFFER_POOL_MAX = (HEAPBUFFER_POOL_AREA - 1) / sizeof(void*);
// Requests above this are refused as out of memory without asking the system.
constexpr uint64_t HEAPBUFFER_MAX = uint64_t(1) << 40;

class heapbuffer : public rootobject {
 public:
  heapbuffer() = default;
  ~heapbuffer() override {
    if (data_) Free();
  }
  heapbuffer(const heapbuffer&) = delete;
  heapbuffer& operator=(const heapbuffer&) = delete;

  // Ensures a block of at least n bytes (sizes are multiples of 1,024; the block never shrinks and
  // keeps its content when it moves). VX_OK; VX_NOMEM when out of memory (the block stays as it was);
  // VX_BADARG for n = 0.
  [[nodiscard]] kresult Reserve(uint64_t n);
  // As Reserve, for the many short texts and lists of the object kernel: below the pool's block size
  // the block is sized to n (in steps of 16 bytes, at least doubling as it grows) instead of taking a
  // whole block, so that a short text costs what it holds; from the pool's block size on it is Reserve.
  [[nodiscard]] kresult ReserveSmall(uint64_t n);
  // Gives the block back (to the pool or the system); data null, size 0.
  void Free();
  // Stores the text with its terminating zero (null is stored as ""); VX_FAIL when the block cannot grow.
  kresult SetText(const char* text);

  uint8_t* GetData() const { return data_; }
  uint64_t GetSize() const { return size_; }
  // The block as a zero-terminated text ("" without a block).
  const char* GetText() const { return data_ ? reinterpret_cast<const char*>(data_) : ""; }

 protected:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// Number of free blocks waiting in the pool (for tests and statistics).
uint64_t heapbuffer_pool_count();
