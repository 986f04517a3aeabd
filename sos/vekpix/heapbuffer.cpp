// heapbuffer and the process-wide pool of free 1,024-byte blocks.
#include "sos/vekpix/heapbuffer.h"

#include <cstdlib>
#include <cstring>

#include "sos/vekpix/bytering.h"
#include "sos/vekpix/mutex.h"
#include "sos/ktext/kresult.h"

namespace {

// The pool: a ring of block addresses, oldest first, over a static area. Used only under
// library_mutex; blocks in it are never returned to the system.
alignas(8) uint8_t pool_area[HEAPBUFFER_POOL_AREA];

// The ring is never destroyed: static destructors and threads still running at exit give blocks back
// after the rest of the static data is gone.
union pool_holder {
  pool_holder() : ring() { ring.SetMemory(pool_area, sizeof pool_area); }
  ~pool_holder() {}
  bytering ring;
};

bytering& block_pool() {
  static pool_holder holder;
  return holder.ring;
}

bool pool_take(uint8_t** block) {
  bytering& pool = block_pool();
  if (pool.GetFill() < sizeof(uint8_t*)) return false;
  return pool.Pop(block, sizeof(uint8_t*)) == VX_OK;
}

bool pool_has_room() { return block_pool().GetFree() >= sizeof(uint8_t*); }

void pool_put(uint8_t* block) { block_pool().Push(&block, sizeof block); }

uint64_t round_block(uint64_t n) { return (n + HEAPBUFFER_BLOCK - 1) / HEAPBUFFER_BLOCK * HEAPBUFFER_BLOCK; }

}  // namespace

uint64_t heapbuffer_pool_count() {
  scopedlock lock(&library_mutex);
  return block_pool().GetFill() / sizeof(uint8_t*);
}

kresult heapbuffer::Reserve(uint64_t n) {
  if (n == 0) return VX_BADARG;
  if (n > HEAPBUFFER_MAX) return VX_NOMEM;
  if (!data_ || size_ == 0) {
    if (n <= HEAPBUFFER_BLOCK) {
      scopedlock lock(&library_mutex);
      uint8_t* block = nullptr;
      if (pool_take(&block)) {
        data_ = block;
        size_ = HEAPBUFFER_BLOCK;
        data_[0] = 0;
        return VX_OK;
      }
    }
    uint64_t size = round_block(n);
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return VX_NOMEM;
    block[0] = 0;
    data_ = block;
    size_ = size;
    return VX_OK;
  }
  if (n <= size_) return VX_OK;
  uint64_t size = round_block(n);
  if (size_ == HEAPBUFFER_BLOCK) {
    scopedlock lock(&library_mutex);
    if (pool_has_room()) {
      uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
      if (!block) return VX_NOMEM;
      std::memcpy(block, data_, HEAPBUFFER_BLOCK);
      pool_put(data_);
      data_ = block;
      size_ = size;
      return VX_OK;
    }
  }
  uint8_t* block = static_cast<uint8_t*>(std::realloc(data_, size));
  if (!block) return VX_NOMEM;
  data_ = block;
  size_ = size;
  return VX_OK;
}

kresult heapbuffer::ReserveSmall(uint64_t n) {
  if (n == 0) return VX_BADARG;
  if (data_ && n <= size_) return VX_OK;
  if (n >= HEAPBUFFER_BLOCK || size_ >= HEAPBUFFER_BLOCK) return Reserve(n);
  uint64_t size = n > 2 * size_ ? n : 2 * size_;
  size = (size + 15) / 16 * 16;
  if (size >= HEAPBUFFER_BLOCK) return Reserve(HEAPBUFFER_BLOCK);
  const bool first = !data_;
  uint8_t* block = static_cast<uint8_t*>(std::realloc(data_, size));
  if (!block) return VX_NOMEM;
  if (first) block[0] = 0;
  data_ = block;
  size_ = size;
  return VX_OK;
}

void heapbuffer::Free() {
  if (data_ && size_ == HEAPBUFFER_BLOCK) {
    scopedlock lock(&library_mutex);
    if (pool_has_room()) {
      pool_put(data_);
    } else {
      std::free(data_);
    }
  } else if (data_) {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
}

kresult heapbuffer::SetText(const char* text) {
  if (!text) text = "";
  uint64_t length = std::strlen(text);
  // A text inside the own block always fits, so Reserve does not move it.
  if (Reserve(length + 1) != VX_OK) return VX_FAIL;
  std::memmove(data_, text, length + 1);
  return VX_OK;
}
