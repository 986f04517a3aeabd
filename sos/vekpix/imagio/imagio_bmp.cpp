// The BMP file handler.
#include "sos/vekpix/imagio/imagio_bmp.h"

#include <vector>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/imagio/dibcodec.h"
#include "sos/vekpix/imagio/imagio_dximg.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
// Works on complete BMP files held in memory: saving encodes the picture first and then writes it
// out, and loading gathers the stream before decoding. The read list also names .ico and .cur,
// which can succeed only through the loader that works by file name, since the stream path insists
// on the BM mark.
const char* kRead[] = {".bmp", ".ico", ".cur", nullptr};
const char* kWrite[] = {".bmp", nullptr};
const char* kMime[] = {"image/bmp", nullptr};
}  // namespace

const char* imagio_bmp::GetClassName() const { return "bmp"; }
const char** imagio_bmp::WriteExtensions() { return kWrite; }
const char** imagio_bmp::ReadExtensions() { return kRead; }
const char** imagio_bmp::WriteMimeTypes() { return kMime; }
const char** imagio_bmp::ReadMimeTypes() { return kMime; }
imagio* imagio_bmp::CreateInstance() { return new imagio_bmp(); }

kresult imagio_bmp::Save(pixelimage* img, basestream* out, int) {
  if (img == nullptr || out == nullptr) return VX_FAIL;
  std::vector<uint8_t> file;
  if (encode_bmp24(img, &file) != 0) return VX_FAIL;
  uint64_t written = 0;
  if (out->Write(file.data(), 54, &written) != 0 || written != 54) return VX_FAIL;
  // 54 bytes are the 14-byte file header and the 40-byte info header; a file of just that length
  // has no rows to write.
  if (file.size() == 54) return VX_OK;
  return out->Write(file.data() + 54, file.size() - 54, &written);
}

kresult imagio_bmp::Load(pixelimage* img, basestream* in) {
  if (img == nullptr || in == nullptr) return VX_FAIL;
  if (img->name.HasText() && load_windows_image(img, img->name.GetText()) == 0) return VX_OK;
  std::vector<uint8_t> file(14);
  uint64_t got = 0;
  if (in->Read(file.data(), 14, &got) != 0 || got != 14) return VX_FAIL;
  if (file[0] != 'B' || file[1] != 'M') return VX_FAIL;
  const uint64_t size = get_le32(file.data() + 2);
  // The size field counts the whole file, including the 14 bytes already read, so 14 or less
  // leaves nothing to decode.
  if (size <= 14) return VX_END;
  // Read in pieces so that a size field larger than the data allocates no more than what arrives.
  while (file.size() < size) {
    // A size of 2500000 leaves 2499986 bytes, read as two pieces of 1048576 and one of 402834.
    uint64_t want = size - file.size();
    if (want > (1u << 20)) want = 1u << 20;
    uint64_t at = file.size();
    file.resize(at + want);
    got = 0;
    if (in->Read(file.data() + at, want, &got) != 0 || got != want) return VX_FAIL;
  }
  return decode_bmp_file(img, file.data(), file.size());
}
