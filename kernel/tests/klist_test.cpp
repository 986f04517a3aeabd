// Tests of counted objects and pointer lists: list order operations, ownership and reference counts.
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/kseenlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string order(klist& l) {
  std::string out;
  void** items = nullptr;
  int32_t n = 0;
  l.GetItems(&items, &n);
  for (int32_t i = 0; i < n; ++i) out += *static_cast<char*>(items[i]);
  return out;
}

// Counts its deletions, so that tests see who deleted what.
struct tracked : kcounted {
  explicit tracked(int* deaths) : deaths_(deaths) {}
  ~tracked() override { ++*deaths_; }
  int* deaths_;
};

TEST(klist, OrderOperations) {
  char a = 'a', b = 'b', c = 'c', d = 'd';
  klist l;
  EXPECT_EQ(l.AddFirst(&a), K_OK);
  EXPECT_EQ(order(l), "a");
  (void)l.AddLast(&b);
  (void)l.AddFirst(&c);
  EXPECT_EQ(order(l), "cab");
  EXPECT_EQ(l.MoveUp(&c), K_OK);  // first: nothing changes
  EXPECT_EQ(l.MoveDown(&b), K_OK);  // last: nothing changes
  EXPECT_EQ(order(l), "cab");
  (void)l.MoveDown(&c);
  EXPECT_EQ(order(l), "acb");
  (void)l.MoveToBack(&a);
  EXPECT_EQ(order(l), "cba");
  (void)l.MoveToFront(&a);
  EXPECT_EQ(order(l), "acb");
  (void)l.Reverse();
  EXPECT_EQ(order(l), "bca");
  EXPECT_EQ(l.MoveUp(&d), K_NOTFOUND);
  EXPECT_EQ(l.MoveToFront(&d), K_NOTFOUND);
  int32_t index = -1;
  EXPECT_EQ(l.IndexOf(&c, &index), K_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(l.AddLast(nullptr), K_NOMEM);
  EXPECT_EQ(l.PeekFirst(), &b);
  EXPECT_EQ(l.PeekLast(), &a);
  EXPECT_EQ(l.RemoveFirst(), &b);
  EXPECT_EQ(l.RemoveLast(), &a);
  EXPECT_EQ(l.Pop(), &c);
  EXPECT_EQ(l.Pop(), nullptr);
  EXPECT_EQ(l.PeekLast(), nullptr);
}

TEST(klist, RemoveTakesTheFirstOccurrence) {
  char a = 'a', b = 'b', x = 'x';
  klist l;
  EXPECT_EQ(l.Remove(&a), K_NOTFOUND);  // empty list
  (void)l.AddLast(&a);
  (void)l.AddLast(&b);
  (void)l.AddLast(&a);
  EXPECT_EQ(l.Remove(&a), K_OK);
  EXPECT_EQ(order(l), "ba");
  EXPECT_EQ(l.Remove(&x), K_FAIL);
  EXPECT_TRUE(l.Contains(&a));
  EXPECT_FALSE(l.Contains(&x));
}

TEST(klist, GrowsPastManyItemsAndSorts) {
  std::vector<char> letters;
  for (int i = 0; i < 2000; ++i) letters.push_back(static_cast<char>('z' - i % 26));
  klist l(true);
  for (char& c : letters) ASSERT_EQ(l.AddLast(&c), K_OK);
  EXPECT_EQ(l.GetCount(), 2000);
  (void)l.Sort([](const void* x, const void* y) {
    return **static_cast<char* const*>(x) - **static_cast<char* const*>(y);
  });
  std::string s = order(l);
  EXPECT_EQ(s.front(), 'a');
  EXPECT_EQ(s.back(), 'z');
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

TEST(klist, LockedListSurvivesConcurrentUse) {
  klist l(true);
  std::vector<int> values(4000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        (void)l.AddLast(&values[t * 1000 + i]);
        if (i % 3 == 0) (void)l.Remove(&values[t * 1000 + i]);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(l.GetCount(), 4 * (1000 - 334));
  scopedlock lock(nullptr);
  l.Lock(&lock);  // a walker holds the lock around the walk
  EXPECT_EQ(order(l).size(), static_cast<size_t>(l.GetCount()));
}

// The seen list answers from its hash set what a plain list answers by its scan, through every way a
// list changes (a pointer held twice stays seen until both are gone).
TEST(kseenlist, AnswersAsAPlainListThroughEveryChange) {
  char a = 'a', b = 'b', c = 'c', d = 'd';
  klist plain;
  kseenlist seen;
  const std::pair<const char*, std::function<void(klist&)>> steps[] = {
      {"add last", [&](klist& l) { (void)l.AddLast(&a); (void)l.AddLast(&b); }},
      {"add first", [&](klist& l) { (void)l.AddFirst(&c); }},
      {"a twice", [&](klist& l) { (void)l.AddLast(&a); }},
      {"remove one a", [&](klist& l) { (void)l.Remove(&a); }},
      {"remove absent", [&](klist& l) { (void)l.Remove(&d); }},
      {"push", [&](klist& l) { (void)l.Push(&d); }},
      {"pop", [&](klist& l) { (void)l.Pop(); }},
      {"remove first", [&](klist& l) { (void)l.RemoveFirst(); }},
      {"remove last", [&](klist& l) { (void)l.RemoveLast(); }},
      {"null", [&](klist& l) { (void)l.AddLast(nullptr); }},
      {"clear", [&](klist& l) { l.Clear(); }},
      {"again", [&](klist& l) { (void)l.AddLast(&d); }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    step(plain);
    step(seen);
    EXPECT_EQ(order(seen), order(plain));
    for (char* x : {&a, &b, &c, &d}) EXPECT_EQ(seen.Contains(x), plain.Contains(x)) << *x;
  }
}

TEST(kobjlist, OwnsAndDeletesItsItems) {
  int deaths = 0;
  {
    kobjlist l;
    auto* a = new tracked(&deaths);
    auto* b = new tracked(&deaths);
    EXPECT_EQ(l.Adopt(a), K_OK);
    EXPECT_EQ(l.AddLast(b), K_OK);
    EXPECT_EQ(a->GetOwner(), &l);
    EXPECT_EQ(l.AddLast(a), K_EXISTS);
    EXPECT_EQ(l.Adopt(a), K_EXISTS);  // not deleted: it is still in the list
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(l.RemoveAndDelete(b), K_OK);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(l.RemoveAndDelete(b), K_NOTFOUND);
    EXPECT_EQ(l.Adopt(nullptr), K_FAIL);
  }
  EXPECT_EQ(deaths, 2);
}

TEST(kobjlist, AddingMovesTheItemFromItsFormerOwner) {
  int deaths = 0;
  kobjlist first, second;
  auto* item = new tracked(&deaths);
  (void)first.Adopt(item);
  EXPECT_EQ(second.AddLast(item), K_OK);
  EXPECT_EQ(first.GetCount(), 0);
  EXPECT_EQ(second.GetCount(), 1);
  EXPECT_EQ(item->GetOwner(), &second);
  // Taken out of its owner, it has no owner any more.
  EXPECT_EQ(second.RemoveFirst(), item);
  EXPECT_EQ(item->GetOwner(), nullptr);
  delete item;
  EXPECT_EQ(deaths, 1);
}

TEST(kcounted, LastReleaseDeletesThroughTheOwner) {
  int deaths = 0;
  kobjlist l;
  auto* item = new tracked(&deaths);
  (void)l.Adopt(item);
  item->AddRef();
  item->AddRef();
  EXPECT_FALSE(item->ReleaseRef());
  EXPECT_EQ(deaths, 0);
  EXPECT_TRUE(item->ReleaseRef());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(l.GetCount(), 0);
  // Without an owner nothing is deleted.
  tracked loose(&deaths);
  loose.AddRef();
  EXPECT_FALSE(loose.ReleaseRef());
  EXPECT_EQ(loose.GetRefCount(), 0);
}

// Whatever way an owner list deletes an object, the object is told first, while it is still whole (its
// own override answers), so that it can stop the threads that call it before its type unwinds.
TEST(kcounted, EveryDeletionByTheOwnerTellsTheObjectFirst) {
  struct retiring : kcounted {
    explicit retiring(std::string* log) : log(log) {}
    void BeforeDelete() override { *log += 'b'; }
    ~retiring() override { *log += 'd'; }
    std::string* log;
  };
  const std::vector<std::pair<const char*, std::function<void(kobjlist&, retiring*)>>> ways = {
      {"RemoveAndDelete", [](kobjlist& l, retiring* r) { (void)l.RemoveAndDelete(r); }},
      {"last ReleaseRef", [](kobjlist&, retiring* r) {
         (void)r->AddRef();
         (void)r->ReleaseRef();
       }},
      {"Clear", [](kobjlist& l, retiring*) { (void)l.Clear(); }},
      {"RemoveAndDeleteWhere",
       [](kobjlist& l, retiring*) { (void)l.RemoveAndDeleteWhere([](void*, void*) { return true; }, nullptr); }},
      {"the list's end", [](kobjlist&, retiring*) {}},
  };
  for (const auto& [name, way] : ways) {
    std::string log;
    {
      kobjlist l;
      auto* r = new retiring(&log);
      ASSERT_EQ(l.Adopt(r), K_OK);
      way(l, r);
    }
    EXPECT_EQ(log, "bd") << name;
  }
}

// A destructor may take locks of its own (a cache letting go of its entry) that other threads hold while
// they add to the same list: the owner's lock must be free while it runs, or the two deadlock.
TEST(kcounted, LastReleaseDeletesOutsideTheOwnersLock) {
  struct probe : kcounted {
    std::function<void()> on_delete;
    ~probe() override { on_delete(); }
  };
  kobjlist l;
  l.EnableLocking();
  std::thread other;
  std::atomic<bool> locked{false};
  bool free_while_deleting = false;
  auto* p = new probe;
  p->on_delete = [&] {
    other = std::thread([&] {
      scopedlock lock;
      l.Lock(&lock);
      locked = true;
    });
    free_while_deleting = poll_until([&] { return locked.load(); }, std::chrono::milliseconds(1),
                                     std::chrono::seconds(5));
  };
  (void)l.Adopt(p);
  p->AddRef();
  EXPECT_TRUE(p->ReleaseRef());
  other.join();
  EXPECT_TRUE(free_while_deleting);
}

TEST(kcounted, CountsAreExactAcrossThreads) {
  int deaths = 0;
  tracked item(&deaths);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) {
        item.AddRef();
        item.DropRef();
        item.AddRef();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(item.GetRefCount(), 800000);
}

// An item that keeps its index for a list that keeps no order, as the kernel's objects do.
struct placed : kcounted {
  explicit placed(std::atomic<int>* deaths) : deaths_(deaths) {}
  ~placed() override { deaths_->fetch_add(1); }
  std::atomic<int32_t>* PlaceInOwner() override { return &place_; }
  std::atomic<int>* deaths_;
  std::atomic<int32_t> place_{-1};
};

// A list that keeps no order takes out exactly the item asked for, through every way its items move,
// and finds each at its index: after a reordering one search puts every index right again, so letting
// go of the items one by one passes over at most one list's worth of items, however many they are.
TEST(kobjlist, AListThatKeepsNoOrderTakesOutTheItemAskedForWithoutSearching) {
  constexpr int kItems = 300;
  const std::pair<const char*, std::function<void(kobjlist&, std::vector<placed*>&, std::atomic<int>*)>> ways[] = {
      {"none", [](kobjlist&, std::vector<placed*>&, std::atomic<int>*) {}},
      {"sort", [](kobjlist& l, std::vector<placed*>&, std::atomic<int>*) {
         (void)l.Sort([](const void* x, const void* y) {
           const auto* a = *static_cast<void* const*>(x);
           const auto* b = *static_cast<void* const*>(y);
           return a < b ? 1 : a > b ? -1 : 0;  // by address, downwards: nearly every item moves
         });
       }},
      {"reverse", [](kobjlist& l, std::vector<placed*>&, std::atomic<int>*) { (void)l.Reverse(); }},
      {"move to front, up, down and to back",
       [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>*) {
         (void)l.MoveToFront(live[200]);
         (void)l.MoveUp(live[100]);
         (void)l.MoveDown(live[5]);
         (void)l.MoveToBack(live[0]);
       }},
      {"adopted first", [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>* deaths) {
         live.push_back(new placed(deaths));
         (void)l.AdoptFirst(live.back());
       }},
      {"added first", [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>* deaths) {
         live.push_back(new placed(deaths));
         (void)l.AddFirst(live.back());
       }},
      {"first taken out", [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>*) {
         auto* first = static_cast<placed*>(static_cast<kcounted*>(l.RemoveFirst()));
         live.erase(std::find(live.begin(), live.end(), first));
         delete first;
       }},
      {"every third deleted", [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>*) {
         std::vector<void*> doomed;
         for (size_t i = 0; i < live.size(); i += 3) doomed.push_back(live[i]);
         auto in_doomed = [](void* item, void* context) {
           auto* d = static_cast<std::vector<void*>*>(context);
           return std::find(d->begin(), d->end(), item) != d->end();
         };
         EXPECT_EQ(l.RemoveAndDeleteWhere(in_doomed, &doomed), static_cast<int32_t>(doomed.size()));
         std::erase_if(live, [&](placed* p) { return std::find(doomed.begin(), doomed.end(), p) != doomed.end(); });
       }},
      {"moved to another list and back", [](kobjlist& l, std::vector<placed*>& live, std::atomic<int>*) {
         kobjlist other;
         for (size_t i = 0; i < live.size(); i += 2) ASSERT_EQ(other.AddLast(live[i]), K_OK);
         for (size_t i = 0; i < live.size(); i += 4) ASSERT_EQ(l.AddLast(live[i]), K_OK);
         while (void* item = other.RemoveLast()) ASSERT_EQ(l.AddLast(item), K_OK);
       }},
  };
  std::mt19937 rng(11);
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    std::atomic<int> deaths{0};
    int made = kItems;
    kobjlist l;
    l.KeepNoOrder();
    std::vector<placed*> live;
    for (int i = 0; i < kItems; i++) {
      live.push_back(new placed(&deaths));
      ASSERT_EQ(l.Adopt(live.back()), K_OK);
    }
    way(l, live, &deaths);
    made += static_cast<int>(live.size()) + deaths.load() - kItems;
    std::shuffle(live.begin(), live.end(), rng);
    const uint64_t passed = kobjlist::ItemsPassedOnThisThread();
    while (!live.empty()) {
      placed* p = live.back();
      live.pop_back();
      ASSERT_EQ(p->GetOwner(), &l);
      if (live.size() % 2) {
        ASSERT_EQ(l.RemoveAndDelete(p), K_OK);
      } else {
        p->AddRef();
        ASSERT_TRUE(p->ReleaseRef());
      }
      ASSERT_EQ(l.GetCount(), static_cast<int32_t>(live.size()));
      // The others are all still there, each once.
      std::vector<void*> held(l.Items(), l.Items() + l.GetCount());
      std::sort(held.begin(), held.end());
      std::vector<void*> expected(live.begin(), live.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(held, expected);
    }
    EXPECT_EQ(deaths.load(), made);
    EXPECT_LE(kobjlist::ItemsPassedOnThisThread() - passed, static_cast<uint64_t>(kItems + 1));
  }
}

// Items added, let go and moved out and back by several threads at once, while another walks the list
// under its lock, as the auto-save and the kernel's end walk theirs: every walk sees whole items owned
// by the list, and at the end each item was deleted once.
TEST(kobjlist, AListThatKeepsNoOrderStaysWholeUnderConcurrentUse) {
  std::atomic<int> deaths{0};
  constexpr int kThreads = 4, kRounds = 3000;
  {
    kobjlist l;
    l.EnableLocking();
    l.KeepNoOrder();
    std::atomic<bool> done{false};
    std::atomic<int> walks{0};
    std::thread walker([&] {
      do {
        scopedlock lock;
        l.Lock(&lock);
        for (kcounted* item : kitems<kcounted>(l)) ASSERT_EQ(item->GetOwner(), &l);
        walks.fetch_add(1);
      } while (!done.load());
    });
    // The changing threads begin once the walker walks, so that on a loaded machine the walks and the
    // changes still meet.
    while (walks.load() == 0) std::this_thread::yield();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t));
        kobjlist aside;  // this thread's own: the shared list's lock is the only one taken
        std::vector<placed*> mine;
        for (int i = 0; i < kRounds; i++) {
          auto* p = new placed(&deaths);
          ASSERT_EQ(l.Adopt(p), K_OK);
          p->AddRef();
          mine.push_back(p);
          if (rng() % 4 == 0) {
            ASSERT_EQ(aside.AddLast(p), K_OK);  // moved out, and back below
          }
          if (rng() % 3 == 0) {
            const size_t at = rng() % mine.size();
            placed* q = mine[at];
            mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(at));
            if (q->GetOwner() == &aside) {
              ASSERT_EQ(l.AddLast(q), K_OK);
            }
            ASSERT_TRUE(q->ReleaseRef());
          }
        }
        for (placed* q : mine) ASSERT_TRUE(q->ReleaseRef());  // deleted by whichever list holds it
      });
    for (auto& th : threads) th.join();
    done.store(true);
    walker.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(l.GetCount(), 0);
  }
  EXPECT_EQ(deaths.load(), kThreads * kRounds);
}

TEST(kobjlist, StringListsAndTheirOrder) {
  kobjlist l;
  kstring* up = add_string_to_list(&l, "ABC", true);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(add_string_to_list(&l, "ABC", true), up);
  kstring* low = add_string_to_list(&l, "abc", true);  // exact comparison: a second entry
  EXPECT_NE(low, up);
  add_string_to_list(&l, "Zed", false);
  add_string_to_list(&l, "apple", false);
  EXPECT_EQ(add_string_to_list(&l, "", false), nullptr);
  EXPECT_EQ(add_string_to_list(nullptr, "x", false), nullptr);
  EXPECT_EQ(l.GetCount(), 4);
  (void)l.Sort(compare_kstring_items);
  void** items = nullptr;
  int32_t n = 0;
  EXPECT_EQ(list_snapshot(&l, &items, &n), K_OK);
  EXPECT_STREQ(static_cast<kstring*>(static_cast<kcounted*>(items[2]))->GetText(), "apple");
  EXPECT_STREQ(static_cast<kstring*>(static_cast<kcounted*>(items[3]))->GetText(), "Zed");
  kobjlist empty;
  EXPECT_EQ(list_snapshot(&empty, &items, &n), K_EMPTY);
  EXPECT_EQ(list_snapshot(nullptr, &items, &n), K_BADARG);
}

}  // namespace
