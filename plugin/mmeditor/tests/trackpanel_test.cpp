// The track panel base: what a bound item can do, the frame-flag and use toggles, the key buttons and
// the value clipboard at the current time, keys on a variable row, the slider geometry, the style
// colours and the freeze-frame shortcut, all driven through the dispatcher where a user would act.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tptest::click;
using tptest::ev;
using tptest::kSecond;
using tptest::kShownA;
using tptest::kShownB;
using tptest::panel_app;
using tptest::png_facts;
using tptest::read_png_facts;

constexpr const char* kSuite = "mmeditor_trackpanel";
// The "tsflags" bit of each toggle, in the toggles' order.
constexpr int32_t kFlagBits[TP_FLAG_COUNT] = {0x1000,  0x2000,  0x4000,  0x8000,   0x10000,
                                              0x80000, 0x40000, 0x20000, 0x100000, 0x200000};

primitive* variable(timevanda* item, const char* name) { return dynamic_cast<primitive*>(item->FindTimedProperty(name)); }

bool keyed(timevanda* item, const char* name, ticks t) {
  primitive* p = variable(item, name);
  return p && p->HasKeyAt(t);
}

// The dispatcher's layout with item's tree item current.
void bind(panel_app& a, editoritem* entry) {
  a.MakeCurrent(entry);
  a.Refresh();
}

TEST(TrackPanel, BindingTellsWhatTheItemCanDo) {
  panel_app a;
  a.Show();
  editoritem* plain = a.Add(a.top, 0, 2 * kSecond);
  editoritem* track = a.Add(a.top, 0, 2 * kSecond);
  editoritem* effect = a.Add(track, 0, 2 * kSecond, "viff_negrgb");
  ASSERT_TRUE(plain && effect);
  ASSERT_FALSE(tltest::timeline_app::Item(plain)->HasVideo()) << "the plain item is meant to say it has no video";
  const struct {
    editoritem* entry;
    bool audio, video, mixer, reader;
    timevanda* host;
  } rows[] = {
      {a.top, true, true, true, false, tltest::timeline_app::Item(a.top)},
      // A generated item: no reader, yet a picture of its own.
      {plain, false, true, false, false, tltest::timeline_app::Item(plain)},
      // An effect: its host is the item it works on.
      {effect, false, true, false, false, tltest::timeline_app::Item(track)},
  };
  for (const auto& r : rows) {
    bind(a, r.entry);
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->GetTrackItem(), tltest::timeline_app::Item(r.entry));
    EXPECT_EQ(a.panel->ItemHasAudio(), r.audio);
    EXPECT_EQ(a.panel->ItemHasVideo(), r.video);
    EXPECT_EQ(a.panel->ItemIsMixer(), r.mixer);
    EXPECT_EQ(a.panel->ItemHasVideoReader(), r.reader);
    EXPECT_EQ(a.panel->GetHostItem(), r.host);
    // The two variables are shown again after every bind (an effect has neither).
    EXPECT_EQ(a.panel->ShownCount(), r.entry == effect ? 0 : 2);
  }
  // Anything but a strip of a time-line item leaves the panel unbound.
  scopedlock lock(&a.g->GuiLock());
  EXPECT_EQ(a.panel->BindItem(nullptr), K_FAIL);
  EXPECT_EQ(a.panel->GetItem(), nullptr);
  EXPECT_EQ(a.panel->GetTrackItem(), nullptr);
  EXPECT_EQ(a.panel->ShownCount(), 0);
  EXPECT_FALSE(a.panel->ItemIsMixer());
}

TEST(TrackPanel, AClipWithAReaderReportsItAndShowsTheAbsoluteToggle) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = tltest::fresh_folder(kSuite, "reader");
  panel_app a;
  a.Show();
  editoritem* clip = a.AddClip(a.top, "dig_video", tltest::media_clip(dir + "/red.avi", "red", 2), 0, 2 * kSecond);
  ASSERT_NE(clip, nullptr);
  bind(a, clip);
  scopedlock lock(&a.g->GuiLock());
  EXPECT_TRUE(a.panel->ItemHasVideoReader());
  EXPECT_TRUE(a.panel->ItemHasVideo());
  for (int32_t i = 0; i < TP_FLAG_COUNT; i++) EXPECT_TRUE(a.panel->GetFlagToggle(i)->IsShown()) << i;
}

TEST(TrackPanel, FlagTogglesShowTheirBitsAndTheDrawModesExcludeEachOther) {
  panel_app a;
  a.Show();
  editoritem* track = a.Add(a.top, 0, 2 * kSecond);
  editoritem* effect = a.Add(track, 0, 2 * kSecond, "viff_negrgb");
  timevanda* fx = tltest::timeline_app::Item(effect);
  bind(a, effect);
  // A video effect without a reader: every toggle but "absolute" shows.
  a.Repaint();
  a.g->WriteShownPng(kSuite, "controls.png");
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_FALSE(a.panel->GetFlagToggle(TP_FLAG_MT_ABSOLUTE)->IsShown());
    for (int32_t i = 0; i < TP_FLAG_COUNT; i++)
      if (i != TP_FLAG_MT_ABSOLUTE) {
        EXPECT_TRUE(a.panel->GetFlagToggle(i)->IsShown()) << i;
      }
  }
  const struct {
    int32_t before;
    int32_t pressed;
    int32_t after;
  } rows[] = {
      {0x100000, TP_FLAG_DRAW_UNDER, 0x40000},               // light opaque gives way to draw under
      {0x40000, TP_FLAG_DRAW_UNDER, 0},                      // pressing the one that is set clears it
      {0x40000 | 0x1000, TP_FLAG_DARK_OPAQUE, 0x200000 | 0x1000},  // other bits stay
      {0x200000, TP_FLAG_LIGHT_OPAQUE, 0x100000},
      {0x2000, TP_FLAG_FLIP_X, 0x3000},
      {0x3000, TP_FLAG_FLIP_Y, 0x1000},
      {0x80000, TP_FLAG_UNLACE_A_IN, 0},
  };
  for (const auto& r : rows) {
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(fx->SetMemberInt("tsflags", r.before), K_OK);
    }
    a.Refresh();
    click(a.g, a.panel->GetFlagToggle(r.pressed));
    a.Refresh();
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(fx->GetMemberInt("tsflags", -1), r.after) << std::hex << r.before << " " << r.pressed;
    for (int32_t i = 0; i < TP_FLAG_COUNT; i++) {
      toggle* t = a.panel->GetFlagToggle(i);
      if (!t->IsShown()) continue;
      EXPECT_EQ(t->GetState(), (r.after & kFlagBits[i]) != 0) << "toggle " << i << " after " << std::hex << r.before;
    }
  }
  // A plain item (no reader, no video effect) shows none of them.
  bind(a, track);
  scopedlock lock(&a.g->GuiLock());
  for (int32_t i = 0; i < TP_FLAG_COUNT; i++) EXPECT_FALSE(a.panel->GetFlagToggle(i)->IsShown()) << i;
}

TEST(TrackPanel, UseTogglesShowOnWhileMuted) {
  panel_app a;
  a.Show();
  timevanda* root = tltest::timeline_app::Item(a.top);
  bind(a, a.top);
  toggle* audio = a.panel->GetUseAudioToggle();
  toggle* video = a.panel->GetUseVideoToggle();
  EXPECT_TRUE(audio->IsEnabled() && video->IsEnabled());
  EXPECT_FALSE(audio->GetState() || video->GetState());
  click(a.g, video);
  a.Refresh();
  EXPECT_TRUE(root->IsVideoMuted());
  EXPECT_TRUE(video->GetState());
  EXPECT_FALSE(audio->GetState());
  click(a.g, video);
  a.Refresh();
  EXPECT_FALSE(root->IsVideoMuted());
  EXPECT_FALSE(video->GetState());
  // An item without sound: its audio toggle is off and disabled, and a press changes nothing.
  editoritem* plain = a.Add(a.top, 0, kSecond);
  bind(a, plain);
  EXPECT_FALSE(audio->IsEnabled());
  click(a.g, audio);
  EXPECT_FALSE(tltest::timeline_app::Item(plain)->IsAudioMuted());
}

TEST(TrackPanel, KeyButtonsFindTheNearestKeysAndStayWhereNoneIs) {
  panel_app a;
  a.Show();
  // The item starts at 0.5 s (another one keeps the project's start at 0): its content time 1 s is
  // 1.5 s on the time line.
  ASSERT_NE(a.Add(a.top, 0, kSecond), nullptr);
  editoritem* entry = a.Add(a.top, kSecond / 2, 5 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  auto* size = dynamic_cast<i_float*>(item->FindTimedProperty(kShownA));
  ASSERT_NE(size, nullptr);
  ASSERT_EQ(size->SetKeyframe(1 * kSecond, 2.0), K_OK);
  ASSERT_EQ(size->SetKeyframe(3 * kSecond, 3.0), K_OK);
  bind(a, entry);
  a.SetTime(kSecond + kSecond / 2);
  ticks found = 0;
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->FindNextKey(a.g, &found), K_OK);
    EXPECT_EQ(found, 3 * kSecond + kSecond / 2);
    ASSERT_EQ(a.panel->FindPreviousKey(a.g, &found), K_FAIL);
  }
  click(a.g, a.panel->GetKeyNextButton());
  EXPECT_EQ(a.line->GetCurrentTime(), 3 * kSecond + kSecond / 2);
  // No later key: the time stays.
  click(a.g, a.panel->GetKeyNextButton());
  EXPECT_EQ(a.line->GetCurrentTime(), 3 * kSecond + kSecond / 2);
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->FindNextKey(a.g, &found), K_FAIL);
  }
  click(a.g, a.panel->GetKeyPrevButton());
  EXPECT_EQ(a.line->GetCurrentTime(), kSecond + kSecond / 2);
  // The keyed variable is the strip's selected one.
  EXPECT_STREQ(tltest::timeline_app::Strip(entry)->GetVariableName(), kShownA);
}

TEST(TrackPanel, KeyAddDeleteAndDefaultWorkOnEveryShownVariableAtTheCurrentTime) {
  panel_app a;
  a.Show();
  editoritem* entry = a.Add(a.top, 0, 5 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  bind(a, entry);
  a.SetTime(2 * kSecond);
  auto* position = dynamic_cast<i_float*>(item->FindTimedProperty(kShownB));
  ASSERT_NE(position, nullptr);
  click(a.g, a.panel->GetKeyAddButton());
  EXPECT_TRUE(keyed(item, kShownA, 2 * kSecond));
  EXPECT_TRUE(keyed(item, kShownB, 2 * kSecond));
  click(a.g, a.panel->GetKeyDelButton());
  EXPECT_FALSE(keyed(item, kShownA, 2 * kSecond));
  EXPECT_FALSE(keyed(item, kShownB, 2 * kSecond));
  ASSERT_EQ(position->SetKeyframe(2 * kSecond, 77), K_OK);
  click(a.g, a.panel->GetSetDefaultButton());
  EXPECT_DOUBLE_EQ(position->GetValueAt(2 * kSecond), 0);
  EXPECT_DOUBLE_EQ(dynamic_cast<i_float*>(item->FindTimedProperty(kShownA))->GetValueAt(2 * kSecond), 1);
  // While a job runs the buttons change nothing.
  a.editor()->BeginJob();
  click(a.g, a.panel->GetKeyDelButton());
  a.editor()->EndJob();
  EXPECT_TRUE(keyed(item, kShownB, 2 * kSecond));
}

TEST(TrackPanel, TheClipboardCopiesKeyedValuesOnlyAndPastesOnAnotherItem) {
  panel_app a;
  a.Show();
  editoritem* first = a.Add(a.top, 0, 5 * kSecond);
  editoritem* second = a.Add(a.top, 0, 5 * kSecond);
  timevanda* one = tltest::timeline_app::Item(first);
  timevanda* two = tltest::timeline_app::Item(second);
  ASSERT_EQ(dynamic_cast<i_float*>(one->FindTimedProperty(kShownB))->SetKeyframe(2 * kSecond, 12.5), K_OK);
  bind(a, first);
  // No key at the current time: nothing is copied, and paste stays disabled.
  a.SetTime(kSecond);
  EXPECT_FALSE(a.panel->GetCopyButton()->IsEnabled());
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->CopyValues(a.g), K_OK);
  }
  a.Refresh();
  EXPECT_EQ(a.panel->Clipboard().GetCount(), 0);
  EXPECT_FALSE(a.panel->GetPasteButton()->IsEnabled());
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->PasteValues(a.g), K_FAIL);  // an empty clipboard changes nothing
  }
  EXPECT_FALSE(keyed(one, kShownA, kSecond));
  // At the key: copy and cut are offered; the keyed value is copied, the other is not.
  a.SetTime(2 * kSecond);
  EXPECT_TRUE(a.panel->GetCopyButton()->IsEnabled() && a.panel->GetCutButton()->IsEnabled());
  click(a.g, a.panel->GetCopyButton());
  a.Refresh();
  kstring text;
  ASSERT_EQ(a.panel->Clipboard().GetCount(), 1);
  ASSERT_EQ(a.panel->Clipboard().Get(kShownB, &text), K_OK);
  EXPECT_STREQ(text.GetText(), "12.5");
  EXPECT_TRUE(a.panel->GetPasteButton()->IsEnabled());
  // Pasted on the other item at another time: a key with the value, the clipboard survives rebinding.
  bind(a, second);
  a.SetTime(3 * kSecond);
  click(a.g, a.panel->GetPasteButton());
  EXPECT_TRUE(keyed(two, kShownB, 3 * kSecond));
  EXPECT_DOUBLE_EQ(dynamic_cast<i_float*>(two->FindTimedProperty(kShownB))->GetValueAt(3 * kSecond), 12.5);
  EXPECT_FALSE(keyed(two, kShownA, 3 * kSecond));
  // Cut takes the key away and keeps the value.
  click(a.g, a.panel->GetCutButton());
  EXPECT_FALSE(keyed(two, kShownB, 3 * kSecond));
  ASSERT_EQ(a.panel->Clipboard().Get(kShownB, &text), K_OK);
  EXPECT_STREQ(text.GetText(), "12.5");
  // A clipboard text that is no number keys nothing.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->Clipboard().Set(kShownB, "12,5x"), K_OK);
    EXPECT_EQ(a.panel->PasteValues(a.g), K_OK);
  }
  EXPECT_FALSE(keyed(two, kShownB, 3 * kSecond));
}

TEST(TrackPanel, TheTweenerChoiceListsInterpolatorsAndAppliesTheChosenOne) {
  panel_app a;
  a.Show();
  editoritem* entry = a.Add(a.top, 0, 5 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  ASSERT_EQ(dynamic_cast<i_float*>(item->FindTimedProperty(kShownA))->SetKeyframe(0, 1), K_OK);
  bind(a, entry);
  choice_tweener* choice = a.panel->GetTweenerChoice();
  ASSERT_NE(choice, nullptr);
  scopedlock lock(&a.g->GuiLock());
  // Not a value class: the choice stays empty.
  EXPECT_EQ(choice->Fill(find_class("gadget"), nullptr), K_FAIL);
  EXPECT_EQ(choice->Fill(nullptr, nullptr), K_FAIL);
  EXPECT_EQ(choice->GetCachedCount(), 0);
  EXPECT_EQ(choice->GetChosenClass(), nullptr);
  object* size = item->FindTimedProperty(kShownA);
  ASSERT_EQ(choice->Fill(size->GetClass(), size), K_OK);
  EXPECT_EQ(choice->GetCachedCount(), 4);  // steps and the three number interpolators
  EXPECT_STREQ(choice->GetCurrentText(), "tweenolin");
  ASSERT_EQ(choice->SetChoice("tweensquare"), K_OK);
  ASSERT_NE(choice->GetChosenClass(), nullptr);
  EXPECT_EQ(a.panel->OnPanelInput(choice), K_OK);
  for (const char* name : {kShownA, kShownB}) {
    auto* keys = dynamic_cast<timevalues*>(item->FindTimedProperty(name)->GetTimeValues());
    ASSERT_NE(keys, nullptr) << name;
    ASSERT_NE(keys->GetInterpolator(), nullptr) << name;
    EXPECT_STREQ(keys->GetInterpolator()->GetClass()->GetName(), "tweensquare") << name;
  }
}

TEST(TrackPanel, KeysOnAVariableRowKeyAndJumpAndF1SearchesSecurely) {
  edtest::recorded_opener opener("variable_f1");
  panel_app a;
  static a_class* range = register_ranged_float_class("t_var_x", -5, 5, 1, nullptr);
  ASSERT_NE(range, nullptr);
  a.Show();
  editoritem* entry = a.Add(a.top, 0, 5 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  auto* v = dynamic_cast<floatmmd*>(item->GetOrCreateTimedProperty("t_var_x"));
  ASSERT_NE(v, nullptr);
  bind(a, entry);
  a.SetTime(2 * kSecond);
  const struct {
    int32_t type, value;
    double expected;
  } rows[] = {
      {GE_KEYBOARD, GE_KB_UP, 5}, {GE_KEYBOARD, GE_KB_DOWN, -5}, {GE_KEYBOARD, GE_KB_RETURN, 1},
  };
  for (const auto& r : rows) {
    scopedlock lock(&a.g->GuiLock());
    guievent_record e = ev(r.type, 0, 0, r.value);
    ASSERT_EQ(a.panel->OnVariableKey(a.g, &e, v), K_OK) << r.value;
    EXPECT_TRUE(v->HasKeyAt(2 * kSecond));
    EXPECT_DOUBLE_EQ(v->GetValueAt(2 * kSecond), r.expected) << r.value;
  }
  {
    scopedlock lock(&a.g->GuiLock());
    guievent_record del = ev(GE_KEYBOARD, 0, 0, GE_KB_DEL);
    ASSERT_EQ(a.panel->OnVariableKey(a.g, &del, v), K_OK);
    EXPECT_FALSE(v->HasKeyAt(2 * kSecond));
    guievent_record plus = ev(GE_ASCII_CHAR, 0, 0, '+');
    ASSERT_EQ(a.panel->OnVariableKey(a.g, &plus, v), K_OK);
    EXPECT_TRUE(v->HasKeyAt(2 * kSecond));
    guievent_record other = ev(GE_ASCII_CHAR, 0, 0, 'q');
    EXPECT_EQ(a.panel->OnVariableKey(a.g, &other, v), K_FAIL);
    guievent_record f1 = ev(GE_KEYBOARD, 0, 0, GE_KB_F1);
    ASSERT_EQ(a.panel->OnVariableKey(a.g, &f1, v), K_OK);
  }
  const std::vector<std::string> opened = opener.Lines(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::string(kQx7SearchUrl) + "t_var_x+t_trackpanel");
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
}

TEST(TrackPanel, SlidersMapTheirKnobToFractionsAndOffsets) {
  panel_app a;
  scopedlock lock(&a.g->GuiLock());
  slider* up = a.panel->AddSlider(a.g, a.panel, "t_up", true);
  slider* across = a.panel->AddSlider(a.g, a.panel, "t_across", false);
  ASSERT_TRUE(up && across);
  EXPECT_STREQ(up->GetStyleName(), "adj_t_up_vert");
  EXPECT_STREQ(across->GetStyleName(), "adj_t_across_hori");
  EXPECT_TRUE(up->IsVertical() && !up->IsHorizontal());
  up->SetSize(20, 120);
  across->SetSize(220, 20);
  trackpanel::CentreSlider(a.g, up);
  trackpanel::CentreSlider(a.g, across);
  int32_t offset = -1, span = -1;
  EXPECT_EQ(trackpanel::GetSliderOffset(a.g, up, &offset, &span), K_OK);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(span, 100);
  EXPECT_DOUBLE_EQ(trackpanel::GetSliderFraction(a.g, up), 0.5);
  // Vertical: 0 at the bottom, an upward move positive.
  trackpanel::SetSliderFraction(a.g, up, 0.75);
  EXPECT_EQ(up->GetVerticalPosition(), 25);
  EXPECT_DOUBLE_EQ(trackpanel::GetSliderFraction(a.g, up), 0.75);
  EXPECT_EQ(trackpanel::GetSliderOffset(a.g, up, &offset, &span), K_OK);
  EXPECT_EQ(offset, 25);
  // Horizontal: left to right; fractions outside 0..1 are held to it.
  trackpanel::SetSliderFraction(a.g, across, 2.0);
  EXPECT_EQ(across->GetHorizontalPosition(), 200);
  EXPECT_EQ(trackpanel::GetSliderOffset(a.g, across, &offset, &span), K_OK);
  EXPECT_EQ(offset, 100);
  trackpanel::SetSliderFraction(a.g, across, -1.0);
  EXPECT_DOUBLE_EQ(trackpanel::GetSliderFraction(a.g, across), 0.0);
  // No free span: fraction 0, offset 0.
  up->SetSize(20, 20);
  trackpanel::CentreSlider(a.g, up);
  EXPECT_DOUBLE_EQ(trackpanel::GetSliderFraction(a.g, up), 0.0);
  EXPECT_EQ(trackpanel::GetSliderOffset(a.g, up, &offset, &span), K_OK);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(span, 0);
}

TEST(TrackPanel, StyleColoursAreReadAndDescribed) {
  panel_app a;
  scopedlock lock(&a.g->GuiLock());
  EXPECT_EQ(a.panel->variable_plot_colour, 0xFF00C0FFu);
  EXPECT_EQ(a.panel->key_variable_colour, 0xFFFFFF00u);
  EXPECT_EQ(a.panel->source_rect_colour, 0x607F7F7Fu);
  knamedlist source, keys;
  ASSERT_EQ(source.Set("key-variable-color", "ff000080"), K_OK);
  ASSERT_EQ(source.Set("wave-fg", "blue"), K_OK);
  a.panel->ApplyStyle("", &source, &keys);
  EXPECT_EQ(a.panel->key_variable_colour, 0x80FF0000u);
  EXPECT_EQ(a.panel->wave_colour, parse_colour("blue"));
  kstring help;
  ASSERT_EQ(a.panel->AppendStyleHelp(&help), K_OK);
  for (const char* key : {"color-frame", "wave-fg", "wave-bg", "wave-fg-selected", "wave-bg-selected",
                          "variable-plot-color", "key-variable-color", "source-rect-color"})
    EXPECT_NE(std::string(help.GetText()).find(std::string(key) + "<i>=rrggbbaa</i>"), std::string::npos) << key;
}

// ---- the freeze-frame shortcut ------------------------------------------------------------------------


// A character typed with the pointer over the gadget, stamped some seconds after now.
void type_over(testgui* g, gadget* at, int32_t c, int64_t later = 0) {
  gfxrect r;
  ASSERT_EQ(at->GetScreenRect(&r), K_OK);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  guievent_record e = ev(GE_ASCII_CHAR, x, y, c);
  e.time_stamp += later;
  g->Play({ev(GE_MOUSE_MOVE, x, y), e});
}

struct freeze_home {
  qx7test::env_guard env;
  std::string documents, frame;
  explicit freeze_home(const std::string& name) {
    const std::string home = tltest::fresh_folder(kSuite, name);
    documents = home + "/Documents";
    fs::create_directories(documents);
    env.set("HOME", home.c_str());
    env.set("XDG_CONFIG_HOME", (home + "/.config").c_str());
    frame = documents + "/freez-frame.png";
  }
};

TEST(TrackPanel, FTypedTwiceWithinTwoSecondsSavesTheFrameAsAnRgbaPng) {
  panel_app a;  // the kernel first: it sets its own home once
  freeze_home home("freeze");
  a.Show();
  editoritem* entry = a.AddPicture(a.top, 80, 60);
  timevanda* item = tltest::timeline_app::Item(entry);
  bind(a, entry);
  a.Render();
  ASSERT_NE(item->GetRenderedFrame(), nullptr);
  // "f", three seconds, "f": nothing.
  type_over(a.g, a.panel, 'f');
  type_over(a.g, a.panel, 'f', 3);
  EXPECT_FALSE(fs::exists(home.frame));
  // "f", "g", "f": the repeat must be the same character.
  type_over(a.g, a.panel, 'f');
  type_over(a.g, a.panel, 'g');
  type_over(a.g, a.panel, 'f');
  EXPECT_FALSE(fs::exists(home.frame));
  // Twice within the same second: the frame, as 8-bit RGBA of its size.
  type_over(a.g, a.panel, 'x');
  type_over(a.g, a.panel, 'f');
  type_over(a.g, a.panel, 'f');
  png_facts facts;
  ASSERT_TRUE(read_png_facts(home.frame, &facts));
  EXPECT_EQ(facts.width, 80);
  EXPECT_EQ(facts.height, 60);
  EXPECT_EQ(facts.depth, 8);
  EXPECT_EQ(facts.colour_type, 6);  // RGBA
  // A third "f" starts a new pair.
  fs::remove(home.frame);
  type_over(a.g, a.panel, 'f');
  EXPECT_FALSE(fs::exists(home.frame));
}

TEST(TrackPanel, TheFreezeFrameReplacesALinkAtItsNameWithoutWritingThroughIt) {
  panel_app a;
  freeze_home home("freeze_link");
  const std::string victim = home.documents + "/../victim.txt";
  ASSERT_TRUE(qx7test::write_file(victim, "keep me"));
  ASSERT_EQ(symlink(victim.c_str(), home.frame.c_str()), 0);
  a.Show();
  editoritem* entry = a.AddPicture(a.top, 16, 16);
  bind(a, entry);
  a.Render();
  type_over(a.g, a.panel, 'f');
  type_over(a.g, a.panel, 'f');
  std::string kept;
  ASSERT_TRUE(qx7test::read_file(victim, &kept));
  EXPECT_EQ(kept, "keep me");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home.frame)));
  png_facts facts;
  ASSERT_TRUE(read_png_facts(home.frame, &facts));
  EXPECT_EQ(facts.width, 16);
}

TEST(TrackPanel, OneKeystrokeOverNestedPanelsCountsOnce) {
  panel_app a;
  freeze_home home("freeze_nested");
  editoritem* entry = a.AddPicture(a.top, 32, 24);
  auto* page = dynamic_cast<SrcEffDest*>(a.editor()->GetSrcEffDest());
  ASSERT_NE(page, nullptr);
  a.Show(page);
  bind(a, entry);
  a.Render();
  // Over the ancestry view, inside the page: the view and the page both see the keystroke.
  gadget* canvas = page->GetAncestry()->GetCanvas();
  type_over(a.g, canvas, 'x');  // whatever was typed before
  type_over(a.g, canvas, 'f');
  EXPECT_FALSE(fs::exists(home.frame));
  type_over(a.g, canvas, 'f');
  EXPECT_TRUE(fs::exists(home.frame));
}

}  // namespace
