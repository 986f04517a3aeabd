// The JPEG file handler over libjpeg, with stream adapters for the library's source and destination.
#include "sos/vekpix/imagio/imagio_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagesize.h"
#include "sos/vekpix/pixelimage.h"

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
};

void dest_init(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  d->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                               kBufferSize));
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferSize;
}

boolean dest_empty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  uint64_t n = 0;
  if (d->stream->Write(d->buffer, kBufferSize, &n) != 0 || n != kBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void dest_term(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<stream_destination*>(cinfo->dest);
  size_t left = kBufferSize - d->pub.free_in_buffer;
  if (left > 0) {
    uint64_t n = 0;
    if (d->stream->Write(d->buffer, left, &n) != 0 || n != left) ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  (void)d->stream->Reset();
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
  (void)s->stream->Read(s->buffer, kBufferSize, &n);  // a short read is the end of the data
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
    (void)src_fill(cinfo);
    if (s->at_end) return;  // nothing left to skip over: leave the end marker in place
  }
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}

void src_term(j_decompress_ptr) {}

}  // namespace

int stream_write_counted(basestream* s, const void* data, int n) {
  uint64_t count = 0;
  if (s == nullptr || n <= 0) return 0;
  (void)s->Write(data, static_cast<uint64_t>(n), &count);
  return static_cast<int>(count);
}

int stream_write_all(basestream* s, const void* data, int n, int* written) {
  int count = stream_write_counted(s, data, n);
  if (written != nullptr) *written = count;
  return count < n ? 1 : 0;
}

int jpeg_compress_rgb(basestream* out, int quality, const uint8_t* rgb, int w, int h) {
  if (out == nullptr || rgb == nullptr || w < 1 || h < 1) return 32;
  jpeg_compress_struct cinfo;
  jump_error_mgr jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = error_exit_jump;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 1;
  }
  jpeg_create_compress(&cinfo);
  auto* dest = static_cast<stream_destination*>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(stream_destination)));
  dest->pub.init_destination = dest_init;
  dest->pub.empty_output_buffer = dest_empty;
  dest->pub.term_destination = dest_term;
  dest->stream = out;
  dest->buffer = nullptr;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t row = static_cast<size_t>(w) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(rgb + row * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

int jpeg_decompress_rgb(basestream* in, basestream* out, int* w, int* h) {
  if (in == nullptr || w == nullptr || h == nullptr) return 32;
  jpeg_decompress_struct cinfo;
  jump_error_mgr jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = error_exit_jump;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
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
  if (!image_size_ok(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return cinfo.image_width == 0 || cinfo.image_height == 0 ? 32 : 1;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0) {
    jpeg_destroy_decompress(&cinfo);
    return 32;
  }
  *w = static_cast<int>(cinfo.output_width);
  *h = static_cast<int>(cinfo.output_height);
  const int comps = cinfo.output_components;
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * static_cast<JDIMENSION>(comps), 1);
  JSAMPARRAY grey3 = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * 3, 1);
  const uint64_t out_row = static_cast<uint64_t>(cinfo.output_width) * 3;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, line, 1);
    if (out == nullptr) continue;
    if (comps == 1) {
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
        grey3[0][3 * x] = grey3[0][3 * x + 1] = grey3[0][3 * x + 2] = line[0][x];
      }
      (void)out->Write(grey3[0], out_row, nullptr);
    } else if (comps == 3) {
      (void)out->Write(line[0], out_row, nullptr);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

const char* imagio_jpeg::GetClassName() const { return "jpeg"; }
const char** imagio_jpeg::WriteExtensions() { return kExt; }
const char** imagio_jpeg::ReadExtensions() { return kExt; }
const char** imagio_jpeg::WriteMimeTypes() { return kMime; }
const char** imagio_jpeg::ReadMimeTypes() { return kMime; }
imagio* imagio_jpeg::CreateInstance() { return new imagio_jpeg(); }

int imagio_jpeg::Save(pixelimage* img, basestream* out, int quality) {
  if (img == nullptr || out == nullptr) return 32;
  if (img->width < 1 || img->height < 1) return 32;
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
  if (quality <= 0) quality = 90;
  if (quality > 100) quality = 100;
  dynstring packed(nullptr, 1 << 20);
  if (jpeg_compress_rgb(&packed, quality, rgb.data(), img->width, img->height) != 0) return 1;
  int written = 0;
  return stream_write_all(out, packed.GetData(), static_cast<int>(packed.GetLength()), &written);
}

int imagio_jpeg::Load(pixelimage* img, basestream* in) {
  if (img == nullptr || in == nullptr) return 32;
  (void)in->Rewind();
  dynstring decoded(nullptr, 1 << 20);
  int w = 0, h = 0;
  if (jpeg_decompress_rgb(in, &decoded, &w, &h) != 0) return 1;
  if (w < 1 || h < 1 || decoded.GetLength() < 10) return 31;
  if (decoded.GetLength() < static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3) return 1;
  if (fixedsize) {
    if (w != img->width || h != img->height) return 1;
    // Fill the existing pixels in place (the image may be a view with its own stride).
    const uint8_t* p = reinterpret_cast<const uint8_t*>(decoded.GetData());
    for (int y = 0; y < h; ++y) {
      argb* row = img->pixels + static_cast<int64_t>(y) * img->stride;
      for (int x = 0; x < w; ++x, p += 3) {
        uint32_t v = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        std::memcpy(row + x, &v, 4);
      }
    }
    return 0;
  }
  return img->LoadRgb24(reinterpret_cast<const uint8_t*>(decoded.GetData()), w, h);
}
