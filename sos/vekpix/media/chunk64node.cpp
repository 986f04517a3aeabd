// chunk64node: one chunk of the 64-bit chunk container parsed into a tree, its body behind a stream window.
#include "sos/vekpix/media/chunk64node.h"

#include <cstring>
#include <mutex>
#include <new>

#include "sos/vekpix/basestream.h"
#include "sos/ktext/kresult.h"

namespace {

// Keeps a locked, program-wide list of container tags and parses tagged chunks into a tree with
// its help. ParseAt reads a tag and size, opens a window over the body, moves the input past it
// and, for a listed tag, parses children from that window, so nesting in the file becomes
// recursion. Bodies are not loaded during the parse; GetBody fetches one later through the window
// and the node's cache. A tag must be registered before the parse that meets it, since a node
// decides once whether it is a container.
struct container_ids {
  std::mutex lock;
  ownedarray tags;  // dynstring items, no duplicates
};

// Kept for the program's life: modules register their tags at start-up.
container_ids* container_chunk_ids() {
  // A local static is initialised once even when threads race. If the allocation fails the pointer
  // stays null for good, so callers test it.
  static container_ids* ids = new (std::nothrow) container_ids();
  return ids;
}

bool contains_tag(const ownedarray& tags, const char* tag) {
  for (uint64_t i = 0; i < tags.GetCount(); ++i)
    if (strcmp(static_cast<dynstring*>(tags.At(i))->GetText(), tag) == 0) return true;
  return false;
}

void register_default_container_ids() {
  // The static initialiser runs the registrations once; later nodes pay only for the check.
  [[maybe_unused]] static const bool done = [] {
    register_container_chunk_id("VEKS");
    register_container_chunk_id("IDXS");
    return true;
  }();
}

}  // namespace

kresult register_container_chunk_id(const char* tag) {
  container_ids* ids = container_chunk_ids();
  if (ids == nullptr || tag == nullptr || tag[0] == 0) return VX_FAIL;
  std::lock_guard<std::mutex> hold(ids->lock);
  // Registering a tag twice succeeds, so modules need not know what others have entered.
  if (contains_tag(ids->tags, tag)) return VX_OK;
  auto* text = new (std::nothrow) dynstring(tag);
  // The constructor returns no status; comparing the text shows whether the copy was really made.
  if (text == nullptr || strcmp(text->GetText(), tag) != 0) {
    delete text;
    return VX_FAIL;
  }
  return ids->tags.PushOrDelete(text) == VX_OK ? VX_OK : VX_FAIL;
}

bool is_container_chunk_id(const char* tag) {
  container_ids* ids = container_chunk_ids();
  if (ids == nullptr || tag == nullptr) return false;
  std::lock_guard<std::mutex> hold(ids->lock);
  return contains_tag(ids->tags, tag);
}

kresult write_uint64_le(basestream* out, uint64_t v) {
  if (out == nullptr) return VX_FAIL;
  uint8_t b[8];
  // Shifting makes the result independent of the machine's byte order: 0x0102 is written as 02 01
  // and six zeros.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  uint64_t put = 0;
  return out->Write(b, 8, &put) == VX_OK && put == 8 ? VX_OK : VX_FAIL;
}

kresult read_uint64_le(basestream* in, uint64_t* v) {
  if (in == nullptr || v == nullptr) return VX_FAIL;
  uint8_t b[8];
  uint64_t got = 0;
  if (in->Read(b, 8, &got) != VX_OK || got != 8) return VX_FAIL;
  uint64_t value = 0;
  // Starts at the last byte, the most significant one. The caller's value is assigned only after a
  // full read, so a failure leaves it unchanged.
  for (int i = 7; i >= 0; --i) value = value << 8 | b[i];
  *v = value;
  return VX_OK;
}

chunk64node::chunk64node(basestream* in) {
  register_default_container_ids();
  if (in != nullptr) status_ = Parse(in);
}

chunk64node::~chunk64node() = default;

void chunk64node::Reset() {
  DeleteAll();
  memset(tag_, 0, sizeof tag_);
  cache_.Clear();
  cached_ = false;
  container_ = false;
  body_size_ = 0;
  status_ = VX_FAIL;
}

kresult chunk64node::Parse(basestream* in) { return ParseAt(in, 0); }

// The depth is 0 for the outermost chunk and grows by one per container. Every exit records its
// result in status_ as well as returning it.
kresult chunk64node::ParseAt(basestream* in, int32_t depth) {
  Reset();
  if (in == nullptr) return status_ = VX_BADARG;
  uint64_t total = 0;
  if (in->GetSize(&total) != VX_OK || total < 4) return status_ = VX_BADARG;
  char tag[5] = {0, 0, 0, 0, 0};
  uint64_t got = 0;
  // Any 4 bytes are a tag.
  if (in->Read(tag, 4, &got) != VX_OK || got != 4) return status_ = VX_BADARG;
  // The local buffer's fifth byte stays zero, which the string comparison in the lookup below
  // needs.
  memcpy(tag_, tag, 4);
  container_ = is_container_chunk_id(tag);
  uint64_t size = 0;
  if (read_uint64_le(in, &size) != VX_OK) return status_ = VX_BADARG;
  uint64_t p = 0;
  kresult rc = in->Tell(&p);
  if (rc != VX_OK) return status_ = rc;
  // A size from the file: refuse one whose end cannot even be expressed before asking the stream.
  if (p > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) - p) return status_ = VX_BADARG;
  body_size_ = static_cast<int64_t>(size);
  int64_t start = static_cast<int64_t>(p);
  int64_t body_end = start + body_size_;
  // The window confines children to this body, so a child's size is checked against its parent and
  // not against the whole file.
  rc = window_.Open(in, start, body_end);
  if (rc != VX_OK) return status_ = rc;
  // Moves past the body before looking inside it, so a plain chunk is finished here with the input
  // at the next chunk.
  rc = in->Seek(body_end, 0);
  if (rc != VX_OK) return status_ = rc;
  if (!container_) return status_ = VX_OK;
  // Only containers are refused at the limit; a plain chunk at depth 64 has already returned. This
  // bounds the recursion for deeply nested input.
  if (depth >= CHUNK64_MAX_DEPTH) return status_ = VX_BADARG;

  if (window_.Rewind() == VX_OK) {
    for (;;) {
      auto* child = new (std::nothrow) chunk64node(nullptr);
      if (child == nullptr) break;
      // The node owns a child only once Push has succeeded, so on either failure the child is
      // deleted here. Children parsed earlier are kept.
      if (child->ParseAt(&window_, depth + 1) != VX_OK || Push(child) != VX_OK) {
        delete child;
        break;
      }
      uint64_t at = 0;
      // Stops when at most one byte is left, as no chunk fits there. Each parsed child takes at
      // least its 12-byte head, so the loop always advances.
      if (window_.Tell(&at) != VX_OK || at + 1 >= size) break;
    }
  }
  // Reading children through the window may have moved the input, so it is placed after the body
  // again.
  return status_ = in->Seek(body_end, 0);
}

// Searches direct children only, not the levels below them.
chunk64node* chunk64node::FindChild(const char* tag) {
  if (tag == nullptr) return nullptr;
  for (uint64_t i = 0; i < GetCount(); ++i)
    if (strcmp(ChildAt(i)->GetTag(), tag) == 0) return ChildAt(i);
  return nullptr;
}

kresult chunk64node::GetBody(dynstring* out) {
  if (!cached_ && container_) return VX_BADARG;
  return read_chunk_body(&window_, body_size_, &cache_, &cached_, out);
}
