// fifostream: a first-in first-out byte stream over a ring buffer; every transfer is all or nothing.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/basestream.h"
#include "sos/vekpix/ringbuffer.h"

constexpr uint64_t FIFOSTREAM_DEFAULT = 16384;

// Not locked: a producer and a consumer on different threads share one under a lock of their own.
class fifostream : public basestream {
 public:
  fifostream();
  ~fifostream() override;

  // VX_NOROOM when fewer than n bytes are queued (nothing taken).
  [[nodiscard]] kresult Read(void* dst, uint64_t n, uint64_t* count) override;
  // VX_NOROOM when fewer than n bytes of room are left (nothing stored).
  [[nodiscard]] kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  kresult Reset() override;  // empties the ring

  virtual uint64_t GetCapacity();
  virtual uint64_t GetFill();
  virtual uint64_t GetFree();
  // Appends n bytes for a writer that tested GetFree first (no all-or-nothing count as Write keeps);
  // the ring still refuses more than its free room (VX_NOROOM).
  kresult PushUnchecked(const void* src, uint64_t n) { return ring_.GetRing().Push(src, n); }

  // The ring behind the stream; owners that need another size call SetCapacity on it before use.
  ringbuffer& GetRingBuffer() { return ring_; }

 private:
  ringbuffer ring_;
};
