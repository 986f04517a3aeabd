// bytering: a ring of bytes over a memory area it does not own; holds at most capacity - 1 bytes.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/rootobject.h"

class bytering : public rootobject {
 public:
  bytering() = default;
  // Uses the area [data, data + capacity) for the ring; the read and write positions are kept.
  void SetMemory(void* data, uint64_t capacity);
  // Empties the ring: both positions 0.
  void Clear() { read_ = write_ = 0; }

  uint64_t GetFill() const;
  uint64_t GetFree() const;
  uint64_t GetCapacity() const { return capacity_; }
  uint8_t* GetData() const { return data_; }

  // Copies n bytes in at the write position, wrapping at the end of the area. Callers test GetFree
  // first; a push that does not fit (or a null pointer) stores nothing and returns VX_NOROOM.
  kresult Push(const void* src, uint64_t n);
  // Takes n bytes from the read position. Callers test GetFill first; a pop of more than is queued
  // takes nothing and returns VX_NOROOM.
  kresult Pop(void* dst, uint64_t n);
  // VX_NOROOM when fewer than n bytes are queued (nothing taken); else *count = n (when given) and Pop;
  // VX_OK.
  [[nodiscard]] kresult Read(void* dst, uint64_t n, uint64_t* count);

 private:
  uint64_t read_ = 0;
  uint64_t write_ = 0;
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
};
