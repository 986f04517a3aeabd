// Result codes of the object kernel: every kernel operation returns one of these as an int32.
#pragma once
#include <cstdint>

using kresult = int32_t;

// X-macro: code, name, message. One list keeps the constants and their texts in step.
#define KRESULT_CODES(X)                                        \
  X(0, K_OK, "success")                                        \
  X(1, K_FAIL, "failure")                                      \
  X(2, K_NOMEM, "out of memory")                               \
  X(3, K_NOOPEN, "cannot open file")                           \
  X(4, K_SHORTREAD, "short read")                              \
  X(6, K_NOROOM, "no room")                                    \
  X(7, K_NOTFOUND, "not found")                                \
  X(8, K_EMPTY, "empty or end of data")                        \
  X(9, K_BADARG, "bad argument")                               \
  X(10, K_EXISTS, "already in the list")                       \
  X(14, K_TIMEOUT, "time-out")                                 \
  X(17, K_NOCLASS, "unknown element class")                    \
  X(18, K_RANGE, "index out of range")                         \
  X(20, K_VISITED, "already visited")

enum : int32_t {
#define KRESULT_ENUM(code, name, text) name = code,
  KRESULT_CODES(KRESULT_ENUM)
#undef KRESULT_ENUM
};

// The message of a result code; "unknown result" for codes outside the table.
const char* kresult_text(int32_t code);
