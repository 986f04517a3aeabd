// Tests of sha1hasher: digests of streams against sha1sum, and the stream conditions it refuses.
#include "sos/vekpix/sha1hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fifostream.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

std::string reference_sha1(const std::string& bytes) {
  std::string out;
  if (qx7test::run_tool({"sha1sum"}, &out, nullptr, bytes) != 0) return "";
  return out.substr(0, 40);
}

std::string pattern_bytes(size_t n) {
  std::string s(n, 0);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// A memory stream whose reads stop short after `limit` bytes.
class shortstream : public memstream {
 public:
  uint64_t limit = 0;
  kresult Read(void* dst, uint64_t n, uint64_t* count) override {
    if (GetPosition() + n > limit) n = limit > GetPosition() ? limit - GetPosition() : 0;
    return memstream::Read(dst, n, count);
  }
};

}  // namespace

TEST(Sha1Hasher, AgreesWithSha1sum) {
  ASSERT_TRUE(qx7test::have_tool("sha1sum"));
  sha1hasher hasher;  // one hasher, used many times
  for (size_t n : {size_t(3), size_t(55), size_t(56), size_t(64), size_t(16384), size_t(16385), size_t(1000000)}) {
    std::string bytes = n == 3 ? std::string("abc") : pattern_bytes(n);
    dynstring in;
    ASSERT_EQ(in.Write(bytes.data(), bytes.size(), nullptr), 0);
    (void)in.Seek(0, 2);  // the hasher rewinds by itself
    dynstring out;
    ASSERT_EQ(hasher.HashStream(&out, &in), 0) << n;
    EXPECT_EQ(std::string(out.GetText()), reference_sha1(bytes)) << n;
  }
  dynstring abc("abc"), out;
  ASSERT_EQ(hasher.HashStream(&out, &abc), 0);
  EXPECT_STREQ(out.GetText(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1Hasher, RefusedStreams) {
  sha1hasher hasher;
  dynstring out("stale"), empty;
  EXPECT_EQ(hasher.HashStream(&out, &empty), 32);
  EXPECT_STREQ(out.GetText(), "");
  // HashStream refuses an empty stream, but the hasher's digest of the empty message is sha1sum's.
  uint8_t digest[20];
  hasher.Reset();
  hasher.Finish(digest);
  dynstring hex;
  ASSERT_EQ(hex.SetHexBytes(digest, 20), 0);
  EXPECT_EQ(std::string(hex.GetText()), reference_sha1(""));
  EXPECT_STREQ(hex.GetText(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  fifostream fifo;
  char c = 'x';
  (void)fifo.Write(&c, 1, nullptr);
  EXPECT_EQ(hasher.HashStream(&out, &fifo), 32);
  EXPECT_EQ(hasher.HashStream(&out, nullptr), 32);

  std::string bytes = pattern_bytes(20000);
  shortstream s;
  ASSERT_EQ(s.SetBuffer(bytes.data(), bytes.size() + 1, bytes.size()), 0);
  s.limit = 16384 + 100;
  EXPECT_EQ(hasher.HashStream(&out, &s), 1);
}

// Bytes fed in uneven pieces give the same digest as one stream: the partial-block buffer is right.
TEST(Sha1Hasher, UnevenPiecesMatchTheStream) {
  std::string bytes = pattern_bytes(100000);
  sha1hasher hasher;
  dynstring in, whole;
  ASSERT_EQ(in.Write(bytes.data(), bytes.size(), nullptr), 0);
  ASSERT_EQ(hasher.HashStream(&whole, &in), 0);
  hasher.Reset();
  for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step % 97 + 1)
    hasher.Update(bytes.data() + at, std::min(step, bytes.size() - at));
  uint8_t digest[20];
  hasher.Finish(digest);
  dynstring hex;
  ASSERT_EQ(hex.SetHexBytes(digest, 20), 0);
  EXPECT_STREQ(hex.GetText(), whole.GetText());
}

// The processor's SHA extensions (where it has them) and the plain code give the same digests, for
// every length around the block and piece boundaries and fed in uneven pieces.
TEST(Sha1Hasher, ShaExtensionsAndPlainCodeAgree) {
  const bool had = sha1hasher::ShaExtensions();
  const std::string bytes = pattern_bytes(70000);
  auto digest_of = [&](size_t n, size_t step) {
    sha1hasher h;
    for (size_t at = 0; at < n; at += step) h.Update(bytes.data() + at, std::min(step, n - at));
    uint8_t d[20];
    h.Finish(d);
    return std::string(reinterpret_cast<char*>(d), 20);
  };
  std::vector<std::string> plain;
  sha1hasher::SetShaExtensions(false);
  EXPECT_FALSE(sha1hasher::ShaExtensions());
  for (size_t n = 0; n < 300; n++) plain.push_back(digest_of(n, 300));
  plain.push_back(digest_of(bytes.size(), 16384));
  plain.push_back(digest_of(bytes.size(), 61));
  sha1hasher::SetShaExtensions(true);
  if (!sha1hasher::ShaExtensions()) {
    sha1hasher::SetShaExtensions(had);
    GTEST_SKIP() << "this processor has no SHA extensions";
  }
  for (size_t n = 0; n < 300; n++) EXPECT_EQ(digest_of(n, 300), plain[n]) << n;
  EXPECT_EQ(digest_of(bytes.size(), 16384), plain[300]);
  EXPECT_EQ(digest_of(bytes.size(), 61), plain[301]);
  sha1hasher::SetShaExtensions(had);
}
