// riffnode dumps: the outline of a RIFF tree and the decoded header structures of its chunks.
#include <cstdio>
#include <cstring>
#include <memory>

#include "sos/vekpix/media/binstruct_avimainheader.h"
#include "sos/vekpix/media/binstruct_avistreamheader.h"
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"
#include "sos/vekpix/media/binstruct_idx1entry.h"
#include "sos/vekpix/media/binstruct_waveformatex.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/vekpix/media/sf2record.h"
#include "sos/ktext/kresult.h"

namespace {

// Renders a parsed RIFF tree as text in two ways: an indented outline of tags and sizes, and the
// decoded fields of known header chunks. DumpAll appends the decoded fields and then the outline
// to the same string. Both walks recurse through the children, and both cut short a node for which
// HasMoviChildren holds: the outline shows at most 20 of its children, the field dump none. Bodies
// that are not cached are read through the node's window during the dump, so the stream behind the
// tree must still be usable then.
constexpr uint64_t kMoviOutlineChildren = 20;
// Also sizes the stack buffer in DumpRecords, so a larger value costs stack there.
constexpr int32_t kIdx1DumpEntries = 6;

bool is_one_of(const char* tag, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (strcmp(tag, list[i]) == 0) return true;
  return false;
}

const char* const kInfoTags[] = {"INAM", "IPRD", "IENG", "ISFT", "ICRD", "ICMT", "ICOP", "isng"};
// Keep in step with new_sf2record: a tag missing here never gets to DumpRecords, and one missing
// there prints only its heading.
const char* const kSf2Tags[] = {"ifil", "inst", "phdr", "pbag", "ibag", "pmod", "imod", "pgen", "igen", "shdr"};
const char* const kHeaderTags[] = {"avih", "strh", "strf", "fmt ", "idx1"};

// Fills the structure from the whole body and dumps it; nothing when either step fails.
void dump_struct(riffnode* node, binstruct* s, dynstring* out) {
  dynstring body;
  if (node->GetBody(&body) != VX_OK) return;
  if (s->SetBytes(body.GetData(), body.GetLength()) != VX_OK) return;
  s->Dump(out);
}

}  // namespace

// The results of the children are dropped, so one child cannot stop the outline. A 56-byte "avih"
// at depth 2 gives ten blanks and then "avih size=56".
kresult riffnode::DumpTree(dynstring* out, int32_t depth) {
  if (out == nullptr) return VX_BADARG;
  for (int32_t i = 0; i < depth; ++i) out->Append("     ");
  out->Append(GetTag());
  if (kind_ != riff_kind_label) {
    char size[32];
    snprintf(size, sizeof size, " size=%d", body_size_);
    out->Append(size);
  }
  if (is_one_of(GetTag(), kInfoTags, std::size(kInfoTags))) {
    dynstring body;
    dynstring value;
    // The text goes into a local string, so dumping does not fill the node's cache.
    if (GetBody(&body) == VX_OK && value.SetTrimmed(body.GetText()) == VX_OK && value.HasText()) {
      out->Append(" value=");
      out->Append(value.GetText());
    }
  }
  out->Append("\n");
  uint64_t shown = GetCount();
  // Only the printing is capped; the size on the node's own line still covers the whole list.
  if (HasMoviChildren() && shown > kMoviOutlineChildren) shown = kMoviOutlineChildren;
  for (uint64_t i = 0; i < shown; ++i) ChildAt(i)->DumpTree(out, depth + 1);
  return VX_OK;
}

void riffnode::DumpRecords(dynstring* out) {
  const char* tag = GetTag();
  if (strcmp(tag, "avih") == 0) {
    binstruct_avimainheader s;
    dump_struct(this, &s, out);
  } else if (strcmp(tag, "strh") == 0) {
    binstruct_avistreamheader s;
    dump_struct(this, &s, out);
  } else if (strcmp(tag, "strf") == 0) {
    // The body size alone chooses the layout, without a look at the stream header beside it. Sizes
    // that fit neither branch print nothing.
    if (body_size_ >= binstruct_bitmapinfoheader::kHeaderSize) {
      binstruct_bitmapinfoheader s;
      dump_struct(this, &s, out);
    } else if (body_size_ == 18 || body_size_ == 16) {
      binstruct_waveformatex s;
      dump_struct(this, &s, out);
    }
  } else if (strcmp(tag, "fmt ") == 0) {
    binstruct_waveformatex s;
    dump_struct(this, &s, out);
  } else if (strcmp(tag, "idx1") == 0) {
    // GetBody is bypassed below, so the kind is tested here. The size test guarantees at least one
    // whole entry.
    if (kind_ != riff_kind_data || body_size_ < binstruct_idx1entry::kSize) return;
    int32_t n = body_size_ / binstruct_idx1entry::kSize;
    if (n > kIdx1DumpEntries) n = kIdx1DumpEntries;
    // Only the entries shown are read, not the whole index.
    uint8_t bytes[kIdx1DumpEntries * binstruct_idx1entry::kSize];
    uint64_t want = static_cast<uint64_t>(n) * binstruct_idx1entry::kSize;
    uint64_t got = 0;
    // An earlier read may have left the window anywhere, so it is rewound first.
    if (window_.Rewind() != VX_OK || window_.Read(bytes, want, &got) != VX_OK || got != want) return;
    binstruct_idx1entry entry;
    for (int32_t i = 0; i < n; ++i) {
      if (entry.SetBytes(bytes + i * binstruct_idx1entry::kSize, binstruct_idx1entry::kSize) != VX_OK) return;
      entry.Dump(out);
    }
  } else {
    // The record is owned here; null means an unknown tag or no memory.
    std::unique_ptr<sf2record> record(new_sf2record(tag));
    if (!record) return;
    dynstring body;
    if (GetBody(&body) != VX_OK) return;
    const uint8_t* bytes = body.GetData();
    uint64_t length = body.GetLength();
    if (strcmp(tag, "ifil") == 0) {
      if (record->SetBytes(bytes, length) == VX_OK) record->Dump(out);
      return;
    }
    uint64_t size = static_cast<uint64_t>(record->StructSize());
    // The body must be a whole number of records, or nothing is printed: with 38-byte "phdr"
    // records, 114 bytes give three dumps and 115 give none.
    if (length == 0 || length % size != 0) return;
    for (uint64_t at = 0; at < length; at += size) {
      if (record->SetBytes(bytes + at, size) != VX_OK) return;
      record->Dump(out);
    }
  }
}

kresult riffnode::Dump(dynstring* out) {
  if (out == nullptr) return VX_BADARG;
  const char* tag = GetTag();
  if (is_one_of(tag, kHeaderTags, std::size(kHeaderTags)) || is_one_of(tag, kSf2Tags, std::size(kSf2Tags))) {
    out->Append("\n");
    out->Append(tag);
    out->Append("\n====\n");
    DumpRecords(out);
  }
  // The node's own fields are already out at this point; only the descent is skipped.
  if (HasMoviChildren()) {
    out->Append("\n\nskipping contents of 'LIST' 'movi'\n\n");
    return VX_OK;
  }
  for (uint64_t i = 0; i < GetCount(); ++i) ChildAt(i)->Dump(out);
  return VX_OK;
}

// A null out is reported by DumpTree, since the result of Dump is dropped.
kresult riffnode::DumpAll(dynstring* out) {
  if (tag_[0] == 0) return VX_FAIL;
  Dump(out);
  return DumpTree(out, 0);
}
