// The TIFF file handler over libtiff's RGBA interface, from a file or from memory.
#include "sos/vekpix/imagio/imagio_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
const char* kRead[] = {".tif", ".tiff", nullptr};
const char* kMime[] = {"image/tiff", nullptr};

// The most bytes a compression scheme yields for each byte it reads, for the schemes this reader
// bounds; 0 where a flat picture of any size takes a few bytes (JPEG, which may be arithmetic-coded,
// WebP, LERC, JBIG and the like). The others stay below 65536: fax codes take a bit a row at least
// (a ratio of the width at most), Zstandard's run blocks yield 131072 bytes for 4, LZMA's and the RLE
// schemes' best cases are far smaller.
uint64_t tiff_max_ratio(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;    // 128 repeats for 2 bytes
    case COMPRESSION_LZW: return 8192;       // a code of 9 bits at least for a string under 5120 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return deflate_max_ratio;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_NEXT:
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD: return 65536;
    default: return 0;
  }
}

// Whether the strips (or tiles) in the file could hold the picture's samples: a size that they never
// could is refused before the raster is allocated (the library fills in what a damaged strip lacks, so
// it would be decoded and then filled). The samples are counted at one a pixel for subsampled YCbCr.
// A scheme the library cannot decode is refused too: the picture would come out blank.
bool strips_can_hold(TIFF* tif, uint32_t w, uint32_t h) {
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, photometric = 0, sub_h = 1, sub_v = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (TIFFIsCODECConfigured(compression) != 1) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_YCBCR) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &sub_h, &sub_v);
    if (sub_h != 1 || sub_v != 1) samples = 1;
  }
  const uint64_t raw = static_cast<uint64_t>(w) * h * bits * samples / 8;
  const uint64_t file = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t data = 0;  // each strip's bytes within the file (strips may share their bytes)
  for (uint32_t s = 0; s < striles; ++s) {
    const uint64_t at = TIFFGetStrileOffset(tif, s), n = TIFFGetStrileByteCount(tif, s);
    if (at < file) data += std::min(n, file - at);
  }
  return data_can_hold(raw, data, tiff_max_ratio(compression));
}

// libtiff's RGBA raster: red in byte 0, bottom row first. Converted in place to argb rows, top first.
kresult tiff_to_image(TIFF* tif, pixelimage* img) {
  uint32_t w = 0, h = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1) return VX_FAIL;
  if (check_file_image_size(w, h) != VX_OK || !strips_can_hold(tif, w, h)) return VX_FAIL;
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
