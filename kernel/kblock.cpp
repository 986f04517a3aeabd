// kblock: the counted heap block.
#include "kernel/kblock.h"

#include "sos/ktext/kresult.h"

// A block that must grow grows by half its size at least: a text or list that grows in small steps (a
// file read piece by piece, items appended one at a time) is copied a bounded number of times over
// in all, not once per step.
kresult kblock::GrowBlockNow(uint64_t n) {
  if (n == 0) n = 1;
  const uint64_t have = BlockSize();
  if (block_sized_to_content_ && n < HEAPBUFFER_BLOCK && have < HEAPBUFFER_BLOCK) return block_.ReserveSmall(n) == 0 ? K_OK : K_NOMEM;
  if (have > 0 && n > have && n < have + have / 2 && block_.Reserve(have + have / 2) == 0) return K_OK;
  return block_.Reserve(n) == 0 ? K_OK : K_NOMEM;
}

void kblock::FreeBlock() { block_.Free(); }
