// SHA-256, HMAC and PBKDF2 checked against Python's hashlib and hmac.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/ksha256.h"
#include "tests/support/testsupport.h"

namespace {
// Compares digests, keyed digests and derived keys with those Python computes from the same
// inputs. The test builds a script and its own output side by side, runs the script once and
// compares the two texts whole, so both must add their lines in the same order. This helper writes
// bytes as lower-case hex, as hexdigest does.
std::string hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

}  // namespace

TEST(Sha256, DigestsHmacAndPbkdf2AgreeWithPython) {
  // Lengths around the block and padding edges, and keys longer than a block; one Python run for all.
  const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 200};
  struct row {
    const char* password;
    const char* salt;
    uint32_t iterations;
    size_t length;
  };
  const row rows[] = {{"passwd", "salt", 1, 64}, {"tulipbed", "0123456789abcdef", 1000, 32}, {"", "s", 3, 20},
                      {"a-long-password-longer-than-one-block-of-sixty-four-bytes-of-text-x", "salt", 2, 70}};
  std::string script = "import hashlib,hmac\n";
  std::string mine;
  // 55 bytes still fit one 64-byte block with their padding (55 + 1 + 8), while 56 need a second.
  // The same lengths serve as key lengths.
  for (size_t n : lengths) {
    const std::string msg(n, 'q'), key(n, 'k'), len = std::to_string(n);
    script += "print(hashlib.sha256(b'q'*" + len + ").hexdigest())\n";
    script += "print(hmac.new(b'k'*" + len + ",b'q'*" + len + ",hashlib.sha256).hexdigest())\n";
    uint8_t d[32];
    sha256(msg.data(), msg.size(), d);
    mine += hex(d, 32) + "\n";
    hmac_sha256(key.data(), key.size(), msg.data(), msg.size(), d);
    mine += hex(d, 32) + "\n";
  }
  for (const row& r : rows) {
    script += std::string("print(hashlib.pbkdf2_hmac('sha256',b'") + r.password + "',b'" + r.salt + "'," +
              std::to_string(r.iterations) + "," + std::to_string(r.length) + ").hex())\n";
    // Must hold the longest row, 70 bytes, which takes three digests of 32 with the last one cut.
    uint8_t out[80];
    pbkdf2_sha256(r.password, std::strlen(r.password), r.salt, std::strlen(r.salt), r.iterations, out, r.length);
    mine += hex(out, r.length) + "\n";
  }
  std::string theirs;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script}, &theirs), 0);
  EXPECT_EQ(mine, theirs);
}

TEST(Sha256, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal("abcd", "abcd", 4));
  EXPECT_FALSE(constant_time_equal("abcd", "abce", 4));
  // With a length of zero no byte is compared, so different texts count as equal.
  EXPECT_TRUE(constant_time_equal("x", "y", 0));
}
