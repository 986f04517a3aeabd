// memstream: a stream over a memory block owned by the caller; text written into it stays
// zero-terminated (the block's last byte is kept for the zero).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/basestream.h"

class memstream : public basestream {
 public:
  memstream() = default;
  ~memstream() override;

  // Takes the block: VX_FAIL unless data is set, capacity > 0 and length <= capacity. Writes no zero.
  kresult SetBuffer(void* data, uint64_t capacity, uint64_t length);

  [[nodiscard]] kresult ReadChar(char* c) override;
  // VX_END when the end of data comes before n bytes (the bytes before it are copied and counted).
  [[nodiscard]] kresult Read(void* dst, uint64_t n, uint64_t* count) override;
  // VX_FAIL when only the byte kept for the zero is left.
  kresult PutChar(const char* c) override;
  // VX_NOROOM when the bytes and the zero after them do not fit; nothing is written then.
  [[nodiscard]] kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  // A target before the start or past the end is clamped there and answers VX_FAIL.
  [[nodiscard]] kresult Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] kresult Tell(uint64_t* position) override;

  uint8_t* GetData() const { return data_; }
  uint64_t GetLength() const { return end_; }
  uint64_t GetPosition() const { return position_; }
  uint64_t GetCapacity() const { return capacity_; }

 protected:
  uint8_t* data_ = nullptr;
  uint64_t end_ = 0;
  uint64_t position_ = 0;
  uint64_t capacity_ = 0;
};
