// The window layer's pure tables: keysyms to virtual keys to guiwin's actions, and uri lists to paths.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/grafix/backends/xlib/xwindrop.h"
#include "plugin/grafix/backends/xlib/xwinkeys.h"
#include "plugin/grafix/core/guievent_record.h"

// Checks two conversions that need no X server: a keysym goes through xwin_virtual_key and
// guiwin_key_action to an event value or a key-down entry, and the text of a URI list goes through
// xwin_parse_uri_list to local paths. A key gives one of the two numbers at most; both zero, as
// for XK_a or XK_F13, means that guiwin has no key action for it.
TEST(XwinKeys, KeysymsGiveGuiwinsEventsOrKeyDownEntries) {
  struct row {
    unsigned long keysym;
    int32_t event_value;
    int32_t down_entry;
  };
  const row rows[] = {
      {XK_Escape, GE_KB_ESC, 0},        {XK_Return, GE_KB_RETURN, 0},     {XK_KP_Enter, GE_KB_RETURN, 0},
      {XK_Print, GE_KB_PRINT, 0},       {XK_Execute, GE_KB_PAUSE, 0},     {XK_Delete, GE_KB_DEL, 0},
      {XK_BackSpace, GE_KB_BACK, 0},    {XK_Up, GE_KB_UP, 0},             {XK_Down, GE_KB_DOWN, 0},
      {XK_Left, GE_KB_LEFT, 0},         {XK_Right, GE_KB_RIGHT, 0},       {XK_Home, GE_KB_HOME, 0},
      {XK_End, GE_KB_END, 0},           {XK_Prior, GE_KB_PAGEUP, 0},      {XK_Next, GE_KB_PAGEDOWN, 0},
      {XK_F1, GE_KB_F1, 0},             {XK_F5, GE_KB_F5, 0},             {XK_F12, GE_KB_F12, 0},
      {XK_KP_0, GE_KB_KP0, 0},          {XK_KP_7, GE_KB_KP7, 0},          {XK_KP_9, GE_KB_KP9, 0},
      {XK_KP_Add, GE_KB_KP_PLUS, 0},    {XK_KP_Subtract, GE_KB_KP_MINUS, 0}, {XK_KP_Divide, GE_KB_KP_DIVIDE, 0},
      {XK_KP_Multiply, GE_KB_KP_MULTIPLY, 0}, {XK_KP_Decimal, GE_KB_KP_DECIMAL, 0},
      {XK_KP_Home, GE_KB_HOME, 0},  // keypad 7 without NumLock is the home key
      {XK_Control_L, 0, GE_KB_CONTROL}, {XK_Control_R, 0, GE_KB_CONTROL}, {XK_Shift_L, 0, GE_KB_SHIFT},
      {XK_Shift_R, 0, GE_KB_SHIFT},     {XK_Alt_L, 0, GE_KB_MENU},        {XK_Super_L, 0, GE_KB_MENU},
      {XK_Super_R, 0, GE_KB_MENU},      {XK_a, 0, 0},                     {XK_Tab, 0, 0},
      {XK_F13, 0, 0},                   {XK_Pause, 0, 0},
  };
  for (const row& r : rows) {
    xwin_key_action a = guiwin_key_action(xwin_virtual_key(r.keysym));
    EXPECT_EQ(a.event_value, r.event_value) << std::hex << r.keysym;
    EXPECT_EQ(a.down_entry, r.down_entry) << std::hex << r.keysym;
  }
}

TEST(XwinDrop, UriListsGiveDecodedLocalPaths) {
  struct row {
    const char* list;
    std::vector<std::string> paths;
  };
  // The scheme is matched without regard to case, and the host must be empty or localhost. A
  // cut-off escape (%2), one that is not hexadecimal (%zz) or an encoded NUL (%00) discards its
  // own line, while the lines after it still count: /good%41 becomes /goodA.
  const row rows[] = {
      {"file:///tmp/a%20b.txt\r\nfile:///tmp/n%C3%B6n.txt\r\n", {"/tmp/a b.txt", "/tmp/n\xC3\xB6n.txt"}},
      {"# comment\r\nFILE://localhost/x/y\nfile:///z", {"/x/y", "/z"}},
      {"http://example.com/a\r\nfile://otherhost/a\r\nfile:///ok\r\n", {"/ok"}},
      {"file:///bad%2\r\nfile:///bad%zz\r\nfile:///nul%00x\r\nfile:///good%41\r\n", {"/goodA"}},
      {"file://\r\nfile:\r\n\r\n", {}},
      {"", {}},
  };
  for (const row& r : rows) {
    std::vector<std::string> got;
    // The returned count must agree with the paths appended to the list, which starts empty for
    // each row.
    size_t n = xwin_parse_uri_list(r.list, std::strlen(r.list), &got);
    EXPECT_EQ(n, r.paths.size()) << r.list;
    EXPECT_EQ(got, r.paths) << r.list;
  }
  // An embedded NUL in the body ends nothing early and makes no path of its own.
  const char with_nul[] = "file:///a\0b\r\nfile:///c\r\n";
  std::vector<std::string> got;
  // sizeof also counts the literal's closing NUL, hence the minus one. strlen would stop at the
  // embedded NUL and the second line would not be parsed at all.
  xwin_parse_uri_list(with_nul, sizeof with_nul - 1, &got);
  EXPECT_EQ(got, std::vector<std::string>({"/c"}));
}
