// sha1hasher: SHA-1 (512-bit blocks, 80 rounds, big-endian words) of a stream's whole content.
#include "sos/vekpix/sha1hasher.h"

#include <cstring>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/status.h"

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t load_be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

sha1hasher::sha1hasher() { Reset(); }
sha1hasher::~sha1hasher() = default;

void sha1hasher::Reset() {
  h_[0] = 0x67452301u;
  h_[1] = 0xefcdab89u;
  h_[2] = 0x98badcfeu;
  h_[3] = 0x10325476u;
  h_[4] = 0xc3d2e1f0u;
  blocks_ = 0;
  pending_n_ = 0;
}

void sha1hasher::Compress(const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = load_be(block + 4 * i);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  // Fully unrolled rounds: instead of shifting the five words after every step, the roles of the
  // variables rotate from one step to the next. The message schedule lives in a 16-word ring:
  // w[t] = rol(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1).
#define SHA1_W(t) (w[(t) & 15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define SHA1_R0(v, x, y, z, u, t) u += ((x & (y ^ z)) ^ z) + w[t] + 0x5a827999u + rol(v, 5), x = rol(x, 30)
#define SHA1_R1(v, x, y, z, u, t) u += ((x & (y ^ z)) ^ z) + SHA1_W(t) + 0x5a827999u + rol(v, 5), x = rol(x, 30)
#define SHA1_R2(v, x, y, z, u, t) u += (x ^ y ^ z) + SHA1_W(t) + 0x6ed9eba1u + rol(v, 5), x = rol(x, 30)
#define SHA1_R3(v, x, y, z, u, t) \
  u += (((x | y) & z) | (x & y)) + SHA1_W(t) + 0x8f1bbcdcu + rol(v, 5), x = rol(x, 30)
#define SHA1_R4(v, x, y, z, u, t) u += (x ^ y ^ z) + SHA1_W(t) + 0xca62c1d6u + rol(v, 5), x = rol(x, 30)
#define SHA1_FIVE(R, t)        \
  R(a, b, c, d, e, (t));       \
  R(e, a, b, c, d, (t) + 1);   \
  R(d, e, a, b, c, (t) + 2);   \
  R(c, d, e, a, b, (t) + 3);   \
  R(b, c, d, e, a, (t) + 4)
  SHA1_FIVE(SHA1_R0, 0);
  SHA1_FIVE(SHA1_R0, 5);
  SHA1_FIVE(SHA1_R0, 10);
  SHA1_R0(a, b, c, d, e, 15);
  SHA1_R1(e, a, b, c, d, 16);
  SHA1_R1(d, e, a, b, c, 17);
  SHA1_R1(c, d, e, a, b, 18);
  SHA1_R1(b, c, d, e, a, 19);
  SHA1_FIVE(SHA1_R2, 20);
  SHA1_FIVE(SHA1_R2, 25);
  SHA1_FIVE(SHA1_R2, 30);
  SHA1_FIVE(SHA1_R2, 35);
  SHA1_FIVE(SHA1_R3, 40);
  SHA1_FIVE(SHA1_R3, 45);
  SHA1_FIVE(SHA1_R3, 50);
  SHA1_FIVE(SHA1_R3, 55);
  SHA1_FIVE(SHA1_R4, 60);
  SHA1_FIVE(SHA1_R4, 65);
  SHA1_FIVE(SHA1_R4, 70);
  SHA1_FIVE(SHA1_R4, 75);
#undef SHA1_FIVE
#undef SHA1_R4
#undef SHA1_R3
#undef SHA1_R2
#undef SHA1_R1
#undef SHA1_R0
#undef SHA1_W
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  ++blocks_;
}

void sha1hasher::Update(const void* data, uint64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || n == 0) return;
  if (pending_n_) {
    uint64_t take = 64 - pending_n_;
    if (take > n) take = n;
    std::memcpy(pending_ + pending_n_, p, take);
    pending_n_ += static_cast<uint32_t>(take);
    p += take;
    n -= take;
    if (pending_n_ < 64) return;
    Compress(pending_);
    pending_n_ = 0;
  }
  for (; n >= 64; p += 64, n -= 64) Compress(p);
  if (n) {
    std::memcpy(pending_, p, n);
    pending_n_ = static_cast<uint32_t>(n);
  }
}

void sha1hasher::Finish(uint8_t digest[20]) {
  uint64_t bits = (blocks_ * 64 + pending_n_) * 8;
  uint8_t pad[72] = {0x80};
  uint64_t padn = (pending_n_ < 56 ? 56 : 120) - pending_n_;
  for (int i = 0; i < 8; ++i) pad[padn + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(pad, padn + 8);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<uint8_t>(h_[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(h_[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(h_[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(h_[i]);
  }
}

int32_t sha1hasher::HashStream(dynstring* out, basestream* in) {
  if (out) out->Clear();
  Reset();
  if (!out || !in) return VX_BADARG;
  uint64_t size = 0;
  if (in->Rewind() != 0 || in->GetSize(&size) != 0 || size == 0 || in->Rewind() != 0) return VX_BADARG;
  uint8_t piece[kPiece];
  for (uint64_t left = size; left > 0;) {
    uint64_t want = left < kPiece ? left : kPiece;
    uint64_t got = 0;
    if (in->Read(piece, want, &got) != 0 || got != want) return VX_FAIL;
    Update(piece, want);
    left -= want;
  }
  uint8_t digest[20];
  Finish(digest);
  return out->SetHexBytes(digest, 20);
}
