// bytering: wrap-around copies in and out of a borrowed memory area.
#include "sos/vekpix/bytering.h"

#include <cstring>

#include "sos/ktext/kresult.h"

// Moves bytes through a circular area with two positions: Push copies in at write_, Pop copies out
// at read_, and Read is Pop with a count. Equal positions mean empty, which is why one byte stays
// unused. Both positions must stay below capacity_ for the fill and free arithmetic to hold.
void bytering::SetMemory(void* data, uint64_t capacity) {
  data_ = static_cast<uint8_t*>(data);
  capacity_ = data ? capacity : 0;
  if (capacity_ == 0 || read_ >= capacity_ || write_ >= capacity_) read_ = write_ = 0;
}

uint64_t bytering::GetFill() const {
  if (read_ == write_) return 0;
  if (write_ > read_) return write_ - read_;
  // With capacity 8, read_ 6 and write_ 3, the fill is 8 - 6 + 3 = 5 and GetFree gives 2.
  return capacity_ - read_ + write_;
}

uint64_t bytering::GetFree() const { return capacity_ == 0 ? 0 : capacity_ - GetFill() - 1; }

kresult bytering::Push(const void* src, uint64_t n) {
  if (n == 0) return VX_OK;
  if (!src || !data_) return VX_BADARG;
  if (n > GetFree()) return VX_NOROOM;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (write_ + n <= capacity_) {
    std::memcpy(data_ + write_, s, n);
    write_ += n;
    if (write_ == capacity_) write_ = 0;
  } else {
    // With capacity 8, write_ 6 and n = 4, two bytes go to the end, two to the start, and write_
    // becomes 2.
    uint64_t first = capacity_ - write_;
    std::memcpy(data_ + write_, s, first);
    std::memcpy(data_, s + first, n - first);
    write_ = n - first;
  }
  return VX_OK;
}

kresult bytering::Pop(void* dst, uint64_t n) {
  if (n == 0) return VX_OK;
  if (!dst || !data_) return VX_BADARG;
  if (n > GetFill()) return VX_NOROOM;
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (read_ + n <= capacity_) {
    std::memcpy(d, data_ + read_, n);
    read_ += n;
    if (read_ == capacity_) read_ = 0;
  } else {
    uint64_t first = capacity_ - read_;
    std::memcpy(d, data_ + read_, first);
    std::memcpy(d + first, data_, n - first);
    read_ = n - first;
  }
  return VX_OK;
}

kresult bytering::Read(void* dst, uint64_t n, uint64_t* count) {
  if (GetFill() < n) return VX_NOROOM;
  if (n > 0 && !dst) return VX_BADARG;
  if (count) *count = n;
  return Pop(dst, n);
}
