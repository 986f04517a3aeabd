// Hostile image files: small files that declare huge chunks, frames or sizes are refused without the
// decoders allocating what they declare. The largest single allocation of the process is recorded.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/imagio/imagio_tiff.h"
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

// LZW data of a 2-colour GIF (code size 2) that fills FLTK's table with colour 0, then sends the
// table's last code `last` times; with the codes sized as FLTK (and giflib) read them.
std::string lzw_filling_the_table(int last) {
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0, size = 3, mask = 7, free_code = 6;
  auto put = [&](int code) {
    acc |= uint32_t(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) bytes += char(acc & 0xff);
  };
  auto add = [&] {
    if (free_code + 1 <= mask) {
      ++free_code;
    } else if (size < 12) {
      mask = (1 << ++size) - 1;
      ++free_code;
    }
  };
  put(0);
  for (int stuck = 0; stuck < 2;) {  // until an entry is added at 4095 and the count stays there
    const int before = free_code;
    put(0);
    add();
    if (free_code == before) ++stuck;
  }
  for (int i = 0; i < last; ++i) {
    put(4095);
    add();
  }
  put(5);
  if (bits > 0) bytes += char(acc & 0xff);
  std::string data = "\x02";
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const std::string block = bytes.substr(at, 255);
    data += char(block.size()) + block;
  }
  return data + std::string("\x00\x3b", 2);
}

// FLTK's GIF decoder follows its LZW chains through stack arrays without a bound. A code below the
// clear code but past the colour table's count (2 here) is a colour to giflib and, to FLTK, a chain
// through entries never set; once its table is full FLTK keeps rewriting the last entry, which may
// come to point at itself. Either read or wrote far past its stack, depending on what earlier inputs
// had left there (the fuzzer's "stack-overflow" in libfltk_images). Such files are refused.
TEST(HostileImages, GifCodesFltkWouldFollowOutOfItsTableAreRefused) {
  const std::string head = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) + std::string("\0\0\0\xff\xff\xff", 6) +
                           std::string("\x2c\0\0\0\0\x02\x00\x01\x00\x00", 10);
  struct row {
    const char* what;
    std::string data;  // code size, sub-blocks, trailer
    bool loads;
  } rows[] = {
      {"colours 0 and 1 in 3-bit codes", std::string("\x02\x02\x44\x0a\x00\x3b", 6), true},
      {"colour 97 twice in 8-bit codes", std::string("\x07\x03\x61\x61\x81\x00\x3b", 7), false},
      {"a full table whose last entry comes to point at itself", lzw_filling_the_table(3), false},
  };
  for (const row& r : rows) {
    const std::string gif = head + r.data;
    pixelimage img;
    const kresult result = fltk_decode_memory(&img, reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), "x.gif");
    EXPECT_EQ(result == VX_OK, r.loads) << r.what;
    if (r.loads) {
      EXPECT_EQ(img.width, 2) << r.what;
    }
  }
}

// FLTK takes the first two #define lines of an XBM as its width and height, whatever their names: a
// file whose named sizes are not those two is refused (an out-of-range third line became FLTK's height
// of -1, and a request for 2^64 bytes).
TEST(HostileImages, XbmSizeIsTheOneFltkReads) {
  const std::string bits = "static char x_bits[] = {\n 0x01, 0x02, 0x03, 0x04, 0x05 };\n";
  struct row {
    const char* what;
    std::string file;
    bool loads;
  } rows[] = {
      {"width and height", "#define x_width 3\n#define x_height 5\n" + bits, true},
      {"another #define between them", "#define x_width 3\n#define sh 77777777777777777777724\n#define x_height 5\n" + bits,
       false},
      {"another #define before them", "#define depth 1\n#define x_width 3\n#define x_height 5\n" + bits, false},
  };
  for (const row& r : rows) {
    pixelimage img;
    const kresult result =
        fltk_decode_memory(&img, reinterpret_cast<const uint8_t*>(r.file.data()), r.file.size(), "x.xbm");
    EXPECT_EQ(result == VX_OK, r.loads) << r.what;
    if (r.loads) {
      EXPECT_EQ(img.width, 3) << r.what;
      EXPECT_EQ(img.height, 5) << r.what;
    }
  }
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

// A PNG of w × h 8-bit grey pixels whose rows are `rows` (filter bytes included) deflated at level 9.
std::string grey_png(uint32_t w, uint32_t h, const std::string& rows) {
  std::string ihdr;
  put32be(&ihdr, w);
  put32be(&ihdr, h);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  uLongf packed_size = compressBound(uLong(rows.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
            uLong(rows.size()), 9);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr, 13) + png_chunk("IDAT", packed, uint32_t(packed.size())) +
         png_chunk("IEND", "", 0);
}

// The PNG with its header claiming w × h (and the header's CRC to match).
std::string png_claiming(std::string p, uint32_t w, uint32_t h) {
  std::string size;
  put32be(&size, w);
  put32be(&size, h);
  p.replace(16, 8, size);
  std::string crc;
  put32be(&crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.data() + 12), 17)));
  p.replace(29, 4, crc);
  return p;
}

// A JPEG of a flat grey w × h picture, Huffman- or arithmetic-coded.
std::string flat_jpeg(int w, int h, bool arithmetic) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t(w), 200);
  JSAMPROW rows[1] = {row.data()};
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  free(out);
  return bytes;
}

// The JPEG with its frame header claiming w × h.
std::string jpeg_claiming(std::string j, uint16_t w, uint16_t h) {
  for (size_t i = 0; i + 9 < j.size(); ++i)
    if (j[i] == '\xff' && j[i + 1] == '\xc0') {
      j[i + 5] = char(h >> 8);
      j[i + 6] = char(h);
      j[i + 7] = char(w >> 8);
      j[i + 8] = char(w);
      break;
    }
  return j;
}

// A TIFF written by libtiff: w × h pixels of `bits` bits, one sample, in one strip of `compression`, each
// byte `value`.
std::string flat_tiff(const std::string& path, uint32_t w, uint32_t h, uint16_t bits, uint16_t compression,
                      uint8_t value) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return "";
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t{1});
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<uint8_t> row((size_t(w) * bits + 7) / 8, value);
  for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  std::string bytes;
  return qx7test::read_file(path, &bytes) ? bytes : "";
}

// The little-endian TIFF with the values of the first directory's tags set (16-bit or 32-bit alike).
std::string tiff_with(std::string t, std::vector<std::pair<uint16_t, uint32_t>> values) {
  auto get = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(t[at + size_t(i)]);
    return v;
  };
  if (t.size() < 8 || t.compare(0, 2, "II") != 0) return t;
  const size_t ifd = get(4, 4);
  for (uint32_t e = 0, n = get(ifd, 2); e < n; ++e) {
    const size_t at = ifd + 2 + 12 * e;
    for (const auto& [tag, v] : values)
      if (get(at, 2) == tag)
        for (int i = 0; i < (get(at + 2, 2) == TIFF_SHORT ? 2 : 4); ++i) t[at + 8 + size_t(i)] = char(v >> (8 * i));
  }
  return t;
}

// Sizes in headers that the rest of the file could never fill (a few bytes claiming 16384 × 16384) are
// refused before the picture is allocated, and so before a lenient decoder fills in what the data
// lacks; each file beside the same structure at a size its data does hold loads, down to the most
// compressible pictures each coding allows.
TEST(ImageHeaders, SizesTheDataCannotHoldAreRefusedBeforeAllocating) {
  const std::string dir = qx7test::output_dir("hostile_images");
  enum kind { png, jpeg, tiff };
  struct row {
    std::string what;
    kind k;
    std::string bytes;
    bool loads;
  };
  const std::string flat_rows = [] {
    std::string r;
    for (int y = 0; y < 2048; ++y) r += '\0' + std::string(2048, '\x80');
    return r;
  }();
  const std::string png_flat = grey_png(2048, 2048, flat_rows);
  const std::string jpeg_flat = flat_jpeg(2048, 2048, false), jpeg_arith = flat_jpeg(2048, 2048, true);
  std::vector<row> rows = {
      {"png, flat 2048 x 2048 at level 9", png, png_flat, true},
      {"png, its data claiming 16384 x 16384", png, png_claiming(png_flat, 16384, 16384), false},
      {"jpeg, flat 2048 x 2048", jpeg, jpeg_flat, true},
      {"jpeg, its data claiming 16384 x 16384", jpeg, jpeg_claiming(jpeg_flat, 16384, 16384), false},
      // A bit a block would take 8 KB here: the arithmetic coder leaves out the zeros that end its data.
      {"jpeg, flat 2048 x 2048 arithmetic-coded", jpeg, jpeg_arith, true},
  };
  struct tiff_case {
    const char* what;
    uint16_t compression, bits;
    uint32_t side;
  };
  for (const tiff_case& c : {tiff_case{"uncompressed", COMPRESSION_NONE, 8, 256},
                             tiff_case{"packbits", COMPRESSION_PACKBITS, 8, 2048},
                             tiff_case{"lzw", COMPRESSION_LZW, 8, 2048},
                             tiff_case{"deflate", COMPRESSION_ADOBE_DEFLATE, 8, 2048},
                             tiff_case{"zstd", COMPRESSION_ZSTD, 8, 2048},
                             tiff_case{"group 4 fax", COMPRESSION_CCITTFAX4, 1, 2048}}) {
    const std::string flat = flat_tiff(dir + "/flat.tif", c.side, c.side, c.bits, c.compression, 0);
    ASSERT_FALSE(flat.empty()) << c.what;
    rows.push_back({std::string("tiff, ") + c.what + ", flat", tiff, flat, true});
    rows.push_back({std::string("tiff, ") + c.what + ", its data claiming 16384 x 16384", tiff,
                    tiff_with(flat, {{TIFFTAG_IMAGEWIDTH, 16384}, {TIFFTAG_IMAGELENGTH, 16384}, {TIFFTAG_ROWSPERSTRIP, 16384}}),
                    false});
  }
  // A scheme the library cannot decode would come out blank at any size.
  rows.push_back({"tiff, an unknown compression", tiff,
                  tiff_with(flat_tiff(dir + "/flat.tif", 16, 16, 8, COMPRESSION_NONE, 0), {{TIFFTAG_COMPRESSION, 12345}}),
                  false});

  for (const row& r : rows) {
    recording();
    pixelimage img;
    std::string copy = r.bytes;
    copy.push_back(0);
    memstream in;
    ASSERT_EQ(in.SetBuffer(copy.data(), copy.size(), r.bytes.size()), 0);
    kresult result = VX_FAIL;
    if (r.k == png) {
      imagio_png h;
      result = h.Load(&img, &in);
    } else if (r.k == jpeg) {
      imagio_jpeg h;
      result = h.Load(&img, &in);
    } else {
      result = tiff_decode_memory(&img, reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
    }
    EXPECT_EQ(result == VX_OK, r.loads) << r.what << " (" << r.bytes.size() << " bytes)";
    if (r.loads) {
      EXPECT_GE(img.width, 256) << r.what;
    }
    EXPECT_LT(largest(), kSmall) << r.what;
  }
  SKIP_WITHOUT_RECORDING();
}

}  // namespace
