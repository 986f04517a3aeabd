/*
 * Parses a typed number and combines it with a current value; each function writes *out only when
 * it returns true, so the caller's old value survives a refusal.
 */
#include "plugin/mmeditor/panels/variable_math.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace varmath {

bool read_change(const char* text, double* out) {
  if (!text || !out) return false;
  std::string s(text);
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
  s = s.substr(a, b - a);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12abc" gives 12, while "1e999"
  // overflows to infinity and is refused.
  if (end == s.c_str() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool apply(op o, double current, double v, double* out) {
  if (!out) return false;
  double r = v;
  switch (o) {
    case op::equal: r = v; break;
    case op::plus: r = current + v; break;
    case op::minus: r = current - v; break;
    case op::mul: r = current * v; break;
    case op::div:
      if (v == 0) return false;
      r = current / v;
      break;
  }
  // Finite operands can still overflow: 1e308 times 10 ends here.
  if (!std::isfinite(r)) return false;
  *out = r;
  return true;
}

bool envelope_factor(op o, double v, double* out) {
  if (!out) return false;
  // Every operation but div hands v back unchanged, so the result is a scale factor only for mul
  // and div.
  double f = v;
  if (o == op::div) {
    if (v == 0) return false;
    // Dividing by 4 becomes a factor of 0.25; a tiny v such as 1e-310 gives infinity, refused
    // below.
    f = 1.0 / v;
  }
  if (!std::isfinite(f)) return false;
  *out = f;
  return true;
}

}  // namespace varmath
