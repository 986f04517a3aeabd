// Tests of bytering, ringbuffer and fifostream: wrap-around, all-or-nothing transfers, sizes.
#include "sos/vekpix/fifostream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sos/vekpix/bytering.h"
#include "sos/vekpix/ringbuffer.h"

TEST(ByteRing, FillFreeAndWrapAroundInARawArea) {
  // Eight bytes hold at most seven: one stays unused, which keeps a full ring distinct from an
  // empty one.
  uint8_t area[8];
  bytering r;
  r.SetMemory(area, sizeof area);
  EXPECT_EQ(r.GetFill(), 0u);
  EXPECT_EQ(r.GetFree(), 7u);
  ASSERT_EQ(r.Push("abcde", 5), VX_OK);
  // Popping four leaves 'e' at index 4, so the next six bytes make a fill of 1 + 6 = 7, and the
  // ring is full.
  char out[8] = {};
  ASSERT_EQ(r.Pop(out, 4), VX_OK);
  EXPECT_EQ(std::string(out, 4), "abcd");
  ASSERT_EQ(r.Push("123456", 6), VX_OK);  // wraps: 3 at the end, 3 at the start
  EXPECT_EQ(r.GetFill(), 7u);
  EXPECT_EQ(r.GetFree(), 0u);
  EXPECT_EQ(r.Push("x", 1), VX_NOROOM);
  uint64_t count = 0;
  // Asking for 8 of 7 bytes takes nothing; the next Read still gets all seven in order.
  EXPECT_EQ(r.Read(out, 8, &count), VX_NOROOM);
  ASSERT_EQ(r.Read(out, 7, &count), VX_OK);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(std::string(out, 7), "e123456");
  EXPECT_EQ(r.GetFill(), 0u);
  EXPECT_EQ(r.Pop(out, 1), VX_NOROOM);
  EXPECT_EQ(r.Push(nullptr, 1), VX_BADARG);
  // A ring without memory has no room, and pushing to it is a bad argument, not a lack of room.
  bytering none;
  EXPECT_EQ(none.GetFree(), 0u);
  EXPECT_EQ(none.Push("a", 1), VX_BADARG);
}

TEST(FifoStream, NewStreamSizes) {
  fifostream f;
  EXPECT_EQ(f.GetCapacity(), 16384u);
  EXPECT_EQ(f.GetFill(), 0u);
  EXPECT_EQ(f.GetFree(), 16383u);
  std::vector<uint8_t> data(16383, 7);
  uint64_t count = 0;
  ASSERT_EQ(f.Write(data.data(), data.size(), &count), VX_OK);
  EXPECT_EQ(count, 16383u);
  EXPECT_EQ(f.Write(data.data(), 1, &count), VX_NOROOM);
  // A refused call also sets the count, so it does not keep the 16,383 of the call before.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(f.GetFill(), 16383u);
  char c = 1;
  EXPECT_EQ(f.PutChar(&c), VX_NOROOM);
}

TEST(FifoStream, TransfersAreAllOrNothing) {
  fifostream f;
  ASSERT_EQ(f.Write("0123456789", 10, nullptr), VX_OK);
  char out[16] = {};
  uint64_t count = 99;
  EXPECT_EQ(f.Read(out, 11, &count), VX_NOROOM);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(f.GetFill(), 10u);
  ASSERT_EQ(f.Read(out, 10, &count), VX_OK);
  EXPECT_EQ(count, 10u);
  EXPECT_STREQ(out, "0123456789");
  char c;
  EXPECT_EQ(f.ReadChar(&c), VX_NOROOM);
  EXPECT_EQ(f.Write(nullptr, 3, nullptr), VX_BADARG);
  // A null pointer is accepted when no bytes are to move; with a length of 3 it is a bad argument.
  EXPECT_EQ(f.Read(nullptr, 0, nullptr), VX_OK);
  EXPECT_EQ(f.Write(nullptr, 0, nullptr), VX_OK);
  // The length 2^64 - 1 added to the fill of 10 would overflow to 9 and seem to fit, so this must
  // be refused without relying on that sum.
  EXPECT_EQ(f.Write("x", ~uint64_t(0), nullptr), VX_NOROOM);
}

TEST(FifoStream, WrapsAroundTheEndOfTheRing) {
  fifostream f;
  ASSERT_EQ(f.GetRingBuffer().SetCapacity(1024), VX_OK);
  EXPECT_EQ(f.GetCapacity(), 16384u);  // the block never shrinks
  fifostream small;
  ringbuffer& ring = small.GetRingBuffer();
  ringbuffer sized(1024);
  EXPECT_EQ(sized.GetRing().GetCapacity(), 1024u);
  // A 1,024-byte ring: 1,000 in and out, then 100 bytes wrap (24 at the end, 76 at the start).
  bytering& r = sized.GetRing();
  // Passing 1,000 bytes through first moves both positions to index 1000 and leaves the ring
  // empty. The values 1 to 24 then land at 1000 to 1023, and 25 to 100 at 0 to 75.
  std::vector<uint8_t> junk(1000, 0xee), data(100), back(100);
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(r.Push(junk.data(), 1000), VX_OK);
  ASSERT_EQ(r.Pop(junk.data(), 1000), VX_OK);
  ASSERT_EQ(r.Push(data.data(), 100), VX_OK);
  EXPECT_EQ(r.GetFill(), 100u);
  EXPECT_EQ(r.GetFree(), 923u);
  EXPECT_EQ(sized.GetData()[1000], 1);
  EXPECT_EQ(sized.GetData()[1023], 24);
  EXPECT_EQ(sized.GetData()[0], 25);
  EXPECT_EQ(sized.GetData()[75], 100);
  uint64_t count = 0;
  ASSERT_EQ(r.Read(back.data(), 100, &count), VX_OK);
  EXPECT_EQ(back, data);
  EXPECT_EQ(ring.GetRing().GetCapacity(), 16384u);
}

TEST(FifoStream, CapacityIsClampedAndResetEmpties) {
  // 10 is raised to 1,024, 5,000,000 is cut to 1,048,576, and 5,000 is rounded up to 5 × 1,024 =
  // 5,120.
  ringbuffer a(10), b(5000000), c(5000);
  EXPECT_EQ(a.GetRing().GetCapacity(), 1024u);
  EXPECT_EQ(b.GetRing().GetCapacity(), 1048576u);
  EXPECT_EQ(c.GetRing().GetCapacity(), 5120u);  // whole blocks
  for (uint64_t i = 0; i < c.GetSize(); ++i) ASSERT_EQ(c.GetData()[i], 0) << i;
  fifostream f;
  ASSERT_EQ(f.Write("old", 3, nullptr), VX_OK);
  EXPECT_EQ(f.Reset(), VX_OK);
  EXPECT_EQ(f.GetFill(), 0u);
  ASSERT_EQ(f.Write("new", 3, nullptr), VX_OK);
  char out[4] = {};
  ASSERT_EQ(f.Read(out, 3, nullptr), VX_OK);
  EXPECT_STREQ(out, "new");
  uint64_t size = 0, pos = 0;
  EXPECT_EQ(f.Seek(0, 0), VX_FAIL);
  EXPECT_EQ(f.Tell(&pos), VX_FAIL);
  EXPECT_EQ(f.GetSize(&size), VX_FAIL);
  EXPECT_EQ(f.GetSize32(), 0);
}
