// guievent_record: the record of one input event on its way from a window back-end to the gadgets,
// with its type and key codes and the predicates by which gadgets recognise keys.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/kcounted.h"
#include "plugin/grafix/core/gfxrect.h"

class gui;

// Type codes: code, name (empty for codes without a registered name).
#define GUIEVENT_TYPES(X)          \
  X(1, GE_MOUSE_MOVE, true)        \
  X(2, GE_MOUSE_DOWN, true)        \
  X(3, GE_MOUSE_UP, true)          \
  X(4, GE_ASCII_CHAR, true)        \
  X(5, GE_ABORT, true)             \
  X(6, GE_UI_DIMS, true)           \
  X(7, GE_CLOSE, false)            \
  X(8, GE_KEYBOARD, true)          \
  X(9, GE_KEYBOARD_DOWN, true)     \
  X(10, GE_MOUSEWHEEL, true)       \
  X(11, GE_TICK, true)             \
  X(12, GE_FILE_DROPPED, false)

enum : int32_t {
#define GUIEVENT_TYPE_ENUM(code, name, registered) name = code,
  GUIEVENT_TYPES(GUIEVENT_TYPE_ENUM)
#undef GUIEVENT_TYPE_ENUM
};

// Key codes: code, name, display text (null for keys without a registered name).
#define GUIEVENT_KEYS(X)                  \
  X(0, GE_KB_INVALID, "Invalid")          \
  X(1, GE_KB_ESC, "ESC")                  \
  X(2, GE_KB_CONTROL, "CTRL")             \
  X(3, GE_KB_SHIFT, "SHIFT")              \
  X(4, GE_KB_MENU, "MENU")                \
  X(5, GE_KB_RETURN, "RET")               \
  X(6, GE_KB_PRINT, nullptr)              \
  X(7, GE_KB_PAUSE, nullptr)              \
  X(8, GE_KB_DEL, "DEL")                  \
  X(9, GE_KB_BACK, "BACK")                \
  X(10, GE_KB_UP, "UP")                   \
  X(11, GE_KB_DOWN, "DOWN")               \
  X(12, GE_KB_LEFT, "LEFT")               \
  X(13, GE_KB_RIGHT, "RIGHT")             \
  X(14, GE_KB_HOME, "HOME")               \
  X(15, GE_KB_END, "END")                 \
  X(16, GE_KB_PAGEUP, "PAGE-UP")          \
  X(17, GE_KB_PAGEDOWN, "PAGE-DOWN")      \
  X(18, GE_KB_F1, "F1")                   \
  X(19, GE_KB_F2, "F2")                   \
  X(20, GE_KB_F3, "F3")                   \
  X(21, GE_KB_F4, "F4")                   \
  X(22, GE_KB_F5, "F5")                   \
  X(23, GE_KB_F6, "F6")                   \
  X(24, GE_KB_F7, "F7")                   \
  X(25, GE_KB_F8, "F8")                   \
  X(26, GE_KB_F9, "F9")                   \
  X(27, GE_KB_F10, "F10")                 \
  X(28, GE_KB_F11, "F11")                 \
  X(29, GE_KB_F12, "F12")                 \
  X(30, GE_KB_KP0, nullptr)               \
  X(31, GE_KB_KP1, nullptr)               \
  X(32, GE_KB_KP2, nullptr)               \
  X(33, GE_KB_KP3, nullptr)               \
  X(34, GE_KB_KP4, nullptr)               \
  X(35, GE_KB_KP5, nullptr)               \
  X(36, GE_KB_KP6, nullptr)               \
  X(37, GE_KB_KP7, nullptr)               \
  X(38, GE_KB_KP8, nullptr)               \
  X(39, GE_KB_KP9, nullptr)               \
  X(40, GE_KB_KP_PLUS, nullptr)           \
  X(41, GE_KB_KP_MINUS, nullptr)          \
  X(42, GE_KB_KP_DIVIDE, nullptr)         \
  X(43, GE_KB_KP_MULTIPLY, nullptr)       \
  X(44, GE_KB_KP_DECIMAL, nullptr)        \
  X(45, GE_KB_KP_ENTER, nullptr)

enum : int32_t {
#define GUIEVENT_KEY_ENUM(code, name, text) name = code,
  GUIEVENT_KEYS(GUIEVENT_KEY_ENUM)
#undef GUIEVENT_KEY_ENUM
};

// The display text of a key code, or null for a key without one.
const char* guievent_key_text(int32_t code);

// The value is a 32-bit integer for every type; a dropped file's path travels as text beside it, since
// a pointer does not fit the value on 64-bit hosts.
class guievent_record : public kcounted {
 public:
  // All zero but for the time stamp.
  guievent_record();
  guievent_record(int32_t type, int32_t x, int32_t y, int32_t value);
  guievent_record(const guievent_record& other);
  guievent_record& operator=(const guievent_record& other) {
    Assign(other);
    return *this;
  }
  // Copies type, time stamp, position, value and the dropped path.
  void Assign(const guievent_record& other);

  // A GE_FILE_DROPPED event for the path, valid while the record lives.
  static guievent_record FileDropped(int32_t x, int32_t y, const char* path);
  const char* DroppedPath() const { return dropped_path.c_str(); }

  // Predicates: a key counts when it is released (GE_KEYBOARD); characters and letters are
  // GE_ASCII_CHAR events, letters folded to lower case.
  bool IsF1(gui* g) const;
  bool IsF5(gui* g) const;
  bool IsEscape(gui* g) const;
  bool IsDelete(gui* g) const;
  bool IsHome(gui* g) const;
  bool IsEnd(gui* g) const;
  bool IsPageUp(gui* g) const;
  bool IsPageDown(gui* g) const;
  bool IsPlus(gui* g) const;
  bool IsEnter(gui* g) const;
  bool IsMinus(gui* g) const;
  bool IsSlash(gui* g) const;
  bool IsPlayKey(gui* g) const;
  bool IsDot(gui* g) const;
  bool IsEscapeOrBang(gui* g) const;
  bool IsLeft(gui* g) const;
  bool IsUp(gui* g) const;
  bool IsRight(gui* g) const;
  bool IsDown(gui* g) const;
  // The same keys with the gui reporting the shift key held (false without a gui). Defined with the
  // screen (gadget/guievent_record_mods.cpp): they link with the gadget floor.
  bool IsModLeft(gui* g) const;
  bool IsModUp(gui* g) const;
  bool IsModRight(gui* g) const;
  bool IsModDown(gui* g) const;
  bool IsModKey35(gui* g) const;
  bool IsKeyA(gui* g) const;
  bool IsKeyI(gui* g) const;
  bool IsKeyO(gui* g) const;
  bool IsMarkStartKey(gui* g) const;
  bool IsMarkEndKey(gui* g) const;

  int64_t time_stamp = 0;  // calendar seconds since 1970-01-01 UTC
  int32_t type = 0;
  gfxpoint mouse;          // for GE_UI_DIMS the new client width and height
  int32_t value = 0;
  // Key events: the window system's number for the moment the event was made (under X the serial of
  // the last request the server had handled), 0 when unknown. A key event numbered below the moment a
  // question read the keys held (gui::NoteKeysHeldNow) was made before the question showed.
  uint64_t window_serial = 0;

 private:
  bool IsKey(int32_t key) const { return type == GE_KEYBOARD && value == key; }
  bool IsChar(int32_t c) const { return type == GE_ASCII_CHAR && value == c; }
  bool IsLetter(char lower) const;

  std::string dropped_path;
};
