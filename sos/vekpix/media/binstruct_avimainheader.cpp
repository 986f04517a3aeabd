// binstruct_avimainheader: the 56-byte "avih" main header of an AVI file.
#include "sos/vekpix/media/binstruct_avimainheader.h"

// Lays the AVI main header over the generic record: the constructor binds the inline bytes, and
// Dump prints the fields as little-endian 32-bit integers from offset 0 to 52 in steps of four,
// with the known flags also spelled out.
binstruct_avimainheader::binstruct_avimainheader() { Bind(bytes_, kSize); }

void binstruct_avimainheader::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  DumpInt(out, GetLE32(0), "dwMicroSecPerFrame", 0);
  DumpInt(out, GetLE32(4), "dwMaxBytesPerSec", 0);
  DumpInt(out, GetLE32(8), "dwPaddingGranularity", 0);
  DumpInt(out, GetLE32(12), "dwFlags", 0);
  static const struct {
    uint32_t bit;
    const char* name;
  } kFlags[] = {{kHasIndex, "HASINDEX"},       {kMustUseIndex, "MUSTUSEINDEX"},
                {kIsInterleaved, "ISINTERLEAVED"}, {kTrustCkType, "TRUSTCKTYPE"},
                {kWasCaptureFile, "WASCAPTUREFILE"}, {kCopyrighted, "COPYRIGHTED"}};
  dynstring names;
  for (const auto& f : kFlags) {
    if ((Flags() & f.bit) == 0) continue;
    if (names.HasText()) names.Append(" ");
    names.Append(f.name);
  }
  // Without a known flag the bracketed line is left out; other set bits show only in the dwFlags
  // number above. With kHasIndex and kIsInterleaved set it reads "(HASINDEX ISINTERLEAVED)", in
  // table order.
  if (names.HasText()) {
    out->Append("   (");
    out->Append(names.GetText());
    out->Append(")\n");
  }
  DumpInt(out, GetLE32(16), "dwTotalFrames", 0);
  DumpInt(out, GetLE32(20), "dwInitialFrames", 0);
  DumpInt(out, GetLE32(24), "dwStreams", 0);
  DumpInt(out, GetLE32(28), "dwSuggestedBufferSize", 0);
  DumpInt(out, GetLE32(32), "dwWidth", 0);
  DumpInt(out, GetLE32(36), "dwHeight", 0);
  DumpInt(out, GetLE32(40), "dwReserved0", 0);
  DumpInt(out, GetLE32(44), "dwReserved1", 0);
  DumpInt(out, GetLE32(48), "dwReserved2", 0);
  DumpInt(out, GetLE32(52), "dwReserved3", 0);
  out->Append("\n\n");
}
