// Splitting texts into pieces, word wrapping, and the class system's type texts, on plain texts.
#pragma once
#include <cstdint>
#include <string>

#include "sos/ktext/kresult.h"

// Receives one piece (not zero-terminated); returns false to stop the walk.
using text_piece_fn = bool (*)(void* context, const char* piece, uint64_t length);

// Walks the text: every run of characters not in `separators` is one piece; with keep_separators every
// separator character is a one-character piece of its own, in its place. Returns the number of pieces
// handed over, or -1 when the receiver stopped the walk.
int32_t split_pieces(const char* text, const char* separators, bool keep_separators, text_piece_fn emit,
                     void* context);

// The separator sets of the kernel's split: null or "" mean "/" and "\", a single blank means white
// space; anything else is used as given.
const char* kernel_separators(const char* separators);

// Word wrapping: lines start with `indent` blanks (negative is 0); before a word is added, a line whose
// length has reached max(width, indent + 1) is closed; words are joined by one blank. Each line goes to
// emit. Returns the number of lines, or -1 when the receiver stopped the walk.
int32_t wrap_word_lines(const char* text, int32_t indent, int32_t width, text_piece_fn emit, void* context);

// Type texts of the class system: "name" or "name[][]". Without brackets the name is the trimmed text
// and dims 0; with as many "[" as "]" the name is the first word and dims the number of "[".
// K_BADARG for a missing argument, different bracket counts or more than 255 dimensions.
[[nodiscard]] kresult parse_type_name(const char* text, std::string* name, uint8_t* dims);
