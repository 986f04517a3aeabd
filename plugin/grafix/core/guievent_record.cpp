// guievent_record: construction, copying and the key predicates.
#include "plugin/grafix/core/guievent_record.h"

#include <ctime>

// Builds and copies event records and answers which command a record stands for. Construction
// stamps the current time, while copying carries the stamp over, so a copy keeps the time of the
// original. The predicates test key events, typed characters or both, so that one command can
// answer to several inputs; they ignore the gui pointer they are given. Key texts come from a
// switch generated from the GUIEVENT_KEYS table, and a code outside it gives null.
const char* guievent_key_text(int32_t code) {
  switch (code) {
#define GUIEVENT_KEY_TEXT(c, name, text) \
  case c:                                \
    return text;
    // Each table row becomes a case label, so two rows with the same code would not compile.
    GUIEVENT_KEYS(GUIEVENT_KEY_TEXT)
#undef GUIEVENT_KEY_TEXT
  }
  return nullptr;
}

guievent_record::guievent_record() : time_stamp(static_cast<int64_t>(std::time(nullptr))) {}

guievent_record::guievent_record(int32_t t, int32_t x, int32_t y, int32_t v)
    : time_stamp(static_cast<int64_t>(std::time(nullptr))), type(t), mouse(x, y), value(v) {}

// The kcounted base starts afresh instead of being copied; only the event's own fields are taken
// over.
guievent_record::guievent_record(const guievent_record& other) : kcounted() { Assign(other); }

// A field added to the record has to be added here too, because the copy constructor relies on
// this list.
void guievent_record::Assign(const guievent_record& other) {
  type = other.type;
  time_stamp = other.time_stamp;
  mouse.Assign(other.mouse);
  value = other.value;
  window_serial = other.window_serial;
  dropped_path = other.dropped_path;
}

guievent_record guievent_record::FileDropped(int32_t x, int32_t y, const char* path) {
  guievent_record r(GE_FILE_DROPPED, x, y, 0);
  // A null path is stored as empty text, so a receiver cannot tell the two apart.
  r.dropped_path = path ? path : "";
  return r;
}

// Only the typed character is folded to lower case, so the argument must be lower case itself: 'P'
// as argument would never match.
bool guievent_record::IsLetter(char lower) const {
  if (type != GE_ASCII_CHAR) return false;
  char c = static_cast<char>(value & 0xFF);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return c == lower;
}

bool guievent_record::IsF1(gui*) const { return IsKey(GE_KB_F1); }
bool guievent_record::IsF5(gui*) const { return IsKey(GE_KB_F5); }
bool guievent_record::IsEscape(gui*) const { return IsKey(GE_KB_ESC); }
bool guievent_record::IsDelete(gui*) const { return IsKey(GE_KB_DEL); }
bool guievent_record::IsHome(gui*) const { return IsKey(GE_KB_HOME) || IsChar('{'); }
bool guievent_record::IsEnd(gui*) const { return IsKey(GE_KB_END) || IsChar('}'); }
// Character 8 is Ctrl+H. In the Xlib layer xwin_passes_char holds it back for Backspace, which
// therefore does not page up.
bool guievent_record::IsPageUp(gui*) const { return IsKey(GE_KB_PAGEUP) || IsChar(8); }
bool guievent_record::IsPageDown(gui*) const { return IsKey(GE_KB_PAGEDOWN) || IsChar(9) || IsChar(10); }
bool guievent_record::IsPlus(gui*) const { return IsKey(GE_KB_KP_PLUS) || IsChar('+'); }
// xwin_virtual_key maps the keypad's Enter to XVK_RETURN, so from that layer both Enter keys
// arrive as GE_KB_RETURN.
bool guievent_record::IsEnter(gui*) const { return IsKey(GE_KB_KP_ENTER) || IsKey(GE_KB_RETURN); }
bool guievent_record::IsMinus(gui*) const { return IsKey(GE_KB_KP_MINUS) || IsChar('-'); }
bool guievent_record::IsSlash(gui*) const { return IsKey(GE_KB_KP_DIVIDE) || IsChar('/'); }
bool guievent_record::IsPlayKey(gui*) const { return IsLetter('p') || IsChar('>'); }
bool guievent_record::IsDot(gui*) const { return IsChar('.'); }
bool guievent_record::IsEscapeOrBang(gui*) const { return IsKey(GE_KB_ESC) || IsChar('!'); }
// Keypad digits 4, 8, 6 and 2 count as arrows in this and the next three tests, so they steer with
// NumLock on as well.
bool guievent_record::IsLeft(gui*) const { return IsKey(GE_KB_KP4) || IsKey(GE_KB_LEFT); }
bool guievent_record::IsUp(gui*) const { return IsKey(GE_KB_KP8) || IsKey(GE_KB_UP); }
bool guievent_record::IsRight(gui*) const { return IsKey(GE_KB_KP6) || IsKey(GE_KB_RIGHT); }
bool guievent_record::IsDown(gui*) const { return IsKey(GE_KB_KP2) || IsKey(GE_KB_DOWN); }
bool guievent_record::IsKeyA(gui*) const { return IsLetter('a'); }
bool guievent_record::IsKeyI(gui*) const { return IsLetter('i'); }
bool guievent_record::IsKeyO(gui*) const { return IsLetter('o'); }
// The letters match in either case, the brackets exactly.
bool guievent_record::IsMarkStartKey(gui*) const {
  return IsLetter('s') || IsLetter('b') || IsChar('[') || IsChar('(');
}
bool guievent_record::IsMarkEndKey(gui*) const { return IsLetter('e') || IsLetter('f') || IsChar(']') || IsChar(')'); }
