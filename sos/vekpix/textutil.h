// Text utilities of the support library: bounded comparisons, search, the wildcard matcher, a graded
// similarity of two texts, splitting into lists of dynstring, and a one-line file description.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

class dynstring;
class heapbuffer;
class ownedarray;
class rootobject;

// Comparison of at most n characters: 0 when equal, else x[i] - y[i] at the first difference.
using text_compare_fn = int32_t (*)(const char* x, const char* y, uint64_t n);

// Results are differences of the first unequal characters taken as signed bytes; 0 means equal.
int32_t compare_text_n(const char* a, const char* b, uint64_t n);
int32_t compare_text_n_nocase(const char* a, const char* b, uint64_t n);  // A-Z taken as a-z
int32_t compare_char(char a, char b, bool nocase);                      // a-z taken as A-Z
int32_t compare_text_n_opt(const char* a, const char* b, uint64_t n, bool nocase);

// First position of part in text; null for a null or empty text; the text for a null or empty part.
const char* find_text64(const char* text, const char* part);
const char* find_text_with(const char* text, const char* part, text_compare_fn compare);
int32_t count_occurrences(const char* text, char c);
int32_t replace_char(char from, char* text, char to);

// The whole text against the whole pattern: "*" any run, "?" one character. A star takes the first
// occurrence of the literal run after it and never tries a later one, so "*.txt" does not match
// "a.txt.txt".
bool match_wildcard(const char* text, const char* pattern, bool nocase);

// How much of b occurs in a: the longest (then leftmost) piece of b found in a, as
// length * max(la, lb) / min(la, lb) / lb. 1.0 for equal texts; may exceed 1. scratch may be null.
double text_similarity(const char* a, const char* b, text_compare_fn compare, heapbuffer* scratch);

// Appends a dynstring of the text (null for a null list, an empty text or out of memory); with unique,
// an item whose text equals exactly is returned instead and nothing is added.
dynstring* text_list_add(ownedarray* list, const char* text, bool unique);

// Appends the pieces of text between separators to list (null, "" or " " mean white space); with
// keep_separators each separator is appended as a one-character item too. items receives the list's
// item block; the result is the list's count (0 for an empty text or a missing argument).
int32_t split_to_strings(const char* text, ownedarray* list, rootobject*** items, const char* separators,
                         bool keep_separators);

// Appends "\"<path>\" " and then "size: <n>\n", "is a directory.\n" or "is not a file.\n". VX_BADARG for a
// null output or an empty path.
kresult describe_file(dynstring* out, const char* path);
