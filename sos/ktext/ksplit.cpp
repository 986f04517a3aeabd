// Splitting texts into pieces, word wrapping, and the class system's type texts, on plain texts.
#include "sos/ktext/ksplit.h"

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

#include <cstring>

namespace {

// Cuts texts into pieces and hands them to a callback, and reads a name and its dimension count
// from a type text. The two walkers share one contract: emit gets a pointer and a length, and a
// false return ends the walk with -1. split_pieces passes pointers into the caller's text, while
// wrap_word_lines passes its own line buffer, which is reused, so a receiver must copy what it
// keeps.
constexpr char kWhiteSpace[] = " \a\b\f\n\r\t\v";

// strchr also finds the ending zero of the set, so without the test for 0 the end of the text
// would count as a separator and the walk would run past it.
bool in_set(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

}  // namespace

const char* kernel_separators(const char* separators) {
  if (!separators || !*separators) return "/\\";
  if (separators[0] == ' ' && separators[1] == 0) return kWhiteSpace;
  return separators;
}

int32_t split_pieces(const char* text, const char* separators, bool keep_separators, text_piece_fn emit,
                     void* context) {
  if (!text || !separators || !emit) return 0;
  int32_t count = 0;
  const char* p = text;
  while (*p) {
    while (in_set(*p, separators)) {
      if (keep_separators) {
        if (!emit(context, p, 1)) return -1;
        ++count;
      }
      ++p;
    }
    const char* start = p;
    while (*p && !in_set(*p, separators)) ++p;
    // Nothing is left here when the text ends in separators. "a,,b" split at "," gives 2 pieces,
    // or 4 with keep_separators.
    if (p > start) {
      if (!emit(context, start, static_cast<uint64_t>(p - start))) return -1;
      ++count;
    }
  }
  return count;
}

int32_t wrap_word_lines(const char* text, int32_t indent, int32_t width, text_piece_fn emit, void* context) {
  if (!text || !emit) return 0;
  if (indent < 0) indent = 0;
  const uint64_t limit = static_cast<uint64_t>(width > indent + 1 ? width : indent + 1);
  std::string line(static_cast<size_t>(indent), ' ');
  bool has_word = false;
  int32_t lines = 0;
  const char* p = text;
  for (;;) {
    while (is_white_space(*p)) ++p;
    if (!*p) break;
    const char* word = p;
    while (*p && !is_white_space(*p)) ++p;
    // The length is tested before the word is added, so a line may pass the limit: with width 10,
    // "hello world foo" gives "hello world" (11) and "foo".
    if (has_word && line.size() >= limit) {
      if (!emit(context, line.data(), line.size())) return -1;
      ++lines;
      line.assign(static_cast<size_t>(indent), ' ');
      has_word = false;
    }
    if (has_word) line.push_back(' ');
    line.append(word, static_cast<size_t>(p - word));
    has_word = true;
  }
  if (has_word) {
    if (!emit(context, line.data(), line.size())) return -1;
    ++lines;
  }
  return lines;
}

kresult parse_type_name(const char* text, std::string* name, uint8_t* dims) {
  if (!text || !name || !dims) return K_BADARG;
  int32_t open = count_char('[', text), close = count_char(']', text);
  if (open == 0 && close == 0) {
    const char* start = text;
    while (is_white_space(*start)) ++start;
    const char* end = start + text_length(start);
    while (end > start && is_white_space(end[-1])) --end;
    name->assign(start, static_cast<size_t>(end - start));
    *dims = 0;
    return K_OK;
  }
  // The count must fit the uint8_t behind dims, hence the bound of 255.
  if (open != close || open > 255) return K_BADARG;
  const char* start = text;
  while (is_white_space(*start)) ++start;
  const char* end = start;
  while (*end && !is_white_space(*end) && *end != '[' && *end != ']') ++end;
  name->assign(start, static_cast<size_t>(end - start));
  *dims = static_cast<uint8_t>(open);
  return K_OK;
}
