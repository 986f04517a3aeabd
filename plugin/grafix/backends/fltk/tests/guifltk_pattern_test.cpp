// The file chooser's pattern from a type list, and the key table of the FLTK window.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>

#include <string>
#include <vector>

#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "plugin/grafix/backends/fltk/guifltk_window.h"
#include "plugin/grafix/core/guievent_record.h"

// Two table-driven tests pair inputs with exact results: extension lists with the chooser's
// pattern string, and FLTK key codes with GE_KB values. Neither makes a window. A new case is one
// more row, picked up by the loop that ends its test.
TEST(GuifltkPattern, TypeListsGiveTheChooserPattern) {
  struct row {
    std::vector<std::string> types;
    std::string pattern;
  };
  // Letters match in both cases while digits and inner points stay, so ".mp3" becomes [mM][pP]3;
  // the label keeps the given spelling, as in "JPG Files". The combined entry comes first, then
  // one per type after a tab. {".avi"} alone gives an empty string, yet .mkv as the one usable
  // type of three gives both entries.
  const row rows[] = {
      {{".avi", ".wav"},
       "Application Files ([!.]*.{[aA][vV][iI],[wW][aA][vV]})\tavi Files ([!.]*.[aA][vV][iI])"
       "\twav Files ([!.]*.[wW][aA][vV])"},
      {{".mp3", ".JPG", ".tar.gz"},
       "Application Files ([!.]*.{[mM][pP]3,[jJ][pP][gG],[tT][aA][rR].[gG][zZ]})"
       "\tmp3 Files ([!.]*.[mM][pP]3)\tJPG Files ([!.]*.[jJ][pP][gG])\ttar.gz Files ([!.]*.[tT][aA][rR].[gG][zZ])"},
      // Types without a point, or nothing after it, do not contribute.
      {{"avi", ".", ".mkv"}, "Application Files ([!.]*.{[mM][kK][vV]})\tmkv Files ([!.]*.[mM][kK][vV])"},
      {{"avi", "."}, ""},
      {{".avi"}, ""},
      {{}, ""},
  };
  for (const row& r : rows) EXPECT_EQ(guifltk_chooser_pattern(r.types), r.pattern);
}

TEST(GuifltkKeys, KeyTable) {
  struct row {
    int key;
    int32_t value;
  };
  // Left and right modifiers share one value. Keys without a GE_KB value, such as F13, keypad
  // Enter or a plain letter, must give 0.
  const row rows[] = {
      {FL_Escape, GE_KB_ESC},        {FL_Control_L, GE_KB_CONTROL}, {FL_Control_R, GE_KB_CONTROL},
      {FL_Shift_L, GE_KB_SHIFT},     {FL_Shift_R, GE_KB_SHIFT},     {FL_Alt_L, GE_KB_MENU},
      {FL_Alt_R, GE_KB_MENU},        {FL_Enter, GE_KB_RETURN},      {FL_Print, GE_KB_PRINT},
      {FL_Pause, GE_KB_PAUSE},       {FL_Delete, GE_KB_DEL},        {FL_BackSpace, GE_KB_BACK},
      {FL_Up, GE_KB_UP},             {FL_Down, GE_KB_DOWN},         {FL_Left, GE_KB_LEFT},
      {FL_Right, GE_KB_RIGHT},       {FL_Home, GE_KB_HOME},         {FL_End, GE_KB_END},
      {FL_Page_Up, GE_KB_PAGEUP},    {FL_Page_Down, GE_KB_PAGEDOWN}, {FL_F + 1, GE_KB_F1},
      {FL_F + 12, GE_KB_F12},        {FL_KP + '0', GE_KB_KP0},      {FL_KP + '7', GE_KB_KP7},
      {FL_KP + '+', GE_KB_KP_PLUS},  {FL_KP + '-', GE_KB_KP_MINUS}, {FL_KP + '/', GE_KB_KP_DIVIDE},
      {FL_KP + '*', GE_KB_KP_MULTIPLY}, {FL_KP + '.', GE_KB_KP_DECIMAL},
      {FL_KP_Enter, 0},              {FL_F + 13, 0},                {'a', 0},
      {FL_Meta_L, 0},                {FL_Tab, 0},
  };
  // A failing row prints its key in hex, the form FLTK's header uses for these codes.
  for (const row& r : rows) EXPECT_EQ(guifltk_key_value(r.key), r.value) << std::hex << r.key;
}
