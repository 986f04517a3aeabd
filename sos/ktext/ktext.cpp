// Text helpers on zero-terminated texts shared by the kernel and the support library.
#include "sos/ktext/ktext.h"

#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/kresult.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Character tests, comparisons, searches, in-place edits and byte helpers on which the path and
// split code builds, plus error printing, a sleep and a millisecond clock. The helpers work on the
// caller's memory and allocate nothing themselves. Case-blind functions go through fold, and the
// comparisons take their result from sb, so neither depends on the locale or on whether char is
// signed.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up become negative on every platform, so 0xE9 counts as -23 and sorts before
// "a".
int32_t sb(char c) { return static_cast<int32_t>(static_cast<signed char>(c)); }
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

struct escape_pair {
  char character;
  char letter;
};
// Read in both directions by escape_letter and unescape_letter, so characters and letters must
// each stay unique.
constexpr escape_pair kEscapes[] = {{'\n', 'n'}, {'\t', 't'}, {'\v', 'v'},  {'\r', 'r'}, {'\f', 'f'},
                                    {'\a', 'a'}, {'\\', '\\'}, {'\'', '\''}, {'"', '"'}};

}  // namespace

bool is_white_space(char c) {
  return c == ' ' || c == '\a' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}

bool is_identifier(const char* text) {
  if (!text || !*text) return false;
  if (!is_letter(*text) && *text != '_') return false;
  for (const char* p = text + 1; *p; ++p)
    if (!is_letter(*p) && !is_digit(*p) && *p != '_') return false;
  return true;
}

bool is_dotted_name(const char* text) {
  if (!text || !*text || !is_letter(*text)) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!is_letter(*p) && !is_digit(*p) && *p != '_' && *p != '.') return false;
  return true;
}

bool is_integer_text(const char* text) {
  if (!text || !*text) return false;
  const char* p = text;
  // A sign alone fails the next test. The value's range is not checked, so a text of digits too
  // long for an integer type still passes.
  if (*p == '+' || *p == '-') ++p;
  if (!*p) return false;
  for (; *p; ++p)
    if (!is_digit(*p)) return false;
  return true;
}

bool is_operator_name(const char* text) {
  // The empty text must be ruled out before strchr, which would find the ending zero of the
  // operator list and report a match.
  if (!text || !text[0] || text[1]) return false;
  return std::strchr("=*/+-", text[0]) != nullptr;
}

bool is_password_text(const char* text) {
  if (!text) return false;
  uint64_t n = 0;
  for (const char* p = text; *p; ++p, ++n)
    if (is_white_space(*p)) return false;
  return n >= 6;
}

int32_t compare_text(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    if (*a != *b) return sb(*a) - sb(*b);
    if (!*a) return 0;
  }
}

int32_t compare_text_nocase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    char x = fold(*a), y = fold(*b);
    if (x != y) return sb(x) - sb(y);
    if (!x) return 0;
  }
}

int32_t compare_text_nocase_n(const char* a, const char* b, uint64_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (uint64_t i = 0; i < n; ++i) {
    char x = fold(a[i]), y = fold(b[i]);
    if (x != y) return sb(x) - sb(y);
    // Both texts end here. If only one had ended, the characters would have differed above, so n
    // may exceed either length without a read past the zero.
    if (!x) return 0;
  }
  return 0;
}

bool equal_nocase(const char* a, const char* b) { return a && b && compare_text_nocase(a, b) == 0; }

bool starts_with_nocase(const char* text, const char* prefix) {
  // A text shorter than the prefix fails at its ending zero; an empty prefix matches.
  return text && prefix && compare_text_nocase_n(text, prefix, std::strlen(prefix)) == 0;
}

bool ends_with_nocase(const char* text, const char* suffix) {
  if (!text || !suffix) return false;
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  // The length test comes first because text + n - m would otherwise point before the text.
  return m <= n && compare_text_nocase(text + n - m, suffix) == 0;
}

const char* find_text(const char* text, const char* part) {
  if (!text || !*text) return nullptr;
  if (!part || !*part) return text;
  return std::strstr(text, part);
}

const char* find_char(const char* text, char c) {
  // strchr would return the address of the ending zero for c = 0, so that case is answered here.
  if (!text || c == 0) return nullptr;
  return std::strchr(text, c);
}

int32_t count_char(char c, const char* text) {
  if (!text) return 0;
  int32_t n = 0;
  for (const char* p = text; *p; ++p)
    if (*p == c) ++n;
  return n;
}

uint64_t text_length(const char* text) { return text ? std::strlen(text) : 0; }

char to_lower_ascii(char c) { return fold(c); }

void lower_case_text(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p) *p = fold(*p);
}

void strip_quotes(char* text) {
  uint64_t n = text_length(text);
  // A lone quote is shorter than a pair and stays as it is.
  if (n < 2) return;
  char q = text[0];
  if ((q != '"' && q != '\'') || text[n - 1] != q) return;
  // Source and target overlap, which memmove allows. For a quoted ab, n is 4: two bytes move down
  // and the zero goes to index 2.
  std::memmove(text, text + 1, n - 2);
  text[n - 2] = 0;
}

void to_backslashes(char* path) {
  if (!path) return;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
}

char* copy_text_n(char* dst, const char* src, uint64_t n) {
  if (!dst) return dst;
  if (!src) src = "";
  uint64_t i = 0;
  for (; i < n; ++i) {
    dst[i] = src[i];
    if (!src[i]) return dst;
  }
  dst[n] = 0;
  return dst;
}

void* fill_bytes(void* buffer, int value, uint64_t n) {
  if (buffer && n) std::memset(buffer, value, n);
  return buffer;
}

void* copy_bytes(void* dst, const void* src, uint64_t n) {
  // memmove lets the two ranges overlap, so callers may shift data within one buffer.
  if (dst && src && n) std::memmove(dst, src, n);
  return dst;
}

kresult parse_hex_pair(char high, char low, uint8_t* out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int h = digit(high), l = digit(low);
  if (h < 0 || l < 0) return K_FAIL;
  // "2" and "f" give 2 * 16 + 15 = 47. A null out only tests the digits, and on failure out is
  // left untouched.
  if (out) *out = static_cast<uint8_t>(h * 16 + l);
  return K_OK;
}

char escape_letter(char c) {
  for (const escape_pair& e : kEscapes)
    if (e.character == c) return e.letter;
  return 0;
}

char unescape_letter(char letter) {
  for (const escape_pair& e : kEscapes)
    if (e.letter == letter) return e.character;
  return 0;
}

kresult report_error(const char* file, int32_t line, const char* message) {
  diag_printf("file: \"%s\" line:%d\n%s\n\n", base_name(file), line, message ? message : "");
  // K_OK says nothing about the error reported; a caller that must fail has to return its own
  // code.
  return K_OK;
}

void sleep_ms(int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t clock_milliseconds() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  // The mask keeps the result from 0 to 2147483647, so it starts again at 0 after about 24.8 days.
  // Code that subtracts two readings must allow for that wrap.
  return static_cast<int32_t>((static_cast<uint64_t>(us) / 1000) & 0x7fffffffu);
}
