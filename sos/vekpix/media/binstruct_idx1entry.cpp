// binstruct_idx1entry: one 16-byte entry of an AVI "idx1" index, and the whole index as a list of entries.
#include "sos/vekpix/media/binstruct_idx1entry.h"

#include <cstring>
#include <exception>
#include <new>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"

// Serves both as a single index entry, held in its own 16 bytes, and as the whole index, held as
// one packed byte list. AddEntry fills a temporary entry and appends its bytes, EntryAt copies
// them back into another object, and WriteIndex sends the list out unchanged because it is already
// in file layout.
binstruct_idx1entry::binstruct_idx1entry() { Bind(bytes_, kSize); }
binstruct_idx1entry::~binstruct_idx1entry() = default;

kresult binstruct_idx1entry::AddEntry(const char* chunk_id, uint32_t flags, uint32_t offset, uint32_t size) {
  binstruct_idx1entry entry;
  entry.SetLE32(0, static_cast<int32_t>(text_to_fourcc(chunk_id)));
  entry.SetLE32(4, static_cast<int32_t>(flags));
  entry.SetLE32(8, static_cast<int32_t>(offset));
  entry.SetLE32(12, static_cast<int32_t>(size));
  try {
    // Appending at the end either adds all 16 bytes or leaves the list as it was, so its length
    // stays a multiple of kSize, which EntryCount depends on.
    entries_.insert(entries_.end(), entry.bytes_, entry.bytes_ + kSize);
  } catch (const std::bad_alloc&) {
    return VX_FAIL;
  }
  return VX_OK;
}

kresult binstruct_idx1entry::EntryAt(uint64_t i, binstruct_idx1entry* out) const {
  // The bound is checked first, so i * kSize below always lies inside the list.
  if (out == nullptr || i >= EntryCount()) return VX_FAIL;
  memcpy(out->bytes_, entries_.data() + i * kSize, kSize);
  return VX_OK;
}

kresult binstruct_idx1entry::WriteIndex(basestream* out) {
  if (entries_.empty()) return VX_FAIL;
  riffwriter chunk;
  if (chunk.Begin("idx1", out) != VX_OK) return VX_FAIL;
  chunk.Note(out->Write(entries_.data(), entries_.size(), nullptr));
  return chunk.End();
}

kresult binstruct_idx1entry::ReserveEntries(uint64_t n) {
  try {
    entries_.reserve(static_cast<size_t>(n) * kSize);
  } catch (const std::exception&) {
    return VX_FAIL;
  }
  return VX_OK;
}

void binstruct_idx1entry::ClearIndex() {
  entries_.clear();
  // Clearing alone keeps the capacity; this asks for the memory to be given back too.
  entries_.shrink_to_fit();
}

void binstruct_idx1entry::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  DumpInt(out, GetLE32(0), "dwChunkId", 0);
  dynstring text;
  fourcc_to_text(ChunkId(), &text);
  out->Append("dwChunkId=");
  out->Append(text.GetText());
  out->Append("\n");
  DumpInt(out, GetLE32(4), "dwFlags", 0);
  static const struct {
    uint32_t bit;
    const char* name;
  } kFlags[] = {{kList, "AVIIF_LIST"}, {kKeyFrame, "AVIIF_KEYFRAME"}, {kNoTime, "AVIIF_NO_TIME"}};
  dynstring names;
  // Flags 0x11 print as "(AVIIF_LIST AVIIF_KEYFRAME)"; bits outside the table show only in the
  // number above.
  for (const auto& f : kFlags) {
    if ((Flags() & f.bit) == 0) continue;
    if (names.HasText()) names.Append(" ");
    names.Append(f.name);
  }
  if (names.HasText()) {
    out->Append("   (");
    out->Append(names.GetText());
    out->Append(")\n");
  }
  DumpInt(out, GetLE32(8), "dwOffset", 0);
  DumpInt(out, GetLE32(12), "dwSize", 0);
  out->Append("\n\n");
}
