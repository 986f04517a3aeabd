// The PNG file handler over libpng, reading and writing through the system's streams.
#include "sos/vekpix/imagio/imagio_png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
const char* kExt[] = {".png", nullptr};
const char* kMime[] = {"image/png", nullptr};
constexpr png_alloc_size_t kPngChunkLimit = 8u << 20;

void read_callback(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<basestream*>(png_get_io_ptr(png));
  uint64_t got = 0;
  if (s->Read(data, n, &got) != 0 || got != n) png_error(png, "Reed Funktion failed");
}

void write_callback(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<basestream*>(png_get_io_ptr(png));
  uint64_t put = 0;
  if (s->Write(data, n, &put) != 0 || put != n) png_error(png, "Rite Funktion failed");
}

void flush_callback(png_structp) {}

// A damaged file is reported by the load's result: the library's own messages stay off standard error.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

bool has_own_pixels(const pixelimage* img) { return img->pixels != &img->inlinepixel; }

// Decodes straight into img's rows: the library turns every colour type into 8-bit B, G, R, A bytes,
// which are the argb words of a little-endian machine. The image is allocated from the header before
// any pixel is read, and no second copy of the picture is held (a 16384-pixel square needs its 1 GiB
// once). rows belongs to the caller, so that an error leaving through the library's longjmp frees it.
// A header whose picture the rest of the file could not hold is refused first: the rows come out of
// one zlib stream, which lies after the header (in is read no further than the first IDAT's data).
[[nodiscard]] kresult decode_png(png_structp png, png_infop info, basestream* in, pixelimage* img, bool fixedsize,
                   std::vector<png_bytep>* rows) {
  png_read_info(png, info);
  const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (fixedsize && (w != img->width || h != img->height)) return VX_FAIL;
  // The limits and this thread's budget are asked first: a viewer tells a picture too large to show.
  const bool allocate = w != img->width || h != img->height || !has_own_pixels(img);
  if (allocate && (w < 1 || h < 1 || check_file_image_size(w, h) != VX_OK)) return VX_BADARG;
  const uint64_t bits = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * png_get_channels(png, info) *
                        png_get_bit_depth(png, info);
  uint64_t left = 0;
  if (in->BytesLeft(&left) == VX_OK && !data_can_hold(bits / 8, left, deflate_max_ratio)) return VX_FAIL;
  if (allocate && allocate_image_from_file(img, w, h) != 0) return VX_BADARG;
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4)
    return VX_FAIL;
  rows->resize(static_cast<size_t>(h));
  for (int64_t y = 0; y < h; ++y)
    (*rows)[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(img->pixels + y * img->stride);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return VX_OK;
}

[[nodiscard]] kresult encode_png(png_structp png, png_infop info, basestream* out, int w, int h, png_bytepp rows) {
  png_set_write_fn(png, out, write_callback, flush_callback);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return VX_OK;
}
}  // namespace

const char* imagio_png::GetClassName() const { return "png"; }
const char** imagio_png::WriteExtensions() { return kExt; }
const char** imagio_png::ReadExtensions() { return kExt; }
const char** imagio_png::WriteMimeTypes() { return kMime; }
const char** imagio_png::ReadMimeTypes() { return kMime; }
imagio* imagio_png::CreateInstance() { return new imagio_png(); }

kresult imagio_png::Load(pixelimage* img, basestream* in) {
  if (img == nullptr || in == nullptr) return VX_BADARG;
  png_byte sig[4];
  uint32_t got = 0;
  if (in->ReadExact(sig, 4, &got) != 0) return VX_FAIL;
  if (png_sig_cmp(sig, 0, 4) != 0) return VX_FAIL;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return VX_FAIL;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return VX_FAIL;
  }
  // Sizes beyond the limits are refused by the library while it reads the header.
  png_set_user_limits(png, static_cast<png_uint_32>(max_image_side), static_cast<png_uint_32>(max_image_side));
  // A chunk's declared length is trusted by the library when it allocates for the chunk: text and
  // other ancillary chunks, which nothing here uses, are skipped unread, and no chunk may ask for more
  // than a few megabytes or come in thousands.
  static const png_byte kTextChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
  png_set_chunk_malloc_max(png, kPngChunkLimit);
  png_set_chunk_cache_max(png, 128);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return VX_FAIL;
  }
  png_set_read_fn(png, in, read_callback);
  png_set_sig_bytes(png, 4);
  const kresult result = decode_png(png, info, in, img, fixedsize, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

kresult imagio_png::Save(pixelimage* img, basestream* out, int) {
  if (img == nullptr || out == nullptr) return VX_BADARG;
  const int w = img->width, h = img->height;
  if (w < 1 || h < 1) return VX_BADARG;
  // RGBA rows in a buffer of their own: the image itself is not touched.
  std::vector<png_byte> bytes;
  std::vector<png_bytep> rows;
  const size_t row_bytes = static_cast<size_t>(w) * 4;
  bytes.resize(row_bytes * static_cast<size_t>(h));
  rows.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const argb* src = img->pixels + static_cast<int64_t>(y) * img->stride;
    png_byte* dst = bytes.data() + row_bytes * static_cast<size_t>(y);
    rows[static_cast<size_t>(y)] = dst;
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, src + x, 4);
      dst[0] = static_cast<png_byte>(v >> 16);
      dst[1] = static_cast<png_byte>(v >> 8);
      dst[2] = static_cast<png_byte>(v);
      dst[3] = static_cast<png_byte>(v >> 24);
      dst += 4;
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return VX_FAIL;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return VX_FAIL;
  }
  png_bytepp row_table = rows.data();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return VX_FAIL;
  }
  const kresult result = encode_png(png, info, out, w, h, row_table);
  png_destroy_write_struct(&png, &info);
  return result;
}
