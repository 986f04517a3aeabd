// kblock: the counted heap block.
#include "kernel/kblock.h"

#include "sos/ktext/kresult.h"

kresult kblock::GrowBlockNow(uint64_t n) {
  if (n == 0) n = 1;
  return block_.Reserve(n) == 0 ? K_OK : K_NOMEM;
}

void kblock::FreeBlock() { block_.Free(); }
