// ringbuffer: a byte ring over a heap block of its own.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/bytering.h"
#include "sos/vekpix/heapbuffer.h"

constexpr uint64_t RINGBUFFER_MIN = 1024;
constexpr uint64_t RINGBUFFER_MAX = 1048576;

class ringbuffer : public heapbuffer {
 public:
  explicit ringbuffer(uint64_t capacity);
  ~ringbuffer() override;  // frees the block

  // Clamps the request to 1,024..1,048,576 bytes, enlarges the block to it (never shrinking), fills the
  // block with zeros and rings over the whole block. Meant for an empty ring. VX_NOMEM when out of memory.
  [[nodiscard]] kresult SetCapacity(uint64_t bytes);

  bytering& GetRing() { return ring_; }
  const bytering& GetRing() const { return ring_; }

 private:
  bytering ring_;
};
