// stylevalues: how the values of a style sheet's keys are read (integers, align words, font sizes and
// image paths) and the key syntax that gadgets show as help.
#pragma once
#include <cstdint>

class kstring;

// Style integers never exceed this, so that margins and fixed sizes added up by the layout cannot
// overflow.
constexpr int32_t style_int_max = 16384;

// Bits of an align word that the words "stretch" and "tile" stand for.
constexpr uint32_t style_align_stretch = 0x100;
constexpr uint32_t style_align_tile = 0x200;

// Decimal digits after optional white space and a sign, up to the first other character; a text
// without digits reads as 0. Negative values become 0 and large ones style_int_max.
int32_t parse_style_int(const char* text);

// An align word from "stretch", "tile" or white-space separated words (left, top, right, bottom,
// middle, centre, center; others ignored), compared without case. False, and *out untouched, for a
// value that is empty once trimmed.
bool parse_style_align(const char* text, uint32_t* out);

// The pixel size a "font-size" value asks for on a font of the height: "*" and a factor multiplies
// the height, anything else is the size itself; clamped to 4 .. 512 and truncated. False, and *out
// untouched, for an empty value or a size or factor that is not finite.
bool parse_style_font_size(const char* text, int32_t height, int32_t* out);

// The file an image value names inside the sheet's folder: the folder, "/" unless it ends in a
// separator, and the value with "\" read as "/". False (nothing written) for an empty value, or one
// that would leave the folder: an absolute name, a drive letter or a ".." part.
bool style_image_path(const char* folder, const char* value, kstring* out);

// Appends the key syntax: each key as key + "<i>=" + value + "</i> ". 0, or 9 without out.
[[nodiscard]] int32_t append_style_help(kstring* out);
