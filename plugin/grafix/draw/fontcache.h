// The font cache and the default font: loaded fonts shared by face, size and weights, counted by use.
#pragma once
#include <cstdint>

class array;
class font;

// A loaded font of the face, size and weights with one more use counted; null for no cache, a missing
// face, a size below 4, a face without a font class, or a failed load.
font* get_cached_font(const char* face, int32_t size, double bold, double italic, double underline);
// Gives one use back; at the last one the font is unloaded and leaves the cache. 0, 7 when the font is
// not cached, 9 for a null font or no cache.
[[nodiscard]] int32_t release_cached_font(font* f);
// The face (default "internal") at size 14 becomes the default font: 0, or 1 (the old default stays).
[[nodiscard]] int32_t set_default_font(const char* face);
font* get_default_font();
// The cache's list (the array of the static member "OpenFonts" of "grafix"), or null.
array* open_fonts();
