// Tests of the 64-bit chunk container: parsing, container tags, the writer, nesting and bodies over 4 GiB.
#include "sos/vekpix/media/chunk64node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/chunk64writer.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tests/riffbytes.h"
#include "tests/support/testsupport.h"

namespace {

using rifftest::load;
using rifftest::text;

// Shifting puts the low byte first on a host of either byte order, and the cast keeps just the low
// 8 bits of each shift. le64(20) is the byte 0x14 followed by seven zero bytes.
std::string le64(uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}
// The size field counts the body alone, not the 12 bytes of tag and size before it, so an 8-byte
// body makes a 20-byte chunk. The tag goes in as given and has to be four characters long for the
// layout to hold.
std::string chunk64(const std::string& tag, const std::string& body) { return tag + le64(body.size()) + body; }

class Chunk64 : public ::testing::Test {
 protected:
  // Runs before each test, so the same tag is registered again and again in one process. That
  // works because registering a known tag still returns VX_OK.
  void SetUp() override { ASSERT_EQ(register_container_chunk_id("vekA"), VX_OK); }
};

TEST_F(Chunk64, DataChunk) {
  dynstring in;
  // The trailing "rest" lies outside the chunk and must show up neither in the body nor in the
  // position read further down.
  load(&in, chunk64("vkiA", "12345678") + "rest");
  chunk64node node(&in);
  ASSERT_EQ(node.GetStatus(), VX_OK);
  EXPECT_STREQ(node.GetTag(), "vkiA");
  EXPECT_EQ(node.GetBodySize(), 8);
  EXPECT_FALSE(node.IsContainer());
  dynstring body;
  ASSERT_EQ(node.GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "12345678");
  uint64_t at = 0;
  ASSERT_EQ(in.Tell(&at), VX_OK);
  // 4 bytes of tag, 8 of size and 8 of body: the stream stands right behind the chunk, in front of
  // "rest".
  EXPECT_EQ(at, 20u);
  // Without a destination the body is still read, and is then found in the node's own cache.
  ASSERT_EQ(node.GetBody(nullptr), VX_OK);
  EXPECT_EQ(text(node.GetCache()), "12345678");

  dynstring size;
  // The explicit length is needed because the literal starts with a zero byte, which would
  // otherwise end it at once. Byte 3 is 0x80, so the value is 0x80 << 24 = 2147483648, one more
  // than a signed 32-bit integer holds; a sign-extended byte would show here.
  load(&size, std::string("\x00\x00\x00\x80\x00\x00\x00\x00", 8));
  uint64_t v = 0;
  ASSERT_EQ(read_uint64_le(&size, &v), VX_OK);
  EXPECT_EQ(v, 2147483648u);
  // The first read used up all eight bytes.
  EXPECT_EQ(read_uint64_le(&size, &v), VX_FAIL);
}

TEST_F(Chunk64, ContainerTags) {
  chunk64node first;  // enters the library's own tags
  EXPECT_TRUE(is_container_chunk_id("VEKS"));
  EXPECT_TRUE(is_container_chunk_id("IDXS"));
  EXPECT_TRUE(is_container_chunk_id("vekA"));
  // Tags are compared with regard to case.
  EXPECT_FALSE(is_container_chunk_id("veks"));
  EXPECT_FALSE(is_container_chunk_id(nullptr));
  EXPECT_EQ(register_container_chunk_id(""), VX_FAIL);
  EXPECT_EQ(register_container_chunk_id("vekA"), VX_OK) << "entered once";
}

// Damage behind the last whole child does not spoil the container: the root stays VX_OK and keeps
// the children read so far. The status turns bad when the root's own header is short or its size
// cannot be right.
TEST_F(Chunk64, ChildrenAndDamage) {
  const std::string two = chunk64("vkdt", "a") + chunk64("vkdt", "bb");
  struct Case {
    const char* what;
    std::string bytes;
    int32_t status;
    uint64_t children;
  } cases[] = {
      {"two children", chunk64("vekA", two), VX_OK, 2},
      {"third header cut off", chunk64("vekA", two + "vkd"), VX_OK, 2},
      {"third size past the end", chunk64("vekA", two + "vkdt" + le64(100)), VX_OK, 2},
      {"zero-size children", chunk64("vekA", chunk64("vkdt", "") + chunk64("vekA", "") + chunk64("vkdt", "c")), VX_OK,
       3},
      {"empty container", chunk64("vekA", ""), VX_OK, 0},
      {"size past the end", "vekA" + le64(1000) + two, VX_FAIL, 0},
      {"size that overflows", "vekA" + le64(~0ull - 4) + two, VX_BADARG, 0},
      {"tag only", "vekA", VX_BADARG, 0},
      {"too short", "vek", VX_BADARG, 0},
  };
  // The stream is declared before the node that reads from it, so it is destroyed after it.
  for (const Case& k : cases) {
    dynstring in;
    load(&in, k.bytes);
    chunk64node root(&in);
    EXPECT_EQ(root.GetStatus(), k.status) << k.what;
    EXPECT_EQ(root.GetCount(), k.children) << k.what;
  }

  dynstring in;
  load(&in, chunk64("vekA", two));
  chunk64node root(&in);
  // Both children carry the same tag, and the search returns the first in stream order.
  chunk64node* found = root.FindChild("vkdt");
  ASSERT_EQ(found, root.ChildAt(0));
  dynstring body;
  // The second child is read without reading the first, so each node finds its own body in the
  // shared stream.
  ASSERT_EQ(root.ChildAt(1)->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "bb");
  // A container is refused as a source of body bytes; its content is reached through the children.
  EXPECT_EQ(root.GetBody(&body), VX_BADARG);
  EXPECT_EQ(root.FindChild("none"), nullptr);
}

TEST_F(Chunk64, NestingIsLimited) {
  std::string deep = chunk64("vkdt", "x");
  // Wraps from the inside out: the data chunk ends up below 100 containers, 101 levels in all.
  for (int i = 0; i < 100; ++i) deep = chunk64("vekA", deep);
  dynstring in;
  load(&in, deep);
  chunk64node root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  int levels = 1;
  // Counting starts at 1 for the root and adds one per step down. The node at the limit reports no
  // children, which ends the walk although the bytes go deeper, and the root still counts as well
  // formed.
  for (chunk64node* n = &root; n->GetCount() > 0; n = n->ChildAt(0)) ++levels;
  EXPECT_EQ(levels, CHUNK64_MAX_DEPTH);
}

TEST_F(Chunk64, WriterPatchesSizes) {
  dynstring out;
  chunk64writer root, child;
  // Writers nest like brackets on one stream: the parent begins first and ends last, so that its
  // size takes in the child's header and body.
  ASSERT_EQ(root.Begin("vekA", &out), VX_OK);
  ASSERT_EQ(child.Begin("vkiA", &out), VX_OK);
  ASSERT_EQ(out.Write("12345678", 8, nullptr), VX_OK);
  ASSERT_EQ(child.End(), VX_OK);
  ASSERT_EQ(root.End(), VX_OK);
  // The child's size is its 8 bytes of text; the root's is 12 bytes of child header plus those 8,
  // so 20.
  EXPECT_EQ(text(out), "vekA" + le64(20) + "vkiA" + le64(8) + "12345678");

  chunk64writer never;
  EXPECT_EQ(never.End(), VX_FAIL);
  chunk64writer bad;
  EXPECT_EQ(bad.Begin("abc", &out), VX_BADARG);
  EXPECT_EQ(bad.Begin("abcd", nullptr), VX_BADARG);
  // End repeats the error of the refused Begin, whereas a writer that never began gives VX_FAIL.
  EXPECT_EQ(bad.End(), VX_BADARG);
  EXPECT_EQ(out.GetLength(), 32u) << "refused writers write nothing";
}

TEST_F(Chunk64, FileWrittenAndReadBack) {
  const std::string path = qx7test::output_dir("chunk64node") + "/roundtrip.vekaudio";
  {
    // The inner scope destroys the writing stream before the same path is opened for reading.
    fdstream file;
    ASSERT_EQ(file.OpenWrite(path.c_str()), VX_OK);
    chunk64writer root, a, b;
    ASSERT_EQ(root.Begin("vekA", &file), VX_OK);
    ASSERT_EQ(a.Begin("vkiA", &file), VX_OK);
    ASSERT_EQ(file.Write("header", 6, nullptr), VX_OK);
    ASSERT_EQ(a.End(), VX_OK);
    ASSERT_EQ(b.Begin("vkdt", &file), VX_OK);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(file.Write("0123456789", 10, nullptr), VX_OK);
    ASSERT_EQ(b.End(), VX_OK);
    ASSERT_EQ(root.End(), VX_OK);
  }
  fdstream file;
  ASSERT_EQ(file.OpenRead(path.c_str()), VX_OK);
  chunk64node root(&file);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  EXPECT_EQ(root.GetBodySize(), 12 + 6 + 12 + 10000);
  ASSERT_EQ(root.GetCount(), 2u);
  dynstring body;
  ASSERT_EQ(root.FindChild("vkiA")->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "header");
  streamwindow* data = root.FindChild("vkdt")->GetBodyStream();
  char c = 0;
  // Whence 2 counts from the end of the window, so -1 is the last byte of the chunk's body, the 9
  // of the last block of ten digits.
  ASSERT_EQ(data->Seek(-1, 2), VX_OK);
  ASSERT_EQ(data->ReadChar(&c), VX_OK);
  EXPECT_EQ(c, '9');
}

// A stream of any length whose bytes are zero unless written: a file of several GiB without the disk.
class sparsestream : public basestream {
 public:
  // A short read still copies what there is and moves on: with size_ 10, pos_ 8 and n 4 it
  // delivers 2 bytes, sets the count to 2 and returns VX_END.
  kresult Read(void* dst, uint64_t n, uint64_t* count) override {
    // The inner minimum keeps the unsigned subtraction from wrapping if pos_ were beyond size_.
    uint64_t take = std::min(n, size_ - std::min(size_, pos_));
    auto* out = static_cast<uint8_t*>(dst);
    for (uint64_t i = 0; i < take; ++i) {
      auto it = bytes_.find(pos_ + i);
      out[i] = it == bytes_.end() ? 0 : it->second;
    }
    pos_ += take;
    if (count) *count = take;
    return take == n ? VX_OK : VX_END;
  }
  kresult Write(const void* src, uint64_t n, uint64_t* count) override {
    for (uint64_t i = 0; i < n; ++i) bytes_[pos_ + i] = static_cast<const uint8_t*>(src)[i];
    pos_ += n;
    // Writing inside the existing range leaves the length alone, which lets a chunk writer go back
    // and fill in a size field.
    size_ = std::max(size_, pos_);
    if (count) *count = n;
    return VX_OK;
  }
  kresult Seek(int64_t offset, int32_t whence) override {
    int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(pos_) : static_cast<int64_t>(size_);
    int64_t want = base + offset;
    // Standing exactly at the end is allowed, beyond it is not. A refused seek leaves pos_
    // unchanged.
    if (want < 0 || static_cast<uint64_t>(want) > size_) return VX_FAIL;
    pos_ = static_cast<uint64_t>(want);
    return VX_OK;
  }
  kresult Tell(uint64_t* position) override {
    *position = pos_;
    return VX_OK;
  }
  // Skips n bytes as if zeroes had been written.
  void Hole(uint64_t n) {
    // Only moves the position and drops no stored bytes, so the range reads as zeroes only where
    // nothing was written before.
    pos_ += n;
    size_ = std::max(size_, pos_);
  }

 private:
  // Written bytes by position; memory use follows the number of bytes written, not the length of
  // the stream.
  std::map<uint64_t, uint8_t> bytes_;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

TEST_F(Chunk64, BodiesOver4GiB) {
  constexpr uint64_t kHole = 5ull << 30;  // 5 GiB
  sparsestream big;
  chunk64writer root, huge, small;
  ASSERT_EQ(root.Begin("vekA", &big), VX_OK);
  ASSERT_EQ(huge.Begin("vkdt", &big), VX_OK);
  ASSERT_EQ(big.Write("head", 4, nullptr), VX_OK);
  big.Hole(kHole);
  ASSERT_EQ(big.Write("tail", 4, nullptr), VX_OK);
  ASSERT_EQ(huge.End(), VX_OK);
  ASSERT_EQ(small.Begin("vkiA", &big), VX_OK);
  ASSERT_EQ(big.Write("xy", 2, nullptr), VX_OK);
  ASSERT_EQ(small.End(), VX_OK);
  ASSERT_EQ(root.End(), VX_OK);

  // Parsing has to begin at the root's header, at offset 0.
  ASSERT_EQ(big.Rewind(), VX_OK);
  chunk64node tree(&big);
  ASSERT_EQ(tree.GetStatus(), VX_OK);
  EXPECT_EQ(static_cast<uint64_t>(tree.GetBodySize()), 12 + 8 + kHole + 12 + 2);
  ASSERT_EQ(tree.GetCount(), 2u) << "the chunk after the huge one is found by a 64-bit seek";
  chunk64node* h = tree.ChildAt(0);
  EXPECT_EQ(static_cast<uint64_t>(h->GetBodySize()), 8 + kHole);

  // The huge body through its window: positions past 4 GiB, both ends readable in place.
  streamwindow* w = h->GetBodyStream();
  EXPECT_EQ(static_cast<uint64_t>(w->Length()), 8 + kHole);
  uint64_t size = 0;
  ASSERT_EQ(w->GetSize(&size), VX_OK);
  EXPECT_EQ(size, 8 + kHole);
  char buf[4];
  ASSERT_EQ(w->Seek(-4, 2), VX_OK);
  uint64_t at = 0;
  ASSERT_EQ(w->Tell(&at), VX_OK);
  // Positions count from the start of the window: its length 8 + kHole less 4.
  EXPECT_EQ(at, 4 + kHole);
  ASSERT_EQ(w->Read(buf, 4, nullptr), VX_OK);
  EXPECT_EQ(std::string(buf, 4), "tail");
  // The stream goes on with the next chunk here, but the window ends with the body.
  EXPECT_EQ(w->Read(buf, 1, nullptr), VX_FAIL);
  ASSERT_EQ(w->Seek(static_cast<int64_t>(kHole / 2), 0), VX_OK);
  ASSERT_EQ(w->Read(buf, 4, nullptr), VX_OK);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));

  dynstring body;
  ASSERT_EQ(tree.FindChild("vkiA")->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "xy");

  // A window over a range past 4 GiB of the stream, nested in the huge body's window.
  streamwindow inner;
  // The bounds are start and end positions within the outer window. There "head" takes 0 to 3, the
  // zeroes run up to kHole + 3 and "tail" starts at kHole + 4, which is position 4 of the inner
  // window.
  ASSERT_EQ(inner.Open(w, static_cast<int64_t>(kHole), static_cast<int64_t>(kHole + 8)), VX_OK);
  ASSERT_EQ(inner.Seek(4, 0), VX_OK);
  ASSERT_EQ(inner.Read(buf, 4, nullptr), VX_OK);
  EXPECT_EQ(std::string(buf, 4), "tail");
}

}  // namespace
