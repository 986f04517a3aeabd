// Messages of the kernel's result codes.
#include "kernel/kresult.h"

const char* kresult_text(int32_t code) {
  switch (code) {
#define KRESULT_CASE(c, name, text) \
  case c:                          \
    return text;
    KRESULT_CODES(KRESULT_CASE)
#undef KRESULT_CASE
    default:
      return "unknown result";
  }
}
