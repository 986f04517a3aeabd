// streamwindow: a byte stream that shows the range [start, end) of another stream, positions counted from
// start.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/basestream.h"

// A window does not own its target, which must outlive it. Every access that would leave the range fails
// with 1 without touching the target; the target's own errors pass through unchanged. The window keeps
// its own position: a seek only checks the range, and each read or write first puts the target there
// (and checks that it landed there). So several windows over one stream (every chunk body of a parsed
// file) can be read in any order, and walking over chunk bodies costs no seeks of the file.
class streamwindow final : public basestream {
 public:
  streamwindow() = default;
  ~streamwindow() override = default;
  streamwindow(const streamwindow&) = delete;
  streamwindow& operator=(const streamwindow&) = delete;

  // VX_FAIL for a null target, a negative start or end < start, or when the target cannot seek to end and
  // then to start (and be there); otherwise the window is set at position 0. An empty range is a valid
  // window: zero-length chunk bodies are legal.
  [[nodiscard]] kresult Open(basestream* target, int64_t start, int64_t end);
  // Open over another window: the same checks and the same result, without the stream table (a parse
  // opens one window per chunk inside its parent's).
  [[nodiscard]] kresult OpenWithin(streamwindow* target, int64_t start, int64_t end) { return OpenOver(target, start, end); }

  [[nodiscard]] kresult ReadChar(char* c) override;
  [[nodiscard]] kresult Read(void* buffer, uint64_t n, uint64_t* done) override;
  kresult PutChar(const char* c) override;
  [[nodiscard]] kresult Write(const void* buffer, uint64_t n, uint64_t* done) override;
  // VX_FAIL for a position outside [0, length]; the target is moved at the next read or write.
  [[nodiscard]] kresult Seek(int64_t offset, int32_t whence) override {
    if (target_ == nullptr) return VX_FAIL;
    int64_t base = whence == 2 ? end_ : whence == 0 ? start_ : start_ + position_;
    // Offsets come from file data: refuse a target outside the range before the sum can overflow.
    if (offset < start_ - base || offset > end_ - base) return VX_FAIL;
    // The target follows at the next access (Sync): skipping over chunk bodies costs no target seek.
    position_ = base + offset - start_;
    return VX_OK;
  }

  // The window's position, counted from start (the target is not asked).
  [[nodiscard]] kresult Tell(uint64_t* out) override {
    if (target_ == nullptr) return VX_FAIL;
    if (out != nullptr) *out = static_cast<uint64_t>(position_);
    return VX_OK;
  }

  // The length of the range; the target was checked to reach its end when the window was opened.
  [[nodiscard]] kresult GetSize(uint64_t* size) override {
    if (target_ == nullptr) return VX_FAIL;
    if (size != nullptr) *size = static_cast<uint64_t>(end_ - start_);
    return VX_OK;
  }

  basestream* Target() const { return target_; }
  int64_t Start() const { return start_; }
  int64_t End() const { return end_; }
  int64_t Length() const { return end_ - start_; }

 private:
  // Both opens: the seeks to the range's end and start, and a target that stops short of start (a stream
  // shorter than the range) refused. Called on the window type itself, a parse's seeks are direct calls.
  template <class Stream>
  [[nodiscard]] kresult OpenOver(Stream* target, int64_t start, int64_t end) {
    if (target == nullptr || start < 0 || end < start) return VX_FAIL;
    if (target->Seek(end, 0) != VX_OK || target->Seek(start, 0) != VX_OK) return VX_FAIL;
    uint64_t at = 0;
    if (target->Tell(&at) != VX_OK || at != static_cast<uint64_t>(start)) return VX_FAIL;
    target_ = target;
    start_ = start;
    end_ = end;
    position_ = 0;
    return VX_OK;
  }
  // Puts the target at start + position unless it is there already.
  kresult Sync();

  basestream* target_ = nullptr;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t position_ = 0;
};

class dynstring;

// The body of a data chunk seen through its window, for the chunk readers (RIFF and 64-bit chunks):
// with out, a copy into out (from the cache once it is filled); without, the body is read into the
// cache once and cached is set. A read that fails leaves the target empty and returns the read's error.
[[nodiscard]] kresult read_chunk_body(streamwindow* window, int64_t body_size, dynstring* cache, bool* cached,
                        dynstring* out);
