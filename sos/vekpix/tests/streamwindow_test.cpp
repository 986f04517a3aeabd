// Tests of streamwindow: range checks, positions relative to the start, nesting and refused opens.
#include "sos/vekpix/media/streamwindow.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {

// 200 bytes whose value is their offset.
void fill_counting(dynstring* s, int n) {
  for (int i = 0; i < n; ++i) {
    char c = static_cast<char>(i);
    ASSERT_EQ(s->Write(&c, 1, nullptr), VX_OK);
  }
}

// A target that accepts every seek and clamps it to its data, as a device or pipe might.
class clampingstream : public dynstring {
 public:
  kresult Seek(int64_t offset, int32_t whence) override {
    (void)dynstring::Seek(offset, whence);
    return VX_OK;
  }
};

TEST(StreamWindow, ReadsStayInsideTheRange) {
  dynstring target;
  fill_counting(&target, 200);
  streamwindow w;
  ASSERT_EQ(w.Open(&target, 100, 110), VX_OK);

  uint8_t buf[16] = {};
  uint64_t got = 99;
  EXPECT_EQ(w.Read(buf, 11, &got), VX_FAIL);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(target.GetPosition(), 100u) << "a refused read must not touch the target";
  ASSERT_EQ(w.Read(buf, 10, &got), VX_OK);
  EXPECT_EQ(got, 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], 100 + i);

  ASSERT_EQ(w.Rewind(), VX_OK);
  char c = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(w.ReadChar(&c), VX_OK);
    EXPECT_EQ(static_cast<uint8_t>(c), 100 + i);
  }
  EXPECT_EQ(w.ReadChar(&c), VX_FAIL);

  uint64_t at = 0;
  ASSERT_EQ(w.Seek(0, 2), VX_OK);
  ASSERT_EQ(w.Tell(&at), VX_OK);
  EXPECT_EQ(at, 10u);
  uint64_t size = 0;
  ASSERT_EQ(w.GetSize(&size), VX_OK);
  EXPECT_EQ(size, 10u);

  // Seeks that would leave the range fail without moving anything.
  ASSERT_EQ(w.Seek(4, 0), VX_OK);
  const uint64_t target_at = target.GetPosition();
  EXPECT_EQ(w.Seek(-5, 1), VX_FAIL);
  EXPECT_EQ(w.Seek(11, 0), VX_FAIL);
  EXPECT_EQ(w.Seek(1, 2), VX_FAIL);
  EXPECT_EQ(target.GetPosition(), target_at);
  ASSERT_EQ(w.Tell(&at), VX_OK);
  EXPECT_EQ(at, 4u);
  ASSERT_EQ(w.Seek(-2, 2), VX_OK);
  ASSERT_EQ(w.ReadChar(&c), VX_OK);
  EXPECT_EQ(static_cast<uint8_t>(c), 108);
}

TEST(StreamWindow, WritesLandInTheTargetRange) {
  dynstring target;
  fill_counting(&target, 20);
  streamwindow w;
  ASSERT_EQ(w.Open(&target, 5, 9), VX_OK);
  ASSERT_EQ(w.Write("ab", 2, nullptr), VX_OK);
  char c = 'c';
  ASSERT_EQ(w.PutChar(&c), VX_OK);
  EXPECT_EQ(w.Write("de", 2, nullptr), VX_FAIL);
  c = 'z';
  ASSERT_EQ(w.PutChar(&c), VX_OK);
  EXPECT_EQ(w.PutChar(&c), VX_FAIL);
  EXPECT_EQ(std::string(target.GetText() + 5, 4), "abcz");
  EXPECT_EQ(target.GetLength(), 20u);
}

TEST(StreamWindow, NestedWindowsCountFromTheirOwnStart) {
  dynstring target;
  fill_counting(&target, 200);
  streamwindow outer, inner;
  ASSERT_EQ(outer.Open(&target, 50, 150), VX_OK);
  ASSERT_EQ(inner.Open(&outer, 10, 20), VX_OK);
  uint8_t buf[10];
  ASSERT_EQ(inner.Read(buf, 10, nullptr), VX_OK);
  EXPECT_EQ(buf[0], 60);
  EXPECT_EQ(buf[9], 69);
  uint64_t at = 0;
  ASSERT_EQ(outer.Tell(&at), VX_OK);
  EXPECT_EQ(at, 20u);
}

TEST(StreamWindow, WindowsOverOneTargetReadInAnyOrder) {
  dynstring target;
  fill_counting(&target, 200);
  streamwindow a, b;
  ASSERT_EQ(a.Open(&target, 10, 20), VX_OK);
  ASSERT_EQ(b.Open(&target, 100, 120), VX_OK);
  char c = 0;
  ASSERT_EQ(a.ReadChar(&c), VX_OK);
  EXPECT_EQ(c, 10);
  ASSERT_EQ(b.ReadChar(&c), VX_OK);
  EXPECT_EQ(c, 100);
  ASSERT_EQ(target.Seek(0, 2), VX_OK);  // someone else moves the stream
  uint8_t buf[2];
  ASSERT_EQ(a.Read(buf, 2, nullptr), VX_OK);
  EXPECT_EQ(buf[0], 11);
  uint64_t size = 0;
  ASSERT_EQ(b.GetSize(&size), VX_OK);
  EXPECT_EQ(size, 20u);
  ASSERT_EQ(b.ReadChar(&c), VX_OK);
  EXPECT_EQ(c, 101) << "sizing keeps the position";
}

TEST(StreamWindow, OpenRefusals) {
  dynstring target;
  fill_counting(&target, 50);
  struct Case {
    const char* what;
    basestream* target;
    int64_t start, end;
    int32_t want;
  } cases[] = {
      {"null target", nullptr, 0, 10, VX_FAIL},
      {"negative start", &target, -1, 10, VX_FAIL},
      {"end before start", &target, 10, 9, VX_FAIL},
      {"end past the target", &target, 10, 51, VX_FAIL},
      {"whole target", &target, 0, 50, VX_OK},
      {"empty range", &target, 50, 50, VX_OK},
  };
  for (const Case& k : cases) {
    streamwindow w;
    EXPECT_EQ(w.Open(k.target, k.start, k.end), k.want) << k.what;
  }

  // An empty range is a window with nothing in it.
  streamwindow empty;
  ASSERT_EQ(empty.Open(&target, 20, 20), VX_OK);
  char c = 0;
  uint64_t size = 99;
  EXPECT_EQ(empty.ReadChar(&c), VX_FAIL);
  ASSERT_EQ(empty.GetSize(&size), VX_OK);
  EXPECT_EQ(size, 0u);

  // A closed window refuses everything.
  streamwindow closed;
  EXPECT_EQ(closed.ReadChar(&c), VX_FAIL);
  EXPECT_EQ(closed.Seek(0, 0), VX_FAIL);
  EXPECT_EQ(closed.GetSize(&size), VX_FAIL);
}

TEST(StreamWindow, TargetThatLandsOutsideTheRange) {
  clampingstream target;
  fill_counting(&target, 200);
  streamwindow w;
  // The target accepts the seeks to 300 and 250 but stops at its end, 200: the rewind finds it outside.
  EXPECT_EQ(w.Open(&target, 250, 300), VX_FAIL);
  // Within the range, an access past the target's end is refused; one before it works.
  ASSERT_EQ(w.Open(&target, 150, 300), VX_OK);
  char c = 0;
  ASSERT_EQ(w.Seek(60, 0), VX_OK);
  EXPECT_EQ(w.ReadChar(&c), VX_FAIL);
  ASSERT_EQ(w.Seek(10, 0), VX_OK);
  ASSERT_EQ(w.ReadChar(&c), VX_OK);
  EXPECT_EQ(static_cast<uint8_t>(c), 160);
}

}  // namespace
