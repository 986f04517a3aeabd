// Tests of basestream's defaults and of memstream: byte order, refusals, seeking, copying.
#include "sos/vekpix/basestream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/memstream.h"

namespace {

// A stream of the default kind that only knows single characters, over a string.
class charstream : public basestream {
 public:
  std::string out;
  std::string in;
  size_t at = 0;
  // Limit on how many bytes out may hold. The default is the largest size_t, so writes succeed
  // until a test lowers it.
  size_t room = ~size_t(0);
  kresult ReadChar(char* c) override {
    // At the end the read fails and leaves *c as it was.
    if (at >= in.size()) return VX_FAIL;
    *c = in[at++];
    return VX_OK;
  }
  kresult PutChar(const char* c) override {
    if (out.size() >= room) return VX_FAIL;
    out += *c;
    return VX_OK;
  }
};

// A source that delivers `good` bytes and then fails, recording the size of each Read.
class failingsource : public basestream {
 public:
  // size is what a seek to the end reports, while good is how many bytes can really be read.
  // Setting good below size makes a source that breaks off early.
  uint64_t size, good, position = 0;
  std::vector<uint64_t> reads;
  failingsource(uint64_t s, uint64_t g) : size(s), good(g) {}
  kresult Read(void* dst, uint64_t n, uint64_t* count) override {
    reads.push_back(n);
    uint64_t take = n;
    kresult r = VX_OK;
    // A read that crosses good still hands over the bytes before it. With good = 100, a first read
    // of 4096 stores 100 bytes, sets count to 100 and returns 77.
    if (position + take > good) {
      // The comparison comes first because the values are unsigned: once position has passed good,
      // the subtraction would wrap to a huge size for the memset.
      take = good > position ? good - position : 0;
      r = static_cast<kresult>(77);
    }
    std::memset(dst, 'r', take);
    position += take;
    if (count) *count = take;
    return r;
  }
  kresult Seek(int64_t offset, int32_t whence) override {
    // whence 2 counts from the end, any other value from the start.
    position = whence == 2 ? size + offset : offset;
    return VX_OK;
  }
  kresult Tell(uint64_t* p) override {
    *p = position;
    return VX_OK;
  }
};

}  // namespace

TEST(BaseStream, DefaultsOfAPlainStream) {
  charstream s;
  EXPECT_EQ(s.Reset(), VX_FAIL);
  EXPECT_EQ(s.Seek(0, 0), VX_FAIL);
  EXPECT_EQ(s.Rewind(), VX_FAIL);
  EXPECT_EQ(s.SeekEnd(), VX_FAIL);
  uint64_t p = 9;
  EXPECT_EQ(s.Tell(&p), VX_FAIL);
  int32_t p32 = 9;
  EXPECT_EQ(s.Tell32(&p32), VX_FAIL);
  // p32 started at 9, so the 0 shows that a failing Tell32 still writes its result.
  EXPECT_EQ(p32, 0);
  EXPECT_EQ(s.GetSize(&p), VX_FAIL);
  EXPECT_EQ(s.GetSize32(), 0);
  EXPECT_EQ(s.Close(), VX_OK);
  EXPECT_EQ(s.CopyFrom(nullptr), VX_BADARG);
  EXPECT_EQ(s.LoadFile(""), VX_BADARG);
  EXPECT_EQ(s.LoadFile(nullptr), VX_BADARG);
  EXPECT_EQ(s.LoadFile("/nonexistent/qx7/file"), VX_FAIL);
}

TEST(BaseStream, AStreamWithoutReadOrWriteOfItsOwnAnswersNotSupported) {
  class bare : public basestream {};
  bare s;
  char c = 'x', buf[4];
  uint64_t count = 9;
  EXPECT_EQ(s.ReadChar(&c), VX_FAIL);
  EXPECT_EQ(s.Read(buf, 4, &count), VX_FAIL);
  // A refused Read clears count, which held 9 before the call.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(s.PutChar(&c), VX_FAIL);
  EXPECT_EQ(s.Write("abcd", 4, &count), VX_FAIL);
  EXPECT_EQ(s.WriteUInt32BE(1), VX_FAIL);
  uint32_t v;
  EXPECT_EQ(s.ReadUInt32(&v), VX_FAIL);
}

TEST(BaseStream, ByteOrderOfValues) {
  charstream s;
  ASSERT_EQ(s.WriteUInt32BE(0x01020304), VX_OK);
  ASSERT_EQ(s.WriteUInt32(0x01020304), VX_OK);
  ASSERT_EQ(s.WriteUInt16BE(0x0a0b), VX_OK);
  ASSERT_EQ(s.WriteUInt16(0x0a0b), VX_OK);
  ASSERT_EQ(s.WriteInt32(-2), VX_OK);
  // Big-endian and little-endian forms alternate, 4 + 4 + 2 + 2 + 4 = 16 bytes. The last four are
  // -2, or 0xfffffffe, lowest byte first.
  EXPECT_EQ(s.out, std::string("\1\2\3\4\4\3\2\1\x0a\x0b\x0b\x0a\xfe\xff\xff\xff", 16));
  s.in = s.out;
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  ASSERT_EQ(s.ReadUInt32BE(&u32), VX_OK);
  EXPECT_EQ(u32, 0x01020304u);
  ASSERT_EQ(s.ReadUInt32(&u32), VX_OK);
  EXPECT_EQ(u32, 0x01020304u);
  ASSERT_EQ(s.ReadUInt16BE(&u16), VX_OK);
  EXPECT_EQ(u16, 0x0a0b);
  ASSERT_EQ(s.ReadUInt16(&u16), VX_OK);
  EXPECT_EQ(u16, 0x0a0b);
  ASSERT_EQ(s.ReadInt32(&i32), VX_OK);
  EXPECT_EQ(i32, -2);
  // The reads above used up all 16 bytes, so the next ones of either width must fail.
  EXPECT_EQ(s.ReadUInt16BE(&u16), VX_FAIL);
  EXPECT_EQ(s.ReadInt32(&i32), VX_FAIL);
  EXPECT_EQ(s.ReadInt32(nullptr), VX_BADARG);
  // A value that does not fit is reported, never the result of a later byte.
  charstream full;
  // Room for two bytes: the third PutChar of the four-byte value fails, and the two already
  // written stay in out.
  full.room = 2;
  EXPECT_EQ(full.WriteUInt32BE(0x01020304), VX_FAIL);
  EXPECT_EQ(full.out, std::string("\1\2", 2));
}

TEST(BaseStream, ReadExactAndTextAppends) {
  charstream s;
  s.in = "abcdef";
  char buf[8] = {};
  uint32_t got = 0;
  EXPECT_EQ(s.ReadExact(buf, 4, &got), VX_OK);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(s.ReadExact(buf, 4, &got), VX_FAIL);
  // Only "ef" was left, and got tells the caller how much arrived although the call failed.
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(s.ReadExact(buf, -1, &got), VX_BADARG);
  EXPECT_EQ(s.ReadExact(nullptr, 3, &got), VX_BADARG);
  ASSERT_EQ(s.Append("x="), VX_OK);
  ASSERT_EQ(s.AppendInt(-12), VX_OK);
  // Null text appends nothing and counts as success, so out has no trace of it.
  ASSERT_EQ(s.Append(nullptr), VX_OK);
  ASSERT_EQ(s.Append(" "), VX_OK);
  ASSERT_EQ(s.AppendDouble(1.5e20), VX_OK);
  EXPECT_EQ(s.out, "x=-12 1.5e+20");
}

TEST(BaseStream, CopyFromGoesInPiecesOf4096) {
  failingsource src(10000, 10000);
  dynstring sink;
  // The qualified call runs the base class's copy loop even if dynstring has a CopyFrom of its
  // own.
  ASSERT_EQ(sink.basestream::CopyFrom(&src), VX_OK);
  // The last request is cut to what remains, 10000 - 2 × 4096 = 1808.
  EXPECT_EQ(src.reads, (std::vector<uint64_t>{4096, 4096, 1808}));
  EXPECT_EQ(sink.GetLength(), 10000u);
}

TEST(BaseStream, CopyFromWritesWhatAFailingReadDelivered) {
  failingsource src(8000, 100);
  dynstring sink;
  // The source's own code 77 comes back unchanged, after the 100 delivered bytes have reached the
  // sink.
  EXPECT_EQ(sink.basestream::CopyFrom(&src), 77);
  EXPECT_EQ(sink.GetLength(), 100u);
  EXPECT_EQ(sink.CopyBytes(nullptr, 5), VX_BADARG);
}

TEST(MemStream, KeepsTheLastByteForTheZero) {
  char block[8];
  // Filling with 'x' proves that the zero found later in block[7] was written by the stream.
  std::memset(block, 'x', sizeof block);
  memstream m;
  EXPECT_EQ(m.SetBuffer(block, 8, 0), VX_OK);
  char c = 'a';
  for (int i = 0; i < 7; ++i) ASSERT_EQ(m.PutChar(&c), VX_OK) << i;
  EXPECT_EQ(m.PutChar(&c), VX_FAIL);
  EXPECT_EQ(block[7], 0);
  EXPECT_EQ(m.GetLength(), 7u);
  ASSERT_EQ(m.Rewind(), VX_OK);
  EXPECT_EQ(m.Write("1234567", 7, nullptr), VX_OK);
  EXPECT_STREQ(block, "1234567");
  ASSERT_EQ(m.Rewind(), VX_OK);
  uint64_t count = 99;
  // Eight characters and the zero need nine bytes. The write is all or nothing: count is 0 and the
  // old text stays whole.
  EXPECT_EQ(m.Write("12345678", 8, &count), VX_NOROOM);
  EXPECT_EQ(count, 0u);
  EXPECT_STREQ(block, "1234567");
  EXPECT_EQ(m.Write("ab", 2, &count), VX_OK);  // inside the text: the end stays
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(block, "ab34567");
  EXPECT_EQ(m.Write(nullptr, 2, &count), VX_BADARG);
  EXPECT_EQ(m.Write("", 0, &count), VX_OK);
}

TEST(MemStream, ReadsSeeksAndSizes) {
  char block[16] = "wxyz";
  memstream m;
  ASSERT_EQ(m.SetBuffer(block, sizeof block, 4), VX_OK);
  char out[10] = {};
  uint64_t count = 0;
  // Asking for more than is left delivers the 4 bytes there are and returns VX_END, not VX_OK.
  EXPECT_EQ(m.Read(out, 10, &count), VX_END);
  EXPECT_EQ(count, 4u);
  EXPECT_STREQ(out, "wxyz");
  char c;
  EXPECT_EQ(m.ReadChar(&c), VX_FAIL);
  EXPECT_EQ(m.Read(out, 0, &count), VX_OK);
  EXPECT_EQ(m.Read(nullptr, 3, &count), VX_BADARG);
  // The cases share one stream, so their order matters: each starts where the one before ended,
  // the first at 4. A target outside 0..4 fails but still moves to the nearer end, as 3 - 4 = -1
  // gives 0. The unknown whence 7 counts from the end, giving 4 where the current position was 3.
  struct Case {
    int64_t offset;
    int32_t whence;
    int32_t result;
    uint64_t position;
  } cases[] = {{-1, 0, VX_FAIL, 0}, {5, 2, VX_FAIL, 4}, {2, 0, VX_OK, 2}, {1, 1, VX_OK, 3},
               {-4, 1, VX_FAIL, 0}, {-1, 2, VX_OK, 3}, {0, 7, VX_OK, 4},  {INT64_MIN, 2, VX_FAIL, 0},
               {INT64_MAX, 1, VX_FAIL, 4}};
  for (const Case& k : cases) {
    EXPECT_EQ(m.Seek(k.offset, k.whence), k.result) << k.offset << "," << k.whence;
    uint64_t p = 99;
    ASSERT_EQ(m.Tell(&p), VX_OK);
    EXPECT_EQ(p, k.position) << k.offset << "," << k.whence;
  }
  ASSERT_EQ(m.Seek(1, 0), VX_OK);
  uint64_t size = 0;
  EXPECT_EQ(m.GetSize(&size), VX_OK);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(m.GetSize32(), 4);
  uint64_t p = 0;
  ASSERT_EQ(m.Tell(&p), VX_OK);
  // Asking for the size must not move the position set before it.
  EXPECT_EQ(p, 1u);
  EXPECT_EQ(m.Tell(nullptr), VX_BADARG);
}

TEST(MemStream, RefusesBadBuffersAndWorksWithout) {
  char block[4];
  memstream m;
  EXPECT_EQ(m.SetBuffer(nullptr, 4, 0), VX_FAIL);
  EXPECT_EQ(m.SetBuffer(block, 0, 0), VX_FAIL);
  // A text length of 5 cannot lie in a block of 4.
  EXPECT_EQ(m.SetBuffer(block, 4, 5), VX_FAIL);
  char c = 'a';
  EXPECT_EQ(m.PutChar(&c), VX_FAIL);
  EXPECT_EQ(m.Write("a", 1, nullptr), VX_NOROOM);
  EXPECT_EQ(m.ReadChar(&c), VX_FAIL);
  EXPECT_EQ(m.ReadChar(nullptr), VX_BADARG);
  EXPECT_EQ(m.PutChar(nullptr), VX_BADARG);
  // With the largest 64-bit size, adding one for the zero would wrap to 0, so this checks that the
  // room test does not pass by overflow.
  EXPECT_EQ(m.Write("a", ~uint64_t(0), nullptr), VX_NOROOM);
  // A one-byte buffer is accepted, but its only byte is kept for the zero, so no character fits.
  ASSERT_EQ(m.SetBuffer(block, 1, 0), VX_OK);
  EXPECT_EQ(m.PutChar(&c), VX_FAIL);
}
