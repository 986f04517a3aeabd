// Tests of the video frame codecs: the choice by compression, the uncompressed layouts, planar YUV
// geometry and values, and round trips through JPEG, flipped JPEG and PNG.
#include "sos/vekpix/media/framecodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

namespace {

// Each channel follows its own formula, so swapped channels or flipped rows change the values.
// With alpha, pixel x = 1, y = 2 gets alpha 9, red 5, green 6 and blue 3: 0x09050603. Without it,
// alpha is 255.
void pattern(pixelimage* img, bool alpha) {
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      const uint32_t a = alpha ? static_cast<uint32_t>((x * 7 + y) & 255) : 255u;
      img->Row(y)[x] = a << 24 | static_cast<uint32_t>((x * 5) & 255) << 16 | static_cast<uint32_t>((y * 3) & 255) << 8 |
                       static_cast<uint32_t>((x + y) & 255);
    }
}

// Gives the largest difference in blue, green or red; the shifts stop at 16, so alpha is not
// compared. The loops run over the size of a, so b must be at least as large.
int max_channel_error(const pixelimage& a, const pixelimage& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int s = 0; s < 24; s += 8) {
        const int d = std::abs(static_cast<int>((a.Row(y)[x] >> s) & 255) - static_cast<int>((b.Row(y)[x] >> s) & 255));
        if (d > worst) worst = d;
      }
  return worst;
}

TEST(FrameCodec, ChoiceByCompression) {
  // Letter case does not matter in a four-character code, and the plain number 4 picks the same
  // encoder as mjpg.
  EXPECT_EQ(frame_encoder_for(make_fourcc("mjpg")), frame_encoder_for(make_fourcc("MJPG")));
  EXPECT_EQ(frame_encoder_for(4), frame_encoder_for(make_fourcc("MjPg")));
  EXPECT_EQ(frame_encoder_for(make_fourcc("i420")), &encode_i420_frame);
  EXPECT_EQ(frame_encoder_for(make_fourcc("IYUV")), &encode_i420_frame);
  EXPECT_EQ(frame_encoder_for(make_fourcc("yv12")), &encode_yv12_frame);
  EXPECT_EQ(frame_encoder_for(make_fourcc("mvjp")), &encode_flipped_jpeg_frame);
  EXPECT_EQ(frame_encoder_for(5), &encode_png_frame);
  EXPECT_EQ(frame_encoder_for(0), &encode_dib_frame);
  EXPECT_EQ(frame_encoder_for(3), &encode_bitfields_frame);
  // Null means that no encoder exists, so a caller must test the result before calling it. YVU9
  // can be read but not written: its decoder is found below.
  EXPECT_EQ(frame_encoder_for(make_fourcc("yvu9")), nullptr);
  EXPECT_EQ(frame_encoder_for(1), nullptr);
  EXPECT_EQ(frame_decoder_for(make_fourcc("YVU9")), &decode_yvu9_frame);
  EXPECT_EQ(frame_decoder_for(make_fourcc("444p")), &decode_444p_frame);
  EXPECT_EQ(frame_decoder_for(make_fourcc("mpng")), &decode_png_frame);
  EXPECT_EQ(frame_decoder_for(make_fourcc("xvid")), nullptr);
  pixelimage img;
  ASSERT_EQ(img.Allocate(2, 2), 0);
  binstruct_bitmapinfoheader h;
  const uint8_t data[64] = {};
  // A decoder is found for 3, yet it refuses this frame, so a non-null result does not promise
  // that decoding works.
  EXPECT_EQ(frame_decoder_for(3)(&img, &h, data, 64, nullptr), 1);
}

TEST(FrameCodec, Uncompressed24BitLayoutAndRoundTrip) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(5, 3), 0);
  pattern(&img, true);
  binstruct_bitmapinfoheader h;
  const uint8_t* data = nullptr;
  int size = 0;
  ASSERT_EQ(encode_dib_frame(&img, &h, &data, &size, 0), 0);
  // A row of 5 pixels takes 15 bytes and is padded to 16; three rows make 48. The header was left
  // at its defaults, which give 24 bits.
  EXPECT_EQ(size, 48);
  EXPECT_EQ(h.ImageSize(), 48);
  EXPECT_EQ(h.BitCount(), 24);
  EXPECT_EQ(h.Compression(), 0u);
  // The first stored row is the bottom row: pixel (0, 2) first, blue green red; then a zero pad byte.
  EXPECT_EQ(data[0], img.Row(2)[0] & 255);
  EXPECT_EQ(data[2], (img.Row(2)[0] >> 16) & 255);
  EXPECT_EQ(data[15], 0);
  pixelimage back;
  // The decoder fills an image that already has the frame's size; it does not fit the image to the
  // frame.
  ASSERT_EQ(back.Allocate(5, 3), 0);
  ASSERT_EQ(decode_dib_frame(&back, &h, data, size, nullptr), 0);
  // 24-bit pixels carry no alpha, so whatever alpha the source had comes back as 255.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Row(y)[x], img.Row(y)[x] | 0xFF000000u);
  EXPECT_EQ(decode_dib_frame(&back, &h, data, size - 1, nullptr), 1);
  pixelimage other;
  // 3 × 5 has as many pixels as 5 × 3 and is still refused: width and height must each match.
  ASSERT_EQ(other.Allocate(3, 5), 0);
  EXPECT_EQ(decode_dib_frame(&other, &h, data, size, nullptr), 1);
  // A missing image is a bad argument, 32, while a frame that does not fit gives 1.
  EXPECT_EQ(decode_dib_frame(nullptr, &h, data, size, nullptr), 32);
}

// The uncompressed frame behind a BMP file header, decoded by ffmpeg: the same pixels, bottom-up rows
// and row padding understood.
TEST(FrameCodec, UncompressedFramesReadByFfmpeg) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  for (int bits : {24, 32}) {
    pixelimage img;
    // A width of 642 makes padding matter: at 24 bits a row takes 1,926 bytes and is padded to
    // 1,928. At 32 bits no padding is needed.
    ASSERT_EQ(img.Allocate(642, 480), 0);
    pattern(&img, bits == 32);
    binstruct_bitmapinfoheader h;
    // The header is input as well as output: the bit count set here picks the layout that the
    // encoder writes.
    h.SetBitCount(bits);
    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(encode_dib_frame(&img, &h, &data, &size, 0), 0);
    std::string file = "BM";
    // Writes the lowest byte first whatever the machine's byte order: 54 becomes the bytes 54, 0,
    // 0, 0.
    auto le32 = [](uint32_t v) {
      return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
    };
    // The file header takes 2 + 4 + 4 + 4 = 14 bytes: the letters BM, the file size, a zero field
    // and the offset of the pixels, 14 + 40 = 54. At 24 bits the pixels take 1,928 × 480 = 925,440
    // bytes, so the file size is 925,494.
    file += le32(static_cast<uint32_t>(14 + 40 + size)) + le32(0) + le32(14 + 40);
    file += std::string(reinterpret_cast<const char*>(h.Raw()), 40);
    file += std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    const std::string path = qx7test::output_dir("framecodec") + "/dib" + std::to_string(bits) + ".bmp";
    ASSERT_TRUE(qx7test::write_file(path, file));
    std::string out, err;
    ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", "-"}, &out,
                                &err),
              0)
        << err;
    ASSERT_EQ(out.size(), 642u * 480 * 4);
    pixelimage got;
    ASSERT_EQ(got.Allocate(642, 480), 0);
    // Bytes in the order B, G, R, A read as 0xAARRGGBB only on a little-endian machine. One copy
    // is enough because the rows follow each other without gaps in both buffers.
    std::memcpy(got.pixels, out.data(), out.size());
    if (bits == 24) {
      const argb opaque = 0xFF000000u;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 642; ++x) img.Row(y)[x] |= opaque;
    }
    EXPECT_EQ(std::memcmp(got.pixels, img.pixels, out.size()), 0) << bits;
  }
}

TEST(FrameCodec, Uncompressed32BitAndBitFields) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), 0);
  pattern(&img, true);
  for (bool fields : {false, true}) {
    binstruct_bitmapinfoheader h;
    h.SetBitCount(32);
    const uint8_t* data = nullptr;
    int size = 0;
    // Both encoders write the same 3 × 2 × 4 = 24 bytes; they differ in the compression and the
    // masks put in the header.
    ASSERT_EQ((fields ? encode_bitfields_frame : encode_dib_frame)(&img, &h, &data, &size, 0), 0);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(h.Compression(), fields ? 3u : 0u);
    EXPECT_EQ(std::memcmp(data, img.Row(1), 12), 0);  // bottom row first, B G R A
    if (fields) {
      // Mask 0 is the red one and mask 3 the alpha one.
      EXPECT_EQ(h.Mask(0), 0x00FF0000u);
      EXPECT_EQ(h.Mask(3), 0xFF000000u);
    } else {
      // Decodes back with its alpha; a frame whose fourth bytes are all 0 reads opaque.
      pixelimage got;
      ASSERT_EQ(got.Allocate(3, 2), 0);
      ASSERT_EQ(decode_dib_frame(&got, &h, data, size, nullptr), 0);
      EXPECT_EQ(std::memcmp(got.pixels, img.pixels, 24), 0);
      std::string no_alpha(reinterpret_cast<const char*>(data), 24);
      // The fourth byte of each pixel is its alpha, at 3, 7 and so on up to 23. Clearing them all
      // is what makes the decoder treat the frame as opaque; the colours stay.
      for (int i = 3; i < 24; i += 4) no_alpha[i] = 0;
      ASSERT_EQ(decode_dib_frame(&got, &h, reinterpret_cast<const uint8_t*>(no_alpha.data()), 23, nullptr), 1);
      ASSERT_EQ(decode_dib_frame(&got, &h, reinterpret_cast<const uint8_t*>(no_alpha.data()), 24, nullptr), 0);
      EXPECT_EQ(got.Row(0)[0], 0xFF000000u | (img.Row(0)[0] & 0xFFFFFFu));
    }
  }
}

TEST(FrameCodec, PalettedFramesReadTheirPaletteFromTheHeaderBytes) {
  // 3 × 2 pixels; the header bytes carry two palette entries after the first 40.
  for (int bits : {8, 4}) {
    binstruct_bitmapinfoheader h;
    h.SetFormat(3, 2, 0);
    h.SetBitCount(bits);
    // Offset 32 of the 40-byte header holds the number of palette entries in use.
    h.SetLE32(32, 2);
    std::string bytes(reinterpret_cast<const char*>(h.Raw()), 40);
    // The length is given because the entries contain zero bytes; without it the string would end
    // after the first three bytes.
    bytes += std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    ASSERT_EQ(h.SetBytes(bytes.data(), bytes.size()), 0);
    const uint8_t rows8[8] = {1, 0, 1, 0, 0, 1, 0, 0};       // bottom row 1 0 1, top row 0 1 0
    const uint8_t rows4[8] = {0x10, 0x10, 0, 0, 0x01, 0x00, 0, 0};  // 4-byte rows: bottom 1 0 1, top 0 1 0
    pixelimage img;
    ASSERT_EQ(img.Allocate(3, 2), 0);
    const uint8_t* data = bits == 8 ? rows8 : rows4;
    ASSERT_EQ(decode_dib_frame(&img, &h, data, 8, nullptr), 0);
    // A palette entry is stored as blue, green, red and a zero byte, so 10 20 30 00 becomes
    // 0xFF302010. The zero is not taken as alpha: palette colours are opaque.
    const uint32_t c0 = 0xFF302010u, c1 = 0xFF605040u;
    if (bits == 8) {
      EXPECT_EQ(img.Row(1)[0], c1);
      EXPECT_EQ(img.Row(1)[1], c0);
      EXPECT_EQ(img.Row(0)[1], c1);
    } else {
      // The 4-bit stride of 3 pixels is ((3 + 7) / 2) rounded down to 4 = 4 bytes; high half first.
      EXPECT_EQ(img.Row(1)[0], c1);
      // The byte 0x10 holds two pixels: 1 in its high half, then 0 in its low half. The third
      // pixel is the high half of the next byte.
      EXPECT_EQ(img.Row(1)[1], c0);
      EXPECT_EQ(img.Row(1)[2], c1);
      EXPECT_EQ(img.Row(0)[1], c1);
    }
    // Without the palette bytes the frame cannot be decoded.
    binstruct_bitmapinfoheader bare;
    // Same size and bit count, but only the plain header: the indices have no colours to point to.
    bare.SetFormat(3, 2, 0);
    bare.SetBitCount(bits);
    EXPECT_EQ(decode_dib_frame(&img, &bare, data, 8, nullptr), 1);
  }
}

TEST(FrameCodec, PlanarYuvCoversTheMiddleAndRoundsTheHeader) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(642, 480), 0);
  const argb white = 0xFFFFFFFFu, black = 0xFF000000u;
  img.Fill(&black);
  // 642 columns shrink to 640 by leaving out one on each side. Column 1 is the only white one, so
  // a crop that began at column 0 would give a black first sample.
  for (int y = 0; y < 480; ++y) img.Row(y)[1] = white;  // the first encoded column
  binstruct_bitmapinfoheader h;
  const uint8_t* data = nullptr;
  int size = 0;
  ASSERT_EQ(encode_i420_frame(&img, &h, &data, &size, 0), 0);
  // The brightness plane has 640 × 480 = 307,200 bytes and each of the two colour planes a quarter
  // of that, 76,800; together 460,800.
  EXPECT_EQ(size, 460800);
  EXPECT_EQ(h.Width(), 640);
  EXPECT_EQ(h.Height(), 480);
  EXPECT_EQ(h.Compression(), make_fourcc("iyuv"));
  EXPECT_EQ(h.ImageSize(), 460800);
  // Brightness is written in the video range, where black is 16 and white 235, not 0 and 255.
  EXPECT_EQ(data[0], 235);  // white
  EXPECT_EQ(data[1], 16);   // black
  // The bytes are copied before the next encoder runs, since encoded data lies in a buffer that
  // later calls on the image may write over.
  const std::string i420(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  ASSERT_EQ(encode_yv12_frame(&img, &h, &data, &size, 0), 0);
  const std::string yv12(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  const size_t y = 640 * 480, q = y / 4;
  EXPECT_EQ(i420.substr(0, y), yv12.substr(0, y));
  // The two layouts share the brightness plane and differ only in the order of the colour planes:
  // U before V in I420, V before U in YV12.
  EXPECT_EQ(i420.substr(y, q), yv12.substr(y + q, q));
  EXPECT_EQ(i420.substr(y + q, q), yv12.substr(y, q));
  pixelimage tiny;
  // Three columns are too few to leave anything after the width is rounded down, so encoding
  // fails.
  ASSERT_EQ(tiny.Allocate(3, 8), 0);
  EXPECT_EQ(encode_i420_frame(&tiny, &h, &data, &size, 0), 1);
}

TEST(FrameCodec, PlanarYuvDecodersCheckTheirInput) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(8, 4), 0);
  pattern(&img, false);
  binstruct_bitmapinfoheader h;
  const uint8_t* data = nullptr;
  int size = 0;
  ASSERT_EQ(encode_i420_frame(&img, &h, &data, &size, 0), 0);
  const std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  pixelimage back;
  ASSERT_EQ(back.Allocate(8, 4), 0);
  ASSERT_EQ(decode_i420_frame(&back, &h, reinterpret_cast<const uint8_t*>(bytes.data()), size, nullptr), 0);
  EXPECT_LE(max_channel_error(img, back), 40);  // 4:2:0 loses colour detail
  // One byte short of the 32 + 8 + 8 = 48 gives 32 here, where the uncompressed decoder gives 1
  // for a short frame.
  EXPECT_EQ(decode_i420_frame(&back, &h, reinterpret_cast<const uint8_t*>(bytes.data()), size - 1, nullptr), 32);
  EXPECT_EQ(decode_i420_frame(nullptr, &h, reinterpret_cast<const uint8_t*>(bytes.data()), size, nullptr), 32);
  pixelimage odd;
  // At 4:2:0 two columns share one colour sample, and an odd width is refused.
  ASSERT_EQ(odd.Allocate(7, 4), 0);
  EXPECT_EQ(decode_i420_frame(&odd, &h, reinterpret_cast<const uint8_t*>(bytes.data()), size, nullptr), 32);
  // 4:4:4 and 4:1:0: grey planes decode to grey; YVU9 leaves the columns past the last 4 × 4 block.
  const std::string grey(8 * 4 * 3, '\x80');
  // 4:4:4 keeps three full planes, 3 × 32 = 96 bytes. A brightness of 128 must come back as
  // exactly 128, so this decoder does not stretch the video range, which would give about 130.
  ASSERT_EQ(decode_444p_frame(&back, &h, reinterpret_cast<const uint8_t*>(grey.data()), 96, nullptr), 0);
  EXPECT_EQ(back.Row(3)[7], 0xFF808080u);
  pixelimage wide;
  ASSERT_EQ(wide.Allocate(6, 4), 0);
  const argb marker = 0x12345678u;
  // The marker shows which pixels the decoder leaves unwritten.
  wide.Fill(&marker);
  // 24 brightness bytes and one byte for each colour plane, since 6 × 4 pixels hold a single whole
  // 4 × 4 block: 26 in all. The header still says 8 wide, so the image's own size is what counts.
  ASSERT_EQ(decode_yvu9_frame(&wide, &h, reinterpret_cast<const uint8_t*>(grey.data()), 6 * 4 + 2 * 1, nullptr), 0);
  EXPECT_EQ(wide.Row(0)[3], 0xFF808080u);
  // Columns 4 and 5 keep their old contents, so a caller that needs them defined must fill the
  // image first.
  EXPECT_EQ(wide.Row(0)[4], marker);
  EXPECT_EQ(decode_yvu9_frame(&wide, &h, reinterpret_cast<const uint8_t*>(grey.data()), 5, nullptr), 32);
}

TEST(FrameCodec, PngKeepsEveryByteAndJpegStaysClose) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(64, 48), 0);
  pattern(&img, true);
  binstruct_bitmapinfoheader h;
  // The quality travels in the header and must be set before encoding; PNG stays exact at 0.9 all
  // the same.
  h.SetQuality(0.9);
  const uint8_t* data = nullptr;
  int size = 0;
  ASSERT_EQ(encode_png_frame(&img, &h, &data, &size, 0), 0);
  EXPECT_EQ(std::memcmp(data, "\x89PNG", 4), 0);
  pixelimage back;
  ASSERT_EQ(back.Allocate(64, 48), 0);
  ASSERT_EQ(decode_png_frame(&back, &h, data, size, nullptr), 0);
  // All 12,288 bytes are compared, alpha included.
  EXPECT_EQ(std::memcmp(back.pixels, img.pixels, 64 * 48 * 4), 0);
  pixelimage small;
  ASSERT_EQ(small.Allocate(32, 48), 0);
  EXPECT_EQ(decode_png_frame(&small, &h, data, size, nullptr), 1);  // the size must match
  EXPECT_EQ(decode_png_frame(&back, &h, data, 0, nullptr), 1);

  ASSERT_EQ(encode_jpeg_frame(&img, &h, &data, &size, 0), 0);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  ASSERT_EQ(decode_jpeg_frame(&back, &h, data, size, nullptr), 0);
  EXPECT_LE(max_channel_error(img, back), 48);
  // JPEG stores no alpha, so the decoder sets it to 255 although the source pixel had 0.
  EXPECT_EQ(back.Row(0)[0] >> 24, 255u);
  // A stream cut in half must be reported as a failure, not accepted as a partly filled image.
  EXPECT_NE(decode_jpeg_frame(&back, &h, data, size / 2, nullptr), 0);
}

TEST(FrameCodec, FlippedJpegRoundTrip) {
  pixelimage img, original;
  ASSERT_EQ(img.Allocate(16, 16), 0);
  ASSERT_EQ(original.Allocate(16, 16), 0);
  const argb top = 0xFFFF0000u, bottom = 0xFF0000FFu;
  img.Fill(&bottom);
  // Red above and blue below make a missing or doubled flip visible, which an evenly coloured
  // image would hide.
  img.FillRect(0, 0, 16, 8, top, 0);
  img.CopyPixels(&original);
  binstruct_bitmapinfoheader h;
  h.SetQuality(1.0);
  const uint8_t* data = nullptr;
  int size = 0;
  ASSERT_EQ(encode_flipped_jpeg_frame(&img, &h, &data, &size, 0), 0);
  // A caller that still needs the picture upright must copy it before encoding or flip it back.
  EXPECT_EQ(img.Row(0)[0], bottom);  // the source is left upside down
  pixelimage back;
  ASSERT_EQ(back.Allocate(16, 16), 0);
  // The decoder flips the rows again, so the two flips cancel: the red row 0 is stored as row 15
  // and comes back as row 0.
  ASSERT_EQ(decode_flipped_jpeg_frame(&back, &h, data, size, nullptr), 0);
  // The right way up again: red on top, blue below (away from the edge, where JPEG rings).
  for (auto [y, want] : {std::pair{1, top}, std::pair{14, bottom}})
    for (int s = 0; s < 24; s += 8)
      EXPECT_NEAR(static_cast<int>((back.Row(y)[8] >> s) & 255), static_cast<int>((want >> s) & 255), 24) << y;
}

TEST(FrameCodec, EncodersReuseTheImageBuffer) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(320, 240), 0);
  pattern(&img, true);
  for (frame_encoder enc : {&encode_jpeg_frame, &encode_png_frame, &encode_i420_frame, &encode_dib_frame}) {
    binstruct_bitmapinfoheader h;
    const uint8_t* first = nullptr;
    const uint8_t* data = nullptr;
    int size = 0;
    // The first call may allocate the buffer; the three that follow, with the same image and
    // settings, must find it large enough.
    ASSERT_EQ(enc(&img, &h, &first, &size, 0), 0);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(enc(&img, &h, &data, &size, 0), 0);
      // The data belongs to the image and must not be freed by the caller. The next encoding
      // writes to the same address, so a frame that is to be kept must be copied first.
      EXPECT_EQ(data, first);
    }
  }
}

}  // namespace
