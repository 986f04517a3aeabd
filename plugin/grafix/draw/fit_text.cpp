// fit_text: shortening a line of text in its paths' middles, then in its own.
#include "plugin/grafix/draw/fit_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "plugin/grafix/draw/i_font.h"

namespace {

// A part of the text that may give way: [begin, end), its folders ending at `name` (the last '/').
struct path_span {
  size_t begin = 0, end = 0, name = 0;
};

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The position moved back to the start of the UTF-8 character it lies in (never before floor).
size_t char_start(const std::string& s, size_t at, size_t floor) {
  while (at > floor && at < s.size() && is_continuation(static_cast<unsigned char>(s[at]))) --at;
  return at;
}

// The paths of the text: each quoted text holding a '/', and each word outside quotes holding one.
std::vector<path_span> find_paths(const std::string& s) {
  std::vector<path_span> found;
  auto take = [&](size_t b, size_t e) {
    const size_t slash = s.rfind('/', e == 0 ? 0 : e - 1);
    if (e > b && slash != std::string::npos && slash >= b && slash < e) found.push_back({b, e, slash});
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      const size_t close = s.find('"', i + 1);
      if (close == std::string::npos) {
        take(i + 1, s.size());
        break;
      }
      take(i + 1, close);
      i = close + 1;
    } else if (s[i] == ' ') {
      ++i;
    } else {
      size_t e = i;
      while (e < s.size() && s[e] != ' ' && s[e] != '"') ++e;
      take(i, e);
      i = e;
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const path_span& a, const path_span& b) { return a.end - a.begin > b.end - b.begin; });
  return found;
}

// The span [b, e) of s with `cut` of its bytes taken out of its middle (kFitEllipsis in their place),
// its start and end kept alike: the text before b and after e stay. The cut grows the taken part to
// whole UTF-8 characters.
std::string cut_middle(const std::string& s, size_t b, size_t e, size_t cut) {
  const size_t kept = e - b - std::min(cut, e - b);
  const size_t head_end = char_start(s, b + kept / 2, b);
  size_t tail_begin = e - (kept - kept / 2);
  while (tail_begin < e && is_continuation(static_cast<unsigned char>(s[tail_begin]))) ++tail_begin;
  return s.substr(0, head_end) + kFitEllipsis + s.substr(tail_begin);
}

// The least cut of [b, e) whose text fits (binary search: a larger cut keeps a part of a smaller
// one's text, so it is never wider): the text, or false when even the whole span cut does not fit
// (out then holds that narrowest form).
bool fit_by_cut(const std::string& s, size_t b, size_t e, int32_t width, const text_measure& measure,
                std::string* out) {
  *out = cut_middle(s, b, e, e - b);
  if (measure(*out) > width) return false;
  size_t lo = 1, hi = e - b;  // hi fits
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (measure(cut_middle(s, b, e, mid)) <= width) hi = mid;
    else lo = mid + 1;
  }
  *out = cut_middle(s, b, e, hi);
  return true;
}

}  // namespace

std::string fit_text_to_width(const std::string& text, int32_t width, const text_measure& measure) {
  if (!measure || measure(text) <= width) return text;
  std::string s = text;
  // The paths, longest first: each one's folders give way in their middle, then entirely.
  for (;;) {
    std::vector<path_span> paths = find_paths(s);
    // Only folders longer than what takes their place give way (a path cut already has kFitEllipsis).
    auto next = std::find_if(paths.begin(), paths.end(),
                             [](const path_span& p) { return p.name - p.begin > sizeof kFitEllipsis - 1; });
    if (next == paths.end()) break;
    std::string fitted;
    if (fit_by_cut(s, next->begin, next->name, width, measure, &fitted)) return fitted;
    s = fitted;
  }
  // The whole text's middle.
  std::string fitted;
  fit_by_cut(s, 0, s.size(), width, measure, &fitted);
  return fitted;
}

std::string fit_text_to_width(const std::string& text, int32_t width, font* f) {
  if (!f) return text;
  return fit_text_to_width(text, width, [f](const std::string& t) { return f->TextWidth(t.c_str()); });
}
