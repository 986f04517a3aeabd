// memstream: reading, writing and seeking inside a caller's memory block.
#include "sos/ktext/kresult.h"
#include "sos/vekpix/memstream.h"

#include <cstring>

// Serves reads and writes from one shared position_ inside a block the caller owns, so a write
// also moves the place of the next read. end_ bounds what can be read or sought to; a write that
// passes it moves it on and puts a zero there. SetBuffer has to come first: without a block, reads
// find no data and writes no room.
memstream::~memstream() = default;

kresult memstream::SetBuffer(void* data, uint64_t capacity, uint64_t length) {
  if (!data || capacity == 0 || length > capacity) return VX_FAIL;
  data_ = static_cast<uint8_t*>(data);
  capacity_ = capacity;
  end_ = length;
  position_ = 0;
  return VX_OK;
}

kresult memstream::ReadChar(char* c) {
  if (!c) return VX_BADARG;
  if (!data_ || position_ >= end_ || position_ >= capacity_) return VX_FAIL;
  *c = static_cast<char>(data_[position_++]);
  return VX_OK;
}

kresult memstream::Read(void* dst, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (n == 0) return VX_OK;
  if (!dst) return VX_BADARG;
  uint64_t available = data_ && position_ < end_ ? end_ - position_ : 0;
  uint64_t take = n < available ? n : available;
  if (take > 0) std::memcpy(dst, data_ + position_, take);
  position_ += take;
  if (count) *count = take;
  return take < n ? VX_END : VX_OK;
}

kresult memstream::PutChar(const char* c) {
  if (!c) return VX_BADARG;
  if (!data_ || capacity_ == 0 || position_ >= capacity_ - 1) return VX_FAIL;
  data_[position_++] = static_cast<uint8_t>(*c);
  if (position_ > end_) {
    end_ = position_;
    data_[end_] = 0;
  }
  return VX_OK;
}

kresult memstream::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (n == 0) return VX_OK;
  if (!src) return VX_BADARG;
  // The position is tested before the subtraction, which could wrap around: with capacity 8 and
  // length 8, a seek to the end gives position 8, and 7 - 8 would pass for huge room.
  if (!data_ || capacity_ == 0 || position_ > capacity_ - 1 || n > capacity_ - 1 - position_) return VX_NOROOM;
  std::memmove(data_ + position_, src, n);
  position_ += n;
  // Ending exactly at end_ also writes the zero, as SetBuffer puts none there.
  if (position_ >= end_) {
    end_ = position_;
    data_[end_] = 0;
  }
  if (count) *count = n;
  return VX_OK;
}

kresult memstream::Seek(int64_t offset, int32_t whence) {
  // A whence other than 0 and 1 counts from the end.
  uint64_t base = whence == 0 ? 0 : whence == 1 ? position_ : end_;
  // base <= end <= capacity, far below 2^63, so the sum cannot overflow in 128 bits.
  __int128 target = static_cast<__int128>(base) + offset;
  if (target < 0) {
    position_ = 0;
    return VX_FAIL;
  }
  if (target > static_cast<__int128>(end_)) {
    position_ = end_;
    return VX_FAIL;
  }
  position_ = static_cast<uint64_t>(target);
  return VX_OK;
}

kresult memstream::Tell(uint64_t* position) {
  if (!position) return VX_BADARG;
  *position = position_;
  return VX_OK;
}
