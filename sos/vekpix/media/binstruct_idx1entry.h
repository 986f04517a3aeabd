// binstruct_idx1entry: one 16-byte entry of an AVI "idx1" index, and the whole index as a list of entries.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/binstruct.h"
#include "sos/vekpix/ptrarray.h"

#include <cstdint>
#include <vector>

class binstruct_idx1entry : public binstruct {
 public:
  static constexpr int32_t kSize = 16;
  static constexpr uint32_t kList = 0x01;
  static constexpr uint32_t kKeyFrame = 0x10;
  static constexpr uint32_t kNoTime = 0x100;

  binstruct_idx1entry();
  ~binstruct_idx1entry() override;
  void Dump(dynstring* out) override;

  // Appends a new entry (the id's four characters, first in the low byte); VX_FAIL when it cannot be made or
  // stored.
  kresult AddEntry(const char* chunk_id, uint32_t flags, uint32_t offset, uint32_t size);
  // One "idx1" chunk of every entry's 16 bytes in order; VX_FAIL when there are no entries (nothing written)
  // or the chunk cannot be begun.
  [[nodiscard]] kresult WriteIndex(basestream* out);
  // Deletes every entry.
  void ClearIndex();
  // Room for n entries, so that a writer adds entries without growing its block each time (the pages
  // are only used as entries come); VX_FAIL when it cannot be had.
  kresult ReserveEntries(uint64_t n);
  uint64_t EntryCount() const { return entries_.size() / kSize; }
  // Copies entry i into out; VX_FAIL when there is no such entry.
  kresult EntryAt(uint64_t i, binstruct_idx1entry* out) const;

  uint32_t ChunkId() const { return static_cast<uint32_t>(GetLE32(0)); }
  uint32_t Flags() const { return static_cast<uint32_t>(GetLE32(4)); }
  uint32_t Offset() const { return static_cast<uint32_t>(GetLE32(8)); }
  uint32_t Size() const { return static_cast<uint32_t>(GetLE32(12)); }

 private:
  uint8_t bytes_[kSize];
  // The index's entries, 16 bytes each as they are written: a frame adds no object of its own.
  std::vector<uint8_t> entries_;
};
