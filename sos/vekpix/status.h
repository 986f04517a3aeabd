// Status codes of the support library and its media layer: every operation returns one of these unless
// it says otherwise.
#pragma once
#include <cstdint>

// X-macro: code, name, message. One list keeps the constants and their texts in step.
#define VX_STATUS_CODES(X)                                                                           \
  X(0, VX_OK, "success")                                                                             \
  X(1, VX_FAIL, "failure") /* generic failure; also not supported, nothing (more) to read */         \
  X(28, VX_NOMEM, "out of memory")                                                                   \
  X(29, VX_NOTFOUND, "not found")                                                                    \
  X(30, VX_NOROOM, "no room")   /* a fixed-size buffer cannot take the data */                       \
  X(31, VX_END, "end of data")  /* end of data reached, or an empty input where data is needed */    \
  X(32, VX_BADARG, "bad argument") /* a null pointer or an empty text where one is required */

#define VX_STATUS_CONSTANT(code, name, text) constexpr int32_t name = code;
VX_STATUS_CODES(VX_STATUS_CONSTANT)
#undef VX_STATUS_CONSTANT

// A short English text for a status code; "unknown status" for codes not listed above.
const char* vx_status_text(int32_t status);
