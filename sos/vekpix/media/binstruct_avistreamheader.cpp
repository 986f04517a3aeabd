// binstruct_avistreamheader: the 56-byte "strh" stream header of an AVI file, also the record of one stream being read.
#include "sos/vekpix/media/binstruct_avistreamheader.h"

#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"

// Binds the stream header's fixed bytes to the base class, returns a record to its empty state and
// prints its fields as text. Dump reads the raw bytes at the same offsets as the header's
// accessors, so a changed layout has to be changed in both places.
binstruct_avistreamheader::binstruct_avistreamheader() { Bind(bytes_, kSize); }
binstruct_avistreamheader::~binstruct_avistreamheader() = default;

// Resets the raw bytes and the scalar reading state. The node pointers are dropped without
// deleting what they point to, and the formats, names and chunk list are not touched here.
kresult binstruct_avistreamheader::Reset() {
  Clear();
  strd = nullptr;
  decoder = nullptr;
  frame_count = 0;
  usec_per_frame = 0;
  last_found = nullptr;
  return VX_OK;
}

namespace {

// "name=" and the FourCC text of a non-zero code.
void dump_fourcc_line(dynstring* out, uint32_t code, const char* name) {
  // A zero code has no readable text, so only the numeric line written by Dump appears for it.
  if (code == 0) return;
  dynstring text;
  fourcc_to_text(code, &text);
  out->Append(name);
  out->Append("=");
  out->Append(text.GetText());
  out->Append("\n");
}

}  // namespace

void binstruct_avistreamheader::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  // The two codes are printed twice, as a number and then as text, under the same name.
  DumpInt(out, GetLE32(0), "fccType", 0);
  dump_fourcc_line(out, Type(), "fccType");
  DumpInt(out, GetLE32(4), "fccHandler", 0);
  dump_fourcc_line(out, Handler(), "fccHandler");
  DumpInt(out, GetLE32(8), "dwFlags", 0);
  DumpInt(out, GetLE16(12), "wPriority", 0);
  DumpInt(out, GetLE16(14), "wLanguage", 0);
  DumpInt(out, GetLE32(16), "dwInitialFrames", 0);
  DumpInt(out, GetLE32(20), "dwScale", 0);
  DumpInt(out, GetLE32(24), "dwRate", 0);
  DumpInt(out, GetLE32(28), "dwStart", 0);
  DumpInt(out, GetLE32(32), "dwLength", 0);
  DumpInt(out, GetLE32(36), "dwSuggestedBufferSize", 0);
  DumpInt(out, GetLE32(40), "dwQuality", 0);
  DumpInt(out, GetLE32(44), "dwSampleSize", 0);
  DumpInt(out, GetLE16(48), "left", 0);
  DumpInt(out, GetLE16(50), "top", 0);
  DumpInt(out, GetLE16(52), "right", 0);
  DumpInt(out, GetLE16(54), "bottom", 0);
  out->Append("\n\n");
}
