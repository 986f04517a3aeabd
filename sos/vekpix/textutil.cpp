// Text utilities of the support library: comparisons, search, wildcards, similarity, splitting.
#include "sos/vekpix/textutil.h"

#include <cstdio>
#include <cstring>

#include "sos/ktext/ksplit.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/ktext/kresult.h"

namespace {

// Bytes from 0x80 up count as negative whether or not plain char is signed, so they sort before
// ASCII: 0xC3 against 'A' gives -61 - 65 = -126.
int32_t sb(char c) { return static_cast<int32_t>(static_cast<signed char>(c)); }
// Folds only the ASCII letters a to z; other bytes pass through unchanged, whatever the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

constexpr char kWhiteSpace[] = " \a\b\f\n\r\t\v";

}  // namespace

// A null text compares as an empty one. The result is the signed difference of the first unequal
// bytes, or 0 if the first n agree.
int32_t compare_text_n(const char* a, const char* b, uint64_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (uint64_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return sb(a[i]) - sb(b[i]);
    // The bytes are equal here, so a zero ends both texts; going on would read past their ends.
    if (!a[i]) return 0;
  }
  return 0;
}

int32_t compare_text_n_nocase(const char* a, const char* b, uint64_t n) { return compare_text_nocase_n(a, b, n); }

// Folding to upper case affects order as well as equality: 'a' against '_' gives 97 - 95 = 2, but
// 65 - 95 = -30 with nocase.
int32_t compare_char(char a, char b, bool nocase) {
  if (nocase) {
    a = upper(a);
    b = upper(b);
  }
  return sb(a) - sb(b);
}

int32_t compare_text_n_opt(const char* a, const char* b, uint64_t n, bool nocase) {
  return nocase ? compare_text_n_nocase(a, b, n) : compare_text_n(a, b, n);
}

// An empty text finds nothing, even for an empty part; otherwise an empty part matches at the
// start. The compare function must return 0 for a match within the given length.
const char* find_text_with(const char* text, const char* part, text_compare_fn compare) {
  if (!text || !*text) return nullptr;
  if (!part || !*part) return text;
  if (!compare) compare = compare_text_n;
  uint64_t lt = text_length(text), lp = text_length(part);
  // Keeps the unsigned lt - lp below from wrapping round.
  if (lp > lt) return nullptr;
  for (uint64_t s = 0; s <= lt - lp; ++s)
    if (compare(text + s, part, lp) == 0) return text + s;
  return nullptr;
}

const char* find_text64(const char* text, const char* part) { return find_text_with(text, part, compare_text_n); }

// Asking for the zero character gives 0, as the loop ends at the terminator before comparing it.
int32_t count_occurrences(const char* text, char c) {
  if (!text) return 0;
  int32_t n = 0;
  for (const char* p = text; *p; ++p)
    if (*p == c) ++n;
  return n;
}

// The result is 0 in each case, not a count. With to as zero the loop still runs to the original
// end, so "a,b,c" can be cut at both commas.
int32_t replace_char(char from, char* text, char to) {
  if (!text || from == 0) return 0;
  for (char* p = text; *p; ++p)
    if (*p == from) *p = to;
  return 0;
}

// Walks both texts in step; a star jumps to where the next literal run is found. "photo.jpg" with
// "*.j?g" finds ".j" at 5, "?" takes "p", and "g" meets "g" as both texts end.
bool match_wildcard(const char* text, const char* pattern, bool nocase) {
  const char* t = text ? text : "";
  const char* p = pattern ? pattern : "";
  for (;;) {
    if (*p == '?') {
      if (!*t) return false;
      ++t;
      ++p;
      continue;
    }
    if (*p == '*') {
      bool again = true;
      while (again) {
        // Further stars are skipped; each "?" among them takes one character.
        while (*p == '*' || *p == '?') {
          if (*p == '?') {
            if (!*t) return false;
            ++t;
          }
          ++p;
        }
        // A pattern that ends in a star accepts whatever is left of the text, even nothing.
        if (!*p) return true;
        // The literal run up to the next wildcard or the end, matched at its first occurrence only.
        uint64_t run = 0;
        while (p[run] && p[run] != '*' && p[run] != '?') ++run;
        uint64_t left = text_length(t);
        if (left < run) return false;
        const char* found = nullptr;
        for (uint64_t s = 0; s + run <= left; ++s)
          if (compare_text_n_opt(t + s, p, run, nocase) == 0) {
            found = t + s;
            break;
          }
        if (!found) return false;
        t = found + run;
        p += run;
        // Only a following star stays in this loop; a "?" or the pattern's end goes back to the
        // outer one.
        again = (*p == '*');
      }
      continue;
    }
    if (!*t) return *p == 0;
    if (!*p) return false;
    if (compare_char(*t, *p, nocase) != 0) return false;
    ++t;
    ++p;
  }
}

// Scores the longest piece of b that occurs in a: its share of b times the longer length over the
// shorter. For "abcd" and "bcx" the piece is "bc", giving 2 * (4/3) / 3, about 0.89.
double text_similarity(const char* a, const char* b, text_compare_fn compare, heapbuffer* scratch) {
  if (!a) a = "";
  if (!b) b = "";
  if (!compare) compare = compare_text_n;
  uint64_t la = text_length(a), lb = text_length(b);
  if (lb == 0) return la == 0 ? 1.0 : 0.0;
  if (la == 0) return 0.0;
  if (la == lb && compare(b, a, lb) == 0) return 1.0;
  heapbuffer temporary;
  heapbuffer* buffer = scratch ? scratch : &temporary;
  // Overwrites the caller's scratch buffer. The text of b goes in first because no piece tried
  // below is longer than b.
  if (buffer->SetText(b) != 0) return 0.0;
  char* piece = reinterpret_cast<char*>(buffer->GetData());
  double ratio = la == lb ? 1.0 : static_cast<double>(la > lb ? la : lb) / static_cast<double>(la < lb ? la : lb);
  // Longest pieces come first, so the first hit decides. Texts with nothing in common cost about
  // lb * lb / 2 searches.
  for (uint64_t L = lb; L >= 1; --L) {
    for (uint64_t s = 0; s + L <= lb; ++s) {
      copy_text_n(piece, b + s, L);
      if (find_text_with(a, piece, compare)) return static_cast<double>(L) * ratio / static_cast<double>(lb);
    }
  }
  return 0.0;
}

// Returns the list's entry, which stays the list's to delete. With unique, an equal text already
// there is returned instead of a new one. The entries must be dynstrings, as the cast is
// unchecked.
dynstring* text_list_add(ownedarray* list, const char* text, bool unique) {
  if (!list || !text || !*text) return nullptr;
  if (unique) {
    rootobject** items = nullptr;
    uint64_t count = 0;
    if (array_items(list, &items, &count) == 0) {
      for (uint64_t i = 0; i < count; ++i) {
        dynstring* s = static_cast<dynstring*>(items[i]);
        if (compare_text(s->GetText(), text) == 0) return s;
      }
    }
  }
  dynstring* s = new (std::nothrow) dynstring(text);
  if (!s) return nullptr;
  if (text_length(s->GetText()) != text_length(text)) {  // the text could not be stored
    delete s;
    return nullptr;
  }
  // The list takes charge of s even when the push fails, so s must not be deleted here.
  if (list->PushOrDelete(s) != 0) return nullptr;
  return s;
}

namespace {

// Receives the list through context, and stores the piece by its length rather than up to a
// terminator.
bool append_piece(void* context, const char* piece, uint64_t length) {
  ownedarray* list = static_cast<ownedarray*>(context);
  dynstring* s = new (std::nothrow) dynstring();
  if (!s) return false;
  if (s->Write(piece, length, nullptr) != 0) {
    delete s;
    return false;
  }
  return list->PushOrDelete(s) == 0;
}

}  // namespace

// The count covers the whole list, including entries it held before the call. On a refused
// argument *items is left untouched.
int32_t split_to_strings(const char* text, ownedarray* list, rootobject*** items, const char* separators,
                         bool keep_separators) {
  if (!text || !*text || !list || !items) return 0;
  // A single space stands for the whole white space set; a longer set such as " ," is taken
  // literally.
  if (!separators || !*separators || (separators[0] == ' ' && separators[1] == 0)) separators = kWhiteSpace;
  scopedlock lock(&library_mutex);
  split_pieces(text, separators, keep_separators, append_piece, list);
  uint64_t count = 0;
  *items = nullptr;
  array_items(list, items, &count);
  return static_cast<int32_t>(count);
}

// Adds to the text already in out. A path that is missing or a folder is told in the text, not as
// an error code.
kresult describe_file(dynstring* out, const char* path) {
  if (!out || !path || !*path) return VX_BADARG;
  out->Append("\"");
  out->Append(path);
  out->Append("\" ");
  fileentry info;
  if (read_file_info(path, &info) != 0) return out->Append("is not a file.\n");
  if (info.folder) return out->Append("is a directory.\n");
  char line[40];
  std::snprintf(line, sizeof line, "size: %d\n", static_cast<int32_t>(static_cast<uint32_t>(info.size)));
  return out->Append(line);
}
