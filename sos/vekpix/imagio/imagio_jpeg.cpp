// The JPEG file handler over libjpeg, with stream adapters for the library's source and destination.
#include "sos/vekpix/imagio/imagio_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
const char* kExt[] = {".jpg", ".jpe", ".jpeg", nullptr};
const char* kMime[] = {"image/jpeg", nullptr};
constexpr size_t kBufferSize = 4096;

// The library's error manager with a jump buffer right after it.
struct jump_error_mgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void error_exit_jump(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<jump_error_mgr*>(cinfo->err)->jump, 1);
}

struct stream_destination {
  jpeg_destination_mgr pub;
  basestream* stream;
  JOCTET* buffer;
  size_t size;  // of the buffer
};

void dest_init(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  auto* common = reinterpret_cast<j_common_ptr>(cinfo);
  d->buffer = static_cast<JOCTET*>(d->size > kBufferSize ? (*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, d->size)
                                                         : (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, d->size));
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->size;
}

boolean dest_empty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  uint64_t n = 0;
  if (d->stream->Write(d->buffer, d->size, &n) != 0 || n != d->size) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->size;
  return TRUE;
}

void dest_term(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  size_t left = d->size - d->pub.free_in_buffer;
  if (left > 0) {
    uint64_t n = 0;
    if (d->stream->Write(d->buffer, left, &n) != 0 || n != left) ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  d->stream->Reset();
}

struct stream_source {
  jpeg_source_mgr pub;
  basestream* stream;
  JOCTET* buffer;
  boolean start_of_file;
  boolean at_end;  // the stream has ended and a fake end marker was supplied
};

void src_init(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<stream_source*>(cinfo->src);
  s->start_of_file = TRUE;
  s->at_end = FALSE;
}

boolean src_fill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<stream_source*>(cinfo->src);
  uint64_t n = 0;
  (void)s->stream->Read(s->buffer, kBufferSize, &n);  // a short or failed read is the end of the data
  if (n == 0) {
    if (s->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    n = 2;
    s->at_end = TRUE;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = n;
  s->start_of_file = FALSE;
  return TRUE;
}

void src_skip(j_decompress_ptr cinfo, long n) {
  auto* s = reinterpret_cast<stream_source*>(cinfo->src);
  if (n <= 0) return;
  while (n > static_cast<long>(s->pub.bytes_in_buffer)) {
    n -= static_cast<long>(s->pub.bytes_in_buffer);
    src_fill(cinfo);
    if (s->at_end) return;  // nothing left to skip over: leave the end marker in place
  }
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}

void src_term(j_decompress_ptr) {}

// Whether the data after the header could code every block of the picture (read once the header is,
// when the library has counted the blocks). With Huffman codes each block of each component takes a
// bit at least (its DC code; a code is a bit or longer), and a complete file holds every bit. The
// arithmetic coder is not bounded: a run of its likeliest decisions emits zero bytes, which the coder
// leaves out at the end of a scan and the decoder supplies, so a flat picture of any size codes in a
// few bytes (16384 x 16384 in a file of 211). Only the component with the most blocks is counted; a
// stream that cannot tell its length is not checked.
bool scan_data_can_hold(j_decompress_ptr cinfo, const stream_source* src) {
  uint64_t left = 0;
  if (cinfo->arith_code || src->stream->BytesLeft(&left) != VX_OK) return true;
  left += src->pub.bytes_in_buffer;
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    blocks = std::max(blocks, static_cast<uint64_t>(comp.width_in_blocks) * comp.height_in_blocks);
  }
  return data_can_hold(blocks, left, 8);
}

}  // namespace

int stream_write_counted(basestream* s, const void* data, int n) {
  uint64_t count = 0;
  if (s == nullptr || n <= 0) return 0;
  (void)s->Write(data, static_cast<uint64_t>(n), &count);  // the count says what went out
  return static_cast<int>(count);
}

kresult stream_write_all(basestream* s, const void* data, int n, int* written) {
  int count = stream_write_counted(s, data, n);
  if (written != nullptr) *written = count;
  return count < n ? VX_FAIL : VX_OK;
}

namespace {

// Encodes h rows of w pixels (row(y) gives row y) in the colour space of `space` with `components` bytes
// a pixel, at quality, into out; the buffer handed to out is `buffer` bytes.
template <class Rows>
kresult compress_rows(basestream* out, int quality, int w, int h, J_COLOR_SPACE space, int components, Rows row,
                      size_t buffer) {
  jpeg_compress_struct cinfo;
  jump_error_mgr jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = error_exit_jump;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    return VX_FAIL;
  }
  jpeg_create_compress(&cinfo);
  auto* dest = static_cast<stream_destination*>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(stream_destination)));
  dest->pub.init_destination = dest_init;
  dest->pub.empty_output_buffer = dest_empty;
  dest->pub.term_destination = dest_term;
  dest->stream = out;
  dest->buffer = nullptr;
  dest->size = buffer;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Rows go in by the bunch: one call per row costs as much again as the colour conversion.
  constexpr JDIMENSION kBunch = 64;
  JSAMPROW lines[kBunch];
  while (cinfo.next_scanline < cinfo.image_height) {
    const JDIMENSION first = cinfo.next_scanline;
    const JDIMENSION n = std::min(kBunch, cinfo.image_height - first);
    for (JDIMENSION i = 0; i < n; ++i) lines[i] = const_cast<JSAMPROW>(row(first + i));
    jpeg_write_scanlines(&cinfo, lines, n);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return VX_OK;
}

}  // namespace

kresult jpeg_compress_rgb(basestream* out, int quality, const uint8_t* rgb, int w, int h) {
  if (out == nullptr || rgb == nullptr || w < 1 || h < 1) return VX_BADARG;
  const size_t row = static_cast<size_t>(w) * 3;
  return compress_rows(out, quality, w, h, JCS_RGB, 3, [&](JDIMENSION y) { return rgb + row * y; }, kBufferSize);
}

namespace {
// Where decoded rows go: Begin is told the size and component count (0: rows decoded in place through
// Target) before any row is decoded (non-zero stops the decoding with that result); Row gets each row top first as 3-byte RGB, or 1-byte grey (comps 1).
struct row_sink {
  virtual kresult Begin(int w, int h, int comps) = 0;
  virtual void Row(const uint8_t* samples, int comps, int w, int y) = 0;
  // Non-null when rows may be decoded straight into place as blue, green, red, 255 (argb memory order).
  virtual uint8_t* Target(int) { return nullptr; }
};

// The decoding shared by jpeg_decompress_rgb and the handler's Load. 0; 1 on a library error or a
// size beyond the limits; 32 for an empty image; otherwise Begin's refusal.
kresult decompress_into(basestream* in, row_sink* sink) {
  jpeg_decompress_struct cinfo;
  jump_error_mgr jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = error_exit_jump;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return VX_FAIL;
  }
  jpeg_create_decompress(&cinfo);
  auto* src = static_cast<stream_source*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                     JPOOL_PERMANENT, sizeof(stream_source)));
  src->buffer = static_cast<JOCTET*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kBufferSize));
  src->stream = in;
  src->pub.init_source = src_init;
  src->pub.fill_input_buffer = src_fill;
  src->pub.skip_input_data = src_skip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = src_term;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo.src = &src->pub;
  jpeg_read_header(&cinfo, TRUE);
  // Refuse sizes beyond the limits before the library allocates for them.
  if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
      check_file_image_size(cinfo.image_width, cinfo.image_height) != VX_OK) {
    const kresult r = cinfo.image_width == 0 || cinfo.image_height == 0 ? VX_BADARG : VX_FAIL;
    jpeg_destroy_decompress(&cinfo);
    return r;
  }
  // Nor is a size that the rest of the data could not hold refused any later: the library would fill
  // in whatever the data lacks, for a picture and (progressive) coefficients of that size.
  if (!scan_data_can_hold(&cinfo, src)) {
    jpeg_destroy_decompress(&cinfo);
    return VX_FAIL;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0) {
    jpeg_destroy_decompress(&cinfo);
    return VX_BADARG;
  }
#ifdef JCS_EXTENSIONS
  // libjpeg-turbo converts straight to argb's byte order: decode into the target rows in place.
  const bool direct = sink->Target(0) != nullptr &&
                      (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
  if (direct) cinfo.out_color_space = JCS_EXT_BGRA;
#else
  const bool direct = false;
#endif
  const kresult began = sink->Begin(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                direct ? 0 : cinfo.output_components);
  if (began != 0) {
    jpeg_destroy_decompress(&cinfo);
    return began;
  }
  if (direct) {
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION y = cinfo.output_scanline;
      JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - y);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = sink->Target(static_cast<int>(y + i));
      jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return VX_OK;
  }
  const int comps = cinfo.output_components;
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * static_cast<JDIMENSION>(comps), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, line, 1);
    sink->Row(line[0], comps, static_cast<int>(cinfo.output_width), y);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return VX_OK;
}

// Rows as RGB bytes into a stream; grey is written three times; other component counts write nothing.
// The first row the stream does not take whole stops the writing (the rows after it would land in its
// place) and is kept in `failed`.
struct stream_sink final : row_sink {
  basestream* out = nullptr;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  kresult failed = VX_OK;
  kresult Begin(int width, int height, int) override {
    w = width;
    h = height;
    rgb.resize(static_cast<size_t>(width) * 3);
    return VX_OK;
  }
  void Row(const uint8_t* s, int comps, int width, int) override {
    if (out == nullptr || failed != VX_OK) return;
    if (comps == 1) {
      for (int x = 0; x < width; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = s[x];
      s = rgb.data();
    } else if (comps != 3) {
      return;
    }
    const uint64_t n = static_cast<uint64_t>(width) * 3;
    uint64_t written = 0;
    const kresult r = out->Write(s, n, &written);
    if (r != VX_OK || written != n) failed = r != VX_OK ? r : VX_FAIL;
  }
};

// Rows straight into the image's pixels (opaque), without an intermediate copy of the whole picture.
struct image_sink final : row_sink {
  pixelimage* img = nullptr;
  bool fixedsize = false;
  uint64_t bytes = 0;  // decoded RGB bytes
  uint8_t* Target(int y) override {
    return reinterpret_cast<uint8_t*>(img->pixels + static_cast<int64_t>(y) * img->stride);
  }
  kresult Begin(int w, int h, int comps) override {
    if (comps != 0 && comps != 1 && comps != 3) return VX_END;  // CMYK and the like: no RGB output
    if (fixedsize ? (w != img->width || h != img->height) : allocate_image_from_file(img, w, h) != 0) return VX_FAIL;
    if (comps == 0) bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;  // decoded in place
    return VX_OK;
  }
  void Row(const uint8_t* s, int comps, int w, int y) override {
    if (comps != 1 && comps != 3) return;
    argb* row = img->pixels + static_cast<int64_t>(y) * img->stride;
    for (int x = 0; x < w; ++x) {
      uint32_t v = comps == 3 ? 0xFF000000u | static_cast<uint32_t>(s[3 * x]) << 16 |
                                    static_cast<uint32_t>(s[3 * x + 1]) << 8 | s[3 * x + 2]
                              : 0xFF000000u | 0x010101u * s[x];
      std::memcpy(row + x, &v, 4);
    }
    bytes += static_cast<uint64_t>(w) * 3;
  }
};
}  // namespace

kresult jpeg_decompress_rgb(basestream* in, basestream* out, int* w, int* h) {
  if (in == nullptr || w == nullptr || h == nullptr) return VX_BADARG;
  stream_sink sink;
  sink.out = out;
  const kresult r = decompress_into(in, &sink);
  if (r != 0) return r;
  if (sink.failed != VX_OK) return sink.failed;
  *w = sink.w;
  *h = sink.h;
  return VX_OK;
}

const char* imagio_jpeg::GetClassName() const { return "jpeg"; }
const char** imagio_jpeg::WriteExtensions() { return kExt; }
const char** imagio_jpeg::ReadExtensions() { return kExt; }
const char** imagio_jpeg::WriteMimeTypes() { return kMime; }
const char** imagio_jpeg::ReadMimeTypes() { return kMime; }
imagio* imagio_jpeg::CreateInstance() { return new imagio_jpeg(); }

kresult imagio_jpeg::Save(pixelimage* img, basestream* out, int quality) {
  if (img == nullptr || out == nullptr) return VX_BADARG;
  if (img->width < 1 || img->height < 1) return VX_BADARG;
  if (quality <= 0) quality = 90;
  if (quality > 100) quality = 100;
  dynstring packed(nullptr, 1 << 20);
#ifdef JCS_EXTENSIONS
  // The pixels as they lie (blue, green, red, alpha in memory): the library converts them as it would
  // the same colours in RGB, so the file is the same, without a converted copy of the picture.
  {
    const argb* pixels = img->pixels;
    const uint64_t stride = static_cast<uint64_t>(img->stride);
    if (compress_rows(&packed, quality, img->width, img->height, JCS_EXT_BGRX, 4,
                      [&](JDIMENSION y) { return reinterpret_cast<const uint8_t*>(pixels + y * stride); },
                      size_t{1} << 16) != 0)
      return VX_FAIL;
    int written = 0;
    return stream_write_all(out, packed.GetData(), static_cast<int>(packed.GetLength()), &written);
  }
#endif
  const uint64_t w = static_cast<uint64_t>(img->width), h = static_cast<uint64_t>(img->height);
  std::vector<uint8_t> rgb(w * h * 3);
  for (uint64_t y = 0; y < h; ++y) {
    const argb* src = img->pixels + y * static_cast<uint64_t>(img->stride);
    uint8_t* dst = rgb.data() + y * w * 3;
    for (uint64_t x = 0; x < w; ++x) {
      uint32_t px;
      std::memcpy(&px, src + x, 4);
      dst[0] = static_cast<uint8_t>(px >> 16);
      dst[1] = static_cast<uint8_t>(px >> 8);
      dst[2] = static_cast<uint8_t>(px);
      dst += 3;
    }
  }
  if (jpeg_compress_rgb(&packed, quality, rgb.data(), img->width, img->height) != 0) return VX_FAIL;
  int written = 0;
  return stream_write_all(out, packed.GetData(), static_cast<int>(packed.GetLength()), &written);
}

kresult imagio_jpeg::Load(pixelimage* img, basestream* in) {
  if (img == nullptr || in == nullptr) return VX_BADARG;
  in->Rewind();
  image_sink sink;
  sink.img = img;
  sink.fixedsize = fixedsize;
  const int r = decompress_into(in, &sink);
  if (r == 31) return VX_END;
  if (r != 0) return VX_FAIL;
  if (sink.bytes < 10) return VX_END;  // too little came out
  return VX_OK;
}
