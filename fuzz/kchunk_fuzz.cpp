// Fuzz target: the kernel chunk tree reader on arbitrary bytes, with every body read back.
#include <cstddef>
#include <cstdint>

#include "kernel/kchunk.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

static void walk(kchunk* node, int level) {
  if (!node || level > kChunkMaxDepth) __builtin_trap();
  if (node->GetKind() == KCHUNK_DATA) {
    kstring copy;
    if (node->GetBody(nullptr) == K_OK && node->GetBody(&copy) == K_OK &&
        copy.GetLength() != node->GetBodyLength())
      __builtin_trap();
  }
  for (int32_t i = 0; i < node->GetCount(); ++i) walk(node->ChildAt(i), level + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    (void)register_chunk_tag("Kobj", KCHUNK_CONTAINER);
    (void)register_chunk_tag("Kmbr", KCHUNK_CONTAINER);
    (void)register_chunk_tag("WAVE", KCHUNK_BARE);
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  kstring text(nullptr, 0);
  int32_t n = 0;
  if (size > 0 && text.Write(data, static_cast<int32_t>(size), &n) != K_OK) return 0;
  (void)text.Rewind();
  // Chunks one after the other, as a stream of objects would hold them.
  for (int i = 0; i < 4; ++i) {
    kchunk root(&text);
    if (root.GetStatus() != K_OK) break;
    walk(&root, 1);
  }
  return 0;
}
