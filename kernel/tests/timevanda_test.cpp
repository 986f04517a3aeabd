// Tests of timevanda: time mapping, the item tree, animated properties, loop folding, compositing,
// the context preview and determinism of rendered frames.
#include "kernel/i_timevanda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_num.h"
#include "kernel/i_timevalues.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "kernel/load_budget.h"
#include "sos/ktext/kresult.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "sos/vekpix/renderbands.h"

using tvtest::make_item;
using tvtest::set_span;
using tvtest::set_var;
using tvtest::test_clip;

namespace {

int count_children(timevanda* item) {
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  return item->ListChildren(&list, &items, &n, nullptr) == K_OK ? n : 0;
}

// A w × h track.
timevanda* make_track(a_ref* ref, int w, int h, int64_t length = 10000000) {
  timevanda* t = make_item(ref);
  (void)t->SetMemberInt("Width", w);
  (void)t->SetMemberInt("Height", h);
  (void)t->SetMuteVideo(false);
  set_span(t, 0, length);
  return t;
}

// A solid-colour clip of w × h, spanning [mix, mix + length].
test_clip* make_solid(a_ref* ref, int w, int h, argb c, int64_t mix = 0, int64_t length = 10000000) {
  auto* clip = static_cast<test_clip*>(make_item(ref, "test_clip"));
  clip->reader = new tvtest::solid_reader(w, h, c);
  (void)clip->SetMuteVideo(false);
  set_span(clip, mix, length);
  return clip;
}

int count_alpha_pixels(const pixelimage* f) {
  int n = 0;
  for (int y = 0; y < f->height; y++)
    for (int x = 0; x < f->width; x++) n += (f->Row(y)[x] >> 24) != 0;
  return n;
}

// The bounding box of the pixels with alpha.
intrect drawn_box(const pixelimage* f) {
  intrect box(f->width, f->height, 0, 0);
  for (int y = 0; y < f->height; y++)
    for (int x = 0; x < f->width; x++)
      if (f->Row(y)[x] >> 24) {
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x + 1);
        box.y2 = std::max(box.y2, y + 1);
      }
  return box;
}

}  // namespace

// ---- time mapping ---------------------------------------------------------------------------------

TEST(TimeVanda, MapsRootAndContentTimeThroughTheParentChain) {
  tvtest::setup();
  a_ref pr(A_REF_HERE), cr(A_REF_HERE);
  timevanda* parent = make_item(&pr);
  timevanda* child = make_item(&cr);
  ASSERT_TRUE(parent && child);
  set_span(parent, 1000000, 9000000, 500000);
  set_span(child, 2000000, 1000000, 250000);
  ASSERT_EQ(parent->AddChild(child), K_OK);
  ticks offset = 0, length = 0, start = 0;
  ASSERT_EQ(child->GetTimeExtent(&offset, &length, &start), K_OK);
  EXPECT_EQ(start, 3000000);  // the parent's ContentOffset does not enter it
  EXPECT_EQ(offset, 250000);
  EXPECT_EQ(length, 1000000);
  EXPECT_EQ(child->ToContentTime(3000000), 250000);
  EXPECT_EQ(child->ToRootTime(250000), 3000000);
  ASSERT_EQ(child->PrepareTiming(), K_OK);
  EXPECT_EQ(child->AbsoluteStart(), 3000000);
  EXPECT_EQ(child->AbsoluteEnd(), 4000000);
  EXPECT_EQ(child->ContentShift(), 250000 - 3000000);
  EXPECT_EQ(child->GetTimeExtent(nullptr, &length, &start), K_FAIL);
}

// The GUI thread reads an item's extent while a job renders it, and the render sets current times on
// the item's animated numbers meanwhile: the read writes nothing (no current time taken away and put
// back), so neither side sees the other's values.
TEST(TimeVanda, TimeExtentIsAPureReadBesideARenderSettingCurrentTimes) {
  tvtest::setup();
  a_ref ref(A_REF_HERE);
  timevanda* item = make_item(&ref);
  ASSERT_NE(item, nullptr);
  set_span(item, 2000000, 5000000, 250000);
  // ContentLength animated: at the current time the render sets, its keys say 7 s; stored, it is 5 s.
  auto* length_value = dynamic_cast<num*>(item->GetMember("ContentLength"));
  ASSERT_NE(length_value, nullptr);
  ASSERT_EQ(length_value->MakeAnimated(), K_OK);
  ASSERT_EQ(length_value->SetInt64(7000000), K_OK);
  ASSERT_EQ(length_value->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
  length_value->SetCurrentTime(-1);
  ASSERT_EQ(length_value->SetInt64(5000000), K_OK);
  constexpr ticks kNow = 1500000;
  length_value->SetCurrentTime(kNow);
  ASSERT_EQ(length_value->GetInt64(), 7000000);

  std::atomic<bool> done{false};
  std::atomic<int64_t> wrong_extents{0};
  std::thread reader([&] {
    for (int i = 0; i < 1000000; i++) {
      ticks offset = 0, length = 0, start = 0;
      if (item->GetTimeExtent(&offset, &length, &start) != K_OK || offset != 250000 || length != 5000000 ||
          start != 2000000)
        wrong_extents.fetch_add(1);
    }
    done.store(true);
  });
  int64_t wrong_times = 0;
  while (!done.load()) {
    if (length_value->GetCurrentTime() != kNow) wrong_times++;
    length_value->SetCurrentTime(kNow);
  }
  reader.join();
  EXPECT_EQ(wrong_extents.load(), 0);
  EXPECT_EQ(wrong_times, 0);
  EXPECT_EQ(length_value->GetCurrentTime(), kNow);
  EXPECT_EQ(length_value->CountKeys(nullptr, nullptr), 1);
}

TEST(TimeVanda, FitToChildrenStartsAtTheEarliestChild) {
  tvtest::setup();
  a_ref lone_ref(A_REF_HERE);
  timevanda* lone = make_item(&lone_ref);
  set_span(lone, 7, 5);
  lone->FitToChildren();
  EXPECT_EQ(lone->GetMemberLong("ContentLength", 0), 1000000);
  EXPECT_EQ(lone->GetMemberLong("MixPoint", 0), 7);  // untouched without children
  EXPECT_EQ(lone->AbsoluteStart(), 0);               // and no PrepareTiming

  a_ref rr(A_REF_HERE), ar(A_REF_HERE), br(A_REF_HERE);
  timevanda* root = make_item(&rr);
  timevanda* a = make_item(&ar);
  timevanda* b = make_item(&br);
  set_span(root, 123, 1);
  set_span(a, 4000000, 3000000);
  set_span(b, 6000000, 1000000);
  ASSERT_EQ(root->AddChild(a), K_OK);
  ASSERT_EQ(root->AddChild(b), K_OK);
  root->FitToChildren();
  EXPECT_EQ(root->GetMemberLong("MixPoint", -1), 0);
  EXPECT_EQ(root->GetMemberLong("ContentLength", 0), 3000000);
  EXPECT_EQ(a->GetMemberLong("MixPoint", -1), 0);
  EXPECT_EQ(b->GetMemberLong("MixPoint", -1), 2000000);
  EXPECT_EQ(root->AbsoluteEnd(), 3000000);
  EXPECT_EQ(b->AbsoluteStart(), 2000000);  // the children's UpdateTiming ran
}

TEST(TimeVanda, TimesAtTheEndsOfTheRangeSaturateInsteadOfOverflowing) {
  tvtest::setup();
  constexpr ticks kMax = INT64_MAX, kMin = INT64_MIN;
  a_ref rr(A_REF_HERE), ar(A_REF_HERE), br(A_REF_HERE);
  timevanda* root = make_item(&rr);
  timevanda* a = make_item(&ar);
  timevanda* b = make_item(&br);
  set_span(root, 0, 1);
  set_span(a, kMin, 5);
  set_span(b, kMax - 1000000, kMax);
  ASSERT_EQ(root->AddChild(a), K_OK);
  ASSERT_EQ(root->AddChild(b), K_OK);
  // The span of the children is wider than 64 bits: the length holds at the largest time.
  root->FitToChildren();
  EXPECT_EQ(root->GetMemberLong("ContentLength", 0), kMax);
  EXPECT_EQ(a->GetMemberLong("MixPoint", -1), 0);
  EXPECT_EQ(b->GetMemberLong("MixPoint", -1), kMax);
  EXPECT_EQ(b->AbsoluteEnd(), kMax);
  ticks offset = 0, length = 0, start = 0;
  ASSERT_EQ(root->SetMemberLong("MixPoint", kMax), K_OK);
  ASSERT_EQ(b->GetTimeExtent(&offset, &length, &start), K_OK);
  EXPECT_EQ(start, kMax);
  EXPECT_EQ(b->ToContentTime(kMin), kMin);
  EXPECT_EQ(b->ToRootTime(kMax), kMax);
  // A curve over the widest range draws a column per pixel.
  object* v = b->GetOrCreateTimedProperty("qx7_OutputOpacity");
  ASSERT_NE(v, nullptr);
  pixelimage img;
  ASSERT_EQ(img.Allocate(16, 8), 0);
  EXPECT_EQ(v->DrawTimePreview(&img, kMin, kMax, 0, 0xffffffffu), K_OK);
}

// ---- the tree -------------------------------------------------------------------------------------

TEST(TimeVanda, TreeRefusesLoopsNonItemsAndUnpreparedChildren) {
  tvtest::setup();
  a_ref rr(A_REF_HERE), cr(A_REF_HERE), gr(A_REF_HERE);
  timevanda* root = make_item(&rr);
  timevanda* child = make_item(&cr);
  timevanda* grand = make_item(&gr);
  ASSERT_EQ(root->AddChild(child), K_OK);
  EXPECT_EQ(root->AddChild(child), K_OK);  // already a child: listed once
  EXPECT_EQ(count_children(root), 1);
  ASSERT_EQ(child->AddChild(grand), K_OK);
  EXPECT_EQ(grand->GetTimeParent(), child);
  EXPECT_EQ(grand->IsSelfOrAncestor(root), true);

  a_ref number("int", "n", 0, A_REF_HERE);
  EXPECT_EQ(root->AddChild(reinterpret_cast<timevanda*>(number.member)), K_BADARG);
  EXPECT_EQ(root->AddChild(nullptr), K_BADARG);
  // No item under itself or under its own descendant: the tree stays as it was.
  EXPECT_EQ(root->AddChild(root), K_BADARG);
  EXPECT_EQ(grand->AddChild(root), K_BADARG);
  EXPECT_EQ(grand->AddChild(child), K_BADARG);
  EXPECT_EQ(root->SetTimeParent(grand), K_BADARG);
  EXPECT_EQ(root->GetTimeParent(), nullptr);
  EXPECT_EQ(child->GetTimeParent(), root);
  EXPECT_EQ(count_children(grand), 0);
  ticks o = 0, l = 0, s = 0;
  EXPECT_EQ(grand->GetTimeExtent(&o, &l, &s), K_OK);

  // A script editing TimeChildren directly can still close a loop; walks then end instead of
  // running without end.
  auto* arr = dynamic_cast<array*>(grand->GetMember("TimeChildren"));
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->AddObject(root), K_OK);
  (void)root->SetMemberInt("Width", 16);
  (void)root->SetMemberInt("Height", 16);
  render_request req;
  EXPECT_EQ(root->HasVideo(), false);
  (void)root->SetPlayPosition(0, true);
  root->ReleaseFrameImages();
  (void)root->RenderVideoFrame(&req, 0, nullptr, nullptr);
  ASSERT_EQ(arr->Remove(root), K_OK);

  // A new item is not prepared: it cannot take a parent.
  a_ref fresh("timevanda", "fresh", 0, A_REF_HERE);
  auto* unprepared = dynamic_cast<timevanda*>(fresh.member);
  ASSERT_NE(unprepared, nullptr);
  EXPECT_EQ(unprepared->SetTimeParent(root), K_FAIL);
  EXPECT_EQ(unprepared->SetTimeParent(nullptr), K_FAIL);

  // An item held only by its parent survives its own detaching (and is freed after it).
  {
    a_ref only_ref(A_REF_HERE);
    timevanda* only = make_item(&only_ref);
    ASSERT_EQ(root->AddChild(only), K_OK);
    (void)only_ref.Release();
    EXPECT_EQ(only->DetachFromParent(), K_OK);
    EXPECT_EQ(count_children(root), 1);
  }
  EXPECT_EQ(grand->DetachFromParent(), K_OK);
  EXPECT_EQ(grand->GetTimeParent(), nullptr);
  EXPECT_EQ(count_children(child), 0);
  EXPECT_EQ(grand->DetachFromParent(), K_NOTFOUND);
  EXPECT_EQ(root->RemoveChild(grand), K_NOTFOUND);
  EXPECT_EQ(root->FindChildRef(child) != nullptr, true);
  EXPECT_EQ(grand->GetHostItem(), grand);
}

TEST(TimeVanda, TreeSavesAndLoadsWithChildrenRelinked) {
  tvtest::setup();
  a_ref rr(A_REF_HERE), ar(A_REF_HERE), br(A_REF_HERE), shared_ref(A_REF_HERE);
  timevanda* root = make_item(&rr);
  timevanda* a = make_item(&ar);
  timevanda* b = make_item(&br);
  timevanda* shared = make_item(&shared_ref);
  set_span(a, 1500000, 2000000, 300);
  ASSERT_EQ(root->AddChild(a), K_OK);
  ASSERT_EQ(root->AddChild(b), K_OK);
  ASSERT_EQ(a->AddChild(shared), K_OK);
  // The same item reachable twice is written once, without error.
  ASSERT_EQ(dynamic_cast<array*>(b->GetMember("TimeChildren"))->AddObject(shared), K_OK);
  kstring out;
  klist saved;
  ASSERT_EQ(root->SaveToChunk(&out, &saved, "root"), K_OK);
  const std::string bytes(out.GetText(), static_cast<size_t>(out.GetLength()));
  size_t written = 0;
  for (size_t at = bytes.find("Kcls"); at != std::string::npos; at = bytes.find("Kcls", at + 4))
    written += bytes.compare(at + 8, 9, "timevanda") == 0;
  EXPECT_EQ(written, 4u);

  (void)out.Rewind();
  kchunk tree;
  ASSERT_EQ(tree.Parse(&out), K_OK);
  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.Construct("timevanda", "root", 0, A_REF_HERE), K_OK);
  auto* loaded = dynamic_cast<timevanda*>(back.member);
  ASSERT_EQ(loaded->LoadFromChunk(&tree), K_OK);
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  ASSERT_EQ(loaded->ListChildren(&list, &items, &n, nullptr), K_OK);
  ASSERT_EQ(n, 2);
  auto* la = dynamic_cast<timevanda*>(items[0]);
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(la->GetTimeParent(), loaded);
  EXPECT_EQ(la->GetMemberLong("MixPoint", 0), 1500000);
  EXPECT_EQ(la->GetMemberLong("ContentOffset", 0), 300);
  EXPECT_TRUE(loaded->IsPrepared());
}

// A load whose budget runs out is refused whole, so it stops there: the items it read are not tied to
// their parent, which lets go of the parent link each was made with, an object a child. Every object
// it made is still listed when it returns, and letting the root go frees them all.
TEST(TimeVanda, ALoadPastItsBudgetTiesNoChildToItsParentAndLetsNothingGo) {
  tvtest::setup();
  constexpr int kChildren = 40, kAllowed = 12;
  kstring bytes;
  {
    a_ref rr(A_REF_HERE);
    timevanda* root = make_item(&rr);
    std::vector<std::unique_ptr<a_ref>> children;
    for (int i = 0; i < kChildren; i++) {
      children.push_back(std::make_unique<a_ref>(A_REF_HERE));
      ASSERT_EQ(root->AddChild(make_item(children.back().get())), K_OK);
    }
    klist saved;
    ASSERT_EQ(root->SaveToChunk(&bytes, &saved, "root"), K_OK);
    for (auto& cr : children) (void)dynamic_cast<timevanda*>(cr->member)->DetachFromParent();  // no loop left
  }
  auto listed = [] {
    kernel* k = get_kernel();
    scopedlock lock;
    k->objects.Lock(&lock);
    return static_cast<uint64_t>(k->objects.GetCount());
  };
  const uint64_t before = listed();
  (void)bytes.Rewind();
  kchunk tree;
  ASSERT_EQ(tree.Parse(&bytes), K_OK);
  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.Construct("timevanda", "root", 0, A_REF_HERE), K_OK);
  auto* loaded = dynamic_cast<timevanda*>(back.member);
  const uint64_t made_before = listed();
  {
    load_budget budget(kLoadObjectLimit, kAllowed);
    (void)loaded->LoadFromChunk(&tree);  // refused below, whatever it answers
    ASSERT_TRUE(budget.ItemsSpent());
    EXPECT_EQ(listed() - made_before, budget.Made());
  }
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  ASSERT_EQ(loaded->ListChildren(&list, &items, &n, nullptr), K_OK);
  EXPECT_EQ(n, kAllowed);
  for (int32_t i = 0; i < n; i++) EXPECT_EQ(dynamic_cast<timevanda*>(items[i])->GetTimeParent(), nullptr) << i;
  list.Clear();
  back.Release();
  EXPECT_EQ(listed(), before);
}

// ---- animated properties, musical grid, play position ---------------------------------------------

TEST(TimeVanda, TimedPropertiesAreCreatedOnceWithTheirInterpolator) {
  tvtest::setup();
  a_ref r(A_REF_HERE);
  timevanda* item = make_item(&r);
  object* size = item->GetOrCreateTimedProperty("qx7_OutputSizeX");
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(size->IsType("qx7_TimeVariables"));
  EXPECT_EQ(item->GetOrCreateTimedProperty("qx7_OutputSizeX"), size);
  object* text = item->GetOrCreateTimedProperty("string");
  ASSERT_NE(text, nullptr);
  object* opacity = item->GetOrCreateTimedProperty("qx7_SourceOpacity");
  auto* info = dynamic_cast<array*>(item->GetMember("PropertyInfo"));
  auto* props = dynamic_cast<array*>(item->GetMember("TimedProperties"));
  ASSERT_TRUE(info && props);
  EXPECT_EQ(info->Elements().GetCount(), 3);
  EXPECT_EQ(props->Elements().GetCount(), 3);
  kstring tw;
  ASSERT_NE(item->FindPropertyInfo("qx7_OutputSizeX"), nullptr);
  (void)item->FindPropertyInfo("qx7_OutputSizeX")->GetMemberString("tweener", &tw, "");
  EXPECT_STREQ(tw.GetText(), "tweenolin");
  (void)item->FindPropertyInfo("string")->GetMemberString("tweener", &tw, "");
  EXPECT_STREQ(tw.GetText(), "tweener");
  EXPECT_EQ(item->FindPropertyInfo("qx7_Missing"), nullptr);
  EXPECT_EQ(item->SetPropertyInfoText("qx7_Missing", "tweener", "x"), K_FAIL);

  EXPECT_EQ(item->GetPreviousTimedProperty("qx7_OutputSizeX"), opacity);  // the first gives the last
  EXPECT_EQ(item->GetPreviousTimedProperty("string"), size);
  EXPECT_EQ(item->GetPreviousTimedProperty("no_such_property"), size);  // unknown gives the first

  EXPECT_EQ(item->SetKeyframe(0, "string", 1), K_FAIL);  // not a floatmmd
  EXPECT_EQ(item->GetValueAt(0, "string"), 0);
  set_var(item, "qx7_OutputSizeX", 2.5);
  EXPECT_DOUBLE_EQ(item->GetValueAt(0, "qx7_OutputSizeX"), 2.5);
  EXPECT_FALSE(item->HasKeyAt(0, "string"));
  // Keys interpolate with the recorded interpolator; SetInterpolator swaps it and records it.
  EXPECT_EQ(item->SetKeyframe(0, "qx7_OutputPositionX", 0), K_FAIL);  // not held
  ASSERT_NE(item->GetOrCreateTimedProperty("qx7_OutputPositionX"), nullptr);
  ASSERT_EQ(item->SetKeyframe(0, "qx7_OutputPositionX", 0), K_OK);
  ASSERT_EQ(item->SetKeyframe(1000000, "qx7_OutputPositionX", 10), K_OK);
  EXPECT_TRUE(item->HasKeyAt(1000000, "qx7_OutputPositionX"));
  EXPECT_FALSE(item->HasKeyAt(500000, "qx7_OutputPositionX"));
  EXPECT_DOUBLE_EQ(item->GetValueAt(500000, "qx7_OutputPositionX"), 5);
  ASSERT_EQ(item->SetInterpolator("qx7_OutputPositionX", "tweener"), K_OK);
  EXPECT_DOUBLE_EQ(item->GetValueAt(500000, "qx7_OutputPositionX"), 0);
  (void)item->FindPropertyInfo("qx7_OutputPositionX")->GetMemberString("tweener", &tw, "");
  EXPECT_STREQ(tw.GetText(), "tweener");
  // The play position is the time at which animated values answer.
  (void)item->SetMemberLong("ContentLength", 2000000);
  (void)item->SetPlayPosition(1000000, false);
  EXPECT_DOUBLE_EQ(dynamic_cast<num*>(item->FindTimedProperty("qx7_OutputPositionX"))->GetDouble(), 10);
  EXPECT_EQ(item->SetInterpolator("qx7_OutputSizeX", "no_such_class"), K_FAIL);
  EXPECT_EQ(item->SetInterpolator("", "tweener"), K_FAIL);
  kstring out("junk");
  EXPECT_EQ(item->GetTextAt(0, "qx7_OutputSizeX", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "");
  EXPECT_EQ(item->SetTextKeyframe(0, "qx7_OutputSizeX", "x"), K_FAIL);
  // Text keys: the text in effect steps at each key.
  ASSERT_EQ(item->SetTextKeyframe(0, "string", "first"), K_OK);
  ASSERT_EQ(item->SetTextKeyframe(2000000, "string", "second"), K_OK);
  const struct {
    ticks t;
    const char* want;
  } texts[] = {{0, "first"}, {1999999, "first"}, {2000000, "second"}, {9000000, "second"}};
  for (const auto& row : texts) {
    ASSERT_EQ(item->GetTextAt(row.t, "string", &out), K_OK);
    EXPECT_STREQ(out.GetText(), row.want) << row.t;
  }
}

TEST(TimeVanda, MusicalGridFallsBackOutsideItsRanges) {
  tvtest::setup();
  a_ref r(A_REF_HERE);
  timevanda* item = make_item(&r);
  EXPECT_DOUBLE_EQ(item->GetBeatsPerMinute(), 120);  // unset
  const struct {
    double bpm;
    int grid;
    double want_bpm;
    int want_bar, want_part, want_ticks;
  } rows[] = {
      {600, 65, 120, 4, 4, 3}, {512, 64, 512, 64, 64, 64}, {0.5, 0, 120, 4, 4, 3}, {1, 1, 1, 1, 1, 1},
  };
  for (const auto& row : rows) {
    (void)item->SetMemberFloat("BeatsPerMinute", row.bpm);
    (void)item->SetMemberInt("BeatsPerBar", row.grid);
    (void)item->SetMemberInt("BarsPerPart", row.grid);
    (void)item->SetMemberInt("TicksPerBeat", row.grid);
    EXPECT_DOUBLE_EQ(item->GetBeatsPerMinute(), row.want_bpm) << row.bpm;
    EXPECT_EQ(item->GetBeatsPerBar(), row.want_bar) << row.grid;
    EXPECT_EQ(item->GetBarsPerPart(), row.want_part) << row.grid;
    EXPECT_EQ(item->GetTicksPerBeat(), row.want_ticks) << row.grid;
  }
}

TEST(TimeVanda, PlayPositionIsClampedAndPassedDownAndUp) {
  tvtest::setup();
  a_ref pr(A_REF_HERE), cr(A_REF_HERE);
  timevanda* parent = make_item(&pr);
  timevanda* child = make_item(&cr);
  set_span(parent, 0, 5000000, 1000);
  set_span(child, 0, 100000, 70);
  ASSERT_EQ(parent->AddChild(child), K_OK);
  const struct {
    ticks t, want, child_want;
  } rows[] = {{999, 0, 0}, {1000, 0, 0}, {51000, 50000, 50000 - 70}, {900000000, 5000000, 100000}};
  for (const auto& row : rows) {
    (void)parent->SetPlayPosition(row.t, false);
    EXPECT_EQ(parent->GetPlayPosition(), row.want) << row.t;
    EXPECT_EQ(child->GetPlayPosition(), row.child_want) << row.t;
  }
  (void)child->SetPlayPosition(570, true);
  EXPECT_EQ(child->GetPlayPosition(), 500);
  EXPECT_EQ(parent->GetPlayPosition(), 570);  // child's position + child's ContentOffset
}

// ---- loops and media time -------------------------------------------------------------------------

TEST(TimeVanda, LoopFoldsTimesAndCrossfadesAtTheSeam) {
  tvtest::setup();
  a_ref r(A_REF_HERE);
  auto* clip = static_cast<test_clip*>(make_item(&r, "test_clip"));
  (void)clip->SetMemberLong("SnapPoint", 10000000);
  (void)clip->SetMemberLong("LoopEndPoint", 20000000);
  (void)clip->SetMemberLong("LoopBlendTicks", 2000000);
  (void)clip->SetMemberInt("tsflags", TS_ISLOOP);
  ticks t = 5000000;
  EXPECT_FALSE(clip->MapLoopTime(&t));  // no loop reader open
  clip->loop = new tvtest::solid_reader(8, 8, 0);
  const struct {
    ticks in, out;
    bool fade;
    ticks partner;
    double weight;
  } rows[] = {
      {5000000, 15000000, false, 5000000, 1},    {25000000, 15000000, false, 5000000, 1},
      {19500000, 19500000, true, 9500000, 0.75}, {20500000, 10500000, true, 20500000, 0.75},
      {10000000, 10000000, true, 20000000, 0.5}, {0, 10000000, true, 20000000, 0.5},
      {18900000, 18900000, false, 8900000, 1},
  };
  for (const auto& row : rows) {
    t = row.in;
    ASSERT_TRUE(clip->MapLoopTime(&t)) << row.in;
    EXPECT_EQ(t, row.out) << row.in;
    EXPECT_EQ(clip->Crossfading(), row.fade) << row.in;
    EXPECT_EQ(clip->PartnerTime(), row.partner) << row.in;
    if (row.fade) {
      EXPECT_DOUBLE_EQ(clip->CrossfadeWeight(), row.weight) << row.in;
    }
  }
  t = -1;
  EXPECT_FALSE(clip->MapLoopTime(&t));
  EXPECT_EQ(t, -1);
  (void)clip->SetMemberLong("LoopBlendTicks", 0);  // jumps at the seam
  t = 19500000;
  EXPECT_TRUE(clip->MapLoopTime(&t));
  EXPECT_FALSE(clip->Crossfading());
  (void)clip->SetMemberInt("tsflags", 0);
  t = 5000000;
  EXPECT_FALSE(clip->MapLoopTime(&t));
  EXPECT_EQ(t, 5000000);
  t = INT64_MAX;  // far times fold without overflow
  (void)clip->SetMemberInt("tsflags", TS_ISLOOP);
  ASSERT_TRUE(clip->MapLoopTime(&t));
  EXPECT_EQ(t, 10000000 + (INT64_MAX - 10000000) % 10000000);

  EXPECT_EQ(clip->ApplyMediaTimeOffset(2000000), 2000000);
  set_var(clip, "qx7_MediaTimeOffset", 1.5);
  EXPECT_EQ(clip->ApplyMediaTimeOffset(2000000), 3500000);
  set_var(clip, "qx7_MediaTimeOffset", -0.0000015);
  EXPECT_EQ(clip->ApplyMediaTimeOffset(2000000), 1999999);  // toward zero
}

TEST(TimeVanda, LoopedClipReadsFoldedFramesAndBlendsThePartner) {
  tvtest::setup();
  a_ref r(A_REF_HERE);
  auto* clip = static_cast<test_clip*>(make_item(&r, "test_clip"));
  auto* reader = new tvtest::pattern_reader(16, 8, 3);
  clip->reader = reader;
  clip->loop = new tvtest::solid_reader(8, 8, 0);
  (void)clip->SetMuteVideo(false);
  set_span(clip, 0, 60000000);
  (void)clip->SetMemberLong("SnapPoint", 10000000);
  (void)clip->SetMemberLong("LoopEndPoint", 20000000);
  (void)clip->SetMemberInt("tsflags", TS_ISLOOP);
  render_request req;
  pixelimage* f = clip->RenderVideoFrame(&req, 5000000, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(reader->last_time, 15000000);
  EXPECT_TRUE(clip->IsRendered());
  // Without a blend the frame is the folded time's frame.
  pixelimage expect;
  ASSERT_EQ(reader->GetVideoFrame(15000000, nullptr)->CopyTo(&expect), VX_OK);
  EXPECT_EQ(std::memcmp(f->Row(0), expect.Row(0), 16 * 8 * 4), 0);
  // With a blend, 19.5 s is 3/4 of 19 s's frame and 1/4 of its partner at 9 s.
  (void)clip->SetMemberLong("LoopBlendTicks", 2000000);
  f = clip->RenderVideoFrame(&req, 19500000, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  pixelimage main_frame;
  ASSERT_EQ(reader->GetVideoFrame(19500000, nullptr)->CopyTo(&main_frame), VX_OK);
  pixelimage* partner = reader->GetVideoFrame(9500000, nullptr);
  ASSERT_EQ(partner->BlendInto(&main_frame, 63), VX_OK);  // a = trunc(0.25 × 255)
  EXPECT_EQ(std::memcmp(f->Row(0), main_frame.Row(0), 16 * 8 * 4), 0);
}

// ---- frame flags and compositing ------------------------------------------------------------------

TEST(TimeVanda, FrameFlagsApplyInOrder) {
  const struct {
    int32_t flags;
    argb in, corner;
  } rows[] = {
      {TS_FLAG_MAXIMUM_A_IN | TS_FLAG_REVERSE_A_IN, 0x80112233, 0x00112233},
      {TS_FLAG_MINIMUM_A_IN, 0x80112233, 0x00112233},
      {TS_FLAG_REVERSE_A_IN, 0x80112233, 0x7F112233},
      {0, 0x80112233, 0x80112233},
  };
  for (const auto& row : rows) {
    pixelimage img;
    ASSERT_EQ(img.Allocate(4, 4), VX_OK);
    img.Fill(&row.in);
    EXPECT_EQ(apply_frame_flags(row.flags, &img), K_OK);
    EXPECT_EQ(img.Row(0)[0], row.corner) << std::hex << row.flags;
  }
  pixelimage img;
  ASSERT_EQ(img.Allocate(2, 1), VX_OK);
  img.Row(0)[0] = 0xFF000001;
  img.Row(0)[1] = 0xFF000002;
  EXPECT_EQ(apply_frame_flags(TS_FLAG_FLIP_X, &img), K_OK);
  EXPECT_EQ(img.Row(0)[0], 0xFF000002u);
  EXPECT_EQ(apply_frame_flags(0, nullptr), K_FAIL);
}

TEST(TimeVanda, ChildrenArePlacedCroppedAndHiddenInTheParentFrame) {
  tvtest::setup();
  a_ref tr(A_REF_HERE), cr(A_REF_HERE);
  timevanda* track = make_track(&tr, 32, 32);
  // Odd sizes: a source pixel is met by the samples whose truncated coordinate hits it, so an even
  // size centred on a pixel edge reaches one pixel further.
  test_clip* clip = make_solid(&cr, 7, 7, 0xFFFF0000);
  ASSERT_EQ(track->AddChild(clip), K_OK);
  render_request req;
  set_var(clip, "qx7_OutputPositionX", 8);
  pixelimage* f = track->RenderVideoFrame(&req, 1000, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(track->GetRenderedFrame(), f);
  EXPECT_EQ(drawn_box(f).x1, 20);  // the middle (16) + 8, less half the clip's width
  EXPECT_EQ(drawn_box(f).x2, 27);
  EXPECT_EQ(drawn_box(f).y1, 12);
  EXPECT_EQ(drawn_box(f).y2, 19);
  EXPECT_EQ(f->Row(16)[24], 0xFFFE0000u);  // the colour blend gives 254, the alpha composed "over" 255

  // Output opacity −1 hides the clip unless the request draws hidden items; below −0.999 its parent
  // does not even render it.
  set_var(clip, "qx7_OutputOpacity", -1);
  pixelimage target;
  ASSERT_EQ(target.Allocate(32, 32), VX_OK);
  const argb clear = 0;
  target.Fill(&clear);
  pixelimage* own = clip->RenderVideoFrame(&req, 1000, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(clip->CompositeInto(own, &target, &req, 1000, nullptr, nullptr), K_OK);
  EXPECT_EQ(count_alpha_pixels(&target), 0);
  req.draw_hidden = 1;
  set_var(clip, "qx7_OutputOpacity", -0.99);
  EXPECT_EQ(clip->CompositeInto(own, &target, &req, 1000, nullptr, nullptr), K_OK);
  EXPECT_EQ(count_alpha_pixels(&target), 49);
  set_var(clip, "qx7_OutputOpacity", -0.9995);
  f = track->RenderVideoFrame(&req, 1000, nullptr, nullptr);
  EXPECT_EQ(count_alpha_pixels(f), 0);
  EXPECT_EQ(clip->Frame()->width, 1);  // a skipped child holds no pixels
  set_var(clip, "qx7_OutputOpacity", 0);

  // Crops: a crop larger than the frame draws nothing.
  set_var(clip, "qx7_SourceCropLeft", 2);
  set_var(clip, "qx7_SourceCropTop", 4);
  own = clip->RenderVideoFrame(&req, 1000, nullptr, nullptr);
  intrect cut;
  pixelimage view;
  EXPECT_EQ(clip->CropSource(1000, &cut, &view, nullptr), K_OK);
  EXPECT_EQ(view.width, 5);
  EXPECT_EQ(view.height, 3);
  target.Fill(&clear);
  EXPECT_EQ(clip->CompositeInto(own, &target, &req, 1000, nullptr, nullptr), K_OK);
  EXPECT_EQ(count_alpha_pixels(&target), 15);
  set_var(clip, "qx7_SourceCropRight", 6);
  EXPECT_EQ(clip->CropSource(1000, &cut, &view, nullptr), K_FAIL);
  target.Fill(&clear);
  EXPECT_EQ(clip->CompositeInto(own, &target, &req, 1000, nullptr, nullptr), K_FAIL);
  EXPECT_EQ(count_alpha_pixels(&target), 0);
  EXPECT_EQ(clip->CompositeInto(nullptr, &target, &req, 1000, nullptr, nullptr), K_FAIL);
}

TEST(TimeVanda, ChildrenDrawInSpanOrderDepthAndRotation) {
  tvtest::setup();
  a_ref tr(A_REF_HERE), ar(A_REF_HERE), br(A_REF_HERE);
  timevanda* track = make_track(&tr, 32, 32);
  test_clip* first = make_solid(&ar, 7, 7, 0xFF0000FF, 0, 2000000);
  test_clip* second = make_solid(&br, 7, 7, 0xFF00FF00, 2000001, 1000000);
  ASSERT_EQ(track->AddChild(first), K_OK);
  ASSERT_EQ(track->AddChild(second), K_OK);
  render_request req;
  // A child whose span ends exactly at t is drawn; one that starts at t + 1 is not.
  pixelimage* f = track->RenderVideoFrame(&req, 2000000, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Row(16)[16], 0xFF0000FEu);
  EXPECT_EQ(count_alpha_pixels(f), 49);
  // Both in time and overlapping: the first child is drawn last, on top.
  set_span(second, 0, 3000000);
  f = track->RenderVideoFrame(&req, 1000000, nullptr, nullptr);
  EXPECT_EQ(f->Row(16)[16], 0xFF0000FEu);
  // Sorted by depth, the nearer one is on top whatever the order; z = height halves the size and
  // the offset from the middle.
  (void)track->SetMemberInt("tsflags", TS_SORT_BY_DEPTH);
  set_var(first, "qx7_OutputPositionZ", 32);
  set_var(first, "qx7_OutputSizeX", 2);
  set_var(first, "qx7_OutputSizeY", 2);
  set_var(first, "qx7_OutputPositionX", 8);
  f = track->RenderVideoFrame(&req, 1000000, nullptr, nullptr);
  EXPECT_EQ(first->DepthMode(), TS_DEPTH_MODE);
  EXPECT_EQ(f->Row(16)[16], 0xFF00FE00u);  // the green one, at depth 0, is nearer
  EXPECT_EQ(f->Row(16)[22], 0xFF0000FEu);  // blue, 7 × 7 drawn about 16 + 4
  EXPECT_EQ(f->Row(16)[24], 0u);
  EXPECT_EQ(f->Row(20)[16], 0u);
  // z = twice the height shrinks it to nothing.
  set_var(first, "qx7_OutputPositionZ", 64);
  f = track->RenderVideoFrame(&req, 1000000, nullptr, nullptr);
  EXPECT_EQ(count_alpha_pixels(f), 49);
  (void)track->SetMemberInt("tsflags", 0);
  (void)second->SetMuteVideo(true);

  // 90° plus one whole turn: 5π/2, a 15 × 3 clip stands upright.
  a_ref wr(A_REF_HERE);
  test_clip* wide = make_solid(&wr, 15, 3, 0xFFFFFFFF);
  (void)first->SetMuteVideo(true);
  ASSERT_EQ(track->AddChild(wide), K_OK);
  set_var(wide, "qx7_RotationAngle", 90);
  set_var(wide, "qx7_FullRotations", 1);
  f = track->RenderVideoFrame(&req, 1000000, nullptr, nullptr);
  const intrect box = drawn_box(f);
  // (cos 5π/2 is not exactly 0, so edge samples may tip one pixel either way.)
  EXPECT_LE(box.x2 - box.x1, 5);
  EXPECT_GE(box.y2 - box.y1, 15);
  EXPECT_LE(box.y2 - box.y1, 17);
}

TEST(TimeVanda, TrackWithoutVisibleChildrenRendersNothing) {
  tvtest::setup();
  a_ref tr(A_REF_HERE), cr(A_REF_HERE);
  timevanda* track = make_track(&tr, 32, 32);
  render_request req;
  EXPECT_EQ(track->RenderVideoFrame(&req, 0, nullptr, nullptr), nullptr);  // no children
  test_clip* clip = make_solid(&cr, 8, 8, 0xFFFFFFFF);
  ASSERT_EQ(track->AddChild(clip), K_OK);
  (void)track->SetMemberInt("Width", 4);
  EXPECT_EQ(track->RenderVideoFrame(&req, 0, nullptr, nullptr), nullptr);  // below 8 pixels
  EXPECT_EQ(track->Frame()->width, 1);
  (void)track->SetMemberInt("Width", 32);
  (void)track->SetMuteVideo(true);
  EXPECT_EQ(track->RenderVideoFrame(&req, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(track->GetRenderedFrame(), nullptr);
}

TEST(TimeVanda, CropOutlineCoversTheOutsideOfTheScaledCrop) {
  tvtest::setup();
  a_ref cr(A_REF_HERE);
  test_clip* clip = make_solid(&cr, 40, 20, 0xFF000000);
  pixelimage target;
  ASSERT_EQ(target.Allocate(20, 10), VX_OK);
  const argb clear = 0;
  target.Fill(&clear);
  EXPECT_EQ(clip->DrawCropOutline(0, &target, 0xFFFFFFFF, nullptr, nullptr), K_BADARG);  // not rendered
  render_request req;
  ASSERT_NE(clip->RenderVideoFrame(&req, 0, nullptr, nullptr), nullptr);
  set_var(clip, "qx7_SourceCropLeft", 10);
  set_var(clip, "qx7_SourceCropBottom", 4);
  intrect out;
  ASSERT_EQ(clip->DrawCropOutline(0, &target, 0xFFFFFFFF, nullptr, &out), K_OK);
  EXPECT_EQ(out.x1, 10);
  EXPECT_EQ(out.y2, 16);
  EXPECT_EQ(target.Row(0)[4], 0xFFFEFEFEu);  // left of the scaled crop (x1 = 5), blended
  EXPECT_EQ(target.Row(2)[5], 0u);
  EXPECT_EQ(target.Row(8)[10], 0xFFFEFEFEu);  // below it (y2 = 8)
}

// ---- preview, determinism -------------------------------------------------------------------------

TEST(TimeVanda, PreviewIsAGreyThreeByThreeImageThatReadersCanHoldSafely) {
  tvtest::setup();
  a_ref tr(A_REF_HERE), cr(A_REF_HERE);
  timevanda* track = make_track(&tr, 16, 12);
  test_clip* clip = make_solid(&cr, 8, 8, 0xFF2040C0);
  ASSERT_EQ(track->AddChild(clip), K_OK);
  render_request req;
  set_preview_item(clip);
  pixelimage scratch;
  heapbuffer weights;
  ASSERT_NE(track->RenderVideoFrame(&req, 0, &scratch, &weights), nullptr);
  pixelimage view;
  {
    preview_read_lock lock;
    EXPECT_EQ(copy_preview_image(track, &view), nullptr);  // not the preview item
    ASSERT_EQ(copy_preview_image(clip, &view), &view);
    EXPECT_EQ(view.width, 48);
    EXPECT_EQ(view.height, 36);
    const uint8_t* px = reinterpret_cast<const uint8_t*>(view.Row(18) + 24);  // the middle
    EXPECT_NE(px[3], 0);
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
  }
  // A reader holds views while the compositing rebuilds the preview at changing sizes: the pixels
  // it looks at are never freed or moved under it (run under the sanitizers to see it).
  std::atomic<bool> done{false};
  std::thread reader([&] {
    uint64_t sum = 0;
    while (!done.load()) {
      preview_read_lock lock;
      pixelimage v;
      if (!copy_preview_image(clip, &v)) continue;
      for (int y = 0; y < v.height; y++)
        for (int x = 0; x < v.width; x++) sum += v.Row(y)[x];
    }
    EXPECT_GE(sum, 0u);
  });
  for (int i = 0; i < 60; i++) {
    (void)track->SetMemberInt("Width", 16 + (i % 5) * 8);
    (void)track->SetMemberInt("Height", 12 + (i % 3) * 8);
    ASSERT_NE(track->RenderVideoFrame(&req, 0, &scratch, &weights), nullptr);
  }
  done.store(true);
  reader.join();
  set_preview_item(nullptr);
  EXPECT_EQ(copy_preview_image(clip, &view), nullptr);
}

TEST(TimeVanda, TransformedTreeRendersTheSameBytesAcrossRunsAndThreads) {
  tvtest::setup();
  auto render = [](double quality, std::vector<uint8_t>* out) {
    a_ref refs[5] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE),
                     a_ref(A_REF_HERE)};
    timevanda* root = tvtest::make_four_layer_tree(refs, 96, 64, 40, 30);
    render_request req;
    req.quality = quality;
    pixelimage scratch;
    heapbuffer weights;
    for (int pass = 0; pass < 2; pass++) {
      pixelimage* f = root->RenderVideoFrame(&req, 1500000, &scratch, &weights);
      if (!f) return;
      std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(f->Row(0)),
                                 reinterpret_cast<uint8_t*>(f->Row(0) + f->width * f->height));
      if (pass == 0)
        *out = bytes;
      else if (bytes != *out)
        out->clear();  // a second pass over the same tree differs
    }
  };
  for (double quality : {0.0, 0.3}) {
    std::vector<uint8_t> first;
    render(quality, &first);
    ASSERT_EQ(first.size(), 96u * 64u * 4u);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint8_t b) { return b != 0; }), 1000);
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&render, &r, quality] { render(quality, &r); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(r == first) << quality;
  }
}

// The compositing splits each pass into bands of rows over the cores: one thread and eight give the
// same bytes, and these bytes (hashed) stay those of the frame as built since layers compose their alpha "over".
TEST(TimeVanda, CompositingSameBytesOnOneAndEightThreads) {
  tvtest::setup();
  struct Case {
    double quality;
    uint64_t hash;
  } cases[] = {{0.0, 0xf30a3f3afa68928cull}, {0.4, 0x71e9bdac908afc0cull}};
  for (const Case& c : cases) {
    std::vector<uint8_t> frames[2];
    int i = 0;
    for (int threads : {1, 8}) {
      renderbands::SetThreads(threads);
      a_ref refs[5] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE),
                       a_ref(A_REF_HERE)};
      timevanda* root = tvtest::make_four_layer_tree(refs, 640, 360, 320, 180);
      render_request req;
      req.quality = c.quality;
      pixelimage scratch;
      heapbuffer weights;
      pixelimage* f = root->RenderVideoFrame(&req, 1500000, &scratch, &weights);
      ASSERT_NE(f, nullptr);
      for (int y = 0; y < f->height; y++) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(f->Row(y));
        frames[i].insert(frames[i].end(), row, row + f->width * 4);
      }
      i++;
    }
    renderbands::SetThreads(0);
    EXPECT_TRUE(frames[0] == frames[1]) << c.quality;
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : frames[0]) h = (h ^ b) * 1099511628211ull;
    EXPECT_EQ(h, c.hash) << c.quality << std::hex << " 0x" << h;
  }
}
