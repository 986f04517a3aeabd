// Tests of argb words, colour texts and names, and the colour-space conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/colours.h"
#include "sos/vekpix/colourspace.h"

namespace {

TEST(Argb, Builders) {
  EXPECT_EQ(make_argb(300, 0, 0, 255), 0xFF2C0000u);  // low byte of 300
  EXPECT_EQ(make_argb(1, 2, 3, 4), 0x04010203u);
  EXPECT_EQ(black_alpha(0), 0u);
  EXPECT_EQ(black_alpha(255), 0xFF000000u);
  // Alpha too is cut to its low byte and not clamped: 0x1234 leaves 0x34, and -1 further down
  // leaves 0xFF.
  EXPECT_EQ(black_alpha(0x1234), 0x34000000u);
  EXPECT_EQ(white_alpha(128), 0x80FFFFFFu);
  EXPECT_EQ(silver_alpha(255), 0xFFC0C0C0u);
  EXPECT_EQ(dark_grey_alpha(1), 0x01606060u);
  EXPECT_EQ(dark_red_alpha(2), 0x027F0000u);
  EXPECT_EQ(dark_green_alpha(3), 0x03007F00u);
  EXPECT_EQ(dark_blue_alpha(4), 0x0400007Fu);
  EXPECT_EQ(yellow_alpha(-1), 0xFFFFFF00u);
  // In memory the bytes are blue, green, red, alpha.
  const argb c = make_argb(0x11, 0x22, 0x33, 0x44);
  // The word is 0x44112233; on a little-endian machine its lowest byte, blue, comes first.
  unsigned char bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[3], 0x44);

  // w starts out with its default value, which has to differ from c for the first comparison to
  // mean anything.
  argbvalue v(c), w;
  EXPECT_FALSE(v.Equals(&w));
  w.Assign(&v);
  EXPECT_TRUE(w.EqualsPlain(&c));
}

TEST(ParseColour, HexForms) {
  // The number of digits picks the form. One digit or one pair fills all four channels, alpha
  // included, so "80" gives 0x80808080. Three or four digits are doubled one by one, and a fifth
  // is ignored. Six give red, green and blue with full alpha, and a seventh is ignored. Eight add
  // alpha, which stands last in the text but goes into the top byte; what follows is ignored.
  struct hex_case {
    const char* text;
    argb expected;
  } cases[] = {
      {"ff0000", 0xFFFF0000u}, {"ff000080", 0x80FF0000u}, {"f00", 0xFFFF0000u},     {"f008", 0x88FF0000u},
      {"f0088", 0x88FF0000u},  {"f", 0xFFFFFFFFu},        {"8", 0x88888888u},        {"80", 0x80808080u},
      {"123456", 0xFF123456u}, {"1234567", 0xFF123456u},  {"12345678", 0x78123456u}, {"123456789A", 0x78123456u},
      {"AbCdEf", 0xFFABCDEFu}, {"", 0u},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_colour(c.text), c.expected) << c.text;
  EXPECT_EQ(parse_colour(nullptr), 0u);
}

TEST(ParseColour, NamesAndBadText) {
  // Text that is neither a known name nor all hex digits gives opaque black, unlike empty or null
  // text, which gives 0. Nothing is parsed in part: "ff00zz" does not keep its ff. Case is
  // ignored, but a leading '#' or space is not skipped, and spellings have to match the table.
  struct name_case {
    const char* text;
    argb expected;
  } cases[] = {
      {"Red", 0xFFFF0000u},       {"RED", 0xFFFF0000u},     {"fuchia", 0xFFFF00FFu},
      {"fuchsia", 0xFF000000u},   {"grey", 0xFF000000u},    {"12,34", 0xFF000000u},
      {"lightgrey", 0xFFD3D3D3u}, {"LightGray", 0xFF000000u}, {"cornflower", 0xFF6495EDu},
      {"darkseagreen", 0xFF8FBC8Bu}, {"gray", 0xFF808080u}, {"green", 0xFF008000u},
      {"maroon", 0xFF800000u},    {"purple", 0xFF800080u},  {"ff00zz", 0xFF000000u},
      {"#ff0000", 0xFF000000u},   {" red", 0xFF000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_colour(c.text), c.expected) << c.text;
  EXPECT_EQ(colour_by_name("navy", 0), 0x00000080u);
  // An unknown name gives black, still with the alpha passed in.
  EXPECT_EQ(colour_by_name("nosuchcolour", 0x40), 0x40000000u);
  EXPECT_EQ(colour_by_name(nullptr, 255), 0xFF000000u);
}

TEST(ColourNames, TableShape) {
  std::set<std::string> names;
  int count = 0;
  const char* previous = "";
  for (const colour_name* e = colour_names; e->name; ++e, ++count) {
    // Strictly less, so a repeated name fails as well as a misplaced one. The empty start value
    // sorts before every name.
    EXPECT_LT(std::strcmp(previous, e->name), 0) << e->name << " out of order";
    previous = e->name;
    names.insert(e->name);
    ASSERT_EQ(std::strlen(e->value), 6u) << e->name;
    for (const char* p = e->name; *p; ++p) EXPECT_TRUE(*p >= 'A' && *p <= 'Z') << e->name;
    // Every entry is found by its own name in lower case.
    std::string lower(e->name);
    for (auto& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    // parse_colour sets full alpha for six digits; the mask leaves the colour alone and the alpha
    // of 255 is put back, to match the argument passed to colour_by_name.
    EXPECT_EQ(colour_by_name(lower.c_str(), 255), 0xFF000000u | (parse_colour(e->value) & 0xFFFFFF)) << e->name;
  }
  EXPECT_EQ(count, colour_name_count);
  // The table ends with an entry whose name and value are both null, and the count leaves it out.
  EXPECT_EQ(colour_names[count].value, nullptr);
  for (const char* absent : {"GREY", "DARKGREY", "DARKSLATEGREY", "DIMGREY", "LIGHTSLATEGREY", "SLATEGREY",
                             "LIGHTGRAY", "FUCHSIA", "CORNFLOWERBLUE"}) {
    EXPECT_EQ(names.count(absent), 0u) << absent;
  }
}

// The conversions as defined, in doubles.
int clamp_trunc(double v) {
  // Cuts towards zero and does not round, so 235.045 becomes 235 and -0.9 becomes 0. The value has
  // to fit an int before the cast; clamping comes after it.
  const int t = static_cast<int>(std::trunc(v));
  return t < 0 ? 0 : (t > 255 ? 255 : t);
}

// Packs alpha, Y, V, U from the top byte down, with V above U. Black gives Y 16 and both chroma
// values 128, so 0xFF108080 with full alpha.
ayuv reference_rgb_to_ayuv(int r, int g, int b, int a) {
  const int y = clamp_trunc(0.257 * r + 0.504 * g + 0.098 * b + 16);
  const int u = clamp_trunc(0.439 * b - 0.291 * g - 0.148 * r + 128);
  const int v = clamp_trunc(0.439 * r - 0.368 * g - 0.071 * b + 128);
  return static_cast<ayuv>(a) << 24 | static_cast<ayuv>(y) << 16 | static_cast<ayuv>(v) << 8 | static_cast<ayuv>(u);
}

// Chroma is centred on 128, so with U and V both 128 all three channels equal Y.
argb reference_ayuv_to_rgb(int y, int u, int v, int a) {
  const int r = clamp_trunc(y + 1.370705 * (v - 128));
  const int g = clamp_trunc(y - 0.698001 * (v - 128) - 0.337633 * (u - 128));
  const int b = clamp_trunc(y + 1.732446 * (u - 128));
  return make_argb(r, g, b, a);
}

TEST(ColourSpace, Goldens) {
  EXPECT_EQ(luma_of(0xFF000000u), 16);
  EXPECT_EQ(luma_of(0xFFFFFFFFu), 235);
  EXPECT_EQ(chroma_u_of(0xFF000000u), 128);
  EXPECT_EQ(chroma_v_of(0xFF000000u), 128);
  EXPECT_EQ(rgb_to_ayuv(0, 0, 0, 255), 0xFF108080u);
  EXPECT_EQ(argb_to_ayuv(0xFFFFFFFFu) >> 16 & 0xFF, 235u);  // YUV of white
  EXPECT_EQ(ayuv_to_rgb(16, 128, 128, 255), 0xFF101010u);   // not black: Y is not rescaled
  EXPECT_EQ(ayuv_to_argb(0xFF108080u), 0xFF101010u);
  EXPECT_EQ(rgb_to_ayuv(0, 0, 0, 300) >> 24, 255u);  // alpha clamped
  EXPECT_EQ(ayuv_to_rgb(0, 0, 0, -5) >> 24, 0u);
  EXPECT_EQ(chroma_of(0xFF000000u), 0);
  // Pure red has U at -37.74 and V at 111.945 from the centre. Twice their distance from it is
  // 236.27, cut to 236.
  EXPECT_EQ(chroma_of(0xFFFF0000u), clamp_trunc(2 * std::sqrt(0.148 * 255 * 0.148 * 255 + 0.439 * 255 * 0.439 * 255)));
  // Out-of-range channels take the formula as written and clamp.
  EXPECT_EQ(rgb_to_ayuv(1000, -1000, 0, 255), reference_rgb_to_ayuv(1000, -1000, 0, 255));
  // Compared with a literal because u - 128 would overflow an int in the reference function. Red
  // and green run far above 255 and blue far below 0, hence 255, 255, 0.
  EXPECT_EQ(ayuv_to_rgb(INT32_MAX, INT32_MIN, 7, 255), 0xFFFFFF00u);
}

// The integer conversions are checked against the double formulas for every colour.
TEST(ColourSpace, ForwardEqualsFormulaForAllColours) {
  int mismatches = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const ayuv expected = reference_rgb_to_ayuv(r, g, b, 255);
        // The counter goes up only on a mismatch, since && stops before it otherwise. Each
        // mismatch counts, but only the first four are printed, so a broken formula does not flood
        // the log with millions of lines.
        if (rgb_to_ayuv(r, g, b, 255) != expected && ++mismatches < 5) {
          ADD_FAILURE() << r << "," << g << "," << b;
        }
        // Alpha is 0 here and 255 above, so luma_of must not depend on it.
        const argb c = make_argb(r, g, b, 0);
        if (static_cast<uint32_t>(luma_of(c)) != ((expected >> 16) & 0xFF) && ++mismatches < 5) {
          ADD_FAILURE() << "luma " << r << "," << g << "," << b;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColourSpace, BackwardEqualsFormulaForAllWords) {
  int mismatches = 0;
  for (int y = 0; y < 256; ++y) {
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        // Covers all 16777216 triples, including those that no RGB colour converts to, where
        // clamping matters.
        if (ayuv_to_rgb(y, u, v, 255) != reference_ayuv_to_rgb(y, u, v, 255) && ++mismatches < 5) {
          ADD_FAILURE() << y << "," << u << "," << v;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
