// sha1hasher: SHA-1 (512-bit blocks, 80 rounds, big-endian words) of a stream's whole content.
#include "sos/vekpix/sha1hasher.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {

// Computes SHA-1 incrementally. Update tops up a partly filled 64-byte block, passes whole blocks
// on to CompressBlocks and keeps the remainder for the next call; Finish sends its padding through
// that same path and then writes out the five state words. CompressBlocks chooses between the SHA
// instructions and the portable rounds on each call, and both leave their result in h_, so the
// choice may change between calls on one hash. HashStream runs the whole sequence: Reset, Update
// for each piece, Finish.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t load_be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

#if defined(__x86_64__)
// The SHA extensions (SHA1RNDS4 and friends) do four rounds per instruction; the words of a block are
// byte-swapped with PSHUFB (SSSE3) and E comes out with PEXTRD (SSE 4.1).
bool processor_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Both flags must be taken from c here, because the leaf 7 query below overwrites all four
  // registers.
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// count blocks of 64 bytes into h. Group g of four rounds uses message words 4g..4g+3 (m[g % 4]); the
// schedule of later groups is built alongside: SHA1MSG1 three groups ahead, the XOR two ahead and
// SHA1MSG2 one ahead.
__attribute__((target("sha,ssse3,sse4.1"))) void compress_sha_ni(uint32_t h[5], const uint8_t* data,
                                                                   uint64_t count) {
  // The mask reverses all 16 bytes, which swaps the bytes of each word and also puts the first
  // message word in the top lane, where the SHA instructions expect it.
  const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // 0x1B reverses the four words so that a sits in the top lane; the same shuffle undoes this
  // before the state is stored.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (; count > 0; --count, data += 64) {
    const __m128i abcd_save = abcd, e_save = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), swap);
    __m128i e1;
// Even groups take E from e0 and save the old abcd in e1; odd groups swap the two. Group 0 adds
// the real E directly, while later groups derive it from the saved a, rotated by 30. Each m entry
// is overwritten only after its group has used it: m[0], for example, is used in group 0, gets
// SHA1MSG1 in group 1, the XOR in group 2 and SHA1MSG2 in group 3, and then holds words 16 to 19
// for group 4.
#define SHA1_GROUP(g, f)                                                                  \
  do {                                                                                    \
    if ((g) % 2 == 0) {                                                                   \
      e0 = (g) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(e0, m[(g) % 4]);      \
      e1 = abcd;                                                                          \
      abcd = _mm_sha1rnds4_epu32(abcd, e0, f);                                            \
    } else {                                                                              \
      e1 = _mm_sha1nexte_epu32(e1, m[(g) % 4]);                                           \
      e0 = abcd;                                                                          \
      abcd = _mm_sha1rnds4_epu32(abcd, e1, f);                                            \
    }                                                                                     \
    if ((g) >= 3 && (g) <= 18) m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
    if ((g) >= 1 && (g) <= 16) m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
    if ((g) >= 2 && (g) <= 17) m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]);      \
  } while (0)
    SHA1_GROUP(0, 0);
    SHA1_GROUP(1, 0);
    SHA1_GROUP(2, 0);
    SHA1_GROUP(3, 0);
    SHA1_GROUP(4, 0);
    // The immediate selects the round function and constant, and changes every five groups, that
    // is every 20 rounds.
    SHA1_GROUP(5, 1);
    SHA1_GROUP(6, 1);
    SHA1_GROUP(7, 1);
    SHA1_GROUP(8, 1);
    SHA1_GROUP(9, 1);
    SHA1_GROUP(10, 2);
    SHA1_GROUP(11, 2);
    SHA1_GROUP(12, 2);
    SHA1_GROUP(13, 2);
    SHA1_GROUP(14, 2);
    SHA1_GROUP(15, 3);
    SHA1_GROUP(16, 3);
    SHA1_GROUP(17, 3);
    SHA1_GROUP(18, 3);
    SHA1_GROUP(19, 3);
#undef SHA1_GROUP
    // Group 19 left in e0 the state from before the last four rounds; its a rotated by 30 is the
    // final E, to which the block's starting E is added.
    e0 = _mm_sha1nexte_epu32(e0, e_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

std::atomic<bool>& use_sha_extensions() {
#if defined(__x86_64__)
  // Detection runs once, on the first call, since a function-local static is initialised a single
  // time even with several threads.
  static std::atomic<bool> on{processor_has_sha()};
#else
  static std::atomic<bool> on{false};
#endif
  return on;
}

}  // namespace

bool sha1hasher::ShaExtensions() { return use_sha_extensions().load(std::memory_order_relaxed); }

void sha1hasher::SetShaExtensions([[maybe_unused]] bool on) {
#if defined(__x86_64__)
  // Support is tested again here so that a request to turn the flag on cannot select instructions
  // the processor lacks.
  use_sha_extensions().store(on && processor_has_sha(), std::memory_order_relaxed);
#endif
}

sha1hasher::sha1hasher() { Reset(); }
sha1hasher::~sha1hasher() = default;

// The bytes in pending_ need no clearing, because pending_n_ = 0 already marks them as unused.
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
// The first 16 steps read w directly, as it still holds the message itself; from step 16 on,
// SHA1_W replaces the oldest word of the ring. The expression picks y's bit where x has a 1 and
// z's bit where it has a 0.
#define SHA1_R0(v, x, y, z, u, t) u += ((x & (y ^ z)) ^ z) + w[t] + 0x5a827999u + rol(v, 5), x = rol(x, 30)
#define SHA1_R1(v, x, y, z, u, t) u += ((x & (y ^ z)) ^ z) + SHA1_W(t) + 0x5a827999u + rol(v, 5), x = rol(x, 30)
#define SHA1_R2(v, x, y, z, u, t) u += (x ^ y ^ z) + SHA1_W(t) + 0x6ed9eba1u + rol(v, 5), x = rol(x, 30)
// This is the majority function: a result bit is 1 when at least two of x, y and z have it set.
#define SHA1_R3(v, x, y, z, u, t) \
  u += (((x | y) & z) | (x & y)) + SHA1_W(t) + 0x8f1bbcdcu + rol(v, 5), x = rol(x, 30)
#define SHA1_R4(v, x, y, z, u, t) u += (x ^ y ^ z) + SHA1_W(t) + 0xca62c1d6u + rol(v, 5), x = rol(x, 30)
// After five steps the roles are back at a, b, c, d, e, so these groups can be chained without
// moving any variable.
#define SHA1_FIVE(R, t)        \
  R(a, b, c, d, e, (t));       \
  R(e, a, b, c, d, (t) + 1);   \
  R(d, e, a, b, c, (t) + 2);   \
  R(c, d, e, a, b, (t) + 3);   \
  R(b, c, d, e, a, (t) + 4)
  SHA1_FIVE(SHA1_R0, 0);
  SHA1_FIVE(SHA1_R0, 5);
  SHA1_FIVE(SHA1_R0, 10);
  // Steps 15 to 19 are written out because the switch from message words to scheduled words falls
  // at 16, inside a group of five.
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

void sha1hasher::CompressBlocks(const uint8_t* data, uint64_t count) {
#if defined(__x86_64__)
  if (ShaExtensions()) {
    compress_sha_ni(h_, data, count);
    // compress_sha_ni knows nothing of the block count, so it is added here; Compress counts its
    // own blocks.
    blocks_ += count;
    return;
  }
#endif
  for (; count > 0; --count, data += 64) Compress(data);
}

void sha1hasher::Update(const void* data, uint64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || n == 0) return;
  // With 10 bytes pending and 100 new ones, 54 complete the block, it is compressed, and the other
  // 46 become the new pending bytes.
  if (pending_n_) {
    uint64_t take = 64 - pending_n_;
    if (take > n) take = n;
    std::memcpy(pending_ + pending_n_, p, take);
    pending_n_ += static_cast<uint32_t>(take);
    p += take;
    n -= take;
    if (pending_n_ < 64) return;
    CompressBlocks(pending_, 1);
    pending_n_ = 0;
  }
  if (n >= 64) {
    CompressBlocks(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n) {
    // pending_ is empty at this point: either it was so on entry or its block has just been
    // compressed. Copying to its start therefore loses nothing.
    std::memcpy(pending_, p, n);
    pending_n_ = static_cast<uint32_t>(n);
  }
}

void sha1hasher::Finish(uint8_t digest[20]) {
  // The length must be taken before the padding goes through Update, which changes both counters.
  uint64_t bits = (blocks_ * 64 + pending_n_) * 8;
  // 72 bytes cover the longest case: 56 pending bytes need 64 of padding plus 8 of length.
  uint8_t pad[72] = {0x80};
  // Padding stops 8 bytes short of a block end. With 3 bytes pending it takes 53, filling one
  // block; with 60 pending the length no longer fits, so it takes 60 and fills two.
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

kresult sha1hasher::HashStream(dynstring* out, basestream* in) {
  if (out) out->Clear();
  Reset();
  if (!out || !in) return VX_BADARG;
  uint64_t size = 0;
  // The second Rewind makes reading start at the beginning wherever GetSize leaves the position.
  if (in->Rewind() != 0 || in->GetSize(&size) != 0 || size == 0 || in->Rewind() != 0) return VX_BADARG;
  uint8_t piece[kPiece];
  for (uint64_t left = size; left > 0;) {
    uint64_t want = left < kPiece ? left : kPiece;
    uint64_t got = 0;
    // out was cleared on entry and is set only after the last piece, so a failed read leaves no
    // partial digest in it.
    if (in->Read(piece, want, &got) != 0 || got != want) return VX_FAIL;
    Update(piece, want);
    left -= want;
  }
  uint8_t digest[20];
  Finish(digest);
  return out->SetHexBytes(digest, 20);
}
