// kchunk: a node of the lazy chunk tree read from a kernel stream, and the chunk tag registry.
#pragma once
#include <cstdint>

#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "kernel/ksubstream.h"
#include "sos/ktext/kresult.h"

class knamedlist;

// Tag kinds of the registry: a container holds child chunks, a data chunk opaque bytes, a bare tag is
// four bytes with nothing after them (a RIFF form type such as "WAVE").
enum : int32_t { KCHUNK_CONTAINER = 1, KCHUNK_DATA = 2, KCHUNK_BARE = 3 };

// Nodes deeper than this many levels are refused.
constexpr int32_t kChunkMaxDepth = 64;

// The registry of tags to kinds; unregistered tags are data chunks.
knamedlist* chunk_tag_registry();
kresult register_chunk_tag(const char* tag, int32_t kind);  // a later call replaces the kind
void register_riff_tags();                                  // "RIFF" and "LIST" as containers, once
int32_t chunk_tag_kind(const char* tag);                    // 1 or 3 as registered, else 2

// The tree keeps no copies of bodies: each node holds a window on the parsed stream and reads its
// body when asked. The parsed stream must stay alive and unchanged while the tree is used.
// Children are the list's items, in file order.
class kchunk : public kobjlist {
 public:
  explicit kchunk(kstreambase* stream = nullptr);
  ~kchunk() override;

  // Parses one chunk at the stream's position. K_BADARG for a stream of fewer than 4 bytes or a tag that is
  // not 4 characters, K_SHORTREAD for a short length field, K_FAIL for an empty body, a body longer than
  // 2^VX_END - 1 or than what holds it, or a node deeper than 64 levels. A container stops at its first child
  // that fails and keeps the children before it.
  [[nodiscard]] kresult Parse(kstreambase* stream);
  // Parse with the same results, except that a container's children are parsed only as they are asked
  // for (ChildAt, FindChild, FindChildren), in order and each of them the same way: a reader that stops
  // early has parsed what it read, never the rest of the stream. GetCount() then counts the children
  // parsed so far; ChildAt walks them all.
  [[nodiscard]] kresult ParseOnDemand(kstreambase* stream);

  const char* GetTag() const { return tag_; }
  int32_t GetKind() const { return kind_; }
  kresult GetStatus() const { return status_; }
  int32_t GetBodyLength() const { return length_; }
  // The child at the index (parsed first when it is still to come), or null past the last.
  kchunk* ChildAt(int32_t index);

  kchunk* FindChild(const char* tag);  // exact comparison
  // Appends every child with the tag to out (the tree keeps owning them); K_EMPTY when out stays empty.
  kresult FindChildren(const char* tag, klist* out, void*** items, int32_t* count);
  // The body of a data chunk: into out, or (out null) into the node's own cache; read once.
  kresult GetBody(kstring* out);
  kstring* GetBodyText() { return &body_; }
  bool IsBodyCached() const { return cached_; }

 private:
  void Reset();
  [[nodiscard]] kresult ParseAt(kstreambase* stream, int32_t level, bool on_demand);
  [[nodiscard]] kresult ParseStep(kstreambase* stream, int32_t level, bool on_demand);
  // The next child of a container parsed on demand: false when there is none left (the one before was
  // the last, or this one fails and so ends the children, as in Parse).
  bool ParseNextChild();

  // Held in place: a file's every chunk has one, and a text would take a block of its own for four letters.
  char tag_[5] = {0, 0, 0, 0, 0};
  int32_t kind_ = 0;
  kresult status_ = K_FAIL;
  int32_t length_ = 0;
  ksubstream window_;
  kstring body_;
  bool cached_ = false;
  // A container: its level, whether it is parsed on demand, whether children are still to come, and
  // where the next one starts in the window.
  int32_t level_ = 0;
  bool on_demand_ = false, children_pending_ = false;
  int32_t next_child_ = 0;
};
