// ksubstream: the stream window. Bounds are computed in 64 bits.
#include "kernel/ksubstream.h"

#include "sos/ktext/kresult.h"

// Presents part of another stream as a read-only stream of its own. SetWindow must succeed first;
// until then reads, Seek and Tell fail. Reads check their bound against position_, an offset from
// start_, but take bytes from wherever the underlying stream stands, so Seek or Tell must realign
// the two after anything else moves it. The underlying stream is not owned and must outlive its
// use here.
ksubstream::ksubstream() = default;

ksubstream::~ksubstream() = default;

kresult ksubstream::SetWindow(kstreambase* stream, int32_t start, int32_t end) {
  if (!stream || start < 0 || start >= end) return K_FAIL;
  // Both seeks come before any field changes, so a refused range leaves the earlier window's
  // fields as they were.
  if (stream->Seek(end, 0) != K_OK || stream->Seek(start, 0) != K_OK) return K_FAIL;
  stream_ = stream;
  start_ = start;
  end_ = end;
  position_ = 0;
  return Rewind();
}

kresult ksubstream::Close() { return K_OK; }

kresult ksubstream::PutChar(const char*) { return K_FAIL; }

kresult ksubstream::Write(const void*, int32_t, int32_t* written) {
  if (written) *written = 0;
  return K_FAIL;
}

kresult ksubstream::ReadChar(char* c) {
  if (!stream_ || static_cast<int64_t>(start_) + position_ >= end_) return K_FAIL;
  kresult r = stream_->ReadChar(c);
  if (r == K_OK) ++position_;
  return r;
}

kresult ksubstream::Read(void* dst, int32_t n, int32_t* count) {
  if (n < 0) return K_BADARG;
  // All or nothing: in window 10 to 20 at position 8, a request for 3 reaches 21 and is refused.
  if (!stream_ || static_cast<int64_t>(start_) + position_ + n > end_) return K_FAIL;
  int32_t got = 0;
  kresult r = stream_->Read(dst, n, &got);
  if (got < 0 || got > n) got = 0;
  position_ += got;
  if (count) *count = got;
  return r;
}

kresult ksubstream::Seek(int32_t offset, int32_t whence) {
  if (!stream_) return K_FAIL;
  // The target is a position in the underlying stream: for window 100 to 150, Seek(-10, 2) aims at
  // 140 and sets position_ to 40.
  int64_t target = whence == 2   ? static_cast<int64_t>(end_) + offset
                   : whence == 1 ? static_cast<int64_t>(start_) + position_ + offset
                                 : static_cast<int64_t>(start_) + offset;
  if (target < 0 || target > INT32_MAX) return K_FAIL;
  kresult r = stream_->Seek(static_cast<int32_t>(target), 0);
  if (r != K_OK) return r;
  int32_t at = 0;
  r = stream_->Tell(&at);
  if (r != K_OK) return r;
  // Standing exactly at end_ is allowed; reads of one or more bytes then fail.
  if (at < start_ || at > end_) return K_FAIL;
  position_ = at - start_;
  return K_OK;
}

kresult ksubstream::Tell(int32_t* pos) {
  if (!stream_) return K_FAIL;
  int32_t at = 0;
  kresult r = stream_->Tell(&at);
  if (r != K_OK) return r;
  if (at < start_ || at > end_) return K_FAIL;
  position_ = at - start_;
  if (pos) *pos = position_;
  return K_OK;
}
