// guiwin's window procedure table: each message of the window layer and what guiwin does with it.
#include "plugin/grafix/backends/xlib/guiwin_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/grafix/core/guievent_record.h"

namespace {

// Runs hand-made window messages through guiwin_translate and compares the resulting step,
// flattened into one string, with the text a row expects. msg gives all messages the same position
// and the same size, so a row shows which of the two the step took: the size message reports
// 960,768, while the other dispatched rows report 11,-4. with_keys adds a modifier state on top,
// and rows built without it expect no "keys" part.
xwin_message msg(int32_t kind, int32_t key = 0, int32_t value = 0) {
  xwin_message m;
  m.message = kind;
  m.x = 11;
  m.y = -4;  // a pointer left of or above the window keeps its sign
  m.key = key;
  m.value = value;
  m.width = 960;
  m.height = 768;
  return m;
}

xwin_message with_keys(xwin_message m, int32_t modifiers) {
  m.modifiers = modifiers;
  return m;
}

// A flag adds its word only when set, so a stray or missing flag changes the text and fails the
// row. The words end in a blank, which is why steps without an event, such as "set 3 ", are
// expected with a trailing one.
std::string describe(const guiwin_step& s) {
  std::string d;
  if (s.queue_client) d += "queue ";
  if (s.closing) d += "closing ";
  if (s.read_state) d += "state ";
  if (s.read_modifiers) d += "modifiers ";
  if (s.down_entry) d += std::string(s.down ? "set " : "clear ") + std::to_string(s.down_entry) + " ";
  // Zero is a real state, no modifier held, and prints "keys 0". A negative value means the step
  // carries no modifier state.
  if (s.modifiers >= 0) d += "keys " + std::to_string(s.modifiers) + " ";
  if (s.dispatch) {
    d += "event " + std::to_string(s.type) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + " value " +
         std::to_string(s.value);
  }
  if (s.file_dropped) d += " path";
  return d;
}

TEST(GuiwinMessages, EachMessageBecomesTheWindowProceduresStep) {
  struct row {
    xwin_message m;
    std::string step;
  };
  // A carriage return character reads the modifiers but dispatches nothing, whereas the Return key
  // is dispatched with value 5; the tab character does become an event.
  const row rows[] = {
      {msg(XWM_SIZE), "event 6 at 960,768 value 0"},
      {msg(XWM_ACTIVATE), "queue event 0 at 11,-4 value 0"},
      {msg(XWM_PAINT), "queue event 0 at 11,-4 value 0"},
      {msg(XWM_CLOSE), "closing event 7 at 11,-4 value 0"},
      {msg(XWM_KEYDOWN, XVK_SHIFT), "set 3 "},
      {msg(XWM_KEYUP, XVK_SHIFT), "clear 3 "},
      {msg(XWM_KEYDOWN, XVK_CONTROL), "set 2 "},
      {msg(XWM_KEYDOWN, XVK_LWIN), "set 4 "},
      {msg(XWM_KEYUP, XVK_MENU), "clear 4 "},
      {msg(XWM_KEYDOWN, XVK_RETURN), "event 9 at 11,-4 value 5"},
      {msg(XWM_KEYUP, XVK_SNAPSHOT), "event 8 at 11,-4 value 6"},
      {msg(XWM_KEYUP, XVK_NUMPAD0 + 7), "event 8 at 11,-4 value 37"},
      {msg(XWM_KEYUP, XVK_DECIMAL), "event 8 at 11,-4 value 44"},
      {msg(XWM_KEYUP, XVK_F1 + 4), "event 8 at 11,-4 value 22"},
      {msg(XWM_KEYDOWN, XVK_NONE), ""},
      {msg(XWM_CHAR, 0, 'A'), "modifiers event 4 at 11,-4 value 65"},
      {msg(XWM_CHAR, 0, 0x0D), "modifiers "},
      {msg(XWM_CHAR, 0, 9), "modifiers event 4 at 11,-4 value 9"},
      {msg(XWM_TIMER, 0, 275), "state event 11 at 11,-4 value 0"},
      {msg(XWM_MOUSEMOVE), "event 1 at 11,-4 value 0"},
      {msg(XWM_BUTTONDOWN, 0, 3), "event 2 at 11,-4 value 0"},
      {msg(XWM_BUTTONUP, 0, 1), "event 3 at 11,-4 value 0"},
      {msg(XWM_MOUSEWHEEL, 0, -120), "event 10 at 11,-4 value -120"},
      // The server's modifier state comes with the pointer's messages: the key-down entries follow it.
      {with_keys(msg(XWM_BUTTONDOWN, 0, 1), XMOD_SHIFT | XMOD_CONTROL), "keys 3 event 2 at 11,-4 value 0"},
      {with_keys(msg(XWM_MOUSEMOVE), 0), "keys 0 event 1 at 11,-4 value 0"},
      {with_keys(msg(XWM_BUTTONUP, 0, 1), XMOD_ALT), "keys 4 event 3 at 11,-4 value 0"},
      {msg(XWM_DROPFILE), "event 12 at 11,-4 value 0 path"},
      {msg(XWM_NONE), ""},
  };
  for (const row& r : rows) EXPECT_EQ(describe(guiwin_translate(r.m)), r.step) << xwin_message_name(r.m.message);
}

}  // namespace
