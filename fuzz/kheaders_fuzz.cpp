// Fuzz target: header blocks (as peers send them) parsed with and without a first-line pointer.
#include <cstddef>
#include <cstdint>

#include "kernel/kheaders.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  kstring text(nullptr, 0);
  int32_t n = 0;
  if (size > 0 && text.Write(data, static_cast<int32_t>(size), &n) != K_OK) return 0;
  // Pass 0 gives no first-line pointer, pass 1 does. Parsing moves the read position, so each pass
  // rewinds and starts with fresh headers.
  for (int pass = 0; pass < 2; ++pass) {
    (void)text.Rewind();
    kheaders h;
    char* first = nullptr;
    (void)h.Parse(&text, nullptr, pass ? &first : nullptr);
    for (int32_t i = 0; i < h.GetCount(); ++i) {
      knamedvalue* v = h.At(i);
      // Reading the byte at index GetLength() checks that each value is zero-terminated just past
      // its counted length.
      if (!v || v->GetValue()->GetText()[v->GetValue()->GetLength()] != 0) __builtin_trap();
    }
  }
  return 0;
}
