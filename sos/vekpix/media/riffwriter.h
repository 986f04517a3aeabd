// riffwriter: writes one RIFF chunk and patches its size; little-endian helpers, four-character codes, INFO
// list.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class basestream;
class dynstring;
class stringdict;

// One chunk being written: Begin writes the tag and a zero size, the caller writes the body, End pads to
// an even position and patches the size. The status is sticky: after the first failing step End reports
// that error again and patches nothing.
class riffwriter {
 public:
  riffwriter() = default;
  virtual ~riffwriter() = default;

  // VX_BADARG (and the status) unless tag has exactly 4 characters and out is given.
  kresult Begin(const char* tag, basestream* out);
  kresult End();
  // Replaces the body of a finished chunk by body-size bytes of data; the stream position is kept.
  kresult RewriteBody(const void* data);
  // Keeps err as the status unless an earlier error is already kept; for writes the caller makes into
  // the body. Returns err.
  kresult Note(kresult err);

  kresult status = VX_FAIL;
  basestream* stream = nullptr;
  int64_t start = 0;
  int64_t end = 0;
  int64_t body_size = 0;
};

// The 4 bytes of v, least significant first; the write result.
[[nodiscard]] kresult write_uint32_le(basestream* out, uint32_t v);
// VX_OK, or VX_FAIL unless exactly 4 bytes were read.
[[nodiscard]] kresult read_uint32_le(basestream* in, uint32_t* v);
// The first four bytes of text (fewer when it is shorter), first byte in the low byte.
uint32_t text_to_fourcc(const char* text);
// Clears out and writes the four bytes, low byte first, separated by ","; digits, ASCII letters and the
// characters "'+-/*=;.:,?! as themselves, any other byte as two lower-case hexadecimal digits.
void fourcc_to_text(uint32_t code, dynstring* out);
// For n < 1 nothing and VX_OK; else tag, n, the n bytes and a zero pad byte when n is odd. VX_FAIL when a
// step fails, VX_BADARG for a null out or a tag that is not 4 characters.
[[nodiscard]] kresult write_riff_chunk(basestream* out, const char* tag, const void* data, int32_t n);
// write_riff_chunk of the text and, when its length is odd, its terminating zero (size always even).
[[nodiscard]] kresult write_riff_text_chunk(basestream* out, const char* tag, const char* text);
// The "LIST" chunk of type "INFO": title, comment, copyright, engineer, software and creation date.
// VX_FAIL for a null out, else the result of ending the list.
[[nodiscard]] kresult write_info_list(basestream* out, stringdict* properties);
