// Kernel chunk writing.
#include "kernel/chunkwriter.h"

#include <cstring>

#include "sos/ktext/kresult.h"
#include "kernel/kstreambase.h"

// Writes tagged chunks to a stream: a tag, a 32-bit size with the low byte first, then the body.
// When the body is at hand, its length goes straight out; otherwise chunkwriter's Begin writes a
// zero size that End goes back and fills in, so that stream must be able to seek.
kresult write_u32le(kstreambase* stream, uint32_t value) {
  if (!stream) return K_BADARG;
  const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                         static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
  int32_t written = 0;
  return stream->Write(bytes, 4, &written);
}

kresult read_u32le(kstreambase* stream, uint32_t* value) {
  if (!stream) return K_BADARG;
  unsigned char bytes[4] = {0, 0, 0, 0};
  int32_t got = 0;
  int32_t r = stream->Read(bytes, 4, &got);
  if (r != K_OK || got != 4) return K_SHORTREAD;
  // The top byte is widened to unsigned first, since shifting an int by 24 could reach its sign
  // bit.
  if (value) *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return K_OK;
}

kresult write_chunk(kstreambase* stream, const char* tag, const void* data, int32_t length) {
  // An empty body leaves no chunk at all and succeeds, even with null arguments.
  if (length < 1) return K_OK;
  if (!stream || !tag || !data) return K_BADARG;
  int32_t tag_length = static_cast<int32_t>(std::strlen(tag));
  int32_t written = 0;
  if (stream->Write(tag, tag_length, &written) != K_OK || written != tag_length) return K_FAIL;
  if (write_u32le(stream, static_cast<uint32_t>(length)) != K_OK) return K_FAIL;
  written = 0;
  if (stream->Write(data, length, &written) != K_OK || written != length) return K_FAIL;
  // The zero pad after an odd body is not counted in the size: 5 bytes store size 5 but take 6.
  if (length & 1) return stream->PutCharValue(0);
  return K_OK;
}

kresult write_text_chunk(kstreambase* stream, const char* tag, const char* text) {
  if (!text || !*text) return K_OK;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT32_MAX)) return K_BADARG;
  return write_chunk(stream, tag, text, static_cast<int32_t>(n));
}

chunkwriter::chunkwriter() = default;

chunkwriter::~chunkwriter() = default;

kresult chunkwriter::Begin(const char* tag, kstreambase* stream) {
  stream_ = stream;
  // The failure is kept in error_, so End returns it without touching the stream.
  if (!tag || std::strlen(tag) != 4 || !stream) return error_ = K_BADARG;
  error_ = stream->Tell(&start_);
  if (error_ != K_OK) return error_;
  int32_t written = 0;
  error_ = stream->Write(tag, 4, &written);
  if (error_ == K_OK) error_ = write_u32le(stream, 0);
  return error_;
}

kresult chunkwriter::End() {
  if (error_ != K_OK) return error_;
  if (!stream_) return K_BADARG;
  kresult r = stream_->Tell(&end_);
  if (r != K_OK) return r;
  r = stream_->Seek(start_ + 4, 0);
  if (r != K_OK) return r;
  // The 8 is tag plus size field: start 100 and end 128 give 20.
  r = write_u32le(stream_, static_cast<uint32_t>(end_ - start_ - 8));
  if (r != K_OK) return r;
  // Back to the chunk's end, or later writes would overwrite the body.
  return stream_->Seek(end_, 0);
}
