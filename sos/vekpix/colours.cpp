// Colour texts: the table of named colours and the parser of colour texts.
#include "sos/vekpix/colours.h"

#include <cstddef>
#include <cstdint>

#include "sos/ktext/ktext.h"

// The values of the web colour keywords, with this table's own spellings and values: CORNFLOWER
// (the keyword cornflowerblue), FUCHIA, DARKSEAGREEN 8FBC8B, and LIGHTGREY without LIGHTGRAY.
const colour_name colour_names[] = {
    {"ALICEBLUE", "F0F8FF"},
    {"ANTIQUEWHITE", "FAEBD7"},
    {"AQUA", "00FFFF"},
    {"AQUAMARINE", "7FFFD4"},
    {"AZURE", "F0FFFF"},
    {"BEIGE", "F5F5DC"},
    {"BISQUE", "FFE4C4"},
    {"BLACK", "000000"},
    {"BLANCHEDALMOND", "FFEBCD"},
    {"BLUE", "0000FF"},
    {"BLUEVIOLET", "8A2BE2"},
    {"BROWN", "A52A2A"},
    {"BURLYWOOD", "DEB887"},
    {"CADETBLUE", "5F9EA0"},
    {"CHARTREUSE", "7FFF00"},
    {"CHOCOLATE", "D2691E"},
    {"CORAL", "FF7F50"},
    {"CORNFLOWER", "6495ED"},
    {"CORNSILK", "FFF8DC"},
    {"CRIMSON", "DC143C"},
    {"CYAN", "00FFFF"},
    {"DARKBLUE", "00008B"},
    {"DARKCYAN", "008B8B"},
    {"DARKGOLDENROD", "B8860B"},
    {"DARKGRAY", "A9A9A9"},
    {"DARKGREEN", "006400"},
    {"DARKKHAKI", "BDB76B"},
    {"DARKMAGENTA", "8B008B"},
    {"DARKOLIVEGREEN", "556B2F"},
    {"DARKORANGE", "FF8C00"},
    {"DARKORCHID", "9932CC"},
    {"DARKRED", "8B0000"},
    {"DARKSALMON", "E9967A"},
    {"DARKSEAGREEN", "8FBC8B"},
    {"DARKSLATEBLUE", "483D8B"},
    {"DARKSLATEGRAY", "2F4F4F"},
    {"DARKTURQUOISE", "00CED1"},
    {"DARKVIOLET", "9400D3"},
    {"DEEPPINK", "FF1493"},
    {"DEEPSKYBLUE", "00BFFF"},
    {"DIMGRAY", "696969"},
    {"DODGERBLUE", "1E90FF"},
    {"FIREBRICK", "B22222"},
    {"FLORALWHITE", "FFFAF0"},
    {"FORESTGREEN", "228B22"},
    {"FUCHIA", "FF00FF"},
    {"GAINSBORO", "DCDCDC"},
    {"GHOSTWHITE", "F8F8FF"},
    {"GOLD", "FFD700"},
    {"GOLDENROD", "DAA520"},
    {"GRAY", "808080"},
    {"GREEN", "008000"},
    {"GREENYELLOW", "ADFF2F"},
    {"HONEYDEW", "F0FFF0"},
    {"HOTPINK", "FF69B4"},
    {"INDIANRED", "CD5C5C"},
    {"INDIGO", "4B0082"},
    {"IVORY", "FFFFF0"},
    {"KHAKI", "F0E68C"},
    {"LAVENDER", "E6E6FA"},
    {"LAVENDERBLUSH", "FFF0F5"},
    {"LAWNGREEN", "7CFC00"},
    {"LEMONCHIFFON", "FFFACD"},
    {"LIGHTBLUE", "ADD8E6"},
    {"LIGHTCORAL", "F08080"},
    {"LIGHTCYAN", "E0FFFF"},
    {"LIGHTGOLDENRODYELLOW", "FAFAD2"},
    {"LIGHTGREEN", "90EE90"},
    {"LIGHTGREY", "D3D3D3"},
    {"LIGHTPINK", "FFB6C1"},
    {"LIGHTSALMON", "FFA07A"},
    {"LIGHTSEAGREEN", "20B2AA"},
    {"LIGHTSKYBLUE", "87CEFA"},
    {"LIGHTSLATEGRAY", "778899"},
    {"LIGHTSTEELBLUE", "B0C4DE"},
    {"LIGHTYELLOW", "FFFFE0"},
    {"LIME", "00FF00"},
    {"LIMEGREEN", "32CD32"},
    {"LINEN", "FAF0E6"},
    {"MAGENTA", "FF00FF"},
    {"MAROON", "800000"},
    {"MEDIUMAQUAMARINE", "66CDAA"},
    {"MEDIUMBLUE", "0000CD"},
    {"MEDIUMORCHID", "BA55D3"},
    {"MEDIUMPURPLE", "9370DB"},
    {"MEDIUMSEAGREEN", "3CB371"},
    {"MEDIUMSLATEBLUE", "7B68EE"},
    {"MEDIUMSPRINGGREEN", "00FA9A"},
    {"MEDIUMTURQUOISE", "48D1CC"},
    {"MEDIUMVIOLETRED", "C71585"},
    {"MIDNIGHTBLUE", "191970"},
    {"MINTCREAM", "F5FFFA"},
    {"MISTYROSE", "FFE4E1"},
    {"MOCCASIN", "FFE4B5"},
    {"NAVAJOWHITE", "FFDEAD"},
    {"NAVY", "000080"},
    {"OLDLACE", "FDF5E6"},
    {"OLIVE", "808000"},
    {"OLIVEDRAB", "6B8E23"},
    {"ORANGE", "FFA500"},
    {"ORANGERED", "FF4500"},
    {"ORCHID", "DA70D6"},
    {"PALEGOLDENROD", "EEE8AA"},
    {"PALEGREEN", "98FB98"},
    {"PALETURQUOISE", "AFEEEE"},
    {"PALEVIOLETRED", "DB7093"},
    {"PAPAYAWHIP", "FFEFD5"},
    {"PEACHPUFF", "FFDAB9"},
    {"PERU", "CD853F"},
    {"PINK", "FFC0CB"},
    {"PLUM", "DDA0DD"},
    {"POWDERBLUE", "B0E0E6"},
    {"PURPLE", "800080"},
    {"RED", "FF0000"},
    {"ROSYBROWN", "BC8F8F"},
    {"ROYALBLUE", "4169E1"},
    {"SADDLEBROWN", "8B4513"},
    {"SALMON", "FA8072"},
    {"SANDYBROWN", "F4A460"},
    {"SEAGREEN", "2E8B57"},
    {"SEASHELL", "FFF5EE"},
    {"SIENNA", "A0522D"},
    {"SILVER", "C0C0C0"},
    {"SKYBLUE", "87CEEB"},
    {"SLATEBLUE", "6A5ACD"},
    {"SLATEGRAY", "708090"},
    {"SNOW", "FFFAFA"},
    {"SPRINGGREEN", "00FF7F"},
    {"STEELBLUE", "4682B4"},
    {"TAN", "D2B48C"},
    {"TEAL", "008080"},
    {"THISTLE", "D8BFD8"},
    {"TOMATO", "FF6347"},
    {"TURQUOISE", "40E0D0"},
    {"VIOLET", "EE82EE"},
    {"WHEAT", "F5DEB3"},
    {"WHITE", "FFFFFF"},
    {"WHITESMOKE", "F5F5F5"},
    {"YELLOW", "FFFF00"},
    {"YELLOWGREEN", "9ACD32"},
    {nullptr, nullptr},
};

// The extra entry is the null one that ends the search in colour_by_name; adding or removing a
// colour means changing colour_name_count too.
static_assert(sizeof(colour_names) / sizeof(colour_names[0]) == colour_name_count + 1);

namespace {

// 0..15 for a hex digit, -1 for anything else.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Letters carry on after nine: 'c' gives 2 + 10 = 12.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Counts the digits while checking them, then lets the count choose the layout. This function and
// colour_by_name call each other, but that ends after one round, because the table's values are
// pure hex and never lead back to a name lookup.
argb parse_colour(const char* text) {
  if (!text || !*text) return 0;
  size_t n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    // One character that is no hex digit makes the whole text a name, so "RED" gets here through
    // its R. A table name spelt only with the letters A to F would be read as digits instead; none
    // of the present names is.
    if (hex_digit(*p) < 0) return colour_by_name(text, 255);
  }
  // The first up to eight digits; a doubled digit is the nibble in both halves of a byte.
  uint32_t d[8] = {};
  // n goes on counting past eight while d stops there, and entries beyond a short text stay zero.
  for (size_t i = 0; i < n && i < 8; ++i) d[i] = static_cast<uint32_t>(hex_digit(text[i]));
  // Times 17 repeats a nibble: 0xA * 17 = 170 = 0xAA.
  auto doubled = [&](int i) { return d[i] * 17; };
  // The shift binds tighter than the or, so the digits 8 and B give 0x80 | 0x0B = 0x8B.
  auto pair = [&](int i) { return d[i] << 4 | d[i + 1]; };
  switch (n) {
    case 1:
      // The product copies the byte into all four channels, alpha included: "8" gives 0x88888888,
      // a translucent grey.
      return doubled(0) * 0x01010101u;
    case 2:
      // Spread in the same way, but from a full byte: "4c" gives 0x4C4C4C4C.
      return pair(0) * 0x01010101u;
    case 3:
      // Three digits carry no alpha, so it is set to opaque: "f80" gives 0xFFFF8800.
      return 0xFF000000u | doubled(0) << 16 | doubled(1) << 8 | doubled(2);
    case 4:
    case 5:
      // Alpha comes last in the text but belongs in the top byte: "f804" gives 0x44FF8800. A fifth
      // digit is ignored.
      return doubled(3) << 24 | doubled(0) << 16 | doubled(1) << 8 | doubled(2);
    case 6:
    case 7:
      // "ff8000" gives 0xFFFF8000; a seventh digit has no partner and is ignored.
      return 0xFF000000u | pair(0) << 16 | pair(2) << 8 | pair(4);
    default:
      // Only eight digits or more arrive here, since empty text has already returned: "ff800040"
      // gives 0x40FF8000, and digits after the eighth are ignored.
      return pair(6) << 24 | pair(0) << 16 | pair(2) << 8 | pair(4);
  }
}

argb colour_by_name(const char* name, int alpha) {
  // Worked out first because a null or unknown name returns it alone, which is black with the
  // requested alpha.
  const argb a = alpha_word(alpha);
  if (!name) return a;
  // Runs from the top to the null entry, so the table needs no sorting; if a name stood there
  // twice, the first would win.
  for (const colour_name* e = colour_names; e->name; ++e) {
    // parse_colour makes a six-digit value opaque, and without the mask that 0xFF would override
    // the caller's alpha. GOLD with alpha 128 goes from 0xFFFFD700 to 0x00FFD700 and ends as
    // 0x80FFD700.
    if (compare_text_nocase(e->name, name) == 0) return a | (parse_colour(e->value) & 0xFFFFFF);
  }
  return a;
}
