// The rows that hold a box to type a path into, at the window's default size: a path longer than the
// window is wide leaves every other part of its row (the label, "...", Save and sp of the project bar;
// the toggles, label, browse... and wmv of the export page's file row; the audio master's row) inside
// the window, the box taking the room left and keeping its whole text as its value; a path that fits
// lays the row out as ever, each part at its needed width, one after the other.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"

namespace {

using gtest_testgui::ev;
using tltest::timeline_app;

// A path as users have them: their folders named at length, below a folder of a long name.
const std::string kLongPath =
    "/home/someone_with_a_long_name/Documents/a_folder_named_at_length_as_users_name_the_folders_of_their_holiday_"
    "clips/by_the_sea_in_the_summer_of_the_year_we_went_there_with_everyone/the_project_of_it_all.qx7";

struct path_row {
  const char* name;
  // The page to bring forward and the box on it.
  std::function<gadget*(mmeditor*)> page;
  std::function<stringbox*(mmeditor*)> box;
  // The number of parts the row shows besides the box.
  size_t others;
};

const path_row kRows[] = {
    {"project bar", [](mmeditor* e) { return e->GetProjectBar(); },
     [](mmeditor* e) { return e->GetProjectBar()->GetFileNameBox(); }, 4},
    {"export file", [](mmeditor* e) { return e->GetTrackExport(); },
     [](mmeditor* e) { return dynamic_cast<TSTrackExport*>(e->GetTrackExport())->GetFileBox(); }, 5},
    {"audio master", [](mmeditor* e) { return e->GetTrackExport(); },
     [](mmeditor* e) { return dynamic_cast<TSTrackExport*>(e->GetTrackExport())->GetAudioMasterBox(); }, 5},
};

std::vector<gadget*> shown_parts(gadget* row) {
  klist list;
  row->ListChildGadgets(&list);
  std::vector<gadget*> parts;
  for (gadget* c : kitems<gadget>(list))
    if (c->IsShown()) parts.push_back(c);
  return parts;
}

TEST(PathRows, ALongPathLeavesEveryOtherPartOfItsRowInsideTheWindow) {
  timeline_app a;
  mmeditor* e = a.editor();
  editoritem* item = a.Add(a.top, 0, tltest::kSecond);
  ASSERT_NE(item, nullptr);
  a.MakeCurrent(item);
  gfxrect window;
  a.g->GetRect(&window);
  for (const path_row& pr : kRows) {
    SCOPED_TRACE(pr.name);
    gadget* page = pr.page(e);
    stringbox* box = pr.box(e);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(box, nullptr);
    {
      scopedlock lock(&a.g->GuiLock());
      if (page == e->GetProjectBar()) {
        e->GetMainPages()->SelectView(a.g, page);
      } else {
        e->GetMainPages()->SelectView(a.g, e->GetTrackPages());
        e->GetTrackPages()->SelectView(a.g, page);
      }
    }
    gadget* row = box->GetParentGadget();
    ASSERT_NE(row, nullptr);

    // A short path: each part at its needed width, side by side, all of them in the window.
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(box->SetBoxText("/tmp/take.qx7"), K_OK);
    }
    a.Refresh();
    std::vector<gadget*> parts = shown_parts(row);
    ASSERT_EQ(parts.size(), pr.others + 1);
    for (size_t i = 0; i < parts.size(); i++) {
      int32_t need = 0;
      ASSERT_TRUE(parts[i]->GetNeededWidth(a.g, &need));
      const gfxrect r = timeline_app::Screen(parts[i]);
      EXPECT_EQ(r.Width(), need) << i;
      if (i > 0) {
        EXPECT_EQ(r.left, timeline_app::Screen(parts[i - 1]).right) << i;
      }
      EXPECT_GE(r.left, 0) << i;
      EXPECT_LE(r.right, window.right) << i;
    }

    // A path wider than the window: the box gives up what the row lacks, its text kept whole.
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(box->SetBoxText(kLongPath.c_str()), K_OK);
    }
    a.Refresh();
    int32_t need = 0;
    ASSERT_TRUE(box->GetNeededWidth(a.g, &need));
    ASSERT_GT(need, window.Width());
    for (size_t i = 0; i < parts.size(); i++) {
      const gfxrect r = timeline_app::Screen(parts[i]);
      EXPECT_GE(r.left, 0) << i;
      EXPECT_LE(r.right, window.right) << i;
      EXPECT_GT(r.Width(), 0) << i;
      if (i > 0) {
        EXPECT_EQ(r.left, timeline_app::Screen(parts[i - 1]).right) << i;
      }
    }
    EXPECT_LT(timeline_app::Screen(box).Width(), need);
    kstring text;
    ASSERT_EQ(box->GetText(&text), K_OK);
    EXPECT_EQ(std::string(text.GetText()), kLongPath);

    // Clicked into and sent to its end, the box shows the path's end with the caret at its right edge;
    // Home brings its start back.
    const gfxrect r = timeline_app::Screen(box);
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    a.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y),
               ev(GE_KEYBOARD_DOWN, x, y, GE_KB_END), ev(GE_KEYBOARD, x, y, GE_KB_END)});
    font* f = box->Edit().peer_font;
    ASSERT_NE(f, nullptr);
    const int32_t room = box->VisibleTextRoom();
    EXPECT_EQ(box->GetScroll(), f->TextWidth(kLongPath.c_str()) + 1 - room);
    a.g->Play({ev(GE_KEYBOARD_DOWN, x, y, GE_KB_HOME), ev(GE_KEYBOARD, x, y, GE_KB_HOME)});
    EXPECT_EQ(box->GetScroll(), 0);
    a.g->Play({ev(GE_KEYBOARD_DOWN, x, y, GE_KB_RETURN), ev(GE_KEYBOARD, x, y, GE_KB_RETURN)});
    a.g->WriteShownPng("mmeditor_path_rows", std::string(pr.name) + ".png");
  }
}

}  // namespace
