// riffnode: one chunk of a RIFF file parsed into a tree, its body left in place behind a stream window.
#include "sos/vekpix/media/riffnode.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

#if defined(__SANITIZE_ADDRESS__)
#define RIFFNODE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIFFNODE_ASAN 1
#endif
#endif
#ifdef RIFFNODE_ASAN
#include <sanitizer/asan_interface.h>
#endif

const char* const riff_kind_dir = "dir";
const char* const riff_kind_label = "label";
const char* const riff_kind_data = "data";
const char* const riff_kind_bad = "bad";

const stringdict* riff_chunk_types() {
  // Built once and kept for the program's life (never destroyed, so no exit-time ordering questions).
  static const stringdict* types = [] {
    auto* d = new (std::nothrow) stringdict();
    if (d == nullptr) return static_cast<stringdict*>(nullptr);
    static const char* const kDirs[] = {"RIFF", "LIST", "VEKz", "VEKf"};
    static const char* const kLabels[] = {"WAVE", "INFO", "AVI ", "hdrl", "strl", "movi", "rec ", "pars", "sfbk"};
    for (const char* tag : kDirs) d->Set(tag, riff_kind_dir);
    for (const char* tag : kLabels) d->Set(tag, riff_kind_label);
    return d;
  }();
  return types;
}

const char* riff_chunk_type(const char* tag) {
  const stringdict* types = riff_chunk_types();
  if (types == nullptr || tag == nullptr || tag[0] == 0) return riff_kind_data;
  dictpair* pair = const_cast<stringdict*>(types)->Find(tag);
  if (pair == nullptr) return riff_kind_data;
  if (strcmp(pair->value.GetText(), riff_kind_dir) == 0) return riff_kind_dir;
  if (strcmp(pair->value.GetText(), riff_kind_label) == 0) return riff_kind_label;
  return riff_kind_data;
}

// What one parse learns: the list types it has met, which count as labels for the rest of that parse.
//
// It also holds the chunk headers' bytes: they are read from the stream at the root of the parse one
// block at a time (one read per 512 KiB rather than a seek and a read per header, through every window
// of the nesting). Chunk bodies are not read. Where the block cannot serve, the headers are read
// through the windows as before.
struct riffnode::parse_state {
  std::unordered_set<uint32_t> labels;
  // The kind of each tag met so far (a movi list repeats a handful of tags thousands of times); a
  // tag learnt as a label drops out.
  std::unordered_map<uint32_t, const char*> kinds;
  basestream* base = nullptr;  // the stream at the root (every window of the parse ends in it)
  uint64_t base_size = 0;
  heapbuffer block;
  uint64_t block_at = 0, block_len = 0;
  // 512 KiB: a movi list has a header in nearly every page, so all of it is read anyway, and a read
  // call costs as much as copying tens of KiB. Larger blocks gained nothing more, and a block is fresh
  // memory to touch in a process's first parse. A shallow parse reads headers only here and there.
  uint64_t block_size = 524288;
  // The list type whose lists directly inside the root keep their label only (0: none).
  uint32_t shallow = 0;

  void SetBase(basestream* in) {
    uint64_t size = 0;
    if (in == nullptr || in->GetSize(&size) != VX_OK) return;
    base = in;
    base_size = size;
  }
  // n bytes at offset at of the root stream; false when they are not all there (or no block).
  [[gnu::always_inline]] bool ReadAt(uint64_t at, void* out, uint64_t n) {
    if (at >= block_at && at - block_at <= block_len && n <= block_len - (at - block_at)) {
      // A chunk header: a copy of known size is a single move.
      if (n == 8)
        memcpy(out, block.GetData() + (at - block_at), 8);
      else
        memcpy(out, block.GetData() + (at - block_at), n);
      return true;
    }
    return ReadBlock(at, n) && (memcpy(out, block.GetData(), n), true);
  }
  // The block from at on; false when it cannot hold n bytes there.
  bool ReadBlock(uint64_t at, uint64_t n) {
    const uint64_t kBlock = block_size;
    if (base == nullptr || n > kBlock || at > base_size || n > base_size - at) return false;
    block_len = 0;
    const uint64_t want = std::min(kBlock, base_size - at);
    uint64_t got = 0;
    if (block.GetData() == nullptr && block.Reserve(std::min(kBlock, base_size)) != VX_OK) return false;
    if (base->Seek(static_cast<int64_t>(at), 0) != VX_OK || base->Read(block.GetData(), want, &got) != VX_OK ||
        got != want)
      return false;
    block_at = at;
    block_len = want;
    return true;
  }

  // The last few tags looked up, in front of kinds (a movi list alternates between two or three tags).
  static constexpr int kRecent = 4;
  uint32_t recent_code[kRecent] = {};
  const char* recent_kind[kRecent] = {};
  int recent_next = 0;

  const char* KindOf(const char tag[4]) {
    const uint32_t code = Code(tag);
    for (int i = 0; i < kRecent; ++i)
      if (recent_kind[i] != nullptr && recent_code[i] == code) return recent_kind[i];
    const char* kind = nullptr;
    if (auto it = kinds.find(code); it != kinds.end()) {
      kind = it->second;
    } else {
      char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
      kind = strlen(text) == 4 ? riff_chunk_type(text) : riff_kind_data;
      if (kind == riff_kind_data && labels.count(code) != 0) kind = riff_kind_label;
      kinds.emplace(code, kind);
    }
    recent_code[recent_next] = code;
    recent_kind[recent_next] = kind;
    recent_next = (recent_next + 1) % kRecent;
    return kind;
  }
  void Learn(const char tag[4]) {
    char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    // The fixed registry wins: a list type never turns "RIFF" or "LIST" into a label.
    if (strlen(text) == 4 && riff_chunk_type(text) != riff_kind_data) return;
    labels.insert(Code(tag));
    kinds.erase(Code(tag));
    for (int i = 0; i < kRecent; ++i)
      if (recent_code[i] == Code(tag)) recent_kind[i] = nullptr;
  }
  static uint32_t Code(const char tag[4]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
  }
};

// Node memory. Each node is preceded by the address of the block it lies in (null for a node of its own
// malloc). A thread carves its nodes one after another from its open block; the block counts its nodes
// that are still alive and is freed when that count and its being open have both ended. The count is
// atomic, as nodes may be deleted on any thread. While the block is open its count carries a large bias,
// so carving a node touches no atomic: the nodes carved are settled when the block is closed. Packed
// nodes also touch fewer fresh pages, which on a virtual machine cost more than the parse itself.
namespace {

#ifdef RIFFNODE_ASAN
// A deleted node stays poisoned until its block is freed, so a use after delete is still reported.
void poison(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

constexpr size_t kNodeBlock = 16384;
// The block's address, and under the address sanitizer the node's size (to poison it when deleted).
#ifdef RIFFNODE_ASAN
constexpr size_t kNodeHeader = 16;
#else
constexpr size_t kNodeHeader = sizeof(void*);
#endif
constexpr size_t kNodeAlign = 8;
static_assert(alignof(riffnode) <= kNodeAlign && kNodeHeader % kNodeAlign == 0);
constexpr uint64_t kOpenBias = uint64_t(1) << 40;

struct node_block {
  std::atomic<uint64_t> alive;
  size_t used;  // bytes carved, from the block's start
};
constexpr size_t kFirstNode = (sizeof(node_block) + kNodeAlign - 1) / kNodeAlign * kNodeAlign;

void release_nodes(node_block* block, uint64_t n) {
  if (block->alive.fetch_sub(n, std::memory_order_acq_rel) == n) {
    block->~node_block();
    unpoison(block, kNodeBlock);
    std::free(block);
  }
}

struct open_node_block {
  node_block* block = nullptr;
  uint64_t carved = 0;
  void Close() {
    if (block == nullptr) return;
    // The bias goes, the carved nodes stay counted.
    release_nodes(block, kOpenBias - carved);
    block = nullptr;
    carved = 0;
  }
  ~open_node_block();
};

thread_local open_node_block t_nodes;
// Set when the thread's open block is gone (the thread is ending): later nodes take a malloc each.
thread_local bool t_nodes_gone = false;

open_node_block::~open_node_block() {
  Close();
  t_nodes_gone = true;
}

void* node_alloc(size_t size) noexcept {
  const size_t need = kNodeHeader + (size + kNodeAlign - 1) / kNodeAlign * kNodeAlign;
  if (!t_nodes_gone && need <= kNodeBlock / 8) {
    open_node_block& open = t_nodes;
    if (open.block == nullptr || open.block->used + need > kNodeBlock) {
      open.Close();
      void* raw = std::malloc(kNodeBlock);
      if (raw != nullptr) {
        open.block = new (raw) node_block{{kOpenBias}, kFirstNode};
        poison(static_cast<char*>(raw) + kFirstNode, kNodeBlock - kFirstNode);
      }
    }
    if (open.block != nullptr) {
      char* at = reinterpret_cast<char*>(open.block) + open.block->used;
      open.block->used += need;
      ++open.carved;
      unpoison(at, need);
      *reinterpret_cast<node_block**>(at) = open.block;
#ifdef RIFFNODE_ASAN
      *reinterpret_cast<size_t*>(at + sizeof(node_block*)) = need;
#endif
      return at + kNodeHeader;
    }
  }
  char* at = static_cast<char*>(std::malloc(kNodeHeader + size));
  if (at == nullptr) return nullptr;
  *reinterpret_cast<node_block**>(at) = nullptr;
  return at + kNodeHeader;
}

void node_free(void* p) noexcept {
  if (p == nullptr) return;
  char* at = static_cast<char*>(p) - kNodeHeader;
  node_block* block = *reinterpret_cast<node_block**>(at);
  if (block == nullptr) {
    std::free(at);
    return;
  }
#ifdef RIFFNODE_ASAN
  poison(at, *reinterpret_cast<size_t*>(at + sizeof(node_block*)));
#endif
  release_nodes(block, 1);
}

}  // namespace

void* riffnode::operator new(std::size_t size) {
  void* p = node_alloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* riffnode::operator new(std::size_t size, const std::nothrow_t&) noexcept { return node_alloc(size); }

void riffnode::operator delete(void* p) noexcept { node_free(p); }

void riffnode::operator delete(void* p, const std::nothrow_t&) noexcept { node_free(p); }

riffnode::riffnode(basestream* in) : kind_(riff_kind_bad) {
  riff_chunk_types();
  if (in != nullptr) status_ = Parse(in);
}

riffnode::~riffnode() { delete cache_; }

const dynstring& riffnode::GetCache() const {
  static const dynstring empty;
  return cache_ != nullptr ? *cache_ : empty;
}

void riffnode::Reset() {
  if (GetCount() != 0) DeleteAll();
  status_ = VX_FAIL;
  body_size_ = 0;
  kind_ = riff_kind_bad;
  memset(tag_, 0, sizeof tag_);
  shallow_ = false;
  delete cache_;
  cache_ = nullptr;
  cached_ = false;
}

kresult riffnode::Parse(basestream* in) {
  parse_state state;
  state.SetBase(in);
  return ParseWith(in, &state, 0, 0);
}

kresult riffnode::ParseShallow(basestream* in, const char* shallow_list_type) {
  parse_state state;
  state.SetBase(in);
  state.block_size = 16384;
  if (shallow_list_type != nullptr && strlen(shallow_list_type) == 4) state.shallow = parse_state::Code(shallow_list_type);
  return ParseWith(in, &state, 0, 0);
}

namespace {

// Seeks in past a chunk body and its pad byte. A pad byte missing at the very end of the stream (a last
// chunk of odd size) is tolerated: the chunk itself is complete.
template <class Stream>
kresult seek_after(Stream* in, int64_t body_end, int32_t pad) {
  kresult rc = in->Seek(body_end + pad, 0);
  if (rc != VX_OK && pad != 0) {
    uint64_t size = 0;
    if (in->GetSize(&size) == VX_OK && size == static_cast<uint64_t>(body_end)) rc = in->Seek(body_end, 0);
  }
  return rc;
}

}  // namespace

kresult riffnode::ParseWith(basestream* in, parse_state* state, int32_t depth, uint64_t origin) {
  return ParseIn(in, state, depth, origin);
}

template <class Stream>
kresult riffnode::ParseIn(Stream* in, parse_state* state, int32_t depth, uint64_t origin) {
  Reset();
  if (in == nullptr) return status_ = VX_BADARG;
  uint64_t total = 0;
  if (in->GetSize(&total) != VX_OK || total < 4) return status_ = VX_BADARG;
  // Tag and size in one read; a label (4 bytes, possibly the last ones) goes back to just after its tag.
  uint64_t p0 = 0;
  kresult rc = in->Tell(&p0);
  if (rc != VX_OK) return status_ = rc;
  uint8_t head[8];
  uint64_t got = 0;
  // in's bytes lie at origin + position in the root stream; a read within in's size reads them.
  auto within = [total](uint64_t at, uint64_t n) { return at <= total && n <= total - at; };
  if (within(p0, 8) && state->ReadAt(origin + p0, head, 8)) {
    got = 8;
  } else if (in->Seek(static_cast<int64_t>(p0), 0) != VX_OK || in->Read(head, 8, &got) != VX_OK || got != 8) {
    got = 0;
    if (within(p0, 4) && state->ReadAt(origin + p0, head, 4)) {
      got = 4;
    } else if (in->Seek(static_cast<int64_t>(p0), 0) != VX_OK || in->Read(head, 4, &got) != VX_OK || got != 4) {
      return status_ = VX_BADARG;
    }
  }
  const char* tag = reinterpret_cast<const char*>(head);
  memcpy(tag_, tag, 4);
  kind_ = state->KindOf(tag);
  if (kind_ == riff_kind_label) return status_ = in->Seek(static_cast<int64_t>(p0 + 4), 0);
  if (got != 8) return status_ = VX_BADARG;

  const uint32_t size = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                        static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
  body_size_ = static_cast<int32_t>(size);
  const uint64_t p = p0 + 8;
  bool label_only = false;
  if (kind_ == riff_kind_dir && body_size_ >= 4 && (memcmp(tag, "RIFF", 4) == 0 || memcmp(tag, "LIST", 4) == 0)) {
    char list_type[4];
    bool known = false;
    if (within(p, 4) && state->ReadAt(origin + p, list_type, 4))
      known = true;
    else if (in->Seek(static_cast<int64_t>(p), 0) == VX_OK && in->Read(list_type, 4, &got) == VX_OK && got == 4)
      known = true;
    if (known) {
      state->Learn(list_type);
      label_only = depth == 1 && state->shallow != 0 && parse_state::Code(list_type) == state->shallow &&
                   memcmp(tag, "LIST", 4) == 0;
    }
    rc = in->Seek(static_cast<int64_t>(p), 0);
    if (rc != VX_OK) return status_ = rc;
  }
  // The size is a signed 32-bit value: a negative one is refused by the window.
  int64_t start = static_cast<int64_t>(p);
  int64_t body_end = start + body_size_;
  int32_t pad = body_size_ & 1;
  if constexpr (std::is_same_v<Stream, streamwindow>)
    rc = window_.OpenWithin(in, start, body_end);
  else
    rc = window_.Open(in, start, body_end);
  if (rc != VX_OK) return status_ = rc;
  rc = seek_after(in, body_end, pad);
  if (rc != VX_OK) return status_ = rc;
  if (kind_ == riff_kind_data) return status_ = VX_OK;

  // Deeper containers are refused: the parent leaves them out of its tree.
  if (depth >= RIFF_MAX_DEPTH) return status_ = VX_BADARG;
  ParseChildren(state, depth, origin + p, label_only);
  shallow_ = label_only;
  return status_ = seek_after(in, body_end, pad);
}

void riffnode::ParseChildren(parse_state* state, int32_t depth, uint64_t origin, bool label_only) {
  if (window_.Rewind() != VX_OK) return;
  const uint64_t size = static_cast<uint64_t>(body_size_);
  for (;;) {
    auto* child = new (std::nothrow) riffnode(nullptr);
    if (child == nullptr) return;
    if (child->ParseIn(&window_, state, depth + 1, origin) != VX_OK || PushChild(child) != VX_OK) {
      Recover(child, state, depth, origin);
      return;
    }
    if (label_only) return;
    uint64_t at = 0;
    if (window_.Tell(&at) != VX_OK || at + 1 >= size) return;
  }
}

// Searches the rest of this node's body for the next "LIST" that parses, and keeps it as the last child.
// The rest is read in blocks, so a damaged "movi" list of any size costs one block of memory.
void riffnode::Recover(riffnode* child, parse_state* state, int32_t depth, uint64_t origin) {
  child->Reset();
  uint64_t from = 0;
  uint64_t total = 0;
  if (window_.Tell(&from) != VX_OK || window_.GetSize(&total) != VX_OK || from == 0 || total == 0 ||
      total <= from || total - from <= 20) {
    delete child;
    return;
  }
  const uint64_t limit = total - from - 20;  // candidate offsets are 0 .. limit - 1
  constexpr uint64_t kBlock = 65536;
  heapbuffer block;
  if (block.Reserve(kBlock) != VX_OK) {
    delete child;
    return;
  }
  uint8_t* bytes = block.GetData();
  uint64_t offset = 0;
  while (offset < limit) {
    uint64_t n = total - from - offset;
    if (n > kBlock) n = kBlock;
    uint64_t got = 0;
    if (window_.Seek(static_cast<int64_t>(from + offset), 0) != VX_OK ||
        window_.Read(bytes, n, &got) != VX_OK || got != n)
      break;
    for (uint64_t k = 0; k + 4 <= n && offset + k < limit; ++k) {
      if (memcmp(bytes + k, "LIST", 4) != 0) continue;
      if (window_.Seek(static_cast<int64_t>(from + offset + k), 0) != VX_OK) continue;
      if (child->ParseIn(&window_, state, depth + 1, origin) == VX_OK && Push(child) == VX_OK) return;
      child->Reset();
    }
    if (offset + n >= total - from || n <= 3) break;
    // Overlap by three bytes so that a "LIST" across two blocks is found.
    offset += n - 3;
  }
  delete child;
}

kresult riffnode::PushChild(riffnode* child) {
  // Push grows the item block by one block at a time; a list of thousands of chunks doubles it instead
  // (when doubling fails, Push still tries the one block more that it needs).
  if ((count_ + 1) * sizeof(rootobject*) > GetSize()) {
    if (GetSize() >= HEAPBUFFER_BLOCK) (void)Reserve(GetSize() * 2);  // only spares growing: Push grows as needed
    if ((count_ + 1) * sizeof(rootobject*) > GetSize()) return Push(child);
  }
  GetItems()[count_++] = child;
  return VX_OK;
}

bool riffnode::HasMoviChildren() const {
  riffnode* first = ChildAt(0);
  return strcmp(GetTag(), "LIST") == 0 && GetCount() > 1 && first != nullptr && strcmp(first->GetTag(), "movi") == 0;
}

kresult riffnode::ParseStreamAsList(basestream* in) {
  Reset();
  if (in == nullptr) return VX_FAIL;
  uint64_t size = 0;
  if (in->Rewind() != VX_OK || in->GetSize(&size) != VX_OK || size <= 1) return VX_FAIL;
  memcpy(tag_, "LIST", 4);
  kind_ = riff_kind_dir;
  body_size_ = static_cast<int32_t>(size);
  if (window_.Open(in, 0, static_cast<int64_t>(size)) != VX_OK || in->Rewind() != VX_OK) return VX_FAIL;
  parse_state state;
  state.SetBase(in);
  for (;;) {
    auto* child = new (std::nothrow) riffnode(nullptr);
    if (child == nullptr) break;
    if (child->ParseWith(in, &state, 1, 0) != VX_OK || PushChild(child) != VX_OK) {
      delete child;
      break;
    }
    uint64_t at = 0;
    if (in->Tell(&at) != VX_OK || at + 1 >= size) break;
  }
  return status_ = VX_OK;
}

riffnode* riffnode::FindChild(const char* tag) {
  if (tag == nullptr) return nullptr;
  for (uint64_t i = 0; i < GetCount(); ++i) {
    riffnode* child = ChildAt(i);
    if (strcmp(child->GetTag(), tag) == 0) return child;
  }
  return nullptr;
}

kresult riffnode::FindChildren(const char* tag, ptrarray* list, rootobject*** items, int32_t* count) {
  if (tag == nullptr || list == nullptr) return VX_BADARG;
  bool found = false;
  for (uint64_t i = 0; i < GetCount(); ++i) {
    riffnode* child = ChildAt(i);
    if (strcmp(child->GetTag(), tag) != 0) continue;
    found = true;
    kresult rc = list->Push(child);
    if (rc != VX_OK) return rc;
  }
  if (items != nullptr) *items = list->GetItems();
  if (count != nullptr) *count = static_cast<int32_t>(list->GetCount());
  return found ? VX_OK : VX_END;
}

kresult riffnode::FindAll(const char* tag, ptrarray* list) {
  if (tag == nullptr || list == nullptr) return VX_BADARG;
  if (strcmp(GetTag(), tag) == 0) list->Push(this);
  for (uint64_t i = 0; i < GetCount(); ++i) ChildAt(i)->FindAll(tag, list);
  return list->GetCount() == 0 ? VX_NOTFOUND : VX_OK;
}

riffnode* riffnode::FindList(const char* list_type) {
  if (list_type == nullptr || strlen(list_type) != 4) return nullptr;
  for (uint64_t i = 0; i < GetCount(); ++i) {
    riffnode* child = ChildAt(i);
    if (child->kind_ != riff_kind_dir || strcmp(child->GetTag(), "LIST") != 0) continue;
    for (uint64_t j = 0; j < child->GetCount(); ++j) {
      riffnode* grand = child->ChildAt(j);
      if (grand->kind_ == riff_kind_label && strcmp(grand->GetTag(), list_type) == 0) return child;
    }
  }
  return nullptr;
}

kresult riffnode::GetBody(dynstring* out) {
  if (!cached_ && kind_ != riff_kind_data) return VX_BADARG;
  if (cache_ == nullptr && out == nullptr) {
    cache_ = new (std::nothrow) dynstring();
    if (cache_ == nullptr) return VX_NOMEM;
  }
  return read_chunk_body(&window_, body_size_, cache_, &cached_, out);
}
