// Result codes: every operation of the kernel, the support library and the plug-ins that reports how it
// went returns one of these. The enum keeps the integers that scripts, files and peers see. The type
// itself is not [[nodiscard]]: the functions that can really fail (I/O, parsing, peers, allocations of
// a caller's size) are, and a result of theirs that is dropped says why on its line; one that cannot
// fail in a way its caller could act on leaves its callers free to ignore it.
//
// It sits at the bottom of the dependency graph because the text helpers and the support library use
// the kernel's codes too. The kernel's codes run from 0 to 27; the support library's own codes start at
// 28 (its success and failure are the kernel's 0 and 1), so the two families never clash.
#pragma once
#include <cstdint>

// X-macro: code, name, message. One list keeps the constants and their texts in step.
#define KRESULT_CODES(X)                                                                           \
  X(0, K_OK, "success")                                                                            \
  X(1, K_FAIL, "failure")                                                                          \
  X(2, K_NOMEM, "out of memory")                                                                   \
  X(3, K_NOOPEN, "cannot open file")                                                               \
  X(4, K_SHORTREAD, "short read")                                                                  \
  X(6, K_NOROOM, "no room")                                                                        \
  X(7, K_NOTFOUND, "not found")                                                                    \
  X(8, K_EMPTY, "empty or end of data")                                                            \
  X(9, K_BADARG, "bad argument")                                                                   \
  X(10, K_EXISTS, "already in the list") /* also: a background job already running */              \
  X(12, K_UNBALANCED, "unbalanced brackets")                                                       \
  X(14, K_TIMEOUT, "time-out")                                                                     \
  X(15, K_UNSUPPORTED, "not supported") /* unknown command, no window, no glyph, no desktop */      \
  X(17, K_NOCLASS, "unknown element class")                                                        \
  X(18, K_RANGE, "index out of range")                                                             \
  X(19, K_MISSING, "a needed class or member is missing") /* no element class, no font member */   \
  X(20, K_VISITED, "already visited")                                                              \
  X(21, K_ISOPEN, "already open") /* a window exists already */                                    \
  X(27, K_STARTED, "started in the background")                                                    \
  X(28, VX_NOMEM, "out of memory")                                                                 \
  X(29, VX_NOTFOUND, "not found")                                                                  \
  X(30, VX_NOROOM, "no room")    /* a fixed-size buffer cannot take the data */                    \
  X(31, VX_END, "end of data")   /* end of data reached, or an empty input where data is needed */ \
  X(32, VX_BADARG, "bad argument") /* a null pointer or an empty text where one is required */     \
  X(33, MEDIA_TOO_LARGE, "file too large") /* a written file would pass the 4 GiB of its chunks */

enum kresult : int32_t {
#define KRESULT_ENUM(code, name, text) name = code,
  KRESULT_CODES(KRESULT_ENUM)
#undef KRESULT_ENUM
  // The support library's names for the kernel's success and failure.
  VX_OK = K_OK,
  VX_FAIL = K_FAIL,  // generic failure; also not supported, nothing (more) to read
};

// The message of a result code; "unknown result" for codes outside the table.
const char* kresult_text(int32_t code);
// The message of one of the support library's codes (success, failure and 28 to 32); "unknown status"
// for any other code.
const char* vx_status_text(int32_t status);
