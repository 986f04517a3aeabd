// kmemstream: the fixed memory stream. Bounds are computed in 64 bits so that no count can wrap.
#include "kernel/kmemstream.h"

#include <cstring>
#include <mutex>

#include "sos/ktext/kresult.h"

// Reads and writes a caller's block through one shared position, keeping the data's end in end_.
// Where a subclass has marked its text pending, an operation first runs MakePendingText, which
// calls MakeText under a process-wide lock. SetBuffer drops a pending text instead, since it
// replaces the whole block. A thread-local marker lets MakeText use this same stream without
// starting over.
char kmemstream::no_data_[1] = {0};

namespace {
// The texts made on first reading are made one at a time.
std::mutex& pending_text_lock() {
  static std::mutex m;
  return m;
}
// The stream whose text this thread is making (its own reads and writes then go straight through).
thread_local const kmemstream* making_here = nullptr;
}  // namespace

void kmemstream::MakePendingTextNow() const {
  // MakeText writes through these same operations; without this return the thread would lock a
  // std::mutex it already holds.
  if (making_here == this) return;
  std::lock_guard<std::mutex> hold(pending_text_lock());
  uint8_t expected = kTextPending;
  // A thread that waited for the lock while another made the text finds the state no longer
  // pending and leaves.
  if (!text_state_.compare_exchange_strong(expected, kTextMaking, std::memory_order_acq_rel)) return;
  const kmemstream* outer = making_here;
  making_here = this;
  const_cast<kmemstream*>(this)->MakeText();
  making_here = outer;
  expected = kTextMaking;
  // A plain store would wipe out a pending mark set during MakeText; the exchange fails on such a
  // mark and leaves it.
  text_state_.compare_exchange_strong(expected, kTextMade, std::memory_order_acq_rel);
}

void kmemstream::DropPendingTextNow() {
  if (making_here == this) return;  // the text being made starts with a clear
  text_state_.store(kTextMade, std::memory_order_release);
}

kresult kmemstream::SetBuffer(char* data, int32_t capacity, int32_t length) {
  if (!data || capacity < 1 || length < 0 || length > capacity) return K_FAIL;
  DropPendingText();
  data_ = data;
  capacity_ = capacity;
  end_ = length;
  pos_ = 0;
  return K_OK;
}

kresult kmemstream::Close() { return K_OK; }

kresult kmemstream::PutChar(const char* c) {
  MakePendingText();
  if (!c) return K_BADARG;
  // One byte stays back for the zero: a capacity of 8 takes characters at positions 0 to 6 and
  // refuses at 7.
  if (static_cast<int64_t>(pos_) >= static_cast<int64_t>(capacity_) - 1) return K_FAIL;
  data_[pos_++] = *c;
  if (pos_ > end_) {
    end_ = pos_;
    data_[end_] = 0;
  }
  return K_OK;
}

kresult kmemstream::Write(const void* src, int32_t n, int32_t* written) {
  MakePendingText();
  if (n < 0 || (n > 0 && !src)) return K_BADARG;
  // All or nothing: at position 0 of an 8-byte block 7 bytes fit, while 8 are refused and nothing
  // is copied.
  if (static_cast<int64_t>(pos_) >= static_cast<int64_t>(capacity_) - n) return K_NOROOM;
  if (n > 0) std::memmove(data_ + pos_, src, static_cast<size_t>(n));
  pos_ += n;
  if (pos_ > end_) {
    end_ = pos_;
    data_[end_] = 0;
  }
  if (written) *written = n;
  return K_OK;
}

kresult kmemstream::ReadChar(char* c) {
  MakePendingText();
  if (pos_ >= end_ || pos_ >= capacity_) return K_FAIL;
  char v = data_[pos_++];
  if (c) *c = v;
  return K_OK;
}

kresult kmemstream::Read(void* dst, int32_t n, int32_t* count) {
  MakePendingText();
  if (n < 0 || (n > 0 && !dst)) return K_BADARG;
  int64_t avail = static_cast<int64_t>(end_) - pos_;
  if (avail < 0) avail = 0;
  // With 3 bytes left, a request for 5 copies 3, adds 3 to count and returns K_EMPTY.
  int32_t take = avail < n ? static_cast<int32_t>(avail) : n;
  if (take > 0) std::memcpy(dst, data_ + pos_, static_cast<size_t>(take));
  pos_ += take;
  if (count) *count += take;
  return take < n ? K_EMPTY : K_OK;
}

kresult kmemstream::Seek(int32_t offset, int32_t whence) {
  MakePendingText();
  // Any whence other than 0 or 1 counts from the end.
  int64_t base = whence == 0 ? 0 : whence == 1 ? pos_ : end_;
  int64_t target = base + offset;
  if (target < 0) {
    pos_ = 0;
    return K_FAIL;
  }
  if (target > end_) {
    pos_ = end_;
    return K_FAIL;
  }
  pos_ = static_cast<int32_t>(target);
  return K_OK;
}

kresult kmemstream::Tell(int32_t* pos) {
  MakePendingText();
  if (pos) *pos = pos_;
  return K_OK;
}
