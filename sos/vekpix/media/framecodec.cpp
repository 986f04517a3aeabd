// Video frame codecs chosen by the BITMAPINFOHEADER compression: uncompressed DIB, JPEG, flipped JPEG,
// PNG and planar YUV, between a pixelimage and the bytes of one frame.
#include "sos/vekpix/media/framecodec.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {

// Per-thread scratch, kept between frames so that a steady export allocates nothing.
struct codec_scratch {
  // Holds the raw frame while it is built, before it is copied to the image's output buffer.
  std::vector<uint8_t> bytes;
  // Row pointers handed to libpng, rebuilt for each frame.
  std::vector<png_bytep> rows;
  dynstring rgb{nullptr, 0x100000};
};
// Each thread has its own scratch, so encoders on different threads need no lock; two uses on one
// thread share the same buffers.
codec_scratch& scratch() {
  thread_local codec_scratch s;
  return s;
}

// The buffer only grows and is not cleared, so it may hold bytes of an earlier frame and the
// caller must write all n bytes. The pointer lasts until a later call on this thread needs a
// larger buffer.
uint8_t* scratch_bytes(uint64_t n) {
  std::vector<uint8_t>& b = scratch().bytes;
  if (b.size() < n) b.resize(n);
  return b.data();
}

// Moves n bytes into the image's output buffer and hands it out.
kresult put_output(pixelimage* image, const uint8_t* bytes, uint64_t n, const uint8_t** data, int* size) {
  // Sizes are handed out as int, so a frame above 2147483647 bytes is refused here rather than
  // truncated.
  if (n > 0x7FFFFFFF) return VX_FAIL;
  image->encoded.Clear();
  if (image->encoded.Reserve(n + 1) != VX_OK || (n > 0 && image->encoded.Write(bytes, n, nullptr) != VX_OK))
    return VX_FAIL;
  // The pointer leads into image->encoded and is good only until that buffer is next changed, for
  // instance by encoding the same image again.
  if (data != nullptr) *data = image->encoded.GetData();
  if (size != nullptr) *size = static_cast<int>(n);
  return VX_OK;
}

bool valid(const pixelimage* image) { return image != nullptr && image->width >= 1 && image->height >= 1; }

// Pixels are 0xAARRGGBB: for 0xFF102030 blue is 0x30, green 0x20 and red 0x10.
uint8_t blue(argb c) { return static_cast<uint8_t>(c); }
uint8_t green(argb c) { return static_cast<uint8_t>(c >> 8); }
uint8_t red(argb c) { return static_cast<uint8_t>(c >> 16); }

// Writes an uncompressed frame with its bottom row first. The bit count found in the header on
// entry selects the layout: 32 gives four bytes per pixel, anything else gives 24-bit rows.
// SetFormat stores the same depth again, so one header can serve frame after frame.
[[nodiscard]] kresult encode_dib(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, bool fields) {
  if (!valid(image) || header == nullptr) return VX_FAIL;
  const int w = image->width, h = image->height;
  if (header->BitCount() == 32) {
    // Widened to 64 bits before multiplying, so the limit below tests the true size and not a
    // wrapped one.
    const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
    if (n > 0x7FFFFFFF) return VX_FAIL;
    header->SetFormat(w, h, 32);
    // Has to follow SetFormat, which clears the compression and the masks. The masks describe the
    // image's own pixel layout, so the copied bytes are the same with or without them.
    if (fields) {
      header->SetCompression(3);
      header->SetMask(0, 0x00FF0000);
      header->SetMask(1, 0x0000FF00);
      header->SetMask(2, 0x000000FF);
      header->SetMask(3, 0xFF000000);
    }
    uint8_t* out = scratch_bytes(n);
    // Row 0 of the image goes to the last row of the output: with h = 3, rows 0, 1, 2 land at 2,
    // 1, 0.
    for (int y = 0; y < h; ++y) std::memcpy(out + static_cast<uint64_t>(h - 1 - y) * w * 4, image->Row(y), static_cast<size_t>(w) * 4);
    return put_output(image, out, n, data, size);
  }
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
  const uint64_t stride = (static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3};
  const uint64_t n = stride * static_cast<uint64_t>(h);
  if (n > 0x7FFFFFFF) return VX_FAIL;
  header->SetFormat(w, h, 0);
  // Replaces the size from SetFormat, which leaves out the padding: 5 x 2 pixels would give 30,
  // but 32 bytes are written.
  header->SetImageSize(static_cast<int32_t>(n));
  uint8_t* out = scratch_bytes(n);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out + static_cast<uint64_t>(h - 1 - y) * stride;
    const argb* s = image->Row(y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = blue(s[x]);
      d[3 * x + 1] = green(s[x]);
      d[3 * x + 2] = red(s[x]);
    }
    // The scratch buffer may hold an older frame, so the padding is zeroed to keep stale bytes out
    // of the output.
    std::memset(d + 3 * static_cast<uint64_t>(w), 0, stride - 3 * static_cast<uint64_t>(w));
  }
  return put_output(image, out, n, data, size);
}

void write_png_data(png_structp png, png_bytep bytes, png_size_t n) {
  auto* out = static_cast<dynstring*>(png_get_io_ptr(png));
  // png_error does not return; it jumps to the setjmp point in compress_png, which frees the
  // libpng structures and reports the failure.
  if (out->Write(bytes, n, nullptr) != VX_OK) png_error(png, "write failed");
}
// The output is in memory, so there is nothing to flush. A null callback would make libpng use its
// default flush, which expects a FILE.
void flush_png(png_structp) {}

// 8-bit RGBA straight from the image rows (blue, green, red, alpha in memory) into the output buffer.
kresult compress_png(pixelimage* image) {
  // The vector belongs to the thread's scratch, not to this call, so a jump out of libpng skips no
  // destructor.
  std::vector<png_bytep>& rows = scratch().rows;
  rows.resize(static_cast<size_t>(image->height));
  for (int y = 0; y < image->height; ++y) rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(image->Row(y));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return VX_FAIL;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return VX_FAIL;
  }
  // A libpng error after this point lands here. Both pointers are set before setjmp and not
  // changed until the final destroy, so their values are still valid after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return VX_FAIL;
  }
  png_set_write_fn(png, &image->encoded, write_png_data, flush_png);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The image stores blue first while PNG stores red first; libpng swaps them as rows are written,
  // so this must come before png_write_image and the image itself stays unchanged.
  png_set_bgr(png);
  png_write_image(png, rows.data());
  // Writes the closing chunks; its output can fail too, so it stays under the setjmp protection.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return VX_OK;
}

[[nodiscard]] kresult decode_with(imagio* handler, pixelimage* image, const uint8_t* data, int size) {
  if (image == nullptr || data == nullptr) return VX_BADARG;
  // Tested before the cast below, where a negative size would become a huge length.
  if (size <= 0) return VX_FAIL;
  memstream in;
  if (in.SetBuffer(const_cast<uint8_t*>(data), static_cast<uint64_t>(size), static_cast<uint64_t>(size)) != VX_OK)
    return VX_FAIL;
  handler->fixedsize = true;
  return handler->Load(image, &in) == 0 ? VX_OK : VX_FAIL;
}

// Encodes the image as a full plane of Y followed by two quarter-size chroma planes, one chroma
// sample per 2 x 2 pixels. The flag yv12 puts V before U; otherwise U comes first.
[[nodiscard]] kresult encode_yuv420(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, bool yv12) {
  if (!valid(image) || header == nullptr) return VX_FAIL;
  // Both sides are rounded down to a multiple of four, so 642 x 483 is encoded as 640 x 480. An
  // image narrower or lower than 4 pixels leaves nothing and fails.
  const int W = image->width & ~3, H = image->height & ~3;
  if (W == 0 || H == 0) return VX_FAIL;
  // The crop is centred: 642 x 483 skips one column on the left and one row at the top.
  const int left = (image->width - W) / 2, top = (image->height - H) / 2;
  const uint64_t luma = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  // 640 x 480 gives 307200 bytes of Y and twice 76800 of chroma, 460800 in all.
  const uint64_t n = luma + 2 * (luma / 4);
  if (n > 0x7FFFFFFF) return VX_FAIL;
  // The header carries the cropped size, not the image's. SetFormat comes first because it
  // overwrites the bit count and image size set next.
  header->SetFormat(W, H, static_cast<int32_t>(make_fourcc("iyuv")));
  header->SetBitCount(24);
  header->SetImageSize(static_cast<int32_t>(n));
  uint8_t* out = scratch_bytes(n);
  uint8_t* yp = out;
  // Only the start of the chroma planes depends on the order; the loop below is the same for both
  // formats.
  uint8_t* up = out + luma + (yv12 ? luma / 4 : 0);
  uint8_t* vp = out + luma + (yv12 ? 0 : luma / 4);
  const int cw = W / 2;
  // Each pass takes two image rows and yields two rows of Y and one row of each chroma plane. W
  // and H are even here, so no pixel is left without a partner.
  for (int i = 0; i < H / 2; ++i) {
    const argb* r0 = image->Row(top + 2 * i) + left;
    const argb* r1 = image->Row(top + 2 * i + 1) + left;
    uint8_t* y0 = yp + static_cast<uint64_t>(2 * i) * W;
    uint8_t* y1 = y0 + W;
    for (int j = 0; j < cw; ++j) {
      const argb p[4] = {r0[2 * j], r0[2 * j + 1], r1[2 * j], r1[2 * j + 1]};
      y0[2 * j] = static_cast<uint8_t>(luma_of(p[0]));
      y0[2 * j + 1] = static_cast<uint8_t>(luma_of(p[1]));
      y1[2 * j] = static_cast<uint8_t>(luma_of(p[2]));
      y1[2 * j + 1] = static_cast<uint8_t>(luma_of(p[3]));
      // Sums of four bytes reach at most 1020, and the shift by two divides by four, rounding
      // down: 10, 11, 11, 11 average to 10.
      int r = 0, g = 0, b = 0, a = 0;
      for (argb c : p) {
        r += red(c);
        g += green(c);
        b += blue(c);
        a += static_cast<int>(c >> 24);
      }
      const ayuv w = rgb_to_ayuv(r >> 2, g >> 2, b >> 2, a >> 2);
      // In the packed result U is the lowest byte and V the next one; its Y is not used, as each
      // pixel has its own from luma_of.
      up[static_cast<uint64_t>(i) * cw + j] = static_cast<uint8_t>(w);
      vp[static_cast<uint64_t>(i) * cw + j] = static_cast<uint8_t>(w >> 8);
    }
  }
  return put_output(image, out, n, data, size);
}

// Planar YUV with chroma planes subsampled by sub in both directions; first_is_v orders the planes.
[[nodiscard]] kresult decode_planar(pixelimage* image, const uint8_t* data, int size, int min_size, int sub, bool first_is_v) {
  if (image == nullptr || data == nullptr) return VX_BADARG;
  const int W = image->width, H = image->height;
  // The smallest sizes passed in are positive, so this also turns away negative sizes before the
  // unsigned comparison below.
  if (size < min_size) return VX_BADARG;
  // Subsampled frames need even sides, but with sub 4 a side need not divide evenly, which is why
  // the chroma size below is rounded down.
  if (sub > 1 && (W % 2 != 0 || H % 2 != 0)) return VX_BADARG;
  const uint64_t luma = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  const int cw = W / sub, ch = H / sub;
  const uint64_t plane = static_cast<uint64_t>(cw) * static_cast<uint64_t>(ch);
  const uint64_t sub2 = static_cast<uint64_t>(sub) * static_cast<uint64_t>(sub);
  // At 640 x 480 with sub 2 this asks for 460800 bytes; longer data is accepted and the rest
  // ignored.
  if (static_cast<uint64_t>(size) < luma + 2 * (luma / sub2)) return VX_BADARG;
  const uint8_t* first = data + luma;
  // The second plane starts after the whole blocks of the first. At 10 x 10 with sub 4 each plane
  // has 2 x 2 samples, so it starts 4 bytes after the first, within the size checked above.
  const uint8_t* second = first + plane;
  const uint8_t* vp = first_is_v ? first : second;
  const uint8_t* up = first_is_v ? second : first;
  // Rows and columns beyond the last whole chroma block keep their pixels.
  const int rows = ch * sub, cols = cw * sub;
  for (int y = 0; y < rows; ++y) {
    argb* row = image->Row(y);
    const uint8_t* yr = data + static_cast<uint64_t>(y) * W;
    // Image rows of one block share a chroma row: with sub 2, rows 4 and 5 both use chroma row 2.
    const uint64_t c0 = static_cast<uint64_t>(y / sub) * cw;
    // Chroma samples are repeated over their block without smoothing, and the pixel becomes opaque
    // because these formats carry no alpha.
    for (int x = 0; x < cols; ++x) row[x] = ayuv_to_rgb(yr[x], up[c0 + x / sub], vp[c0 + x / sub], 255);
  }
  return VX_OK;
}

// Takes the place of a decoder for a compression that is recognised but cannot be decoded.
kresult fail_always(pixelimage*, const binstruct_bitmapinfoheader*, const uint8_t*, int, const void*) { return VX_FAIL; }

// The array reference accepts only a literal of four characters and its terminator, so a code of
// the wrong length does not compile.
bool is(uint32_t compression, const char (&code)[5]) { return fourcc_equal(compression, make_fourcc(code)); }

}  // namespace


// Small numeric compressions are matched first, then FourCC codes. Null means that no encoder
// exists, so the result must be tested before it is called; 444P and yvu9 are among those that can
// only be decoded.
frame_encoder frame_encoder_for(uint32_t compression) {
  switch (compression) {
    case 0: return encode_dib_frame;
    case 3: return encode_bitfields_frame;
    case 4: return encode_jpeg_frame;
    case 5: return encode_png_frame;
    default: break;
  }
  if (is(compression, "MJPG")) return encode_jpeg_frame;
  if (is(compression, "MPNG")) return encode_png_frame;
  if (is(compression, "MVJP")) return encode_flipped_jpeg_frame;
  if (is(compression, "iyuv") || is(compression, "i420")) return encode_i420_frame;
  if (is(compression, "yv12")) return encode_yv12_frame;
  return nullptr;
}

// Null means an unknown compression. Compression 3 differs: it yields a decoder that fails on
// every frame, so a non-null result does not promise readable frames.
frame_decoder frame_decoder_for(uint32_t compression) {
  switch (compression) {
    case 0: return decode_dib_frame;
    case 3: return fail_always;
    case 4: return decode_jpeg_frame;
    case 5: return decode_png_frame;
    default: break;
  }
  if (is(compression, "MJPG")) return decode_jpeg_frame;
  if (is(compression, "MPNG")) return decode_png_frame;
  if (is(compression, "MVJP")) return decode_flipped_jpeg_frame;
  if (is(compression, "iyuv") || is(compression, "i420")) return decode_i420_frame;
  if (is(compression, "444P")) return decode_444p_frame;
  if (is(compression, "yv12")) return decode_yv12_frame;
  if (is(compression, "yvu9")) return decode_yvu9_frame;
  return nullptr;
}

// Leaves compression 0 in the header; the depth comes from the bit count the caller has set there.
kresult encode_dib_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, int) {
  return encode_dib(image, header, data, size, false);
}

// Differs from the plain form only for 32-bit frames, where the header gets compression 3 and the
// colour masks; other depths are written as 24-bit with compression 0.
kresult encode_bitfields_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size,
                               int) {
  return encode_dib(image, header, data, size, true);
}

// Goes through packed RGB in the thread's scratch, then compresses into image->encoded. The header
// is read only for its quality; its size and compression fields are left to the caller.
kresult encode_jpeg_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, int) {
  if (!valid(image) || header == nullptr) return VX_FAIL;
  const uint64_t n = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) * 4;
  if (n > 0x7FFFFFFF) return VX_FAIL;
  dynstring& rgb = scratch().rgb;
  if (image->WriteRGB24(&rgb) != VX_OK) return VX_FAIL;
  image->encoded.Clear();
  // Reserves the size of the raw pixels at four bytes each, to spare the compressor repeated
  // growth.
  if (image->encoded.Reserve(n) != VX_OK) return VX_FAIL;
  if (jpeg_compress_rgb(&image->encoded, static_cast<int>(header->Quality() * 100), rgb.GetData(), image->width,
                        image->height) != 0)
    return VX_FAIL;
  // The limit on n covers only the raw pixels, so the compressed length is checked separately
  // before it is narrowed to int.
  if (image->encoded.GetLength() > 0x7FFFFFFF) return VX_FAIL;
  if (data != nullptr) *data = image->encoded.GetData();
  if (size != nullptr) *size = static_cast<int>(image->encoded.GetLength());
  return VX_OK;
}

kresult encode_flipped_jpeg_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size,
                                  int flags) {
  if (!valid(image)) return VX_FAIL;
  // Flips the caller's own image, which is still upside down on return, whether or not the
  // encoding succeeds.
  image->FlipVertical();
  return encode_jpeg_frame(image, header, data, size, flags);
}

kresult encode_png_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, int) {
  if (!valid(image) || header == nullptr) return VX_FAIL;
  const uint64_t n = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) * 4;
  if (n > 0x7FFFFFFF) return VX_FAIL;
  // libpng delivers its output in pieces that are written one after another to this buffer, so it
  // has to be empty first.
  image->encoded.Clear();
  if (image->encoded.Reserve(n) != VX_OK) return VX_FAIL;
  if (compress_png(image) != 0 || image->encoded.GetLength() > 0x7FFFFFFF) return VX_FAIL;
  if (data != nullptr) *data = image->encoded.GetData();
  if (size != nullptr) *size = static_cast<int>(image->encoded.GetLength());
  return VX_OK;
}

kresult encode_i420_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, int) {
  return encode_yuv420(image, header, data, size, false);
}

kresult encode_yv12_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data, int* size, int) {
  return encode_yuv420(image, header, data, size, true);
}

// Decodes uncompressed frames of 4, 8, 24 or 32 bits stored from the bottom row up. The header
// must agree with the image's size, so a negative height, used for top-down bitmaps, does not
// match and fails.
kresult decode_dib_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data, int size,
                         const void*) {
  if (image == nullptr || data == nullptr || header == nullptr) return VX_BADARG;
  const int w = image->width, h = image->height;
  if (header->Width() != w || header->Height() != h || header->Compression() != 0 || header->Planes() != 1)
    return VX_FAIL;
  const int bits = header->BitCount();
  // The palette follows the first 40 bytes the header was filled from.
  argb palette[256];
  int entries = header->PaletteSize();
  // A palette size of 0 stands for the full table: 16 entries at 4 bits, 256 at 8 bits.
  if (entries == 0 && (bits == 4 || bits == 8)) entries = 1 << bits;
  if (bits == 4 || bits == 8) {
    if (entries < 1 || entries > 256 || header->GetLE32(0) != 40) return VX_FAIL;
    const uint64_t have = header->GetLength();
    // The header must really hold the palette it announces: 256 entries need 40 + 1024 = 1064
    // bytes.
    if (have < 40 + static_cast<uint64_t>(entries) * 4) return VX_FAIL;
    const uint8_t* p = header->GetData() + 40;
    // All 256 slots are filled, the unused ones with opaque black, so a pixel index beyond the
    // palette still reads a defined colour. The stored fourth byte of an entry is ignored.
    for (int i = 0; i < 256; ++i)
      palette[i] = i < entries ? 0xFF000000u | static_cast<uint32_t>(p[4 * i + 2]) << 16 |
                                     static_cast<uint32_t>(p[4 * i + 1]) << 8 | p[4 * i]
                               : 0xFF000000u;
  }
  uint64_t stride;
  if (bits == 32) {
    // B, G, R, A from the bottom row up, as the encoder writes them. Writers that leave the fourth byte
    // reserved store 0 there: a frame whose fourth bytes are all 0 is opaque.
    stride = static_cast<uint64_t>(w) * 4;
    // The sign is tested before the cast, since a negative size would pass as a huge unsigned one.
    // Trailing bytes are allowed.
    if (size < 0 || static_cast<uint64_t>(size) < stride * static_cast<uint64_t>(h)) return VX_FAIL;
    uint8_t any_alpha = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = data + static_cast<uint64_t>(h - 1 - y) * stride;
      std::memcpy(image->Row(y), s, stride);
      for (int x = 0; x < w; ++x) any_alpha |= s[4 * x + 3];
    }
    // Can be decided only after the last row: a single non-zero fourth byte means that the alpha
    // is real and stays as read.
    if (any_alpha == 0) image->SetAlpha(255);
    return VX_OK;
  }
  if (bits == 24) {
    stride = (static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3};
  } else if (bits == 8) {
    stride = (static_cast<uint64_t>(w) + 3) & ~uint64_t{3};
  } else if (bits == 4) {
    // Two pixels per byte, padded to four bytes: width 9 needs 5 bytes and takes 8, width 8 takes
    // exactly 4.
    stride = ((static_cast<uint64_t>(w) + 7) / 2) & ~uint64_t{3};
  } else {
    return VX_FAIL;
  }
  if (size < 0 || static_cast<uint64_t>(size) < stride * static_cast<uint64_t>(h)) return VX_FAIL;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = data + static_cast<uint64_t>(h - 1 - y) * stride;
    argb* d = image->Row(y);
    // At 4 bits the left pixel of each pair is in the high half of the byte: 0x2A gives entry 2
    // for even x and entry 10 for odd x.
    for (int x = 0; x < w; ++x) {
      if (bits == 24)
        d[x] = 0xFF000000u | static_cast<uint32_t>(s[3 * x + 2]) << 16 | static_cast<uint32_t>(s[3 * x + 1]) << 8 |
               s[3 * x];
      else if (bits == 8)
        d[x] = palette[s[x]];
      else
        d[x] = palette[(x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4)];
    }
  }
  return VX_OK;
}

kresult decode_jpeg_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                          const void*) {
  imagio_jpeg handler;
  return decode_with(&handler, image, data, size);
}

kresult decode_flipped_jpeg_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                                  int size, const void* extra) {
  // The stored picture is upside down, so the flip comes after decoding. It also runs when
  // decoding has failed, and the decoder's result is what is returned.
  const kresult rc = decode_jpeg_frame(image, header, data, size, extra);
  if (image != nullptr) image->FlipVertical();
  return rc;
}

kresult decode_png_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                         const void*) {
  imagio_png handler;
  return decode_with(&handler, image, data, size);
}

kresult decode_i420_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                          const void*) {
  // U comes first, matching the plane order that encode_i420_frame writes.
  return decode_planar(image, data, size, 6, 2, false);
}

kresult decode_yv12_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                          const void*) {
  // The same layout as i420 with V stored first, as encode_yv12_frame writes it.
  return decode_planar(image, data, size, 6, 2, true);
}

kresult decode_444p_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                          const void*) {
  // With sub 1 each pixel has its own chroma, so odd sizes are accepted and a frame takes three
  // bytes per pixel, V before U.
  return decode_planar(image, data, size, 12, 1, true);
}

kresult decode_yvu9_frame(pixelimage* image, const binstruct_bitmapinfoheader*, const uint8_t* data, int size,
                          const void*) {
  // One chroma sample serves 4 x 4 pixels, V first: 640 x 480 needs 307200 + 2 * 19200 = 345600
  // bytes.
  return decode_planar(image, data, size, 6, 4, true);
}
