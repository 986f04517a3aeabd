// Hostile image files: small files that declare huge chunks, frames or sizes are refused without the
// decoders allocating what they declare. The largest single allocation of the process is recorded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/media/gifvideo.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

// The sanitizers bring allocators of their own: there the requests are not seen.
#if !defined(QX7_SANITIZED) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QX7_RECORD_ALLOCATIONS 1
static std::atomic<uint64_t> g_largest{0};
static void note(size_t n) {
  uint64_t seen = g_largest.load(std::memory_order_relaxed);
  while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  note(n);
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  note(a * b);
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  note(n);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

constexpr uint64_t kSmall = 64u << 20;  // far above what these files need, far below what they declare

// Under a sanitizer the hostile files are still decoded (it watches every read and write), but the
// allocations are not seen: a test that found nothing wrong then ends as skipped.
#define SKIP_WITHOUT_RECORDING() \
  if (!recording()) GTEST_SKIP() << "decoded, but allocations are not seen under a sanitizer"

bool recording() {
#ifdef QX7_RECORD_ALLOCATIONS
  g_largest.store(0);
  return true;
#else
  return false;
#endif
}

uint64_t largest() {
#ifdef QX7_RECORD_ALLOCATIONS
  return g_largest.load();
#else
  return 0;
#endif
}

void put32be(std::string* s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s->push_back(char(v >> shift));
}

std::string png_chunk(const char* tag, const std::string& body, uint32_t declared) {
  std::string c;
  put32be(&c, declared);
  std::string crc_part = std::string(tag, 4) + body;
  c += crc_part;
  put32be(&c, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(crc_part.data()), uInt(crc_part.size()))));
  return c;
}

TEST(HostileImages, PngTextChunkDeclaringGigabytes) {
  recording();
  std::string ihdr;
  put32be(&ihdr, 4);
  put32be(&ihdr, 4);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr, 13);
  file += png_chunk("tEXt", std::string("Comment\0hello there, a long text follows", 40), 0x7ffffff0u);
  file += std::string(99 - std::min<size_t>(file.size(), 99), '\0');
  memstream in;
  std::string copy = file;
  ASSERT_EQ(in.SetBuffer(copy.data(), copy.size(), file.size()), 0);
  pixelimage img;
  imagio_png png;
  EXPECT_NE(png.Load(&img, &in), 0);
  EXPECT_LT(largest(), kSmall);
  SKIP_WITHOUT_RECORDING();
}

// A GIF header, a frame of w × h with a few bytes of data, and the trailer.
std::string gif_with_frame(uint16_t w, uint16_t h, int frames) {
  std::string g = "GIF89a";
  g += std::string("\x04\x00\x04\x00\x00\x00\x00", 7);  // 4 × 4 screen, no global colours
  for (int i = 0; i < frames; i++) {
    g += '\x2c';
    g += std::string(4, '\0');
    g += char(w & 0xff);
    g += char(w >> 8);
    g += char(h & 0xff);
    g += char(h >> 8);
    g += '\x80';                          // a local colour table of 2 entries
    g += std::string("\0\0\0\xff\xff\xff", 6);
    g += '\x02';                          // LZW code size
    g += std::string("\x02\x4c\x01\x00", 4);  // one data sub-block, then the end of the frame
  }
  g += '\x3b';
  return g;
}

TEST(HostileImages, GifFramesAreCheckedBeforeTheyAreRead) {
  recording();
  const std::string dir = qx7test::output_dir("hostile_images");
  struct row {
    uint16_t w, h;
    int frames;
  };
  for (const row& r : {row{65535, 65535, 1}, row{16000, 16000, 1}, row{4000, 4000, 40}}) {
    const std::string path = dir + "/frames.gif";
    ASSERT_TRUE(qx7test::write_file(path, gif_with_frame(r.w, r.h, r.frames)));
    recording();
    gifvideo video;
    EXPECT_EQ(video.OpenVideo(path.c_str()), 1) << r.w << "x" << r.h;
    EXPECT_LT(largest(), kSmall) << r.w << "x" << r.h << " × " << r.frames;
    recording();
    pixelimage img;
    const std::string bytes = gif_with_frame(r.w, r.h, r.frames);
    EXPECT_NE(fltk_decode_memory(&img, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "x.gif"), 0);
    EXPECT_LT(largest(), kSmall);
  }
  SKIP_WITHOUT_RECORDING();
}

// PNM headers are read exactly one way: a comment line longer than a reader's line buffer, a huge
// number or stray characters never turn a small image into a huge one.
TEST(HostileImages, PnmHeadersMeanWhatTheySay) {
  recording();
  const std::string pixels(6 * 65, '\x7f');
  const std::string cases[] = {
      "P5\n#" + std::string(1100, 'x') + " 9999999999 \n6 65 255\n" + pixels,
      "P5\n#" + std::string(2000, '9') + "\n6 65\n255\n" + pixels,
  };
  for (const std::string& file : cases) {
    recording();
    pixelimage img;
    const int r = fltk_decode_memory(&img, reinterpret_cast<const uint8_t*>(file.data()), file.size(), "x.pgm");
    EXPECT_LT(largest(), kSmall);
    if (r == 0) {
      EXPECT_EQ(img.width, 6);
      EXPECT_EQ(img.height, 65);
    }
  }
  // Plain and binary samples are scaled by the largest value; a sample above it is refused.
  const std::string plain = "P2 2 1 4\n0 4\n", binary = std::string("P6 1 1 3\n\x00\x03\x01", 12), over = "P2 1 1 4 5\n";
  pixelimage a, b, c;
  ASSERT_EQ(fltk_decode_memory(&a, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), "a.pgm"), 0);
  EXPECT_EQ(uint32_t(a.pixels[0]), 0x00000000u);
  EXPECT_EQ(uint32_t(a.pixels[1]), 0xffffffffu);
  ASSERT_EQ(fltk_decode_memory(&b, reinterpret_cast<const uint8_t*>(binary.data()), binary.size(), "b.ppm"), 0);
  EXPECT_EQ(uint32_t(b.pixels[0]), 0xff00ff55u);
  EXPECT_NE(fltk_decode_memory(&c, reinterpret_cast<const uint8_t*>(over.data()), over.size(), "c.pgm"), 0);
  SKIP_WITHOUT_RECORDING();
}

}  // namespace
