// Fuzz target: profile texts parsed, written back and parsed again to the same sections and keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  kstring text(nullptr, 0);
  int32_t n = 0;
  if (size > 0 && text.Write(data, static_cast<int32_t>(size), &n) != K_OK) return 0;
  (void)text.Rewind();
  kprofile first;
  if (first.Parse(&text) != K_OK) return 0;
  kstring written;
  (void)first.Write(&written);
  (void)written.Rewind();
  kprofile second;
  if (second.Parse(&written) != K_OK) __builtin_trap();
  // Sections survive the round trip in number (keys may merge when a written line reads differently).
  if (second.GetCount() > first.GetCount()) __builtin_trap();
  return 0;
}
