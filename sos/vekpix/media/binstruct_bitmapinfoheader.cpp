// binstruct_bitmapinfoheader: the BITMAPINFOHEADER of AVI video streams and frame codecs, with colour masks.
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"

// Builds, writes and prints a bitmap header kept as raw little-endian bytes, with the quality held
// beside them. SetFormat starts from cleared bytes, so masks, bit count or image size that differ
// from its defaults have to be set after it; the frame encoders rely on that order.
binstruct_bitmapinfoheader::binstruct_bitmapinfoheader() { Bind(bytes_, kSize); }

kresult binstruct_bitmapinfoheader::Reset() {
  Clear();
  quality_ = 90.0;
  return VX_OK;
}

// Only the raw bytes are cleared, so the quality set for an encoder survives a change of format.
void binstruct_bitmapinfoheader::SetFormat(int32_t width, int32_t height, int32_t compression) {
  Clear();
  SetLE32(0, kHeaderSize);
  SetLE32(4, width);
  SetLE32(8, height);
  SetLE16(12, 1);
  // The image size is a 32-bit field: the product wraps like the header's own arithmetic.
  uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  // Here 32 is a request for 32-bit pixels and is not stored as the compression. For 640 x 480 the
  // image size becomes 1228800 bytes, against 921600 on the 24-bit path. Neither counts row
  // padding, so an encoder that pads its rows stores its own size afterwards.
  if (compression == 32) {
    SetLE32(16, 0);
    SetLE16(14, 32);
    SetLE32(20, static_cast<int32_t>(pixels * 4u));
  } else {
    SetLE32(16, compression);
    SetLE16(14, 24);
    SetLE32(20, static_cast<int32_t>(pixels * 3u));
  }
}

void binstruct_bitmapinfoheader::SetQuality(double q) {
  quality_ = q < 0.0 ? 0.0 : q > 1.0 ? 1.0 : q;
}

kresult binstruct_bitmapinfoheader::WriteHeader(basestream* out) {
  if (out == nullptr) return VX_BADARG;
  return out->Write(Raw(), kHeaderSize, nullptr);
}

void binstruct_bitmapinfoheader::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  DumpInt(out, GetLE32(0), "StructSize", 0);
  DumpInt(out, GetLE32(4), "ImageWidth", 0);
  DumpInt(out, GetLE32(8), "ImageHeight", 0);
  DumpInt(out, GetLE16(12), "PlaneCount", 0);
  DumpInt(out, GetLE16(14), "BitCount", 0);
  DumpInt(out, GetLE32(16), "Compression", 0);
  // Compression 0 has no FourCC text, so the second line is printed only for other values.
  if (GetLE32(16) != 0) {
    dynstring text;
    fourcc_to_text(static_cast<uint32_t>(GetLE32(16)), &text);
    out->Append("Compression=");
    out->Append(text.GetText());
    out->Append("\n");
  }
  DumpInt(out, GetLE32(20), "ImageSize", 0);
  DumpInt(out, GetLE32(24), "Junk1", 0);
  DumpInt(out, GetLE32(28), "Junk2", 0);
  DumpInt(out, GetLE32(32), "PaletteSize", 0);
  DumpInt(out, GetLE32(36), "Junk3", 0);
  DumpInt(out, GetLE32(40), "RedMask", 0);
  DumpInt(out, GetLE32(44), "GreenMask", 0);
  DumpInt(out, GetLE32(48), "BlueMask", 0);
  DumpInt(out, GetLE32(52), "AlphaMask", 0);
  out->Append("\n\n");
}
