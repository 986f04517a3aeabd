// The musical time bar in the track editor's time bar, through its own controls: hidden until the
// editor's musical-time toggle is on; the counts and the tempo chosen are stored on the item as given
// and read back through the item's limits (a count of "0" as its default); the position box and the
// steps by the chosen unit.
#include <gtest/gtest.h>

#include <string>

#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/panels/i_musetime.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"

namespace {

using tltest::kSecond;
using tltest::timeline_app;

// The editor with the track editor shown over a plain 10-second item from 0, musical time on.
struct musetime_app : timeline_app {
  editoritem* entry = nullptr;
  timevanda* item = nullptr;
  i_musetime* bar = nullptr;
  musetime_app() {
    entry = Add(top, 0, 10 * kSecond);
    item = Item(entry);
    MakeCurrent(entry);
    auto* panel = dynamic_cast<mmtrackedit*>(editor()->GetTrackEdit());
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    {
      scopedlock lock(&g->GuiLock());
      editor()->GetMainPages()->SelectView(g, editor()->GetTrackPages());
      editor()->GetTrackPages()->SelectView(g, panel);
    }
    Refresh();
    auto* time_bar = dynamic_cast<mmtracktime*>(panel->GetTrackTimeBar());
    bar = time_bar ? dynamic_cast<i_musetime*>(time_bar->GetMusicalTime()) : nullptr;
    EXPECT_NE(bar, nullptr);
  }
  // The editor's musical-time toggle pressed until it is on (or off).
  void MusicalTime(bool on) {
    if (editor()->IsMusicalTime() != on) {
      scopedlock lock(&g->GuiLock());
      editor()->Input(editor()->GetMusicalTimeToggle());
    }
    Refresh();
  }
  void Press(object* part) {
    scopedlock lock(&g->GuiLock());
    bar->Input(part);
  }
  void Choose(choice* c, const char* text) {
    {
      scopedlock lock(&g->GuiLock());
      ASSERT_EQ(c->SetChoice(text), K_OK);
    }
    Press(c);
  }
  void SetTime(ticks t) {
    scopedlock lock(&g->GuiLock());
    line->SetCurrentTime(g, t);
  }
  std::string Position() {
    Refresh();
    kstring text;
    bar->GetPositionBox()->GetText(&text);
    return text.GetText() ? text.GetText() : "";
  }
};

TEST(MusicalTime, CountsAndTempoFromTheControlsAreStoredAsChosenAndReadWithinTheirLimits) {
  musetime_app a;
  ASSERT_NE(a.bar, nullptr);
  EXPECT_FALSE(a.bar->IsShown());
  // Hidden, it answers the defaults whatever the item holds.
  ASSERT_EQ(a.item->SetMemberInt("BeatsPerBar", 7), K_OK);
  EXPECT_EQ(a.bar->GetBeatsPerBar(), 4);
  a.MusicalTime(true);
  ASSERT_TRUE(a.bar->IsShown());
  EXPECT_EQ(a.bar->GetBeatsPerBar(), 7);
  {
    // The item's tempo as bound.
    kstring shown;
    ASSERT_EQ(a.bar->GetTempoBox()->GetText(&shown), K_OK);
    EXPECT_STREQ(shown.GetText(), "120.000");
  }

  struct count_case {
    choice* c;
    const char* member;
    const char* text;
    int32_t stored, read;
  } counts[] = {
      {a.bar->GetBarSize(), "BeatsPerBar", "0", 0, 4},   {a.bar->GetBarSize(), "BeatsPerBar", "3", 3, 3},
      {a.bar->GetPartSize(), "BarsPerPart", "0", 0, 4},  {a.bar->GetPartSize(), "BarsPerPart", "65", 65, 4},
      {a.bar->GetBeatSize(), "TicksPerBeat", "0", 0, 3}, {a.bar->GetBeatSize(), "TicksPerBeat", "64", 64, 64},
  };
  for (const count_case& c : counts) {
    ASSERT_NE(c.c, nullptr);
    a.Choose(c.c, c.text);
    EXPECT_EQ(a.item->GetMemberInt(c.member, -1), c.stored) << c.member << " " << c.text;
    const int32_t read = std::string(c.member) == "BeatsPerBar"   ? a.bar->GetBeatsPerBar()
                         : std::string(c.member) == "BarsPerPart" ? a.bar->GetBarsPerPart()
                                                                  : a.bar->GetTicksPerBeat();
    EXPECT_EQ(read, c.read) << c.member << " " << c.text;
  }

  struct tempo_case {
    const char* text;
    double stored;
  } tempos[] = {{"0.5", 1}, {"1000", 512}, {"", 120}, {"90", 90}};
  for (const tempo_case& t : tempos) {
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.bar->GetTempoBox()->SetBoxText(t.text), K_OK);
    }
    a.Press(a.bar->GetTempoButton());
    EXPECT_DOUBLE_EQ(a.item->GetMemberFloat("BeatsPerMinute", -1), t.stored) << '"' << t.text << '"';
  }
}

TEST(MusicalTime, ThePositionBoxAndTheStepsByBeat) {
  musetime_app a;
  ASSERT_NE(a.bar, nullptr);
  a.MusicalTime(true);
  // 120 beats a minute, 4 beats a bar, 4 bars a part, 3 ticks a beat, counted from the item's start.
  a.Choose(a.bar->GetBarSize(), "4");
  a.Choose(a.bar->GetPartSize(), "4");
  a.Choose(a.bar->GetBeatSize(), "3");
  ASSERT_EQ(a.item->SetMemberFloat("BeatsPerMinute", 120), K_OK);
  a.SetTime(2600000);
  EXPECT_EQ(a.Position(), "01:02:02:00");
  a.SetTime(1);
  EXPECT_EQ(a.Position(), "01:01:01:00");
  a.Choose(a.bar->GetSnapUnit(), "beat");
  a.SetTime(700000);
  a.Press(a.bar->GetForeButton());
  EXPECT_EQ(a.line->GetCurrentTime(), 1000001);
  a.SetTime(700000);
  a.Press(a.bar->GetBackButton());
  EXPECT_EQ(a.line->GetCurrentTime(), 1);
}

}  // namespace
