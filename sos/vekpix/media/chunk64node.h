// chunk64node: one chunk of the 64-bit chunk container parsed into a tree, its body behind a stream window.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/streamwindow.h"
#include "sos/vekpix/ptrarray.h"

class basestream;

// The container tags: a program-wide list that modules fill at start-up ("VEKS" and "IDXS" are entered
// when the first chunk64node is made). Exact, case-sensitive comparison.
// VX_OK, or VX_FAIL when the tag cannot be entered (empty text or no memory).
kresult register_container_chunk_id(const char* tag);
bool is_container_chunk_id(const char* tag);

// Deepest nesting of containers that a parse accepts; a deeper container fails to parse.
constexpr int32_t CHUNK64_MAX_DEPTH = 64;

// A chunk is a 4-byte tag, a 64-bit little-endian body size and the body; no pad byte. The body of a
// container is a sequence of chunks.
class chunk64node : public ownedarray {
 public:
  // An empty node; with in, the status is Parse(in).
  explicit chunk64node(basestream* in = nullptr);
  ~chunk64node() override;

  // Reads one chunk (a container with its children) at in's position; in is left after the chunk. A
  // child that fails to parse ends its parent's list of children without failing the parent.
  [[nodiscard]] kresult Parse(basestream* in);
  // Deletes the children, clears the tag; body size 0, status 1.
  void Reset();
  // The first child whose tag equals tag exactly, or null.
  chunk64node* FindChild(const char* tag);
  // The body's bytes into out, or into the node's own cache when out is null; VX_BADARG for a container.
  kresult GetBody(dynstring* out);
  streamwindow* GetBodyStream() { return &window_; }

  const char* GetTag() const { return tag_; }
  int64_t GetBodySize() const { return body_size_; }
  bool IsContainer() const { return container_; }
  kresult GetStatus() const { return status_; }
  const dynstring& GetCache() const { return cache_; }
  chunk64node* ChildAt(uint64_t index) const { return static_cast<chunk64node*>(At(index)); }

 private:
  [[nodiscard]] kresult ParseAt(basestream* in, int32_t depth);

  int64_t body_size_ = 0;
  // The four tag bytes as read and a zero (inline: a parsed file may have hundreds of thousands of chunks).
  char tag_[5] = {0, 0, 0, 0, 0};
  dynstring cache_;
  bool cached_ = false;
  bool container_ = false;
  kresult status_ = VX_FAIL;
  streamwindow window_;
};

// VX_OK, or VX_FAIL unless all 8 bytes were written: v least significant byte first.
[[nodiscard]] kresult write_uint64_le(basestream* out, uint64_t v);
// VX_OK, or VX_FAIL unless 8 bytes were read: an unsigned little-endian value.
[[nodiscard]] kresult read_uint64_le(basestream* in, uint64_t* v);
