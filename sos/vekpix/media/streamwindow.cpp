// streamwindow: a byte stream over the range [start, end) of another stream.
#include "sos/vekpix/media/streamwindow.h"

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

// Presents a range of another stream as a stream of its own, and loads chunk bodies through it.
// The window keeps its own position relative to start_; each transfer checks the range, lets Sync
// place the target, and advances the position only on success. Several windows can therefore share
// one target, since none relies on where another left it.
kresult streamwindow::Open(basestream* target, int64_t start, int64_t end) { return OpenOver(target, start, end); }

kresult streamwindow::Sync() {
  uint64_t at = 0;
  int64_t want = start_ + position_;
  // Sequential transfers find the target already in place and skip the seek. With start_ 100 and
  // position_ 20, the target must stand at 120.
  if (target_->Tell(&at) == VX_OK && at == static_cast<uint64_t>(want)) return VX_OK;
  kresult rc = target_->Seek(want, 0);
  if (rc != VX_OK) return rc;
  // A target that accepts the seek but lands elsewhere (it is shorter than the range) is refused.
  if (target_->Tell(&at) != VX_OK || at != static_cast<uint64_t>(want)) return VX_FAIL;
  return VX_OK;
}

kresult streamwindow::ReadChar(char* c) {
  if (target_ == nullptr || start_ + position_ >= end_) return VX_FAIL;
  kresult rc = Sync();
  if (rc != VX_OK) return rc;
  rc = target_->ReadChar(c);
  if (rc == VX_OK) position_ += 1;
  return rc;
}

kresult streamwindow::PutChar(const char* c) {
  if (target_ == nullptr || start_ + position_ >= end_) return VX_FAIL;
  kresult rc = Sync();
  if (rc != VX_OK) return rc;
  rc = target_->PutChar(c);
  if (rc == VX_OK) position_ += 1;
  return rc;
}

kresult streamwindow::Read(void* buffer, uint64_t n, uint64_t* done) {
  if (done != nullptr) *done = 0;
  // A request past the end is refused whole, not shortened: with 2 bytes left, asking for 3 reads
  // nothing.
  if (target_ == nullptr || n > static_cast<uint64_t>(end_ - start_ - position_)) return VX_FAIL;
  kresult rc = Sync();
  if (rc != VX_OK) return rc;
  uint64_t got = 0;
  rc = target_->Read(buffer, n, &got);
  if (done != nullptr) *done = got;
  if (rc == VX_OK) position_ += static_cast<int64_t>(n);
  return rc;
}

kresult streamwindow::Write(const void* buffer, uint64_t n, uint64_t* done) {
  if (done != nullptr) *done = 0;
  // A write cannot extend the range either.
  if (target_ == nullptr || n > static_cast<uint64_t>(end_ - start_ - position_)) return VX_FAIL;
  kresult rc = Sync();
  if (rc != VX_OK) return rc;
  uint64_t put = 0;
  rc = target_->Write(buffer, n, &put);
  if (done != nullptr) *done = put;
  if (rc == VX_OK) position_ += static_cast<int64_t>(n);
  return rc;
}

kresult read_chunk_body(streamwindow* window, int64_t body_size, dynstring* cache, bool* cached, dynstring* out) {
  dynstring* target = out;
  if (out == nullptr) {
    // A filled cache is neither read again nor cleared.
    if (*cached) return VX_OK;
    target = cache;
  } else if (*cached) {
    out->Clear();
    return out->Write(cache->GetData(), cache->GetLength(), nullptr);
  }
  target->Clear();
  if (body_size > 0) {
    kresult rc = target->Reserve(static_cast<uint64_t>(body_size) + 1);
    // The window is shared with other readers of the node, so its position may be anywhere.
    if (rc == VX_OK) rc = window->Rewind();
    if (rc == VX_OK) rc = target->CopyBytes(window, static_cast<uint64_t>(body_size));
    if (rc != VX_OK) {
      target->Clear();
      return rc;
    }
  }
  // Set only after a complete read, so a failed one is tried again on the next call. An empty body
  // counts as cached too.
  if (target == cache) *cached = true;
  return VX_OK;
}
