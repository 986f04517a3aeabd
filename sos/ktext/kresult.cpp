// Messages of the result codes.
#include "sos/ktext/kresult.h"

// Maps result codes to constant texts: the switch is generated from KRESULT_CODES, so a code added
// there gets its message here, and vx_status_text narrows the range before reusing it.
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

const char* vx_status_text(int32_t status) {
  const bool support_code = status == VX_OK || status == VX_FAIL || (status >= VX_NOMEM && status <= VX_BADARG);
  return support_code ? kresult_text(status) : "unknown status";
}
