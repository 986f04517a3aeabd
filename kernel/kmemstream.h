// kmemstream: a stream over a memory block that it does not own, kept zero-terminated.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/kstreambase.h"
#include "sos/ktext/kresult.h"

// The last byte of the block is reserved for the zero that follows the data, so the block always
// holds a zero-terminated text.
class kmemstream : public kstreambase {
 public:
  kmemstream() : data_(no_data_) {}
  ~kmemstream() override = default;

  // K_FAIL unless data is set, capacity >= 1 and 0 <= length <= capacity; else takes the block with the
  // end at length and the position at 0.
  kresult SetBuffer(char* data, int32_t capacity, int32_t length);

  kresult Close() override;
  kresult PutChar(const char* c) override;                          // K_FAIL when full
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* written) override;  // K_NOROOM when full
  [[nodiscard]] kresult ReadChar(char* c) override;                               // K_FAIL at the end
  // Adds the bytes delivered to *count (it is not reset first); K_EMPTY when the end comes before n bytes.
  [[nodiscard]] kresult Read(void* dst, int32_t n, int32_t* count) override;
  [[nodiscard]] kresult Seek(int32_t offset, int32_t whence) override;            // clamps, 1 outside the data
  [[nodiscard]] kresult Tell(int32_t* pos) override;

  const char* GetText() const {
    MakePendingText();
    return data_;
  }
  char* GetData() const {
    MakePendingText();
    return data_;
  }
  int32_t GetLength() const {
    MakePendingText();
    return end_;
  }
  int32_t GetPosition() const {
    MakePendingText();
    return pos_;
  }
  int32_t GetCapacity() const {
    MakePendingText();
    return capacity_;
  }

 protected:
  // A text made when it is first looked at. A value class whose setter would write its number as
  // text may keep the number and mark the text pending instead; before anything reads or changes
  // the text, the position or the length, MakeText writes exactly what the setter would have
  // written. Readers on other threads make it one at a time (the first makes, the others wait); a
  // setter marking the text pending again while it is being made leaves it pending.
  void MarkTextPending() { text_state_.store(kTextPending, std::memory_order_release); }
  // Clear and everything that replaces the whole text forget a pending one.
  void DropPendingText() {
    if (text_state_.load(std::memory_order_relaxed) != kTextMade) DropPendingTextNow();
  }
  void MakePendingText() const {
    if (text_state_.load(std::memory_order_acquire) != kTextMade) MakePendingTextNow();
  }
  virtual void MakeText() {}

  char* data_;
  int32_t end_ = 0;
  int32_t pos_ = 0;
  int32_t capacity_ = 0;

 private:
  static char no_data_[1];  // the empty text of a stream without a block
  enum : uint8_t { kTextMade = 0, kTextPending = 1, kTextMaking = 2 };
  void MakePendingTextNow() const;
  void DropPendingTextNow();
  mutable std::atomic<uint8_t> text_state_{kTextMade};
};
