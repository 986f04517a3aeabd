// fit_text: a line of text shortened to the room a box has for it, as a message longer than its
// room is shown whole where it matters: the start of what it says, the file it names and the reason
// after it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class font;

// The width in pixels of a text as it is drawn.
using text_measure = std::function<int32_t(const std::string&)>;

// What is put where the text gives way.
inline constexpr const char kFitEllipsis[] = "...";

// The text as it fits into width pixels: unchanged when it fits. Otherwise a path gives way in its
// middle first, the longest first (a quoted text, else a word, holding a '/'): the middle of its
// folders is replaced by kFitEllipsis, so that the path's start and its file name stay, and
// everything before and after the path (what failed, and why) stays whole; when that is not enough
// the folders go entirely, then the next path gives way. When even that does not fit, the middle of
// the whole text gives way, its start and end kept alike. Cuts fall between UTF-8 characters; the
// narrowest form is given when nothing fits.
std::string fit_text_to_width(const std::string& text, int32_t width, const text_measure& measure);
// The same, measured with the font (the text unchanged without one).
std::string fit_text_to_width(const std::string& text, int32_t width, font* f);
