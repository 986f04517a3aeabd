// Tests of ptrarray and ownedarray: order, removal, moves, sorting, ownership and growth.
#include "sos/vekpix/ptrarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sos/ktext/kresult.h"

namespace {

// Exercises ptrarray and ownedarray with small one-letter objects, so an expected order can be
// written as a string. An item may carry a counter that its destructor raises, which is how the
// ownership test tells a removed item from a deleted one. The fixture hands the array only the
// addresses of its own items, and names() turns the array back into letters for comparison. The
// last test goes lower and checks the block size in bytes and the raw pointer list.
class item : public rootobject {
 public:
  explicit item(char n, int* deaths = nullptr) : name(n), deaths_(deaths) {}
  ~item() override {
    if (deaths_) ++*deaths_;
  }
  char name;

 private:
  int* deaths_;
};

std::string names(const ptrarray& a) {
  std::string s;
  for (uint64_t i = 0; i < a.GetCount(); ++i) s += static_cast<item*>(a.At(i))->name;
  return s;
}

struct Fixture {
  // Declared before the array, so the array is destroyed first, while the items it points to still
  // exist.
  item A{'A'}, B{'B'}, C{'C'}, D{'D'}, E{'E'};
  ptrarray a;
  // Empties the array first, so a test can call it again for a new starting order. That relies on
  // a ptrarray leaving cleared items alive, since these are members of the fixture.
  void fill(std::initializer_list<item*> items) {
    (void)a.Clear();
    for (item* i : items) EXPECT_EQ(a.Push(i), VX_OK);
  }
};

}  // namespace

TEST(PtrArray, PushPopFirstLast) {
  Fixture f;
  EXPECT_EQ(f.a.First(), nullptr);
  EXPECT_EQ(f.a.Last(), nullptr);
  EXPECT_EQ(f.a.PopFirst(), nullptr);
  EXPECT_EQ(f.a.PopLast(), nullptr);
  // Null is refused with a different code by each call: VX_NOMEM here, VX_FAIL from PushOrDelete.
  EXPECT_EQ(f.a.Push(nullptr), VX_NOMEM);
  EXPECT_EQ(f.a.GetCount(), 0u);
  EXPECT_EQ(f.a.PushOrDelete(nullptr), VX_FAIL);
  f.fill({&f.A, &f.B, &f.C});
  EXPECT_EQ(f.a.First(), &f.A);
  EXPECT_EQ(f.a.Last(), &f.C);
  EXPECT_EQ(f.a.PopFirst(), &f.A);
  EXPECT_EQ(names(f.a), "BC");
  EXPECT_EQ(f.a.PopLast(), &f.C);
  EXPECT_EQ(names(f.a), "B");
  EXPECT_EQ(f.a.At(1), nullptr);
}

TEST(PtrArray, RemoveAndSearchByIdentity) {
  Fixture f;
  f.fill({&f.A, &f.B, &f.A});
  // A is in the array twice and only its first place goes: A B A becomes B A, so A is then found
  // at index 1.
  EXPECT_EQ(f.a.Remove(&f.A), VX_OK);
  EXPECT_EQ(names(f.a), "BA");
  EXPECT_EQ(f.a.IndexOf(&f.A), 1);
  EXPECT_EQ(f.a.IndexOf(&f.C), -1);
  EXPECT_EQ(f.a.IndexOf(nullptr), -1);
  EXPECT_TRUE(f.a.Contains(&f.B));
  EXPECT_FALSE(f.a.Contains(&f.C));
  EXPECT_EQ(f.a.Remove(&f.C), VX_NOTFOUND);
  EXPECT_EQ(f.a.Delete(&f.C), VX_NOTFOUND);
  (void)f.a.Clear();
  EXPECT_EQ(f.a.Remove(&f.A), VX_NOTFOUND);
}

TEST(PtrArray, MovesKeepTheOtherItemsInOrder) {
  // Up means towards the front: C moved up in ABCD gives ACBD. An item already at the end it is
  // sent to stays there, and the move still returns VX_OK.
  struct Case {
    const char* op;
    char target;
    const char* after;
  } cases[] = {
      {"front", 'C', "CABD"}, {"front", 'A', "ABCD"}, {"back", 'A', "BCDA"}, {"back", 'D', "ABCD"},
      {"up", 'A', "ABCD"},    {"up", 'C', "ACBD"},    {"down", 'D', "ABCD"}, {"down", 'B', "ACBD"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fill({&f.A, &f.B, &f.C, &f.D});
    item* all[] = {&f.A, &f.B, &f.C, &f.D};
    item* t = all[c.target - 'A'];
    std::string op = c.op;
    int32_t r = op == "front" ? f.a.MoveToFront(t) : op == "back" ? f.a.MoveToBack(t) : op == "up" ? f.a.MoveUp(t) : f.a.MoveDown(t);
    EXPECT_EQ(r, VX_OK) << op << c.target;
    EXPECT_EQ(names(f.a), c.after) << op << c.target;
    EXPECT_EQ(op == "front" ? f.a.MoveToFront(&f.E) : op == "back" ? f.a.MoveToBack(&f.E) : op == "up" ? f.a.MoveUp(&f.E) : f.a.MoveDown(&f.E),
              VX_NOTFOUND);
    EXPECT_EQ(names(f.a), c.after);
  }
}

TEST(PtrArray, ReverseAndSort) {
  Fixture f;
  f.fill({&f.A, &f.B, &f.C, &f.D, &f.E});
  f.a.Reverse();
  EXPECT_EQ(names(f.a), "EDCBA");
  f.fill({&f.C, &f.E, &f.A, &f.D, &f.B});
  // The comparator receives the addresses of two slots, not the items, hence the extra
  // dereference.
  f.a.Sort([](const void* x, const void* y) {
    const item* a = *static_cast<item* const*>(x);
    const item* b = *static_cast<item* const*>(y);
    return a->name - b->name;
  });
  EXPECT_EQ(names(f.a), "ABCDE");
  f.a.Sort(nullptr);
  EXPECT_EQ(names(f.a), "ABCDE");
  f.fill({&f.B});
  f.a.Reverse();
  f.a.Sort([](const void*, const void*) -> int { ADD_FAILURE() << "single item compared"; return 0; });
  EXPECT_EQ(names(f.a), "B");
}

TEST(PtrArray, ClearingAPtrArrayLeavesItemsClearingAnOwnedArrayDeletesThem) {
  int deaths = 0;
  item* x = new item('x', &deaths);
  item* y = new item('y', &deaths);
  {
    ptrarray refs;
    ASSERT_EQ(refs.Push(x), VX_OK);
    ASSERT_EQ(refs.Push(y), VX_OK);
    (void)refs.Clear();
  }
  // Still zero after both the Clear and the destructor, so x and y are alive and can go to the
  // owning array next.
  EXPECT_EQ(deaths, 0);
  {
    ownedarray owned;
    ASSERT_EQ(owned.Push(x), VX_OK);
    ASSERT_EQ(owned.Push(y), VX_OK);
    ASSERT_EQ(owned.PushOrDelete(new item('z', &deaths)), VX_OK);
    EXPECT_EQ(owned.Delete(y), VX_OK);
    EXPECT_EQ(deaths, 1);
    owned.Clear();
    EXPECT_EQ(deaths, 3);
    ASSERT_EQ(owned.Push(new item('w', &deaths)), VX_OK);
  }
  EXPECT_EQ(deaths, 4);  // the destructor deletes what is left
}

TEST(PtrArray, GrowsInWholeBlocksAndExposesItems) {
  // Must exceed the highest index used, per_block: 128 with 8-byte pointers, 256 with 4-byte ones.
  std::vector<item> items(300, item('i'));
  ptrarray a;
  const uint64_t per_block = 1024 / sizeof(rootobject*);
  for (uint64_t i = 0; i < per_block; ++i) ASSERT_EQ(a.Push(&items[i]), VX_OK);
  EXPECT_EQ(a.GetSize(), 1024u);
  ASSERT_EQ(a.Push(&items[per_block]), VX_OK);
  // GetSize counts bytes, not items: one pointer more than fits in 1024 adds a whole second block.
  EXPECT_EQ(a.GetSize(), 2048u);
  for (uint64_t i = 0; i <= per_block; ++i) ASSERT_EQ(a.At(i), &items[i]);
  rootobject** list = nullptr;
  uint64_t count = 0;
  EXPECT_EQ(array_items(&a, &list, &count), VX_OK);
  EXPECT_EQ(count, per_block + 1);
  EXPECT_EQ(list[5], &items[5]);
  (void)a.Clear();
  EXPECT_EQ(array_items(&a, &list, &count), VX_END);
  EXPECT_EQ(array_items(nullptr, &list, &count), VX_BADARG);
  EXPECT_EQ(array_items(&a, nullptr, &count), VX_BADARG);
  EXPECT_EQ(a.GetSize(), 2048u);  // removal never shrinks the block
}
