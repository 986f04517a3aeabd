// Writing kernel chunks: tag, 32-bit little-endian body length, body, pad byte after an odd length.
#pragma once
#include <cstdint>

#include "kernel/kcounted.h"
#include "sos/ktext/kresult.h"

class kstreambase;

// The 4 bytes of value, lowest first; the stream's Write result.
[[nodiscard]] kresult write_u32le(kstreambase* stream, uint32_t value);
// 4 bytes assembled lowest first; K_SHORTREAD unless exactly 4 bytes were read.
[[nodiscard]] kresult read_u32le(kstreambase* stream, uint32_t* value);
// Writes nothing for length < 1; K_FAIL when the tag, length or data is not written in full, else the pad
// byte's result.
[[nodiscard]] kresult write_chunk(kstreambase* stream, const char* tag, const void* data, int32_t length);
// write_chunk of the text's bytes without the terminating zero; an empty text writes nothing.
[[nodiscard]] kresult write_text_chunk(kstreambase* stream, const char* tag, const char* text);

// Writes a container: Begin puts the tag and a zero length, the caller writes the children, End
// patches the length. The stream must support Tell and Seek (a kstring does).
class chunkwriter : public kcounted {
 public:
  chunkwriter();
  ~chunkwriter() override;

  // K_BADARG unless the tag has exactly 4 characters and the stream is given; a stream error is kept.
  kresult Begin(const char* tag, kstreambase* stream);
  // The first error of Begin at once (nothing is written then); else patches the length.
  kresult End();
  kresult GetError() const { return error_; }

 private:
  kresult error_ = K_FAIL;
  kstreambase* stream_ = nullptr;
  int32_t start_ = 0;
  int32_t end_ = 0;
};
