// Kernel text and path utilities that produce kstring texts and kobjlist lists of kstring.
#pragma once
#include <cstdint>

#include "sos/ktext/kpath.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ksplit.h"
#include "sos/ktext/ktext.h"

class kobjlist;
class kstreambase;
class kstring;

// Clears stem; true when text ends with suffix (without case with nocase), and stem (when given) then
// holds the text without the suffix (false when that write fails). False for an empty text or suffix
// or a suffix longer than the text.
bool ends_with(const char* text, const char* suffix, kstring* stem, bool nocase);

// Clears out; every run of characters that are not separators becomes one kstring, and with
// keep_separators every separator character too, in its place. Separators null or "" mean "/" and
// "\"; a single blank means white space. items receives out's item array; the result is the count
// (0 for an empty text or a missing argument).
int32_t split_text(const char* text, kobjlist* out, void*** items, const char* separators,
                   bool keep_separators);

// Clears out and fills it with the word-wrapped lines of text (see wrap_word_lines); items and count
// receive out's item array and count. Returns the line count.
int32_t wrap_words(const char* text, kobjlist* out, void*** items, int32_t* count, int32_t indent,
                   int32_t width);

// Folder (ending with "/") and name of a path (see split_path_text). K_BADARG without outputs; K_EMPTY for an
// empty path; K_NOMEM when a text cannot be stored.
kresult split_path(const char* path, kstring* folder, kstring* name);

// Host, port and path of "<scheme>://host[:port][/path]" (see parse_url_text).
[[nodiscard]] kresult parse_url(const char* scheme, int32_t default_port, const char* url, kstring* host, int32_t* port,
                  kstring* path);

// Name and dimension count of a type text such as "int[][]" (see parse_type_name).
[[nodiscard]] kresult parse_type_text(const char* text, kstring* name, uint8_t* dims);

// Writes three blanks per level; K_BADARG for a null stream or a negative count.
kresult write_indent(kstreambase* stream, int32_t levels);
