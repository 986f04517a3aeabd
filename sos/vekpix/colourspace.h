// Colour-space conversions of argb words: luma, chroma and the packed ayuv word.
#pragma once

#include "sos/vekpix/argb.h"

// Y = clamp(trunc(0.257 R + 0.504 G + 0.098 B + 16)).
int luma_of(argb c);
// U = clamp(trunc(0.439 B - 0.291 G - 0.148 R + 128)).
int chroma_u_of(argb c);
// V = clamp(trunc(0.439 R - 0.368 G - 0.071 B + 128)).
int chroma_v_of(argb c);
// clamp(trunc(2 sqrt(u² + v²))) of the chroma components without their offsets.
int chroma_of(argb c);

// alpha << 24 | Y << 16 | V << 8 | U, each part clamped to 0..255.
ayuv rgb_to_ayuv(int r, int g, int b, int a);
// R = y + 1.370705 (v - 128), G = y - 0.698001 (v - 128) - 0.337633 (u - 128),
// B = y + 1.732446 (u - 128), each truncated and clamped; y is used as it is (not the inverse of
// rgb_to_ayuv).
argb ayuv_to_rgb(int y, int u, int v, int a);
ayuv argb_to_ayuv(argb c);
argb ayuv_to_argb(ayuv w);
