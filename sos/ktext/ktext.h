// Text helpers on zero-terminated texts shared by the kernel and the support library (ASCII case only).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// White space of the whole system: blank, BEL, BS, FF, LF, CR, HT and VT.
bool is_white_space(char c);

// Name tests; all false for a null or empty text.
bool is_identifier(const char* text);     // letter or "_", then letters, digits and "_"
bool is_dotted_name(const char* text);    // letter, then letters, digits, "_" and "."
bool is_integer_text(const char* text);   // optional sign, then at least one digit and nothing else
bool is_operator_name(const char* text);  // exactly "=", "*", "/", "+" or "-"
bool is_password_text(const char* text);  // at least 6 characters, no white space

// Comparisons: 0 when equal, else the difference of the first differing characters as signed bytes.
// A null text counts as empty.
int32_t compare_text(const char* a, const char* b);
int32_t compare_text_nocase(const char* a, const char* b);
int32_t compare_text_nocase_n(const char* a, const char* b, uint64_t n);
// The one family of case-blind tests (ASCII letters only, as compare_text_nocase); false when either
// text is null.
bool equal_nocase(const char* a, const char* b);
bool starts_with_nocase(const char* text, const char* prefix);
bool ends_with_nocase(const char* text, const char* suffix);

// First occurrence of part in text; null for an empty text, the text itself for an empty part.
const char* find_text(const char* text, const char* part);
// First c in text; null when absent or for c = 0.
const char* find_char(const char* text, char c);
int32_t count_char(char c, const char* text);
// Bytes before the terminating zero (0 for null).
uint64_t text_length(const char* text);

char to_lower_ascii(char c);
void lower_case_text(char* text);
// Removes a pair of equal double or single quotes that enclose the whole text, in place.
void strip_quotes(char* text);
// Normalises the separators of a path in place: every "\" becomes "/".
void to_backslashes(char* path);
// Copies at most n characters and stops after the zero; when n characters were copied without meeting
// it, a zero is stored at dst[n] (dst holds n + 1 bytes).
char* copy_text_n(char* dst, const char* src, uint64_t n);
void* fill_bytes(void* buffer, int value, uint64_t n);
void* copy_bytes(void* dst, const void* src, uint64_t n);
// K_OK and the byte for two hexadecimal digits of either case; K_FAIL otherwise.
[[nodiscard]] kresult parse_hex_pair(char high, char low, uint8_t* out);
// The escape letter of a character (line feed -> 'n'...) and back; 0 when there is none.
char escape_letter(char c);
char unescape_letter(char letter);

// Prints "file: \"<base name of file>\" line:<line>", a line feed, the message and two line feeds to
// standard output and flushes it. Returns K_OK.
kresult report_error(const char* file, int32_t line, const char* message);

// The one sleep of the system (os_sleep forwards to it); a wait for a condition is poll_until (kpoll.h).
void sleep_ms(int32_t milliseconds);
// The monotonic microsecond clock divided by 1000, its low 31 bits.
int32_t clock_milliseconds();
