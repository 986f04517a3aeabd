// Byte helpers with 64-bit counts.
#include "sos/vekpix/bytes64.h"

#include <cstring>

// Null-tolerant wrappers over the C memory and string calls; copying goes through memmove, so
// source and destination may overlap without spoiling the result.
void copy_bytes64(void* dst, const void* src, uint64_t n) {
  if (!dst || !src || n == 0) return;
  std::memmove(dst, src, static_cast<size_t>(n));
}

void fill_bytes64(void* dst, int value, uint64_t n) {
  if (!dst || n == 0) return;
  std::memset(dst, value, static_cast<size_t>(n));
}

uint64_t text_length64(const char* text) { return text ? std::strlen(text) : 0; }
