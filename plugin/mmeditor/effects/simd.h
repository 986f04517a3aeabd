// The x86 vector intrinsics for the effects' row kernels (nothing elsewhere).
#pragma once
#if defined(__x86_64__)
// GCC 12's gather and AVX-512 intrinsics pass an undefined vector as the unused source of their masked
// builtins, which its uninitialised-use warning reports wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
