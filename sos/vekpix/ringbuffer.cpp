// ringbuffer: sizing the own block behind a byte ring.
#include "sos/vekpix/ringbuffer.h"

#include <cstring>

#include "sos/ktext/kresult.h"

ringbuffer::ringbuffer(uint64_t capacity) {
  (void)SetCapacity(capacity);  // a ring that could not be sized keeps the block it had
}

ringbuffer::~ringbuffer() {
  ring_.SetMemory(nullptr, 0);
  Free();
}

kresult ringbuffer::SetCapacity(uint64_t bytes) {
  if (bytes < RINGBUFFER_MIN) bytes = RINGBUFFER_MIN;
  if (bytes > RINGBUFFER_MAX) bytes = RINGBUFFER_MAX;
  kresult r = Reserve(bytes);
  if (r != VX_OK) {
    // The block stays as it was; make sure the ring still points at it.
    ring_.SetMemory(GetData(), GetSize());
    return r;
  }
  std::memset(GetData(), 0, GetSize());
  ring_.SetMemory(GetData(), GetSize());
  return VX_OK;
}
