// Colour texts: the table of named colours, parse_colour ("rrggbbaa" hex or a name), colour_by_name.
#pragma once

#include "sos/vekpix/argb.h"

struct colour_name {
  const char* name;   // upper-case ASCII
  const char* value;  // six hex digits "rrggbb"
};

// 140 named colours, then an entry with null name and value.
extern const colour_name colour_names[];
constexpr int colour_name_count = 140;

// Hex text of 1 to 8 (or more) digits, "rrggbbaa" and its short forms; anything else is looked up
// as a colour name with alpha 255. Null or empty text gives 0; an unknown name opaque black.
argb parse_colour(const char* text);

// alpha << 24 | the named colour; the name is compared ignoring ASCII case; unknown names give
// black with that alpha.
argb colour_by_name(const char* name, int alpha);
