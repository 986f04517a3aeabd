// sha1hasher: the SHA-1 digest of a stream's whole content, handed back as 40 lower-case hex digits.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/rootobject.h"

class basestream;
class dynstring;

class sha1hasher : public rootobject {
 public:
  static constexpr uint64_t kPiece = 16384;  // bytes read from the stream at a time

  sha1hasher();
  ~sha1hasher() override;

  // Digest of in's whole content (read from its start) into out. VX_OK; VX_BADARG when the stream cannot be
  // rewound, cannot tell its size, or is empty (out stays empty); VX_FAIL when a read comes up short.
  kresult HashStream(dynstring* out, basestream* in);

  // The hash state, for callers that feed bytes themselves.
  void Reset();
  void Update(const void* data, uint64_t n);
  // Pads, appends the bit length and gives the 20 digest bytes; the state must be Reset before reuse.
  void Finish(uint8_t digest[20]);

  // Whether whole blocks go through the processor's SHA extensions: on by default where the processor
  // has them. Turning them off (tests compare both paths) keeps the plain code; turning them on where
  // the processor lacks them changes nothing.
  static bool ShaExtensions();
  static void SetShaExtensions(bool on);

 private:
  void Compress(const uint8_t* block);
  void CompressBlocks(const uint8_t* data, uint64_t count);

  uint32_t h_[5];
  uint64_t blocks_ = 0;    // 64-byte blocks compressed so far
  uint8_t pending_[64];    // bytes of an incomplete block
  uint32_t pending_n_ = 0;
};
