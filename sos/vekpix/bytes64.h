// Byte helpers with 64-bit counts, used throughout the support library.
#pragma once
#include <cstdint>

// Copies n bytes forwards from src to dst (nothing for n = 0 or a null pointer).
void copy_bytes64(void* dst, const void* src, uint64_t n);
// Fills n bytes at dst with the low byte of value.
void fill_bytes64(void* dst, int value, uint64_t n);
// Length of a zero-terminated text; 0 for null.
uint64_t text_length64(const char* text);
