// Fuzz target: the RIFF tree reader and its dumps over arbitrary bytes, parsed as one chunk and as a list.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/riffnode.h"

namespace {

// Every data body that the window accepted reads back whole; the tree stays within the nesting limit.
void check(riffnode* node, int depth) {
  if (depth > RIFF_MAX_DEPTH + 1) __builtin_trap();
  if (node->GetKind() == riff_kind_data) {
    dynstring body;
    if (node->GetBody(&body) != VX_OK || body.GetLength() != static_cast<uint64_t>(node->GetBodySize()))
      __builtin_trap();
  }
  for (uint64_t i = 0; i < node->GetCount(); ++i) check(node->ChildAt(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dynstring in;
  if (size && in.Write(data, size, nullptr) != VX_OK) return 0;
  (void)in.Rewind();
  riffnode root(&in);
  if (root.GetStatus() == VX_OK) {
    check(&root, 0);
    dynstring out;
    (void)root.DumpAll(&out);
    ptrarray found;
    (void)root.FindAll("LIST", &found);
    (void)root.FindList("movi");
  }
  riffnode list;
  if (list.ParseStreamAsList(&in) == VX_OK) {
    check(&list, 0);
    dynstring out;
    (void)list.DumpAll(&out);
  }
  return 0;
}
