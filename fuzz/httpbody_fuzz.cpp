// Fuzz target: HTTP responses as a peer sends them to http_get, read from memory (the request it writes
// is kept apart): the header block, then the body framed by Content-Length, Transfer-Encoding or the
// cap. The body never passes the cap, nor a plain decimal Content-Length within the cap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/i_http.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstreambase.h"
#include "kernel/kstring.h"

namespace {

// A connection whose peer has sent the given bytes and then closed.
class canned_peer : public kstreambase {
 public:
  canned_peer(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  kresult Write(const void*, int32_t n, int32_t* written) override {
    if (n < 0) return K_BADARG;
    if (written) *written = n;
    return K_OK;
  }
  kresult Read(void* dst, int32_t n, int32_t* count) override {
    if (count) *count = 0;
    if (n < 0 || (n > 0 && !dst)) return K_BADARG;
    const size_t take = std::min(static_cast<size_t>(n), size_ - at_);
    if (take > 0) std::memcpy(dst, data_ + at_, take);
    at_ += take;
    if (count) *count = static_cast<int32_t>(take);
    return take == static_cast<size_t>(n) ? K_OK : K_FAIL;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The value of the first "Content-Length:" line of the header block, when it is nothing but digits.
bool plain_length(const std::string& text, uint64_t* out) {
  const size_t end = text.find("\r\n\r\n");
  const std::string head = text.substr(0, end);
  const size_t at = head.find("\r\nContent-Length: ");
  if (at == std::string::npos || head.find("Transfer-Encoding") != std::string::npos) return false;
  uint64_t v = 0;
  size_t i = at + 18, digits = 0;
  for (; i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 12; i++, digits++) v = v * 10 + uint64_t(head[i] - '0');
  if (digits == 0 || (i < head.size() && head[i] != '\r')) return false;
  *out = v;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (uint32_t cap : {uint32_t(4096), uint32_t(7)}) {
    canned_peer peer(data, size);
    http_headers headers;
    kstring body;
    (void)http_get("example.org", "/about.txt", &headers, &body, &peer, cap);
    const uint64_t got = static_cast<uint64_t>(body.GetLength());
    if (got > cap) __builtin_trap();
    uint64_t length = 0;
    // Only a block the header parser took whole (one "Content-Length:" line, no folding) is checked.
    if (plain_length(text, &length) && length <= cap && headers.GetCount() > 0) {
      kstring told;
      if (headers.Get("Content-Length:", &told) == K_OK && std::to_string(length) == told.GetText() && got > length)
        __builtin_trap();
    }
  }
  return 0;
}
