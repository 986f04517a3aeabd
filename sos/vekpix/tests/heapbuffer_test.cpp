// Tests of heapbuffer and the block pool: sizes, content on growth, pool order, reuse and capacity.
#include "sos/vekpix/heapbuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {

// Takes every block out of the pool so that a test starts from an empty pool.
std::vector<std::unique_ptr<heapbuffer>> drain_pool() {
  std::vector<std::unique_ptr<heapbuffer>> held;
  while (heapbuffer_pool_count() > 0) {
    held.push_back(std::make_unique<heapbuffer>());
    EXPECT_EQ(held.back()->Reserve(1), VX_OK);
  }
  return held;
}

}  // namespace

TEST(HeapBuffer, SizesRoundUpToWholeBlocksAndNeverShrink) {
  struct Case {
    uint64_t first, second, size;
  } cases[] = {{1, 0, 1024}, {1024, 0, 1024}, {1025, 0, 2048}, {2048, 100, 2048}, {1, 3000, 3072}};
  for (const Case& c : cases) {
    heapbuffer b;
    ASSERT_EQ(b.Reserve(c.first), VX_OK);
    EXPECT_EQ(b.GetData()[0], 0) << c.first;
    if (c.second) {
      ASSERT_EQ(b.Reserve(c.second), VX_OK);
    }
    EXPECT_EQ(b.GetSize(), c.size) << c.first << " then " << c.second;
  }
}

TEST(HeapBuffer, GrowingKeepsContentAndSendsSmallBlockToPool) {
  auto held = drain_pool();
  heapbuffer b;
  ASSERT_EQ(b.Reserve(1), VX_OK);
  for (int i = 0; i < 1024; ++i) b.GetData()[i] = static_cast<uint8_t>(i * 7);
  uint8_t* old = b.GetData();
  ASSERT_EQ(b.Reserve(3000), VX_OK);
  EXPECT_EQ(b.GetSize(), 3072u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(b.GetData()[i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_EQ(heapbuffer_pool_count(), 1u);
  heapbuffer other;
  ASSERT_EQ(other.Reserve(10), VX_OK);
  EXPECT_EQ(other.GetData(), old);
  EXPECT_EQ(other.GetData()[0], 0);
}

TEST(HeapBuffer, PoolHandsBackOldestBlockFirst) {
  auto held = drain_pool();
  heapbuffer a, b, c;
  ASSERT_EQ(a.Reserve(1), VX_OK);
  ASSERT_EQ(b.Reserve(1), VX_OK);
  ASSERT_EQ(c.Reserve(5000), VX_OK);
  uint8_t* pa = a.GetData();
  uint8_t* pb = b.GetData();
  b.Free();
  a.Free();
  c.Free();  // not a small block: back to the system
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(heapbuffer_pool_count(), 2u);
  heapbuffer x, y, z;
  ASSERT_EQ(x.Reserve(10), VX_OK);
  ASSERT_EQ(y.Reserve(1024), VX_OK);
  EXPECT_EQ(x.GetData(), pb);
  EXPECT_EQ(y.GetData(), pa);
  ASSERT_EQ(z.Reserve(1), VX_OK);  // pool empty: a fresh block
  EXPECT_NE(z.GetData(), pa);
  EXPECT_NE(z.GetData(), pb);
}

TEST(HeapBuffer, FullPoolSendsBlocksToTheSystem) {
  // With 8-byte pointers the 65,536-byte ring keeps 8,191 of them.
  EXPECT_EQ(HEAPBUFFER_POOL_MAX, (65536u - 1) / sizeof(void*));
  auto held = drain_pool();
  heapbuffer extra;
  ASSERT_EQ(extra.Reserve(1), VX_OK);
  std::vector<std::unique_ptr<heapbuffer>> blocks;
  for (uint64_t i = 0; i < HEAPBUFFER_POOL_MAX + 3; ++i) {
    blocks.push_back(std::make_unique<heapbuffer>());
    ASSERT_EQ(blocks.back()->Reserve(1), VX_OK);
  }
  blocks.clear();
  EXPECT_EQ(heapbuffer_pool_count(), HEAPBUFFER_POOL_MAX);
  // Growing a small block while the pool is full resizes it instead of pooling it.
  heapbuffer small;
  ASSERT_EQ(small.Reserve(1), VX_OK);
  EXPECT_EQ(heapbuffer_pool_count(), HEAPBUFFER_POOL_MAX - 1);
  extra.Free();
  extra.Free();  // a second Free of an empty buffer does nothing
  ASSERT_EQ(heapbuffer_pool_count(), HEAPBUFFER_POOL_MAX);
  std::memset(small.GetData(), 'z', 1024);
  ASSERT_EQ(small.Reserve(4000), VX_OK);
  EXPECT_EQ(small.GetSize(), 4096u);
  EXPECT_EQ(small.GetData()[1023], 'z');
  EXPECT_EQ(heapbuffer_pool_count(), HEAPBUFFER_POOL_MAX);
}

TEST(HeapBuffer, BadSizesAreRefusedAndLeaveTheBlock) {
  heapbuffer b;
  EXPECT_EQ(b.Reserve(0), VX_BADARG);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.Reserve(~uint64_t(0)), VX_NOMEM);
  EXPECT_EQ(b.Reserve(uint64_t(1) << 62), VX_NOMEM);
  EXPECT_EQ(b.GetData(), nullptr);
  ASSERT_EQ(b.Reserve(100), VX_OK);
  uint8_t* p = b.GetData();
  EXPECT_EQ(b.Reserve(~uint64_t(0) - 10), VX_NOMEM);
  EXPECT_EQ(b.GetData(), p);
  EXPECT_EQ(b.GetSize(), 1024u);
}

TEST(HeapBuffer, SetTextKeepsTheZero) {
  heapbuffer b;
  ASSERT_EQ(b.SetText("file.avi"), VX_OK);
  EXPECT_STREQ(b.GetText(), "file.avi");
  ASSERT_EQ(b.SetText(nullptr), VX_OK);
  EXPECT_STREQ(b.GetText(), "");
  std::string long_text(5000, 'x');
  ASSERT_EQ(b.SetText(long_text.c_str()), VX_OK);
  EXPECT_EQ(b.GetSize(), 5120u);
  EXPECT_EQ(std::strlen(b.GetText()), 5000u);
  ASSERT_EQ(b.SetText(b.GetText() + 4990), VX_OK);  // a piece of its own text
  EXPECT_STREQ(b.GetText(), "xxxxxxxxxx");
}

TEST(HeapBuffer, ThreadsNeverShareAPooledBlock) {
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &clashes] {
      const uint8_t mark = static_cast<uint8_t>(t + 1);
      for (int i = 0; i < 5000; ++i) {
        heapbuffer a, b;
        if (a.Reserve(1) != VX_OK || b.Reserve(1 + (i % 2) * 2000) != VX_OK) {
          ++clashes;
          return;
        }
        std::memset(a.GetData(), mark, 1024);
        std::memset(b.GetData(), mark, b.GetSize());
        std::this_thread::yield();
        for (uint64_t k = 0; k < 1024; ++k)
          if (a.GetData()[k] != mark || b.GetData()[k] != mark) {
            ++clashes;
            break;
          }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
}

namespace {
// Freed by a static destructor, after the pool and its lock were first used: the block must still go
// back through them (the sanitizer build reports a use of a destroyed pool or lock).
struct late_owner {
  heapbuffer block;
  dynstring text;
} late;
}  // namespace

TEST(HeapBuffer, BlocksCanBeFreedByStaticDestructors) {
  ASSERT_EQ(late.block.Reserve(1), VX_OK);
  ASSERT_EQ(late.text.SetText("freed at exit"), VX_OK);
  heapbuffer first_use;
  ASSERT_EQ(first_use.Reserve(1), VX_OK);
}
