// riffnode: one chunk of a RIFF file parsed into a tree, its body left in place behind a stream window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/streamwindow.h"
#include "sos/vekpix/ptrarray.h"

class stringdict;

// Chunk kinds: every node points at one of these four texts, and kinds are compared by identity.
extern const char* const riff_kind_dir;    // "dir": a container of chunks
extern const char* const riff_kind_label;  // "label": a bare four-character tag (a list type)
extern const char* const riff_kind_data;   // "data": a chunk with a body of bytes
extern const char* const riff_kind_bad;    // "bad": reset and not (yet) parsed

// The chunk type registry: tag -> "dir" or "label", filled once on first use and never changed after.
// List types that a parse meets are known to that parse only (see riffnode::Parse).
const stringdict* riff_chunk_types();
// The kind of a tag by the registry: riff_kind_dir, riff_kind_label, otherwise riff_kind_data.
const char* riff_chunk_type(const char* tag);

// Deepest nesting of containers that a parse accepts; deeper containers are left out of the tree.
constexpr int32_t RIFF_MAX_DEPTH = 64;

class riffnode : public ownedarray {
 public:
  // An empty node; with in, the status is Parse(in).
  explicit riffnode(basestream* in = nullptr);
  ~riffnode() override;

  // Nodes made one after another share blocks of memory (a parse makes one node per chunk, and a movi
  // list has thousands); a block goes back to the system when its last node is deleted.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

  // Reads one chunk (a container with its children) at in's position and leaves in after the chunk and
  // its pad byte. Bodies are not read: each node opens a window. A child that fails to parse is
  // recovered by searching the rest of its parent for the next "LIST"; the parent still succeeds.
  // The list types met (the first 4 body bytes of "RIFF" and "LIST") count as labels for the rest of
  // this parse.
  [[nodiscard]] kresult Parse(basestream* in);
  // The same parse, except that a "LIST" of the type shallow_list_type directly inside the root keeps only
  // its label: its children are left unread (IsShallow), so the cost does not grow with that list. Headers
  // are read in small blocks for the same reason.
  [[nodiscard]] kresult ParseShallow(basestream* in, const char* shallow_list_type);
  // The whole stream as the children of a "LIST" node of the stream's size; VX_FAIL when in is null, cannot
  // be rewound or sized, or holds at most 1 byte.
  [[nodiscard]] kresult ParseStreamAsList(basestream* in);
  // Deletes the children; status 1, body size 0, kind "bad", no tag.
  void Reset();

  // The first child whose tag equals tag exactly, or null.
  riffnode* FindChild(const char* tag);
  // Appends the children with the tag to list; items and count (either may be null) then describe list.
  // VX_END when no child has the tag.
  kresult FindChildren(const char* tag, ptrarray* list, rootobject*** items, int32_t* count);
  // This node and all its descendants with the tag, depth first; VX_NOTFOUND when list stays empty.
  kresult FindAll(const char* tag, ptrarray* list);
  // The first "LIST" child whose children include the label list_type; null for a list type that is not
  // 4 characters long.
  riffnode* FindList(const char* list_type);
  // The body's bytes into out, or into the node's own cache when out is null. VX_BADARG unless the kind is
  // "data".
  kresult GetBody(dynstring* out);
  streamwindow* GetBodyStream() { return &window_; }
  const char* GetTag() const { return tag_; }

  // The outline: depth times five blanks, the tag, the size and the text of INFO chunks, then the children.
  kresult DumpTree(dynstring* out, int32_t depth);
  // The decoded header structures of this node and its children.
  kresult Dump(dynstring* out);
  // Dump and then DumpTree at depth 0; VX_FAIL for a node without a tag.
  kresult DumpAll(dynstring* out);

  int32_t GetBodySize() const { return body_size_; }
  const char* GetKind() const { return kind_; }
  kresult GetStatus() const { return status_; }
  // A list left with its label only by ParseShallow.
  bool IsShallow() const { return shallow_; }
  // The cached body (after GetBody(nullptr)); empty until then.
  const dynstring& GetCache() const;
  riffnode* ChildAt(uint64_t index) const { return static_cast<riffnode*>(At(index)); }

 private:
  struct parse_state;
  // origin: where in's position 0 lies in the stream at the root of the parse.
  [[nodiscard]] kresult ParseWith(basestream* in, parse_state* state, int32_t depth, uint64_t origin);
  // The same parse in a stream of a known kind (a parent's body window), with no stream-table calls.
  template <class Stream>
  [[nodiscard]] kresult ParseIn(Stream* in, parse_state* state, int32_t depth, uint64_t origin);
  // Push for the parse (child is never null).
  kresult PushChild(riffnode* child);
  void ParseChildren(parse_state* state, int32_t depth, uint64_t origin, bool label_only);
  void Recover(riffnode* child, parse_state* state, int32_t depth, uint64_t origin);
  bool HasMoviChildren() const;
  void DumpRecords(dynstring* out);

  // The small fields first, packed into 16 bytes: a parsed file may have hundreds of thousands of nodes.
  int32_t body_size_ = 0;
  kresult status_ = VX_FAIL;
  // The four tag bytes as read and a zero.
  char tag_[5] = {0, 0, 0, 0, 0};
  bool cached_ = false;
  bool shallow_ = false;
  const char* kind_;
  // Made by the first GetBody(nullptr): most chunks of a parsed file never cache their body.
  dynstring* cache_ = nullptr;
  streamwindow window_;
};
