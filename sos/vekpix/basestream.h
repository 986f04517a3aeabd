// basestream: the support library's byte stream with 64-bit sizes and positions; the defaults here
// build every operation on the few that a concrete stream overrides.
#pragma once
#include <cstdint>

#include "sos/vekpix/bytes64.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/rootobject.h"
#include "sos/ktext/kresult.h"

class dynstring;

class basestream : public rootobject {
 public:
  basestream() = default;
  ~basestream() override;
  basestream(const basestream&) = delete;
  basestream& operator=(const basestream&) = delete;

  // Virtual operations in their fixed order. Multi-byte values are little-endian unless named BE.
  [[nodiscard]] virtual kresult ReadChar(char* c);
  [[nodiscard]] virtual kresult Read(void* dst, uint64_t n, uint64_t* count);
  [[nodiscard]] virtual kresult WriteInt32(int32_t v);
  [[nodiscard]] virtual kresult ReadInt32(int32_t* v);
  [[nodiscard]] virtual kresult WriteUInt32(uint32_t v);
  [[nodiscard]] virtual kresult WriteUInt32BE(uint32_t v);
  [[nodiscard]] virtual kresult WriteUInt16(uint16_t v);
  [[nodiscard]] virtual kresult WriteUInt16BE(uint16_t v);
  [[nodiscard]] virtual kresult ReadUInt32(uint32_t* v);
  [[nodiscard]] virtual kresult ReadUInt32BE(uint32_t* v);
  [[nodiscard]] virtual kresult ReadUInt16(uint16_t* v);
  [[nodiscard]] virtual kresult ReadUInt16BE(uint16_t* v);
  virtual kresult PutChar(const char* c);
  [[nodiscard]] virtual kresult Write(const void* src, uint64_t n, uint64_t* count);
  virtual kresult Reset();
  virtual kresult Rewind();
  virtual kresult SeekEnd();
  // whence VX_OK from the start, VX_FAIL from the position, K_NOMEM from the end.
  [[nodiscard]] virtual kresult Seek(int64_t offset, int32_t whence);
  [[nodiscard]] virtual kresult Tell(uint64_t* position);
  virtual kresult Tell32(int32_t* position);
  virtual int32_t GetSize32();
  [[nodiscard]] virtual kresult GetSize(uint64_t* size);
  virtual kresult Close();
  // The whole file at path, handed to CopyFrom: VX_BADARG for a null or empty path, VX_FAIL when it cannot be
  // opened.
  [[nodiscard]] virtual kresult LoadFile(const char* path);
  // src's whole content from its start, written at this stream's position.
  [[nodiscard]] virtual kresult CopyFrom(basestream* src);

  // The bytes from the position to the end, in *left: VX_FAIL when the stream cannot tell (a pipe).
  // Readers of files check a header's sizes against it before they allocate for them.
  kresult BytesLeft(uint64_t* left);
  // Write of the text without its zero; VX_OK for a null or empty text.
  kresult Append(const char* text);
  kresult AppendInt(int32_t v);     // "%d"
  kresult AppendDouble(double v);   // "%g"
  // Read of n bytes: VX_OK when exactly n came, else VX_FAIL (VX_BADARG for a negative n or a null dst).
  [[nodiscard]] kresult ReadExact(void* dst, int32_t n, uint32_t* got);
  // n bytes from src's position to this stream's position, through a 4,096-byte buffer.
  [[nodiscard]] kresult CopyBytes(basestream* src, uint64_t n);
  // Reads up to the next delimiter (not stored) into out; see the source for the exact rules.
  [[nodiscard]] kresult ReadUntil(dynstring* out, const char* delimiters, char* found);
  // Writes the content of a quoted literal ("..." or '...') with its escapes; VX_BADARG when not quoted.
  [[nodiscard]] kresult ParseLiteral(const char* text);

  // The stream's name (a file stream's path); "" when none.
  const char* GetName() const { return name_.GetText(); }

 protected:
  heapbuffer name_;

 private:
  enum : uint8_t { DEFAULT_READ = 1, DEFAULT_WRITE = 2 };
  uint8_t default_flags_ = 0;
};
