// Tests of history: adding, stepping back and forward, the size bounds and the listings.
#include "kernel/i_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// A history and a set of visited objects.
struct fixture {
  a_ref hist{"history", "h", 0, A_REF_HERE};
  std::vector<a_ref*> pages;

  // Makes n objects named "p0", "p1" and so on. Each reference in the list keeps its object alive
  // whatever the history drops.
  explicit fixture(int n) {
    for (int i = 0; i < n; i++) pages.push_back(new a_ref("object", ("p" + std::to_string(i)).c_str(), 0, A_REF_HERE));
  }
  // The history goes first, giving up its references while the pages still exist.
  ~fixture() {
    (void)hist.Release();
    for (a_ref* p : pages) delete p;
  }
  history* h() { return dynamic_cast<history*>(hist.member); }
  object* page(int i) { return pages[i]->member; }
  // The indexes of the listed items, in listing order.
  std::vector<int> indexes(object** items, int32_t count) {
    // Items are matched by pointer, not by name. An item that is none of the pages is skipped, so
    // the result comes out shorter and the comparison fails.
    std::vector<int> out;
    for (int32_t i = 0; i < count; i++)
      for (size_t p = 0; p < pages.size(); p++)
        if (items[i] == page(static_cast<int>(p))) out.push_back(static_cast<int>(p));
    return out;
  }
  // An empty history and a failed listing both give an empty vector; tests that need to tell them
  // apart call ListItems themselves.
  std::vector<int> all() {
    klist out;
    kobjlist refs;
    object** items = nullptr;
    int32_t count = 0;
    if (h()->ListItems(&out, &refs, &items, &count) != K_OK) return {};
    return indexes(items, count);
  }
};

// Runs before every test, so registering the class again in the same process must answer K_OK too.
// A failed assertion here leaves only this function, not the calling test.
void setup() {
  ktest::the_kernel();
  ASSERT_EQ(register_history_class(), K_OK);
}

TEST(History, NewHistoryIsEmptyWithSizeFive) {
  setup();
  fixture f(0);
  ASSERT_NE(f.h(), nullptr);
  ASSERT_NE(f.h()->GetItems(), nullptr);
  EXPECT_EQ(f.h()->GetCount(), 0);
  EXPECT_EQ(f.h()->GetPosition(), 0);
  // A new history reads 5, the class's minimum, and not the 10 that the class holds as
  // HistorySizeDefault.
  EXPECT_EQ(f.h()->GetSize(), 5);
  EXPECT_EQ(f.h()->GetMemberInt("HistorySize", -1), 5);
  EXPECT_FALSE(f.h()->CanGoBack());
  EXPECT_FALSE(f.h()->CanGoForward());
  EXPECT_EQ(f.h()->Back(), nullptr);
  EXPECT_EQ(f.h()->Add(nullptr), K_BADARG);
  klist out;
  kobjlist refs;
  object** items = nullptr;
  int32_t count = 0;
  EXPECT_EQ(f.h()->ListItems(&out, &refs, &items, &count), K_EMPTY);
  // The history is empty here as well, so K_BADARG shows that missing output lists are checked
  // before emptiness.
  EXPECT_EQ(f.h()->ListItems(nullptr, &refs, &items, &count), K_BADARG);
  EXPECT_EQ(f.h()->ListBefore(&out, &refs, &items, &count), K_EMPTY);
  EXPECT_EQ(f.h()->ListAfter(&out, nullptr, &items, &count), K_BADARG);
  a_class* c = find_class("history");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMemberInt("HistorySizeMinimum", 0), 5);
  EXPECT_EQ(c->GetMemberInt("HistorySizeDefault", 0), 10);
  EXPECT_EQ(c->GetMemberInt("HistorySizeMaximum", 0), 50);
}

TEST(History, BackForwardAndAddFromTheMiddle) {
  setup();
  fixture f(4);
  history* h = f.h();
  // Each Add moves the position to the new item, so after three adds it is 2.
  for (int i = 0; i < 3; i++) ASSERT_EQ(h->Add(f.page(i)), K_OK);
  EXPECT_EQ(f.all(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(h->GetPosition(), 2);
  EXPECT_EQ(h->Forward(), nullptr);  // at the end: nothing, position kept
  EXPECT_EQ(h->GetPosition(), 2);
  EXPECT_EQ(h->Back(), f.page(1));
  EXPECT_EQ(h->GetPosition(), 1);
  EXPECT_EQ(h->Back(), f.page(0));
  EXPECT_EQ(h->Back(), nullptr);  // at the start
  EXPECT_EQ(h->GetPosition(), 0);
  EXPECT_EQ(h->Forward(), f.page(1));
  EXPECT_TRUE(h->CanGoBack());
  EXPECT_TRUE(h->CanGoForward());
  // The position is 1 in the list 0, 1, 2. Adding page 3 cuts everything after index 1, which is
  // page 2, then appends, giving 0, 1, 3 with position 2.
  ASSERT_EQ(h->Add(f.page(3)), K_OK);  // drops the forward part
  EXPECT_EQ(f.all(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(h->GetPosition(), 2);
  // The one reference left is the fixture's own.
  EXPECT_EQ(f.page(2)->GetRefCount(), 1);  // released by the history
  // An object already listed only moves the position to it.
  ASSERT_EQ(h->Add(f.page(0)), K_OK);
  EXPECT_EQ(f.all(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(h->GetPosition(), 0);
}

TEST(History, SizeBoundsTrimTheOldest) {
  setup();
  fixture f(6);
  history* h = f.h();
  // Sizes are held between 5 and 50: 3 and -1 read as 5, 80 reads as 50, and 7 is kept. The member
  // read after GetSize must give the bounded value too, not the stored one.
  struct {
    int32_t stored, read;
  } cases[] = {{3, 5}, {80, 50}, {-1, 5}, {7, 7}};
  for (const auto& c : cases) {
    ASSERT_EQ(h->SetMemberInt("HistorySize", c.stored), K_OK);
    EXPECT_EQ(h->GetSize(), c.read) << c.stored;
    EXPECT_EQ(h->GetMemberInt("HistorySize", 0), c.read) << c.stored;
  }
  ASSERT_EQ(h->SetMemberInt("HistorySize", 5), K_OK);
  // The sixth add exceeds the size of 5, so page 0 falls out at the front. The position is then 4,
  // the index of the last of the five items left.
  for (int i = 0; i < 6; i++) ASSERT_EQ(h->Add(f.page(i)), K_OK);
  EXPECT_EQ(f.all(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(h->GetPosition(), 4);
  // A position written out of range is brought back at the next read.
  ASSERT_EQ(h->SetMemberInt("HistoryPosition", 99), K_OK);
  EXPECT_EQ(h->GetPosition(), 4);
  EXPECT_EQ(h->GetMemberInt("HistoryPosition", 0), 4);
  // The valid range is 0 to count - 1, so with five items 99 became 4 and -3 becomes 0.
  ASSERT_EQ(h->SetMemberInt("HistoryPosition", -3), K_OK);
  EXPECT_EQ(h->GetPosition(), 0);
}

TEST(History, ListingsAroundThePosition) {
  setup();
  fixture f(5);
  history* h = f.h();
  for (int i = 0; i < 5; i++) ASSERT_EQ(h->Add(f.page(i)), K_OK);
  ASSERT_EQ(h->SetMemberInt("HistoryPosition", 2), K_OK);
  klist out;
  kobjlist refs;
  object** items = nullptr;
  int32_t count = 0;
  // Lists backwards from the position, nearest first, without the current item: from position 2
  // that is 1, then 0.
  ASSERT_EQ(h->ListBefore(&out, &refs, &items, &count), K_OK);
  EXPECT_EQ(f.indexes(items, count), (std::vector<int>{1, 0}));
  ASSERT_EQ(refs.GetCount(), 2);
  // The references are named by the item's index in the history, not by its place in the listing,
  // so the first one here is "idx1".
  EXPECT_STREQ(kitem<a_ref>(refs.Items()[0])->GetName(), "idx1");
  EXPECT_STREQ(kitem<a_ref>(refs.Items()[1])->GetName(), "idx0");
  EXPECT_EQ(kitem<a_ref>(refs.Items()[0])->member, f.page(1));
  // The same lists are passed again without clearing. The count stays at 2 instead of growing to
  // 4, so each listing must replace the earlier contents.
  ASSERT_EQ(h->ListAfter(&out, &refs, &items, &count), K_OK);
  EXPECT_EQ(f.indexes(items, count), (std::vector<int>{3, 4}));
  ASSERT_EQ(refs.GetCount(), 2);
  EXPECT_STREQ(kitem<a_ref>(refs.Items()[0])->GetName(), "idx3");
  ASSERT_EQ(h->SetMemberInt("HistoryPosition", 0), K_OK);
  // K_EMPTY must also reset the outputs, or a caller that ignores the result would still see the
  // two items of the listing before.
  EXPECT_EQ(h->ListBefore(&out, &refs, &items, &count), K_EMPTY);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(refs.GetCount(), 0);
  ASSERT_EQ(h->SetMemberInt("HistoryPosition", 4), K_OK);
  // The mirror case: from the last index, 4, nothing lies ahead.
  EXPECT_EQ(h->ListAfter(&out, &refs, &items, &count), K_EMPTY);
}

}  // namespace
