// binstruct_idx1entry: one 16-byte entry of an AVI "idx1" index, and the whole index as a list of entries.
#include "sos/vekpix/media/binstruct_idx1entry.h"

#include <new>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"

binstruct_idx1entry::binstruct_idx1entry() { Bind(bytes_, kSize); }
binstruct_idx1entry::~binstruct_idx1entry() = default;

kresult binstruct_idx1entry::AddEntry(const char* chunk_id, uint32_t flags, uint32_t offset, uint32_t size) {
  auto* entry = new (std::nothrow) binstruct_idx1entry();
  if (entry == nullptr) return VX_FAIL;
  entry->SetLE32(0, static_cast<int32_t>(text_to_fourcc(chunk_id)));
  entry->SetLE32(4, static_cast<int32_t>(flags));
  entry->SetLE32(8, static_cast<int32_t>(offset));
  entry->SetLE32(12, static_cast<int32_t>(size));
  return entries_.PushOrDelete(entry) == VX_OK ? VX_OK : VX_FAIL;
}

kresult binstruct_idx1entry::WriteIndex(basestream* out) {
  rootobject** items = nullptr;
  uint64_t count = 0;
  if (array_items(&entries_, &items, &count) != VX_OK || count == 0) return VX_FAIL;
  riffwriter chunk;
  if (chunk.Begin("idx1", out) != VX_OK) return VX_FAIL;
  for (uint64_t i = 0; i < count; ++i) {
    auto* entry = static_cast<binstruct_idx1entry*>(items[i]);
    if (chunk.Note(entry->WriteTo(out)) != VX_OK) break;
  }
  return chunk.End();
}

void binstruct_idx1entry::ClearIndex() { (void)entries_.DeleteAll(); }

void binstruct_idx1entry::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  DumpInt(out, GetLE32(0), "dwChunkId", 0);
  dynstring text;
  fourcc_to_text(ChunkId(), &text);
  (void)out->Append("dwChunkId=");
  (void)out->Append(text.GetText());
  (void)out->Append("\n");
  DumpInt(out, GetLE32(4), "dwFlags", 0);
  static const struct {
    uint32_t bit;
    const char* name;
  } kFlags[] = {{kList, "AVIIF_LIST"}, {kKeyFrame, "AVIIF_KEYFRAME"}, {kNoTime, "AVIIF_NO_TIME"}};
  dynstring names;
  for (const auto& f : kFlags) {
    if ((Flags() & f.bit) == 0) continue;
    if (names.HasText()) (void)names.Append(" ");
    (void)names.Append(f.name);
  }
  if (names.HasText()) {
    (void)out->Append("   (");
    (void)out->Append(names.GetText());
    (void)out->Append(")\n");
  }
  DumpInt(out, GetLE32(8), "dwOffset", 0);
  DumpInt(out, GetLE32(12), "dwSize", 0);
  (void)out->Append("\n\n");
}
