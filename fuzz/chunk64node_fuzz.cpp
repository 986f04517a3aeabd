// Fuzz target: the 64-bit chunk container reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/chunk64node.h"

namespace {

// Walks depth first from the root at depth 0: a node at CHUNK64_MAX_DEPTH still passes, one a
// level deeper traps.
void check(chunk64node* node, int depth) {
  if (depth > CHUNK64_MAX_DEPTH) __builtin_trap();
  if (!node->IsContainer()) {
    dynstring body;
    if (node->GetBody(&body) != VX_OK || body.GetLength() != static_cast<uint64_t>(node->GetBodySize()))
      __builtin_trap();
  }
  for (uint64_t i = 0; i < node->GetCount(); ++i) check(node->ChildAt(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the id is registered once per process, before the first input is parsed.
  static const int registered = register_container_chunk_id("vekA");
  (void)registered;
  dynstring in;
  // Empty input skips the write but still goes to the parser, as an empty stream.
  if (size && in.Write(data, size, nullptr) != VX_OK) return 0;
  (void)in.Rewind();
  chunk64node root(&in);
  if (root.GetStatus() == VX_OK) check(&root, 0);
  return 0;
}
