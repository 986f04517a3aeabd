// kmemstream: a stream over a memory block that it does not own, kept zero-terminated.
#pragma once
#include <cstdint>

#include "kernel/kstreambase.h"

// The last byte of the block is reserved for the zero that follows the data, so the block always
// holds a zero-terminated text.
class kmemstream : public kstreambase {
 public:
  kmemstream();
  ~kmemstream() override;

  // 1 unless data is set, capacity >= 1 and 0 <= length <= capacity; else takes the block with the
  // end at length and the position at 0.
  [[nodiscard]] int32_t SetBuffer(char* data, int32_t capacity, int32_t length);

  [[nodiscard]] int32_t Close() override;
  [[nodiscard]] int32_t PutChar(const char* c) override;                          // 1 when full
  [[nodiscard]] int32_t Write(const void* src, int32_t n, int32_t* written) override;  // 6 when full
  [[nodiscard]] int32_t ReadChar(char* c) override;                               // 1 at the end
  // Adds the bytes delivered to *count (it is not reset first); 8 when the end comes before n bytes.
  [[nodiscard]] int32_t Read(void* dst, int32_t n, int32_t* count) override;
  [[nodiscard]] int32_t Seek(int32_t offset, int32_t whence) override;            // clamps, 1 outside the data
  [[nodiscard]] int32_t Tell(int32_t* pos) override;

  const char* GetText() const { return data_; }
  char* GetData() const { return data_; }
  int32_t GetLength() const { return end_; }
  int32_t GetPosition() const { return pos_; }
  int32_t GetCapacity() const { return capacity_; }

 protected:
  char* data_;
  int32_t end_ = 0;
  int32_t pos_ = 0;
  int32_t capacity_ = 0;
};
