// The time line's colour keys: each a "rrggbbaa" text or a colour name in a style sheet.
#pragma once
#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/colours.h"

namespace timeline {

struct colour_key {
  const char* key;
  argb* field;
};

// Each key the source has text for sets its colour; the others keep theirs.
inline void read_style_colours(knamedlist* source, const colour_key* keys, int count) {
  if (!source) return;
  for (int i = 0; i < count; i++) {
    kstring value;
    if (source->Get(keys[i].key, &value) == K_OK && value.HasText()) *keys[i].field = parse_colour(value.GetText());
  }
}

// The keys described for the style help, each followed by its kind.
inline void append_colour_help(kstring* out, const colour_key* keys, int count) {
  for (int i = 0; i < count; i++) {
    out->Append(keys[i].key);
    out->Append("<i>=rrggbbaa</i> ");
  }
}

}  // namespace timeline
