// The TIFF file handler over libtiff's RGBA interface, from a file or from memory.
#include "sos/vekpix/imagio/imagio_tiff.h"

#include <tiffio.h>

#include <cstring>
#include <memory>

#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
const char* kRead[] = {".tif", ".tiff", nullptr};
const char* kMime[] = {"image/tiff", nullptr};

// libtiff's RGBA raster: red in byte 0, bottom row first. Converted in place to argb rows, top first.
kresult tiff_to_image(TIFF* tif, pixelimage* img) {
  uint32_t w = 0, h = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1) return VX_FAIL;
  if (allocate_image_from_file(img, w, h) != 0) return VX_FAIL;
  if (TIFFReadRGBAImage(tif, w, h, reinterpret_cast<uint32_t*>(img->pixels), 0) != 1) return VX_FAIL;
  uint8_t* p = reinterpret_cast<uint8_t*>(img->pixels);
  const uint64_t n = static_cast<uint64_t>(w) * h;
  for (uint64_t i = 0; i < n; ++i, p += 4) {
    uint8_t t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
  img->FlipVertical();
  return VX_OK;
}

// A read-only view of memory for TIFFClientOpen.
struct memory_file {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<memory_file*>(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  uint64_t take = static_cast<uint64_t>(n);
  if (take > f->size - f->pos) take = f->size - f->pos;
  std::memcpy(buf, f->data + f->pos, take);
  f->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<memory_file*>(h);
  uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  uint64_t to = base + off;  // toff_t is unsigned: a negative offset arrives wrapped and adds up
  f->pos = to;
  return to;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<memory_file*>(h)->size; }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

struct tiff_closer {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using tiff_handle = std::unique_ptr<TIFF, tiff_closer>;
}  // namespace

const char* imagio_tiff::GetClassName() const { return "tiff"; }
kresult imagio_tiff::Save(pixelimage*, basestream*, int) { return VX_FAIL; }
const char** imagio_tiff::WriteExtensions() { return nullptr; }
const char** imagio_tiff::ReadExtensions() { return kRead; }
const char** imagio_tiff::WriteMimeTypes() { return nullptr; }
const char** imagio_tiff::ReadMimeTypes() { return kMime; }
imagio* imagio_tiff::CreateInstance() { return new imagio_tiff(); }

kresult imagio_tiff::Load(pixelimage* img, basestream*) {
  if (img == nullptr || !img->name.HasText()) return VX_BADARG;
  const tiff_handle tif(TIFFOpen(img->name.GetText(), "r"));
  if (tif == nullptr) return VX_FAIL;
  return tiff_to_image(tif.get(), img);
}

kresult tiff_decode_memory(pixelimage* img, const uint8_t* data, uint64_t len) {
  if (img == nullptr || data == nullptr) return VX_BADARG;
  memory_file f{data, len, 0};
  const tiff_handle tif(TIFFClientOpen("memory", "rm", &f, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                      mem_map, mem_unmap));
  if (tif == nullptr) return VX_FAIL;
  return tiff_to_image(tif.get(), img);
}
