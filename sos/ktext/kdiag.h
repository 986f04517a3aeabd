// kdiag: the one way the program's own printed texts (start-up lines, failures, help) reach the user.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a text is meant to go when no sink is set.
enum class diag_stream : uint8_t { out, err };

// A sink receives every text instead of the standard streams: tests capture the texts, benchmarks drop
// them. It may be called from any thread (calls are serialised).
using diag_sink = void (*)(void* user, diag_stream stream, const char* text);

// Sets the sink (null: the standard streams again) and returns the one it replaces.
diag_sink set_diag_sink(diag_sink sink, void* user);
// A sink that drops everything (benchmarks).
void diag_drop(void* user, diag_stream stream, const char* text);

// Writes the text to standard output (or the sink) and flushes it.
void diag_print(const char* text);
// Writes the pieces one after another as one text (no format is parsed: for lines printed very often).
void diag_print_pieces(const char* const* pieces, int count);
// The same with the pieces' lengths given (the pieces need no ending zero).
void diag_print_spans(const char* const* pieces, const size_t* lengths, int count);
// The same for one piece, the text of the length given (a line printed very often, kept whole).
void diag_print_line(const char* text, size_t length);
// The same with printf formatting.
void diag_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same on standard error.
void diag_eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
