// klimitstream: reading another stream up to a budget of bytes.
#include "kernel/klimitstream.h"

#include "sos/ktext/kresult.h"

// Caps what can be read from the source stream: Read asks for no more than the remaining budget,
// and ReadChar goes through Read so that both draw on it.
kresult klimitstream::Read(void* dst, int32_t n, int32_t* count) {
  if (count) *count = 0;
  if (!src_ || n < 0 || (n > 0 && !dst)) return K_BADARG;
  if (n == 0) return K_OK;
  if (left_ <= 0) {
    exhausted_ = true;
    return K_BADARG;
  }
  const int32_t want = n > left_ ? int32_t(left_) : n;
  int32_t got = 0;
  const kresult r = src_->Read(dst, want, &got);
  if (got < 0 || got > want) got = 0;
  left_ -= got;
  if (count) *count = got;
  if (r != K_OK) return r;
  // With 10 bytes left, a request for 16 can deliver 10 and still return K_BADARG, so a caller
  // checks count as well as the result.
  if (want < n) {
    exhausted_ = true;
    return K_BADARG;
  }
  return K_OK;
}

kresult klimitstream::ReadChar(char* c) {
  if (!c) return K_BADARG;
  int32_t got = 0;
  const kresult r = Read(c, 1, &got);
  if (r != K_OK) return r;
  return got == 1 ? K_OK : K_FAIL;
}

kresult klimitstream::Write(const void* src, int32_t n, int32_t* written) {
  if (!src_) return K_BADARG;
  return src_->Write(src, n, written);
}
