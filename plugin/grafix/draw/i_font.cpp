// font: the font base, font handles (font texts), the stroke font and the font registration.
#include "plugin/grafix/draw/i_font.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

// A font holds at most one entry of the font cache in current_font. ParseSpec obtains it with
// get_cached_font, and it must go back through release_cached_font exactly once, here or when
// ParseSpec replaces it.
font::~font() {
  if (current_font) {
    release_cached_font(current_font);
    current_font = nullptr;
  }
}

// The base has nothing to load, because its glyphs are the constant stroke strings in
// glyph_strokes; it therefore reports success for whatever arguments it gets.
kresult font::Load(const char*, int32_t, double, double, double) { return K_OK; }

kresult font::Unload() { return K_OK; }

namespace {
// Height, baseline, text width and drawing all take the size through this cap, so measured and
// drawn text agree. Only the upper end is limited.
int32_t stroke_size(int32_t size) { return std::min(size, max_font_size); }
}  // namespace

int32_t font::GetHeight() { return stroke_size(size); }

// The baseline equals the full height because no stroke goes below 6/6 of the cell: the tails of
// g, p, q and y are drawn inside it.
int32_t font::GetBaseline() { return stroke_size(size); }

// Every byte counts as one character of the same advance, including bytes that have no glyph. Size
// 14 gives 14 * 6 / 8 = 10 pixels a character, so "abc" is 30 wide. The advance must stay the same
// expression as in RenderText.
int32_t font::TextWidth(const char* text) {
  if (!text || !*text) return 0;
  int64_t n = 0;
  while (text[n]) n++;
  // The product is formed in 64 bits and then capped, so a very long text yields INT32_MAX instead
  // of a wrapped, possibly negative width.
  const int64_t w = n * (stroke_size(size) * 6 / 8);
  return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
}

// Draws from the bitmap's top left corner without clearing it first. A missing target or an empty
// text counts as success with nothing to do.
kresult font::RenderText(bitmap* target, const char* text) {
  if (!target || !text || !*text) return K_OK;
  const int32_t s = stroke_size(size);
  // A cell is 5/8 of the size wide but the pen advances 6/8, which leaves the gap between letters:
  // at size 16 the cells are 10 wide and start 12 apart.
  const int32_t w = s * 5 / 8, advance = s * 6 / 8, h = GetHeight();
  // Cells that lie beyond the bitmap's right edge draw nothing; stop there.
  const int64_t limit = target->Width();
  for (int64_t i = 0; text[i]; i++) {
    const int64_t left = i * advance;
    // Since limit is a 32-bit width, this stop also guarantees that left fits the narrowing cast
    // below.
    if (left >= limit) break;
    const gfxrect cell(static_cast<int32_t>(left), 0, static_cast<int32_t>(left + w), h);
    // The result is dropped on purpose of layout: a byte without strokes, such as a space, leaves
    // its cell blank and the next character still moves on by one advance.
    DrawStrokeChar(target, static_cast<unsigned char>(text[i]), cell);
  }
  return K_OK;
}

namespace {

// Strokes of a glyph: "M" moves the pen, "L" draws to the point; each point is "p/q p/q", the x and y
// fractions of the inset cell. Capitals and digits use the full height, small letters mostly its lower
// two thirds.
const char* glyph_strokes(unsigned char c) {
  // The strings are constants that the caller must not free. The codes from 0xC4 up are the
  // Latin-1 umlauts; their entries hold only the base letter, as DrawStrokeChar adds the dots. '1'
  // has no entry because DrawStrokeChar handles it before asking here.
  switch (c) {
    case '0':
    case 'O':
      return "M0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 1/6";
    case '2': return "M0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 L0/3 6/6 L3/3 6/6";
    case '3': return "M0/3 0/6 L3/3 0/6 L1/3 3/6 L2/3 3/6 L3/3 4/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6";
    case '4': return "M2/3 6/6 L2/3 0/6 L0/3 4/6 L3/3 4/6";
    case '5': return "M3/3 0/6 L0/3 0/6 L0/3 3/6 L2/3 3/6 L3/3 4/6 L3/3 5/6 L2/3 6/6 L0/3 6/6";
    case '6': return "M3/3 0/6 L1/3 0/6 L0/3 1/6 L0/3 5/6 L1/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 4/6 L2/3 3/6 L0/3 3/6";
    case '7': return "M0/3 0/6 L3/3 0/6 L1/3 6/6";
    case '8':
      return "M1/3 3/6 L0/3 2/6 L0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 L2/3 3/6 L1/3 3/6 L0/3 4/6 L0/3 5/6 "
             "L1/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 4/6 L2/3 3/6";
    case '9': return "M3/3 3/6 L1/3 3/6 L0/3 2/6 L0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 5/6 L2/3 6/6 L0/3 6/6";
    case 'A':
    case 0xC4: return "M0/4 6/6 L2/4 0/6 L4/4 6/6 M1/4 3/6 L3/4 3/6";
    case 'B':
      return "M0/3 0/6 L0/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 4/6 L2/3 3/6 L0/3 3/6 M0/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 "
             "L2/3 3/6";
    case 'C': return "M3/3 1/6 L2/3 0/6 L1/3 0/6 L0/3 1/6 L0/3 5/6 L1/3 6/6 L2/3 6/6 L3/3 5/6";
    case 'D': return "M0/3 0/6 L0/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 1/6 L2/3 0/6 L0/3 0/6";
    case 'E': return "M3/3 0/6 L0/3 0/6 L0/3 6/6 L3/3 6/6 M0/3 3/6 L2/3 3/6";
    case 'F': return "M3/3 0/6 L0/3 0/6 L0/3 6/6 M0/3 3/6 L2/3 3/6";
    case 'G': return "M3/3 1/6 L2/3 0/6 L1/3 0/6 L0/3 1/6 L0/3 5/6 L1/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 3/6 L2/3 3/6";
    case 'H': return "M0/3 0/6 L0/3 6/6 M3/3 0/6 L3/3 6/6 M0/3 3/6 L3/3 3/6";
    // Each fraction carries its own denominator, so the stem can sit at 1/2 while the serifs run
    // from 1/3 to 2/3.
    case 'I': return "M1/3 0/6 L2/3 0/6 M1/2 0/6 L1/2 6/6 M1/3 6/6 L2/3 6/6";
    case 'J': return "M3/3 0/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6";
    case 'K': return "M0/3 0/6 L0/3 6/6 M3/3 0/6 L0/3 3/6 L3/3 6/6";
    case 'L': return "M0/3 0/6 L0/3 6/6 L3/3 6/6";
    case 'M': return "M0/4 6/6 L0/4 0/6 L2/4 3/6 L4/4 0/6 L4/4 6/6";
    case 'N': return "M0/3 6/6 L0/3 0/6 L3/3 6/6 L3/3 0/6";
    // These are the same strokes as for 'O', held separately, so a change to one shape has to be
    // repeated in the other.
    case 0xD6: return "M0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 1/6";
    case 'P': return "M0/3 6/6 L0/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 L2/3 3/6 L0/3 3/6";
    case 'Q': return "M0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 1/6 M2/3 4/6 L3/3 6/6";
    case 'R': return "M0/3 6/6 L0/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 L2/3 3/6 L0/3 3/6 M1/3 3/6 L3/3 6/6";
    case 'S':
      return "M3/3 1/6 L2/3 0/6 L1/3 0/6 L0/3 1/6 L0/3 2/6 L1/3 3/6 L2/3 3/6 L3/3 4/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 "
             "L0/3 5/6";
    case 'T': return "M0/2 0/6 L2/2 0/6 M1/2 0/6 L1/2 6/6";
    case 'U':
    case 0xDC: return "M0/3 0/6 L0/3 5/6 L1/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 0/6";
    case 'V': return "M0/4 0/6 L2/4 6/6 L4/4 0/6";
    case 'W': return "M0/4 0/6 L1/4 6/6 L2/4 3/6 L3/4 6/6 L4/4 0/6";
    case 'X': return "M0/3 0/6 L3/3 6/6 M3/3 0/6 L0/3 6/6";
    case 'Y': return "M0/4 0/6 L2/4 3/6 L4/4 0/6 M2/4 3/6 L2/4 6/6";
    case 'Z': return "M0/3 0/6 L3/3 0/6 L0/3 6/6 L3/3 6/6";
    case 'a':
    case 0xE4: return "M3/3 3/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 4/6 L1/3 3/6 L2/3 3/6 L3/3 4/6 L3/3 6/6";
    case 'b': return "M0/3 0/6 L0/3 6/6 L2/3 6/6 L3/3 5/6 L3/3 3/6 L2/3 2/6 L0/3 2/6";
    case 'c': return "M3/3 2/6 L1/3 2/6 L0/3 3/6 L0/3 5/6 L1/3 6/6 L3/3 6/6";
    case 'd': return "M3/3 0/6 L3/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 3/6 L1/3 2/6 L3/3 2/6";
    case 'e': return "M0/3 4/6 L3/3 4/6 L3/3 3/6 L2/3 2/6 L1/3 2/6 L0/3 3/6 L0/3 5/6 L1/3 6/6 L3/3 6/6";
    case 'f': return "M3/3 0/6 L2/3 0/6 L1/3 1/6 L1/3 6/6 M0/3 2/6 L2/3 2/6";
    case 'g': return "M3/3 4/6 L1/3 4/6 L0/3 3/6 L1/3 2/6 L3/3 2/6 L3/3 6/6 L0/3 6/6";
    case 'h': return "M0/3 0/6 L0/3 6/6 M0/3 3/6 L1/3 2/6 L2/3 2/6 L3/3 3/6 L3/3 6/6";
    case 'i': return "M1/2 2/6 L1/2 6/6 M1/2 0/6 L1/2 1/6";
    case 'j': return "M2/3 2/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 M2/3 0/6 L2/3 1/6";
    case 'k': return "M0/3 0/6 L0/3 6/6 M3/3 2/6 L0/3 4/6 L3/3 6/6";
    case 'l': return "M4/8 0/8 L4/8 6/8 L9/16 7/8 L11/16 8/8";
    case 'm': return "M0/4 6/6 L0/4 2/6 M0/4 3/6 L1/4 2/6 L2/4 3/6 L2/4 6/6 M2/4 3/6 L3/4 2/6 L4/4 3/6 L4/4 6/6";
    case 'n': return "M0/3 6/6 L0/3 2/6 M0/3 3/6 L1/3 2/6 L2/3 2/6 L3/3 3/6 L3/3 6/6";
    case 'o':
    case 0xF6: return "M0/3 3/6 L1/3 2/6 L2/3 2/6 L3/3 3/6 L3/3 5/6 L2/3 6/6 L1/3 6/6 L0/3 5/6 L0/3 3/6";
    case 'p': return "M0/3 6/6 L0/3 2/6 L2/3 2/6 L3/3 3/6 L2/3 4/6 L0/3 4/6";
    case 'q': return "M3/3 6/6 L3/3 2/6 L1/3 2/6 L0/3 3/6 L1/3 4/6 L3/3 4/6";
    case 'r': return "M0/3 6/6 L0/3 2/6 M0/3 3/6 L1/3 2/6 L3/3 2/6";
    case 's': return "M3/3 2/6 L1/3 2/6 L0/3 3/6 L3/3 5/6 L2/3 6/6 L0/3 6/6";
    case 't': return "M1/3 0/6 L1/3 5/6 L2/3 6/6 L3/3 6/6 M0/3 2/6 L3/3 2/6";
    case 'u':
    case 0xFC: return "M0/3 2/6 L0/3 5/6 L1/3 6/6 L2/3 6/6 L3/3 5/6 M3/3 2/6 L3/3 6/6";
    case 'v': return "M0/4 2/6 L2/4 6/6 L4/4 2/6";
    case 'w': return "M0/4 2/6 L1/4 6/6 L2/4 4/6 L3/4 6/6 L4/4 2/6";
    case 'x': return "M0/3 2/6 L3/3 6/6 M3/3 2/6 L0/3 6/6";
    case 'y': return "M0/3 2/6 L0/3 3/6 L1/3 4/6 L3/3 4/6 M3/3 2/6 L3/3 6/6 L0/3 6/6";
    case 'z': return "M0/3 2/6 L3/3 2/6 L0/3 6/6 L3/3 6/6";
    case '!': return "M1/2 0/6 L1/2 4/6 M1/2 5/6 L1/2 6/6";
    case '%': return "M0/3 6/6 L3/3 0/6 M0/3 0/6 L1/3 1/6 M2/3 5/6 L3/3 6/6";
    case '(': return "M2/3 0/6 L1/3 1/6 L1/3 5/6 L2/3 6/6";
    case ')': return "M1/3 0/6 L2/3 1/6 L2/3 5/6 L1/3 6/6";
    case '*': return "M1/4 1/6 L3/4 5/6 M3/4 1/6 L1/4 5/6 M0/4 3/6 L4/4 3/6";
    case '+': return "M2/8 6/8 L6/8 6/8 M4/8 4/8 L1/2 8/8";
    case ',': return "M4/8 6/8 L3/8 8/8";
    case '-': return "M2/8 6/8 L6/8 6/8";
    case '.': return "M3/8 7/8 L4/8 8/8";
    case '/': return "M0/2 8/8 L2/2 0/8";
    case '=': return "M2/8 3/8 L6/8 3/8 M2/8 5/8 L6/8 5/8";
    case '?': return "M0/3 1/6 L1/3 0/6 L2/3 0/6 L3/3 1/6 L3/3 2/6 L1/2 3/6 L1/2 4/6 M1/2 5/6 L1/2 6/6";
    case '[': return "M2/3 0/6 L1/3 0/6 L1/3 6/6 L2/3 6/6";
    case ']': return "M1/3 0/6 L2/3 0/6 L2/3 6/6 L1/3 6/6";
    case '_': return "M0/8 8/8 L8/8 8/8";
    case '{': return "M2/3 0/6 L1/3 1/6 L1/3 2/6 L0/3 3/6 L1/3 4/6 L1/3 5/6 L2/3 6/6";
    case '}': return "M1/3 0/6 L2/3 1/6 L2/3 2/6 L3/3 3/6 L2/3 4/6 L2/3 5/6 L1/3 6/6";
    case '@':
      return "M3/3 4/6 L3/3 1/6 L2/3 0/6 L1/3 0/6 L0/3 1/6 L0/3 5/6 L1/3 6/6 L3/3 6/6 M3/3 4/6 L2/3 4/6 L1/3 3/6 "
             "L2/3 2/6 L3/3 2/6";
  }
  return nullptr;
}

// Reads "p/q" at *s: false at the end of the text or on a malformed fraction.
bool read_fraction(const char** s, int64_t* p, int64_t* q) {
  // Parsing runs on a copy, so *s moves only when the whole fraction was read. From "1/3 0/6" the
  // first call gives 1 and 3 and leaves *s on the space, which the next call skips.
  const char* t = *s;
  while (*t == ' ') t++;
  char* end = nullptr;
  *p = std::strtol(t, &end, 10);
  if (end == t || *end != '/') return false;
  t = end + 1;
  *q = std::strtol(t, &end, 10);
  // A denominator of zero or less is refused because the callers divide by it.
  if (end == t || *q <= 0) return false;
  *s = end;
  return true;
}

}  // namespace

// Draws one glyph inside the cell less a one-pixel border. Returns K_BADARG without a target or
// with too small a cell, and K_UNSUPPORTED for a character without strokes.
kresult font::DrawStrokeChar(bitmap* target, unsigned char c, const gfxrect& cell) {
  if (!target) return K_BADARG;
  const int64_t L = int64_t{cell.left} + 1, T = int64_t{cell.top} + 1, R = int64_t{cell.right} - 1,
                B = int64_t{cell.bottom} - 1;
  // The cell must be at least 3 pixels each way. In RenderText, size 4 gives a width of 4 * 5 / 8
  // = 2 and draws nothing, while size 5 gives 3 and passes.
  if (L >= R || T >= B) return K_BADARG;
  // The target's colour becomes opaque white and is not put back here, even when the character
  // turns out to have no strokes.
  target->SetColor(0xFFFFFFFFu);
  if (c == '1') {
    target->DrawVLine(static_cast<int32_t>((L + R) / 2), static_cast<int32_t>(T), static_cast<int32_t>(B));
    return K_OK;
  }
  const char* strokes = glyph_strokes(c);
  if (!strokes) return K_UNSUPPORTED;
  // A full fraction maps to R - 1 to stay inside the exclusive edge. For a cell from 0 to 10, L is
  // 1 and R is 9, so 0/3, 1/3, 2/3 and 3/3 land on 1, 3, 6 and 8.
  auto X = [&](int64_t p, int64_t q) { return static_cast<int32_t>(p == q ? R - 1 : L + (R - L) * p / q); };
  auto Y = [&](int64_t p, int64_t q) { return static_cast<int32_t>(p == q ? B - 1 : T + (B - T) * p / q); };
  // The dots of an umlaut, before its base letter.
  if (c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC) {
    // Capital umlauts have codes below 0xE0 and get their dots between 0/6 and 1/6; small ones get
    // them one sixth lower, nearer the shorter letter.
    const int64_t y0 = c < 0xE0 ? 0 : 1;
    target->MovePen(X(2, 8), Y(y0, 6));
    target->LinePenTo(X(1, 8), Y(y0 + 1, 6));
    target->MovePen(X(6, 8), Y(y0, 6));
    target->LinePenTo(X(7, 8), Y(y0 + 1, 6));
  }
  const char* s = strokes;
  while (*s) {
    while (*s == ' ') s++;
    const char op = *s;
    // An unknown letter, trailing blanks or a malformed point ends the glyph; what was drawn up to
    // there stays and the result is still K_OK.
    if (op != 'M' && op != 'L') break;
    s++;
    int64_t xp, xq, yp, yq;
    if (!read_fraction(&s, &xp, &xq) || !read_fraction(&s, &yp, &yq)) break;
    if (op == 'M')
      target->MovePen(X(xp, xq), Y(yp, yq));
    else
      target->LinePenTo(X(xp, xq), Y(yp, yq));
  }
  return K_OK;
}

// The first word always starts the face name; later words are a size, the flags b, i and u in
// either case, or more of the name. "sans mono 12 b" asks for face "sans mono", size 12, bold 1.0.
// Without words it returns K_BADARG.
kresult font::ParseSpec(const char* spec) {
  kobjlist words;
  void** items = nullptr;
  const int32_t n = spec ? split_text(spec, &words, &items, " ", false) : 0;
  if (n <= 0) return K_BADARG;
  kstring face(kitem<kstring>(items[0])->GetText());
  int32_t want_size = 14;
  double want_bold = 0.5, want_italic = 0, want_underline = 0;
  for (int32_t i = 1; i < n; i++) {
    const char* w = kitem<kstring>(items[i])->GetText();
    // The decimal integer at the start of the word (sign and digits; the rest is ignored).
    const char* d = w;
    bool negative = false;
    if (*d == '+' || *d == '-') negative = *d++ == '-';
    int64_t value = 0;
    bool digits = false;
    for (; *d >= '0' && *d <= '9'; d++) {
      digits = true;
      // Capping at 2^40 on each digit keeps the next multiplication by ten well within 64 bits,
      // however long the number is.
      value = std::min<int64_t>(value * 10 + (*d - '0'), int64_t{1} << 40);
    }
    // "12pt" counts as 12, and the last size given wins. Zero and negative numbers fail this test
    // and end up in the face name.
    if (digits && !negative && value > 0) {
      want_size = static_cast<int32_t>(std::min<int64_t>(value, max_font_size));
    } else if (compare_text_nocase(w, "b") == 0) {
      want_bold = 1.0;
    } else if (compare_text_nocase(w, "i") == 0) {
      want_italic = 1.0;
    } else if (compare_text_nocase(w, "u") == 0) {
      want_underline = 1.0;
    } else {
      face.Append(" ");
      face.Append(w);
    }
  }
  // The new font is fetched before the old one is released, so when the lookup fails current_font
  // stays as it was.
  font* got = get_cached_font(face.GetText(), want_size, want_bold, want_italic, want_underline);
  if (!got) return K_FAIL;
  if (current_font) release_cached_font(current_font);
  current_font = got;
  return K_OK;
}

// With nothrow, running out of memory gives the caller a null object instead of an exception.
object* font_factory() { return new (std::nothrow) font(); }

kresult register_font_class(const char* face, const char* class_name) {
  if (!face || !*face || !class_name || !*class_name) return K_BADARG;
  return font_class_registry().Set(face, class_name);
}

// Only a failed class registration makes this fail; the results of the later steps are not
// checked.
kresult register_font_classes() {
  if (!register_class("font", "grafix", font_factory)) return K_FAIL;
  // The cache's list; lives among the static members of "grafix" and is never saved.
  if (a_class* g = find_class("grafix"); g && !g->FindDeclaration("OpenFonts", true)) {
    (void)g->AddProperty("font", "OpenFonts", 1, nullptr, true, false, true);
  }
  // The list is asked for after OpenFonts has been declared above; if there is none, locking is
  // skipped and registration carries on.
  if (array* cache = open_fonts()) cache->Elements().EnableLocking();
  // This ties the face name "internal" to the class registered above, whose text drawing is the
  // stroke font.
  register_font_class("internal", "font");
  set_default_font(nullptr);
  return K_OK;
}
