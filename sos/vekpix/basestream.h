// basestream: the support library's byte stream with 64-bit sizes and positions; the defaults here
// build every operation on the few that a concrete stream overrides.
#pragma once
#include <cstdint>

#include "sos/vekpix/bytes64.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/rootobject.h"
#include "sos/vekpix/status.h"

class dynstring;

class basestream : public rootobject {
 public:
  basestream() = default;
  ~basestream() override;
  basestream(const basestream&) = delete;
  basestream& operator=(const basestream&) = delete;

  // Virtual operations in their fixed order. Multi-byte values are little-endian unless named BE.
  virtual int32_t ReadChar(char* c);
  virtual int32_t Read(void* dst, uint64_t n, uint64_t* count);
  virtual int32_t WriteInt32(int32_t v);
  virtual int32_t ReadInt32(int32_t* v);
  virtual int32_t WriteUInt32(uint32_t v);
  virtual int32_t WriteUInt32BE(uint32_t v);
  virtual int32_t WriteUInt16(uint16_t v);
  virtual int32_t WriteUInt16BE(uint16_t v);
  virtual int32_t ReadUInt32(uint32_t* v);
  virtual int32_t ReadUInt32BE(uint32_t* v);
  virtual int32_t ReadUInt16(uint16_t* v);
  virtual int32_t ReadUInt16BE(uint16_t* v);
  virtual int32_t PutChar(const char* c);
  virtual int32_t Write(const void* src, uint64_t n, uint64_t* count);
  virtual int32_t Reset();
  virtual int32_t Rewind();
  virtual int32_t SeekEnd();
  // whence 0 from the start, 1 from the position, 2 from the end.
  virtual int32_t Seek(int64_t offset, int32_t whence);
  virtual int32_t Tell(uint64_t* position);
  virtual int32_t Tell32(int32_t* position);
  virtual int32_t GetSize32();
  virtual int32_t GetSize(uint64_t* size);
  virtual int32_t Close();
  // The whole file at path, handed to CopyFrom: 32 for a null or empty path, 1 when it cannot be opened.
  virtual int32_t LoadFile(const char* path);
  // src's whole content from its start, written at this stream's position.
  virtual int32_t CopyFrom(basestream* src);

  // Write of the text without its zero; 0 for a null or empty text.
  int32_t Append(const char* text);
  int32_t AppendInt(int32_t v);     // "%d"
  int32_t AppendDouble(double v);   // "%g"
  // Read of n bytes: 0 when exactly n came, else 1 (32 for a negative n or a null dst).
  int32_t ReadExact(void* dst, int32_t n, uint32_t* got);
  // n bytes from src's position to this stream's position, through a 4,096-byte buffer.
  int32_t CopyBytes(basestream* src, uint64_t n);
  // Reads up to the next delimiter (not stored) into out; see the source for the exact rules.
  int32_t ReadUntil(dynstring* out, const char* delimiters, char* found);
  // Writes the content of a quoted literal ("..." or '...') with its escapes; 32 when not quoted.
  int32_t ParseLiteral(const char* text);

  // The stream's name (a file stream's path); "" when none.
  const char* GetName() const { return name_.GetText(); }

 protected:
  heapbuffer name_;

 private:
  enum : uint8_t { DEFAULT_READ = 1, DEFAULT_WRITE = 2 };
  uint8_t default_flags_ = 0;
};
