// Colour words of the graphical plug-in: the alpha builders beside the support library's and the four
// default colours that every new surface takes.
#pragma once
#include "sos/vekpix/argb.h"

constexpr argb red_alpha(int a) { return alpha_word(a) | 0xFF0000; }
constexpr argb green_alpha(int a) { return alpha_word(a) | 0x00FF00; }
constexpr argb blue_alpha(int a) { return alpha_word(a) | 0x0000FF; }
constexpr argb pale_green_alpha(int a) { return alpha_word(a) | 0x80FF80; }

// Opaque black on transparent white; the highlight pair is opaque dark green on transparent light green.
constexpr argb default_fg_color = 0xFF000000u;
constexpr argb default_bg_color = 0x00FFFFFFu;
constexpr argb default_fg_highlight_color = 0xFF003200u;
constexpr argb default_bg_highlight_color = 0x00A0C154u;
