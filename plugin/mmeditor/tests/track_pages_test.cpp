// The track pages: the ancestry view's chain and walking, its checkerboard, effect drops on the
// source/effect/destination page, the arrange page showing exported frames during a job, the effect
// list, and the lengths of effects added to a track.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/pages/i_effectclassview.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

using tltest::timeline_app;
using tptest::click;
using tptest::ev;
using tptest::kSecond;
using tptest::panel_app;

constexpr const char* kSuite = "mmeditor_track_pages";

// The editor with its source/effect/destination page shown.
struct page_app : panel_app {
  SrcEffDest* page = nullptr;
  mtancestry* ancestry = nullptr;
  page_app() {
    page = dynamic_cast<SrcEffDest*>(editor()->GetSrcEffDest());
    EXPECT_NE(page, nullptr);
    if (!page) return;
    ancestry = page->GetAncestry();
    Show(page);
  }
  void Bind(editoritem* entry) {
    MakeCurrent(entry);
    Render();
  }
  timevanda* Shown() { return ancestry->GetShown(); }
  std::string Title() {
    kstring text;
    if (!ancestry->GetTitleBox() || ancestry->GetTitleBox()->GetText(&text) != K_OK) return "<none>";
    return text.GetText();
  }
};

TEST(Ancestry, ATrackUnderTheProjectGivesAChainOfTwoThatWalksBothWays) {
  page_app a;
  editoritem* track = a.AddPicture(a.top, 64, 48);
  a.Bind(track);
  ASSERT_EQ(a.ancestry->ChainCount(), 2);
  EXPECT_EQ(a.ancestry->ChainAt(0), timeline_app::Item(a.top));
  EXPECT_EQ(a.ancestry->ChainAt(1), timeline_app::Item(track));
  // It starts on the project: "to parent" is off and does nothing; "to child" moves to the track.
  EXPECT_EQ(a.Shown(), timeline_app::Item(a.top));
  EXPECT_EQ(a.Title(), "mixer");
  EXPECT_FALSE(a.ancestry->GetToParentButton()->IsEnabled());
  EXPECT_TRUE(a.ancestry->GetToChildButton()->IsEnabled());
  {
    scopedlock lock(&a.g->GuiLock());
    a.ancestry->Input(a.ancestry->GetToParentButton());
  }
  EXPECT_EQ(a.Shown(), timeline_app::Item(a.top));
  click(a.g, a.ancestry->GetToChildButton());
  EXPECT_EQ(a.Shown(), timeline_app::Item(track));
  EXPECT_EQ(a.Title(), "t_picture");
  a.g->WriteShownPng(kSuite, "ancestry_child.png");
  EXPECT_EQ(a.ancestry->IndexOfShown(), 1);
  EXPECT_TRUE(a.ancestry->GetToParentButton()->IsEnabled());
  EXPECT_FALSE(a.ancestry->GetToChildButton()->IsEnabled());
  {
    scopedlock lock(&a.g->GuiLock());
    a.ancestry->Input(a.ancestry->GetToChildButton());
  }
  EXPECT_EQ(a.Shown(), timeline_app::Item(track));
  click(a.g, a.ancestry->GetToParentButton());
  EXPECT_EQ(a.Shown(), timeline_app::Item(a.top));
  // While a job runs the buttons do nothing.
  a.editor()->BeginJob();
  {
    scopedlock lock(&a.g->GuiLock());
    a.ancestry->Input(a.ancestry->GetToChildButton());
  }
  a.editor()->EndJob();
  EXPECT_EQ(a.Shown(), timeline_app::Item(a.top));
}

TEST(Ancestry, ASiblingKeepsTheShownParentAndAnotherBranchFallsBackToTheRoot) {
  page_app a;
  editoritem* group = a.Add(a.top, 0, 5 * kSecond);
  editoritem* other = a.Add(a.top, 0, 5 * kSecond);
  editoritem* first = a.AddPicture(group, 32, 24);
  editoritem* second = a.AddPicture(group, 32, 24);
  editoritem* far = a.AddPicture(other, 32, 24);
  a.Bind(first);
  ASSERT_EQ(a.ancestry->ChainCount(), 3);
  click(a.g, a.ancestry->GetToChildButton());
  ASSERT_EQ(a.Shown(), timeline_app::Item(group));
  a.Bind(second);
  EXPECT_EQ(a.ancestry->ChainAt(2), timeline_app::Item(second));
  EXPECT_EQ(a.Shown(), timeline_app::Item(group));
  a.Bind(far);
  EXPECT_EQ(a.Shown(), timeline_app::Item(a.top));
  EXPECT_EQ(a.ancestry->IndexOfShown(), 0);
}

TEST(Ancestry, TheCheckerShowsEightPixelSquaresThroughTransparency) {
  page_app a;
  editoritem* track = a.AddPicture(a.top, 64, 48);
  a.Bind(track);
  click(a.g, a.ancestry->GetToChildButton());
  ASSERT_EQ(a.Shown(), timeline_app::Item(track));
  click(a.g, a.ancestry->GetCheckerToggle());
  ASSERT_TRUE(a.ancestry->GetCheckerToggle()->GetState());
  a.Repaint();
  a.g->WriteShownPng(kSuite, "ancestry_checker.png");
  // The canvas is larger than the frame: the frame shows at its own size, centred.
  const gfxrect canvas = timeline_app::Screen(a.ancestry->GetCanvas());
  ASSERT_GT(canvas.Width(), 64);
  ASSERT_GT(canvas.Height(), 48);
  const int32_t left = canvas.left + (canvas.Width() - 64) / 2, top = canvas.top + (canvas.Height() - 48) / 2;
  const pixelimage& shown = a.g->Shown();
  auto at = [&](int32_t x, int32_t y) { return shown.Row(top + y)[left + x] | 0xFF000000u; };
  // Blending may round a channel by one.
  auto near = [](argb p, argb q) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 1) return false;
    return true;
  };
  // The left half is the frame's red; the right half shows the squares, black where the square's
  // column and row numbers add up even, white where odd.
  int32_t wrong = 0;
  for (int32_t y = 0; y < 48; y++)
    for (int32_t x = 0; x < 64; x++) {
      const argb want = x < 32 ? 0xFFFF0000u : ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
      if (!near(at(x, y), want) && wrong++ < 5) ADD_FAILURE() << x << "," << y << " " << std::hex << at(x, y) << " " << want;
    }
  EXPECT_EQ(wrong, 0);
  // Off again: the transparent half no longer shows squares.
  click(a.g, a.ancestry->GetCheckerToggle());
  a.Repaint();
  EXPECT_NE(at(40, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(40, 0), at(48, 0));
}

TEST(SourceEffectDestination, EffectClassesAreTakenAndBecomeEffectsOfTheTrack) {
  page_app a;
  editoritem* track = a.AddPicture(a.top, 64, 48);
  a.Bind(track);
  a_class* effect = find_class("viff_negrgb");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(a.page->QueryInput(effect), K_OK);
  EXPECT_EQ(a.page->QueryInput(nullptr), K_FAIL);
  EXPECT_EQ(a.page->QueryInput(find_class("timevanda")), K_FAIL);
  EXPECT_EQ(a.page->QueryInput(a.line), K_FAIL);
  // The class dragged from a stand-in for the effect list and dropped over the destination panel.
  gadget* handle = nullptr;
  {
    scopedlock lock(&a.g->GuiLock());
    handle = a.editor()->GetToolRow()->AddButton(a.g, "t_effect_handle", "fx");
    ASSERT_NE(handle, nullptr);
    handle->SetDraggable(true);
    ASSERT_EQ(handle->SetPeer(effect), K_OK);
  }
  a.Refresh();
  const gfxrect from = timeline_app::Screen(handle), over = timeline_app::Screen(a.page->GetDestination());
  const int32_t fx = (from.left + from.right) / 2, fy = (from.top + from.bottom) / 2;
  const int32_t ox = (over.left + over.right) / 2, oy = (over.top + over.bottom) / 2;
  a.g->Play({ev(GE_MOUSE_MOVE, fx, fy), ev(GE_MOUSE_DOWN, fx, fy), ev(GE_MOUSE_MOVE, (fx + ox) / 2, (fy + oy) / 2),
             ev(GE_MOUSE_MOVE, ox, oy), ev(GE_MOUSE_UP, ox, oy)});
  std::vector<editoritem*> items;
  ASSERT_EQ(track->GetChildItems(&items), K_OK);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]->GetItemObject()->IsType("viff_negrgb"));
  // A class that is no effect adds nothing; neither does an effect while a job runs.
  {
    scopedlock lock(&a.g->GuiLock());
    a.page->Input(find_class("timevanda"));
  }
  a.Bind(track);
  a.editor()->BeginJob();
  {
    scopedlock lock(&a.g->GuiLock());
    a.page->Input(effect);
  }
  a.editor()->EndJob();
  ASSERT_EQ(track->GetChildItems(&items), K_OK);
  EXPECT_EQ(items.size(), 1u);
}

// While a job runs the items' frames are the job's, written as it renders: the page's ancestry and its
// destination, which draw the frames, neither lay out nor draw, and they draw them again after the job.
TEST(SourceEffectDestination, ThePageStandsStillWhileAJobRendersTheFramesItShows) {
  page_app a;
  editoritem* track = a.AddPicture(a.top, 64, 48);
  a.Bind(track);
  click(a.g, a.ancestry->GetToChildButton());
  ASSERT_EQ(a.Shown(), timeline_app::Item(track));
  const argb green = 0xFF00FF00u;
  // The pixels of the page showing the colour (full alpha).
  auto count = [&](argb colour) {
    a.Repaint();
    const gfxrect r = timeline_app::Screen(a.page);
    const pixelimage& shown = a.g->Shown();
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; y++)
      for (int32_t x = r.left; x < r.right; x++) n += (shown.Row(y)[x] | 0xFF000000u) == colour;
    return n;
  };
  EXPECT_EQ(count(green), 0);
  a.editor()->BeginJob();
  // The job renders the track: its frame is written meanwhile.
  pixelimage* frame = timeline_app::Item(track)->Frame();
  ASSERT_TRUE(frame && frame->pixels);
  frame->Fill(&green);
  EXPECT_EQ(count(green), 0) << "the page drew a frame the job was writing";
  a.editor()->EndJob();
  EXPECT_GT(count(green) + count(0xFFFF0000u), 0) << "the page does not show the frame again";
}

// ---- the arrange page ---------------------------------------------------------------------------------

TEST(ArrangePage, ExportedFramesShowCentredDuringAJobAndTheViewsReturnAfter) {
  timeline_app a;
  auto* arrange = dynamic_cast<mmtratab*>(a.editor()->GetStripPages());
  ASSERT_NE(arrange, nullptr);
  a.Repaint();
  const gfxrect page = timeline_app::Screen(arrange);
  const pixelimage& shown = a.g->Shown();
  const argb before = shown.Row((page.top + page.bottom) / 2)[(page.left + page.right) / 2];
  pixelimage frame;
  ASSERT_EQ(frame.Allocate(40, 30), VX_OK);
  const argb blue = 0xFF0000FFu;
  frame.Fill(&blue);
  a.editor()->BeginJob();
  // The job worker hands the frame over.
  std::thread worker([&] { arrange->ShowExportFrame(&frame); });
  worker.join();
  EXPECT_TRUE(arrange->HasNewFrame());
  a.g->Play(ev(GE_TICK, 0, 0));
  EXPECT_TRUE(arrange->IsFrameShown());
  EXPECT_FALSE(arrange->HasNewFrame());
  a.g->WriteShownPng(kSuite, "arrange_export_frame.png");
  // Centred on the page's background.
  argb background = 0;
  arrange->GetBackgroundColor(&background);
  const int32_t cx = page.left + (page.Width() - 40) / 2, cy = page.top + (page.Height() - 30) / 2;
  EXPECT_EQ(shown.Row(cy)[cx], blue);
  EXPECT_EQ(shown.Row(cy + 29)[cx + 39], blue);
  EXPECT_EQ(shown.Row(cy - 1)[cx] | 0xFF000000u, background | 0xFF000000u);
  EXPECT_EQ(shown.Row(cy + 30)[cx + 39] | 0xFF000000u, background | 0xFF000000u);
  EXPECT_EQ(shown.Row(page.top)[page.left] | 0xFF000000u, background | 0xFF000000u);
  // A frame larger than the page is shrunk to fit it.
  pixelimage wide;
  ASSERT_EQ(wide.Allocate(page.Width() * 3, 10), VX_OK);
  const argb green = 0xFF00FF00u;
  wide.Fill(&green);
  arrange->ShowExportFrame(&wide);
  a.g->Play(ev(GE_TICK, 0, 0));
  EXPECT_EQ(shown.Row((page.top + page.bottom) / 2)[page.left], green);
  EXPECT_EQ(shown.Row((page.top + page.bottom) / 2)[page.right - 1], green);
  // After the job, the views come back at the first tick.
  a.editor()->EndJob();
  a.g->Play(ev(GE_TICK, 0, 0));
  EXPECT_FALSE(arrange->IsFrameShown());
  a.Settle();
  EXPECT_EQ(shown.Row((page.top + page.bottom) / 2)[(page.left + page.right) / 2], before);
}

TEST(ArrangePage, TheExportedFrameIsCopiedIntoOneReusedImage) {
  timeline_app a;
  auto* arrange = dynamic_cast<mmtratab*>(a.editor()->GetStripPages());
  ASSERT_NE(arrange, nullptr);
  pixelimage frame;
  ASSERT_EQ(frame.Allocate(320, 240), VX_OK);
  arrange->ShowExportFrame(&frame);
  const argb* first = arrange->FramePixels();
  for (int i = 0; i < 5; i++) arrange->ShowExportFrame(&frame);
  EXPECT_EQ(arrange->FramePixels(), first);
  EXPECT_NE(arrange->FramePixels(), frame.pixels);  // a copy, not a view of the worker's frame
  // No frame: nothing new to show.
  arrange->ShowExportFrame(nullptr);
  EXPECT_FALSE(arrange->HasNewFrame());
}

// ---- the effect list ----------------------------------------------------------------------------------

TEST(EffectList, ListsTheEffectClassesAndIgnoresClicksWhileAJobRuns) {
  timeline_app a;
  auto* view = dynamic_cast<effect_classview*>(a.editor()->GetEffectView());
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->GetClass()->GetName(), "classview_QX7Effect");
  EXPECT_STREQ(view->GetRootClassName(), "QX7Effect");
  EXPECT_EQ(view->GetDisplayFlags(), 4);
  {
    scopedlock lock(&a.g->GuiLock());
    a.editor()->GetListPages()->SelectView(a.g, view);
  }
  a.Refresh();
  classitem* root = view->GetRootItem();
  ASSERT_TRUE(root && root->GetInfo());
  EXPECT_EQ(root->GetClassRecord(), find_class("QX7Effect"));
  // A click on a class hands it to the view's peer (here a recorder) and opens its subclasses.
  a_ref inbox_ref(A_REF_HERE);
  ASSERT_EQ(inbox_ref.Construct("t_inbox", "inbox", 0, A_REF_HERE), K_OK);
  auto* inbox = dynamic_cast<gtest_testgui::t_inbox*>(inbox_ref.member);
  {
    scopedlock lock(&a.g->GuiLock());
    view->SetPeer(inbox);
  }
  click(a.g, root->GetInfo());
  ASSERT_EQ(inbox->got.size(), 1u);
  EXPECT_EQ(inbox->got[0], find_class("QX7Effect"));
  a.Refresh();
  std::vector<treeitem*> items;
  ASSERT_EQ(root->GetChildItems(&items), K_OK);
  std::vector<std::string> names;
  classitem* video = nullptr;
  for (treeitem* child : items)
    if (auto* item = dynamic_cast<classitem*>(child); item && item->GetClassRecord()) {
      names.emplace_back(item->GetClassRecord()->GetName());
      if (names.back() == "QX7VideoEffect") video = item;
    }
  for (const char* wanted : {"QX7VideoEffect", "QX7AudioEffect"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  ASSERT_TRUE(video && video->GetInfo());
  a.g->WriteShownPng(kSuite, "effect_list.png");
  // While a job runs the list takes no click, and neither lays out nor draws.
  a.editor()->BeginJob();
  click(a.g, video->GetInfo());
  EXPECT_EQ(inbox->got.size(), 1u);
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(view->OnEvent(a.g, nullptr), K_OK);
  }
  a.editor()->EndJob();
  a.Refresh();
  click(a.g, video->GetInfo());
  ASSERT_EQ(inbox->got.size(), 2u);
  EXPECT_EQ(inbox->got[1], find_class("QX7VideoEffect"));
}

// ---- effects added to a track -------------------------------------------------------------------------

TEST(AddEffect, GivesTheEffectItsTracksLengthOrTenSecondsForAGeneratorOnAShortProject) {
  edtest::setup();
  static const bool registered = [] {
    for (const auto& [name, base] : {std::pair{"t_fx", "QX7VideoEffect"}, std::pair{"t_gen", "viff_signalgen"},
                                     std::pair{"t_box", "viff_container"}})
      if (!register_class(name, base, qx7videoeffect_factory)) return false;
    a_class* hidden = register_class("t_hiddenfx", "QX7VideoEffect", qx7videoeffect_factory);
    if (!hidden) return false;
    hidden->is_abstract = true;
    return true;
  }();
  ASSERT_TRUE(registered);
  const struct {
    const char* effect;
    bool on_project;
    ticks project_child;  // the length of the project's one child (the project's length)
    ticks expected;       // 0: refused
  } rows[] = {
      {"t_fx", false, 3 * kSecond, 2 * kSecond + 10},       // a track's length, and 10 ticks
      {"t_gen", true, kSecond / 2, 10 * kSecond},           // a generator on a short project: 10 s
      {"t_box", true, kSecond / 2, 10 * kSecond},           // a container the same
      {"t_gen", true, kSecond, 10 * kSecond},               // a project of one second, as a new one is
      {"t_box", true, kSecond, 10 * kSecond},
      {"t_gen", true, kSecond + 1, kSecond + 11},           // longer than a second: its length, and 10 ticks
      {"t_fx", true, kSecond / 2, kSecond / 2 + 10},        // any other effect keeps the length
      {"t_gen", false, 3 * kSecond, 2 * kSecond + 10},      // a generator on a track keeps it
      {"t_gen", true, 3 * kSecond, 3 * kSecond + 10},       // and on a long project
      {"t_hiddenfx", false, 3 * kSecond, 0},                // abstract: refused
      {"timevanda", false, 3 * kSecond, 0},                 // no effect: refused
  };
  for (const auto& r : rows) {
    timeline_app a;
    editoritem* track = a.Add(a.top, 0, r.project_child);
    ASSERT_NE(track, nullptr);
    if (!r.on_project) {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(timeline_app::Item(track)->SetMemberLong("ContentLength", 2 * kSecond), K_OK);
    }
    a.Refresh();
    editoritem* host = r.on_project ? a.top : track;
    editoritem* added = nullptr;
    {
      scopedlock lock(&a.g->GuiLock());
      added = host->AddEffect(a.g, find_class(r.effect));
    }
    if (r.expected == 0) {
      EXPECT_EQ(added, nullptr) << r.effect;
      continue;
    }
    ASSERT_NE(added, nullptr) << r.effect;
    timevanda* effect = added->GetItemObject();
    EXPECT_EQ(effect->GetMemberLong("ContentLength", -1), r.expected) << r.effect << " on project " << r.on_project;
    EXPECT_EQ(a.editor()->GetCurrentItem(), added) << r.effect;
    // The new item is its siblings' first.
    std::vector<editoritem*> items;
    ASSERT_EQ(host->GetChildItems(&items), K_OK);
    EXPECT_EQ(items[0], added);
    if (std::string(r.effect) == "t_gen") {
      EXPECT_GE(effect->GetMemberInt("Width", 0), 8);
    }
  }
}

}  // namespace
