// The track property page: the time arithmetic with its one-second rules, the frame size held to
// multiples of 4 within 8..32000, the size of a clip with its own reader shown read-only, and the
// project item that cannot be cut.
#include <gtest/gtest.h>

#include <string>

#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

using gtest_testgui::ev;
using tptest::click;
using tptest::kSecond;
using tptest::panel_app;

TEST(TrackPropsMath, TimeChangesAndFrameSides) {
  const int64_t s = kSecond;
  const struct {
    const char* which;
    char op;
    double v;
    int64_t start, length, mix;
    bool ok;
    const char* member;
    int64_t value;
  } cases[] = {
      {"duration", '*', 2, 10 * s, 3 * s, 10 * s, true, "ContentLength", 6 * s},
      {"end", '-', 0.5, 10 * s, 3 * s, 10 * s, true, "ContentLength", 5 * s / 2},
      {"end", '=', 10.5, 10 * s, 3 * s, 10 * s, false, nullptr, 0},  // less than 1 s after the start
      {"end", '=', 11, 10 * s, 3 * s, 10 * s, true, "ContentLength", 1 * s},
      {"start", '=', 4, 10 * s, 3 * s, 10 * s, true, "MixPoint", 4 * s},
      {"start", '+', 1, 10 * s, 3 * s, 6 * s, true, "MixPoint", 7 * s},  // the mix point moves by the change
      {"duration", '=', 0.5, 0, 3 * s, 0, false, nullptr, 0},
      {"duration", '/', 0, 0, 3 * s, 0, false, nullptr, 0},
      {"duration", '/', 2, 0, 3 * s, 0, true, "ContentLength", 3 * s / 2},
      {"size", '=', 4, 0, 3 * s, 0, false, nullptr, 0},
      {"start", '=', 1e13, 0, 3 * s, 0, false, nullptr, 0},   // beyond the 64-bit range
      {"start", '*', 1e300, 10 * s, 3 * s, 0, false, nullptr, 0},
      {"start", '=', -9.2e12, 0, 3 * s, 9 * s, false, nullptr, 0},  // the mix point would leave the range
  };
  for (const auto& c : cases) {
    const char* member = nullptr;
    int64_t value = 0;
    EXPECT_EQ(props_time_change(c.which, c.op, c.v, c.start, c.length, c.mix, &member, &value), c.ok)
        << c.which << " " << c.op << " " << c.v;
    if (c.ok) {
      EXPECT_STREQ(member, c.member);
      EXPECT_EQ(value, c.value) << c.which << " " << c.op << " " << c.v;
    }
  }
  const struct {
    int64_t entered;
    int32_t side;
  } sides[] = {{1023, 1020}, {5, 8}, {722, 720}, {8, 8}, {-4, 8}, {40000, 32000}, {32003, 32000}};
  for (const auto& c : sides) EXPECT_EQ(props_frame_side(c.entered), c.side) << c.entered;
}

struct props_app : panel_app {
  TimevandaProps* page = nullptr;
  props_app() {
    page = dynamic_cast<TimevandaProps*>(editor()->GetTrackProps());
    EXPECT_NE(page, nullptr);
  }
  void Use(editoritem* entry) {
    MakeCurrent(entry);
    Show(page);
  }
  void Type(const char* part, const char* text) {
    {
      scopedlock lock(&g->GuiLock());
      auto* box = dynamic_cast<stringbox*>(page->Part(part));
      ASSERT_NE(box, nullptr) << part;
      ASSERT_EQ(box->SetBoxText(text), K_OK);
    }
    Refresh();
  }
  void Press(const char* part) {
    gadget* p = page->Part(part);
    ASSERT_NE(p, nullptr) << part;
    ASSERT_TRUE(p->IsEnabled()) << part;
    click(g, p);
  }
};

TEST(TrackProps, SizeUpdateHoldsMultiplesOfFourAndTheDefaultIsKeptOnRequest) {
  props_app a;
  editoritem* entry = a.AddPicture(a.top, 64, 48);
  timevanda* item = tltest::timeline_app::Item(entry);
  a.Use(entry);
  EXPECT_FALSE(a.page->Part("prjwbox")->IsReadOnly());
  a.Type("prjwbox", "1023");
  a.Type("prjhbox", "5");
  a.Press("update");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 1020);
  EXPECT_EQ(item->GetMemberInt("Height", 0), 8);
  kstring shown;
  ASSERT_EQ(dynamic_cast<stringbox*>(a.page->Part("prjwbox"))->GetText(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "1020");
  a.Type("prjwbox", "99999");
  a.Type("prjhbox", "243");
  a.Press("sad");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 32000);
  EXPECT_EQ(item->GetMemberInt("DefaultWidth", 0), 32000);
  EXPECT_EQ(item->GetMemberInt("DefaultHeight", 0), 240);
  a.Refresh();
  EXPECT_FALSE(a.g->WriteShownPng("mmeditor_track_props", "picture.png").empty());
}

// The size boxes edit a copy: typing changes nothing of the item (and tells nobody) until "update"
// commits through the edit entry, which the editor hears; while a job runs the boxes take no keys.
TEST(TrackProps, TheSizeBoxesEditACopyThatUpdateCommitsAndTakeNoKeysDuringAJob) {
  props_app a;
  editoritem* entry = a.AddPicture(a.top, 64, 48);
  timevanda* item = tltest::timeline_app::Item(entry);
  mmeditor* e = a.editor();
  a.Use(entry);
  auto* wbox = dynamic_cast<stringbox*>(a.page->Part("prjwbox"));
  auto* hbox = dynamic_cast<stringbox*>(a.page->Part("prjhbox"));
  ASSERT_TRUE(wbox && hbox);
  const auto shown = [&] {
    kstring w, h;
    EXPECT_EQ(wbox->GetText(&w), K_OK);
    EXPECT_EQ(hbox->GetText(&h), K_OK);
    return std::string(w.GetText()) + "x" + h.GetText();
  };
  EXPECT_EQ(shown(), "64x48");
  const int64_t renders = e->GetRenderCount();
  a.Type("prjwbox", "1023");
  a.Type("prjhbox", "5");
  EXPECT_EQ(shown(), "1023x5");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 64);
  EXPECT_EQ(item->GetMemberInt("Height", 0), 48);
  EXPECT_EQ(e->GetRenderCount(), renders) << "a typed size changed the project";
  a.Press("update");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 1020);
  EXPECT_EQ(item->GetMemberInt("Height", 0), 8);
  EXPECT_EQ(shown(), "1020x8");
  EXPECT_GT(e->GetRenderCount(), renders) << "the committed size was not noticed";

  // While a job runs: a click into the box and keys typed there change neither the box nor the item.
  e->BeginJob();
  EXPECT_TRUE(wbox->IsReadOnly());
  const gfxrect r = tltest::timeline_app::Screen(wbox);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  a.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y), ev(GE_ASCII_CHAR, x, y, '7'),
             ev(GE_ASCII_CHAR, x, y, '2')});
  EXPECT_EQ(shown(), "1020x8");
  e->EndJob();
  EXPECT_FALSE(wbox->IsReadOnly());
  a.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y), ev(GE_ASCII_CHAR, x, y, '4')});
  EXPECT_EQ(shown(), "10204x8");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 1020);
}

// The page shows the item as it is now: a drag on the time line moves the item and a trim changes its
// length, and the page follows at the notice of each; a size changed by another view shows too, while
// what is typed and not yet committed stays through the notices of other changes.
TEST(TrackProps, ThePageReadsTheItemAgainAtEachNoticeOfAChange) {
  props_app a;
  editoritem* anchor = a.Add(a.top, 0, 40 * kSecond);
  editoritem* entry = a.AddPicture(a.top, 64, 48);
  ASSERT_TRUE(anchor && entry);
  timevanda* item = tltest::timeline_app::Item(entry);
  viewedititem* strip = tltest::timeline_app::Strip(entry);
  ASSERT_NE(strip, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    a.top->SetSelected(a.g, 2, 0);
    anchor->SetSelected(a.g, 2, 0);
  }
  a.Use(entry);
  auto* position = dynamic_cast<tickstring*>(a.page->Part("tstrackpos"));
  auto* length = dynamic_cast<tickstring*>(a.page->Part("tstracklen"));
  ASSERT_TRUE(position && length);
  EXPECT_EQ(position->GetTime(), 0);
  EXPECT_EQ(length->GetTime(), 5 * kSecond);

  // Dragged by its move grip with Shift held, through the dispatcher.
  const gfxrect grip = tltest::timeline_app::Screen(strip->GetMoveGrip());
  const int32_t x = (grip.left + grip.right) / 2, y = grip.top + grip.Height() / 3;
  a.Hold(GE_KB_SHIFT, true);
  a.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_MOVE, x + 20, y),
             ev(GE_MOUSE_MOVE, x + 40, y), ev(GE_MOUSE_UP, x + 40, y)});
  a.Hold(GE_KB_SHIFT, false);
  const ticks moved = item->GetMemberLong("MixPoint", 0);
  ASSERT_GT(moved, 0) << "the drag did not move the item";
  EXPECT_EQ(position->GetTime(), moved);
  // Trimmed through the edit entry, as the side grips trim.
  ASSERT_EQ(edit_member(a.editor(), a.g, item, {"ContentLength", 3 * kSecond}), K_OK);
  EXPECT_EQ(length->GetTime(), 3 * kSecond);

  a.Type("prjwbox", "200");
  ASSERT_EQ(edit_member(a.editor(), a.g, item, {"MixPoint", 0}), K_OK);
  EXPECT_EQ(position->GetTime(), 0);
  ASSERT_EQ(edit_member(a.editor(), a.g, item, {"Height", 96, member_kind::int_member}), K_OK);
  kstring w, h;
  ASSERT_EQ(dynamic_cast<stringbox*>(a.page->Part("prjwbox"))->GetText(&w), K_OK);
  ASSERT_EQ(dynamic_cast<stringbox*>(a.page->Part("prjhbox"))->GetText(&h), K_OK);
  EXPECT_STREQ(w.GetText(), "200");
  EXPECT_STREQ(h.GetText(), "96");
  EXPECT_EQ(item->GetMemberInt("Width", 0), 64);
}

TEST(TrackProps, DurationTimesTwoAndARefusedEndLeaveTheItemSound) {
  props_app a;
  editoritem* entry = a.Add(a.top, 0, 3 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  a.Use(entry);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.page->GetDimensionChoice()->SetChoice("duration"), K_OK);
  }
  a.Type("var_change", "2");
  a.Press("mul");
  EXPECT_EQ(item->GetMemberLong("ContentLength", 0), 6 * kSecond);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.page->GetDimensionChoice()->SetChoice("end"), K_OK);
  }
  for (const char* refused : {"0.5", "nan", "1e300", "x"}) {
    a.Type("var_change", refused);
    a.Press("equal");
    EXPECT_EQ(item->GetMemberLong("ContentLength", 0), 6 * kSecond) << refused;
  }
  a.Type("var_change", "2");
  a.Press("minus");
  EXPECT_EQ(item->GetMemberLong("ContentLength", 0), 4 * kSecond);
}

TEST(TrackProps, TheProjectItemCannotBeCutAndATrackCan) {
  props_app a;
  editoritem* entry = a.Add(a.top, 0, 3 * kSecond);
  a.Use(a.top);
  EXPECT_FALSE(a.page->Part("tcut")->IsEnabled());
  EXPECT_TRUE(a.page->Part("tcopy")->IsEnabled());
  {
    // Even handed the part directly, the project item stays.
    scopedlock lock(&a.g->GuiLock());
    a.page->Input(a.page->Part("tcut"));
  }
  EXPECT_EQ(a.editor()->GetProjectView()->GetProjectItem(), a.top);
  a.Use(entry);
  a.Press("tcut");
  EXPECT_EQ(entry->GetParentItem(), nullptr);
}

TEST(TrackProps, AClipWithItsOwnReaderShowsItsSizeReadOnly) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = tltest::fresh_folder("mmeditor_track_props", "reader");
  props_app a;
  editoritem* clip = a.AddClip(a.top, "dig_video", tltest::media_clip(dir + "/red.avi", "red", 2), 0, 2 * kSecond);
  ASSERT_NE(clip, nullptr);
  a.Use(clip);
  EXPECT_TRUE(a.page->Part("prjwbox")->IsReadOnly());
  EXPECT_TRUE(a.page->Part("prjhbox")->IsReadOnly());
  EXPECT_FALSE(a.page->Part("update")->IsShown());
  EXPECT_FALSE(a.page->Part("sad")->IsShown());
  a.Refresh();
  EXPECT_FALSE(a.g->WriteShownPng("mmeditor_track_props", "clip.png").empty());
}

}  // namespace
