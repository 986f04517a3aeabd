// ksha256: SHA-256, HMAC-SHA-256 and PBKDF2-SHA-256 for the kernel's stored password.
#include "kernel/ksha256.h"

#include <sys/random.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sos/ktext/ktext.h"
#include "sos/ktext/kresult.h"

namespace {
// Hashes bytes with SHA-256 and builds on it in layers: HMAC nests two hashes, PBKDF2 chains HMACs
// for each 32-byte block of output, and the password records store a PBKDF2 result.
// make_password_record draws a salt and joins scheme, iteration count, salt and hash with '$';
// check_password_record splits such a text, derives again with the stored salt and count, and
// compares. A sha256_state serves one message: Update as often as needed, then Final once.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, as a shift by 32 is undefined; the callers here use 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

struct sha256_state {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t buf[64];
  // Bytes waiting in buf, below 64 between calls, because Update hashes a full buffer at once.
  size_t used = 0;
  uint64_t total = 0;

  void Block(const uint8_t* p) {
    uint32_t w[64];
    // Words are read big-endian whatever the host's order: bytes 61 62 63 80 (hex) become
    // 0x61626380.
    for (int i = 0; i < 16; i++)
      w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; i++) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; i++) {
      const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  void Update(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total += n;
    while (n > 0) {
      // With used at 60 and 10 bytes given, 4 complete the block and the next pass buffers the
      // other 6.
      const size_t take = (64 - used < n) ? 64 - used : n;
      std::memcpy(buf + used, p, take);
      used += take; p += take; n -= take;
      if (used == 64) { Block(buf); used = 0; }
    }
  }
  void Final(uint8_t out[32]) {
    // Taken before the padding, since Update counts padding bytes in total too.
    const uint64_t bits = total * 8;
    const uint8_t one = 0x80, zero = 0;
    // Zeros follow until 8 bytes of the block are left for the length. A 3-byte message gets 52
    // zeros; after 60 bytes, used is 61, so the zeros finish that block and fill 56 bytes of
    // another.
    Update(&one, 1);
    while (used != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; i++) len[i] = uint8_t(bits >> (56 - 8 * i));
    // These 8 bytes bring used to 64, so Update hashes the last block and h is final.
    Update(len, 8);
    for (int i = 0; i < 8; i++) {
      out[4 * i] = uint8_t(h[i] >> 24); out[4 * i + 1] = uint8_t(h[i] >> 16);
      out[4 * i + 2] = uint8_t(h[i] >> 8); out[4 * i + 3] = uint8_t(h[i]);
    }
  }
};
}  // namespace

void sha256(const void* data, size_t n, uint8_t out[32]) {
  sha256_state s;
  s.Update(data, n);
  s.Final(out);
}

void hmac_sha256(const void* key, size_t key_len, const void* msg, size_t msg_len, uint8_t out[32]) {
  uint8_t k[64] = {};
  // A key over 64 bytes is replaced by its 32-byte hash; a shorter one keeps the zeros behind it.
  if (key_len > 64) sha256(key, key_len, k);
  else if (key_len) std::memcpy(k, key, key_len);
  uint8_t pad[64];
  for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x36;
  uint8_t inner[32];
  sha256_state si;
  si.Update(pad, 64);
  si.Update(msg, msg_len);
  si.Final(inner);
  for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x5c;
  sha256_state so;
  so.Update(pad, 64);
  so.Update(inner, 32);
  so.Final(out);
}

void pbkdf2_sha256(const void* password, size_t password_len, const void* salt, size_t salt_len,
                   uint32_t iterations, uint8_t* out, size_t out_len) {
  uint8_t block_salt[256];
  // 252 salt bytes and the 4-byte block index fill block_salt exactly.
  const size_t sl = salt_len > 252 ? 252 : salt_len;
  if (sl) std::memcpy(block_salt, salt, sl);
  // Blocks count from 1: 40 bytes of output take 32 from block 1 and 8 from block 2.
  for (uint32_t index = 1; out_len > 0; index++) {
    block_salt[sl] = uint8_t(index >> 24); block_salt[sl + 1] = uint8_t(index >> 16);
    block_salt[sl + 2] = uint8_t(index >> 8); block_salt[sl + 3] = uint8_t(index);
    uint8_t u[32], t[32];
    hmac_sha256(password, password_len, block_salt, sl + 4, u);
    std::memcpy(t, u, 32);
    for (uint32_t i = 1; i < iterations; i++) {
      // u can be both message and output, because the HMAC writes its result only after reading
      // the whole message.
      hmac_sha256(password, password_len, u, 32, u);
      for (int j = 0; j < 32; j++) t[j] ^= u[j];
    }
    const size_t take = out_len < 32 ? out_len : 32;
    std::memcpy(out, t, take);
    out += take; out_len -= take;
  }
}

// Every byte is compared, with no early exit, so the time taken does not tell where the first
// difference lies.
bool constant_time_equal(const void* a, const void* b, size_t n) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < n; i++) diff |= uint8_t(x[i] ^ y[i]);
  return diff == 0;
}

namespace {

constexpr const char* kPasswordScheme = "pbkdf2-sha256";

std::string to_hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Hex of 2 to 512 digits (a stored field never needs more; a longer one is not ours).
bool from_hex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.empty() || text.size() % 2 || text.size() > 512) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t v = 0;
    if (parse_hex_pair(text[i], text[i + 1], &v) != 0) return false;
    out->push_back(v);
  }
  return true;
}

}  // namespace

// iterations must be 1 to 10000000, or check_password_record refuses the record.
kresult make_password_record(const char* plain, size_t plain_len, uint32_t iterations, std::string* out) {
  if (!plain || !out) return K_FAIL;
  uint8_t salt[16];
  // A short read fails too, as the rest of the salt would be uninitialised.
  if (getrandom(salt, sizeof salt, 0) != ssize_t(sizeof salt)) return K_FAIL;
  uint8_t hash[32];
  pbkdf2_sha256(plain, plain_len, salt, sizeof salt, iterations, hash, sizeof hash);
  *out = std::string(kPasswordScheme) + "$" + std::to_string(iterations) + "$" + to_hex(salt, sizeof salt) + "$" +
         to_hex(hash, sizeof hash);
  return K_OK;
}

// The result tells whether the record could be read, and *equal whether the password matches: a
// wrong password gives K_OK with *equal false.
kresult check_password_record(const char* record, const char* given, size_t given_len, bool* equal) {
  if (!record || !given || !equal) return K_FAIL;
  *equal = false;
  const std::string text = record;
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find('$', from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  std::vector<uint8_t> salt, hash;
  // The count is tested first, so that parts[2] and parts[3] exist when they are read.
  if (parts.size() != 4 || parts[0] != kPasswordScheme || !from_hex(parts[2], &salt) || !from_hex(parts[3], &hash) ||
      hash.size() != 32)
    return K_FAIL;
  char* end = nullptr;
  const long iterations = std::strtol(parts[1].c_str(), &end, 10);
  // An empty field parses as 0 and is refused here; the upper bound limits the work a record can
  // demand.
  if (*end || iterations < 1 || iterations > 10000000) return K_FAIL;
  uint8_t derived[32];
  pbkdf2_sha256(given, given_len, salt.data(), salt.size(), uint32_t(iterations), derived, sizeof derived);
  *equal = constant_time_equal(derived, hash.data(), sizeof derived);
  return K_OK;
}
