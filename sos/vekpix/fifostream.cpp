// fifostream: all-or-nothing reads and writes through a ring buffer.
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fifostream.h"

// Queues bytes between a writer and a reader by passing each call to one ring, 16384 bytes by
// default, and refuses a write that does not fit instead of storing part of it.
fifostream::fifostream() : ring_(FIFOSTREAM_DEFAULT) {}

fifostream::~fifostream() = default;

kresult fifostream::Read(void* dst, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  return ring_.GetRing().Read(dst, n, count);
}

kresult fifostream::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  bytering& ring = ring_.GetRing();
  // Room is tested before src, so an oversized write with a null src gives VX_NOROOM.
  if (ring.GetFree() < n) return VX_NOROOM;
  if (n > 0 && !src) return VX_BADARG;
  kresult r = ring.Push(src, n);
  if (r == VX_OK && count) *count = n;
  return r;
}

kresult fifostream::Reset() {
  ring_.GetRing().Clear();
  return VX_OK;
}

uint64_t fifostream::GetCapacity() { return ring_.GetRing().GetCapacity(); }
uint64_t fifostream::GetFill() { return ring_.GetRing().GetFill(); }
uint64_t fifostream::GetFree() { return ring_.GetRing().GetFree(); }
