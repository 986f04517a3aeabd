// stylevalues: reading the values of style-sheet keys.
#include "plugin/grafix/core/stylevalues.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// Turns the text of style-sheet values into numbers, align bits and file paths, tolerating sloppy
// input: unknown align words are skipped and out-of-range numbers are clamped. Each parser works
// on its own and keeps no state. Those that return bool write their result only at the point of
// success, so a caller can preset a default and ignore a false return. The help table is separate
// from the parsers and only feeds append_style_help.
std::string_view trimmed(const char* text) {
  std::string_view v = text ? text : "";
  while (!v.empty() && is_white_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_white_space(v.back())) v.remove_suffix(1);
  return v;
}

// Only word is folded, so name has to be given in lower case.
bool same_word(std::string_view word, const char* name) {
  const std::string_view n = name;
  if (word.size() != n.size()) return false;
  for (size_t i = 0; i < n.size(); i++)
    if (to_lower_ascii(word[i]) != n[i]) return false;
  return true;
}

// A real number at the start of the text as atof reads one (0 when there is none); false when it is
// not finite (written as infinity or NaN, or out of range).
bool read_real(std::string_view v, double* out) {
  while (!v.empty() && is_white_space(v.front())) v.remove_prefix(1);
  // from_chars accepts neither leading white space nor a plus sign, so both are taken off by hand
  // first.
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  double d = 0;
  [[maybe_unused]] const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec == std::errc::result_out_of_range) return false;
  // Text without a number counts as 0, not as a failure; a font size of "abc" therefore ends up at
  // the minimum of 4.
  if (ec != std::errc()) d = 0;
  if (!std::isfinite(d)) return false;
  *out = negative ? -d : d;
  return true;
}

struct help_row {
  const char* key;
  const char* value;
};

// Shown as help only: adding a row does not make any parser here accept a new key.
const help_row help_rows[] = {
    {"color", "rrggbbaa"},
    {"background-color", "rrggbbaa"},
    {"color-highlight", "rrggbbaa"},
    {"background-highlight", "rrggbbaa"},
    {"align", "left top right bottom center middle"},
    {"image", "image.png"},
    {"image-highlight", "image.png"},
    {"background-image", "image.png"},
    {"background-image-highlight", "image.png"},
    {"background-image-align", "left top right bottom stretch tile"},
    {"mouse-pointer", "image.png"},
    {"width", "int"},
    {"height", "int"},
    {"margin", "int"},
    {"margin-left", "int"},
    {"margin-top", "int"},
    {"margin-right", "int"},
    {"margin-bottom", "int"},
    {"font-size", "int"},
    {"font-face", "string"},
};

}  // namespace

int32_t parse_style_int(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p && is_white_space(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int32_t value = 0;
  // The check keeps value below 163840, far from overflow: "99999" grows to 99999, further digits
  // are ignored, and the return cuts it to 16384.
  for (; *p >= '0' && *p <= '9'; p++) {
    // Saturates: the rest of the digits cannot bring the value down again.
    if (value < style_int_max) value = value * 10 + (*p - '0');
  }
  // The digits are read before the sign matters, so "-5" gives 0.
  if (negative) return 0;
  return value > style_int_max ? style_int_max : value;
}

bool parse_style_align(const char* text, uint32_t* out) {
  const std::string_view v = trimmed(text);
  if (v.empty() || !out) return false;
  if (same_word(v, "stretch")) {
    *out = style_align_stretch;
    return true;
  }
  if (same_word(v, "tile")) {
    *out = style_align_tile;
    return true;
  }
  // Bits 0x1 and 0x2 are left and right, 0x10 and 0x20 top and bottom. Words apply in order, and
  // the centring words clear their axis: "left top" gives 0x11, while "top middle left" gives 0x1.
  // Beside other words, "stretch" and "tile" are ignored.
  uint32_t word = 0;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && is_white_space(v[i])) i++;
    const size_t start = i;
    while (i < v.size() && !is_white_space(v[i])) i++;
    const std::string_view w = v.substr(start, i - start);
    if (w.empty()) continue;
    if (same_word(w, "left")) {
      word |= 0x1;
    } else if (same_word(w, "top")) {
      word |= 0x10;
    } else if (same_word(w, "right")) {
      word |= 0x2;
    } else if (same_word(w, "bottom")) {
      word |= 0x20;
    } else if (same_word(w, "middle")) {
      word &= ~0x30u;
    } else if (same_word(w, "centre") || same_word(w, "center")) {
      word &= ~0x3u;
    }
  }
  *out = word;
  return true;
}

bool parse_style_font_size(const char* text, int32_t height, int32_t* out) {
  if (!text || !*text || !out) return false;
  double size = 0;
  if (text[0] == '*') {
    double factor = 0;
    if (!read_real(text + 1, &factor)) return false;
    // With a height of 12, "*1.5" gives 18.
    size = factor * height;
  } else if (!read_real(text, &size)) {
    return false;
  }
  // A finite factor times the height can still overflow to infinity, and converting that to an
  // integer would be undefined.
  if (!std::isfinite(size)) return false;
  if (size < 4) size = 4;
  if (size > 512) size = 512;
  *out = static_cast<int32_t>(size);
  return true;
}

bool style_image_path(const char* folder, const char* value, kstring* out) {
  if (!value || !*value || !out) return false;
  std::string name(value);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  // Each part between slashes is compared whole, so "a/../b" and "a/.." are refused but "a..b"
  // passes. Backslashes were turned into slashes first so that they split parts too.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  // Folder "skin" and value "img\a.png" give "skin/img/a.png"; without a folder the name stands
  // alone.
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return out->SetText(path.c_str()) == K_OK;
}

// Text already in out is kept, and rows follow in table order.
kresult append_style_help(kstring* out) {
  if (!out) return K_BADARG;
  for (const help_row& r : help_rows) {
    out->Append(r.key);
    out->Append("<i>=");
    out->Append(r.value);
    out->Append("</i> ");
  }
  return K_OK;
}
