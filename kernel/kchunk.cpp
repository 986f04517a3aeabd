// kchunk: the chunk tree reader and the tag registry.
#include "kernel/kchunk.h"

#include <cstring>
#include <mutex>
#include <new>

#include "kernel/chunkwriter.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

knamedlist* chunk_tag_registry() {
  static knamedlist* registry = [] {
    auto* list = new knamedlist();
    list->EnableLocking();
    return list;
  }();
  return registry;
}

kresult register_chunk_tag(const char* tag, int32_t kind) { return chunk_tag_registry()->SetInt(tag, kind); }

void register_riff_tags() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_chunk_tag("RIFF", KCHUNK_CONTAINER);  // fixed tags: only no memory fails
    register_chunk_tag("LIST", KCHUNK_CONTAINER);  // fixed tags: only no memory fails
  });
}

int32_t chunk_tag_kind(const char* tag) {
  int32_t kind = 0;
  if (chunk_tag_registry()->GetInt(tag, &kind) != K_OK) return KCHUNK_DATA;
  return kind == KCHUNK_CONTAINER || kind == KCHUNK_BARE ? kind : KCHUNK_DATA;
}

kchunk::kchunk(kstreambase* stream) : body_(nullptr, 0) {
  register_riff_tags();
  if (stream) (void)Parse(stream);  // the result stays in GetStatus()
}

kchunk::~kchunk() = default;

kchunk* kchunk::ChildAt(int32_t index) {
  if (index < 0) return nullptr;
  while (index >= count_ && ParseNextChild()) {
  }
  if (index >= count_) return nullptr;
  return static_cast<kchunk*>(static_cast<kcounted*>(Items()[index]));
}

void kchunk::Reset() {
  Clear();
  tag_[0] = 0;
  kind_ = 0;
  length_ = 0;
  body_.Clear();
  cached_ = false;
  level_ = 0;
  on_demand_ = children_pending_ = false;
  next_child_ = 0;
}

kresult kchunk::Parse(kstreambase* stream) { return ParseAt(stream, 1, false); }

kresult kchunk::ParseOnDemand(kstreambase* stream) { return ParseAt(stream, 1, true); }

kresult kchunk::ParseAt(kstreambase* stream, int32_t level, bool on_demand) {
  return status_ = ParseStep(stream, level, on_demand);
}

kresult kchunk::ParseStep(kstreambase* stream, int32_t level, bool on_demand) {
  Reset();
  if (!stream) return K_BADARG;
  if (level > kChunkMaxDepth) return K_FAIL;
  int32_t size = 0;
  kresult r = stream->GetSize(&size);
  if (r != K_OK) return r;
  if (size < 4) return K_BADARG;

  char tag[5] = {0, 0, 0, 0, 0};
  int32_t got = 0;
  if (stream->Read(tag, 4, &got) != K_OK || got != 4 || std::strlen(tag) != 4) return K_BADARG;
  std::memcpy(tag_, tag, sizeof tag_);
  kind_ = chunk_tag_kind(tag);
  if (kind_ == KCHUNK_BARE) return K_OK;

  uint32_t length = 0;
  r = read_u32le(stream, &length);
  if (r != K_OK) return r;
  int32_t start = 0;
  r = stream->Tell(&start);
  if (r != K_OK) return r;
  // The body must fit in what holds it; checked here in 64 bits, since a stream that accepts seeks
  // past its end (a file) would not refuse it by itself.
  if (length == 0 || length > static_cast<uint32_t>(INT32_MAX)) return K_FAIL;
  int64_t end = static_cast<int64_t>(start) + length;
  int64_t next = end + (length & 1);
  if (end > size || next > INT32_MAX) return K_FAIL;
  length_ = static_cast<int32_t>(length);
  r = window_.SetWindow(stream, start, static_cast<int32_t>(end));
  if (r != K_OK) return K_FAIL;
  r = stream->Seek(static_cast<int32_t>(next), 0);
  if (r != K_OK) return r;
  if (kind_ == KCHUNK_DATA) return K_OK;

  // Container: children one after the other inside the window. The first child that fails ends the
  // list; the children before it stay and the container itself parses.
  level_ = level;
  on_demand_ = on_demand;
  children_pending_ = true;
  if (on_demand) return K_OK;  // the stream stands after the chunk already
  while (ParseNextChild()) {
  }
  return stream->Seek(static_cast<int32_t>(next), 0);
}

bool kchunk::ParseNextChild() {
  if (!children_pending_) return false;
  children_pending_ = false;  // until this child has parsed with room left after it
  if (window_.Seek(next_child_, 0) != K_OK) return false;  // a text in memory always seeks
  auto* child = new (std::nothrow) kchunk();
  if (!child) return false;
  if (child->ParseAt(&window_, level_ + 1, on_demand_) != K_OK) {
    delete child;
    return false;
  }
  if (Adopt(child) != K_OK) return false;
  int32_t at = 0;
  if (window_.Tell(&at) == K_OK && at < length_ - 1) {
    next_child_ = at;
    children_pending_ = true;
  }
  return true;
}

kchunk* kchunk::FindChild(const char* tag) {
  if (!tag) return nullptr;
  for (int32_t i = 0; kchunk* c = ChildAt(i); ++i)
    if (std::strcmp(c->GetTag(), tag) == 0) return c;
  return nullptr;
}

kresult kchunk::FindChildren(const char* tag, klist* out, void*** items, int32_t* count) {
  if (!out) return K_BADARG;
  for (int32_t i = 0; tag; ++i) {
    kchunk* c = ChildAt(i);
    if (!c) break;
    if (std::strcmp(c->GetTag(), tag) == 0) out->AddLast(c);
  }
  out->GetItems(items, count);
  return out->GetCount() > 0 ? K_OK : K_EMPTY;
}

kresult kchunk::GetBody(kstring* out) {
  kstring* target = out;
  if (!out) {
    if (cached_) return K_OK;
    target = &body_;
  } else if (cached_) {
    return out->SetFromBuffer(&body_);
  }
  if (kind_ != KCHUNK_DATA) return K_BADARG;
  target->Clear();
  if (length_ == 0) {
    if (target == &body_) cached_ = true;
    return K_OK;
  }
  kresult r = target->Reserve(length_ < INT32_MAX ? length_ + 1 : length_);
  if (r != K_OK) return r;
  r = window_.Rewind();
  if (r != K_OK) return r;
  r = target->CopyBytes(&window_, static_cast<uint32_t>(length_));
  if (r != K_OK) return r;
  if (target == &body_) cached_ = true;
  return K_OK;
}
