// binstruct: a fixed-size little-endian file structure held as raw bytes, with field accessors and text
// dumps.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"

class basestream;

// The structure is also a dynstring: its text buffer keeps the last bytes given to SetBytes or ReadFrom
// (which may be longer than the structure). A subclass keeps its raw bytes inline and points raw_ at them
// in its constructor; without raw bytes the structure is invalid. Every field is read and written through
// the one little-endian accessor family below, so the layout never depends on the host.
class binstruct : public dynstring {
 public:
  binstruct();
  ~binstruct() override;

  // Base: Clear. Formats may replace it.
  kresult Reset() override;
  // Zeroes the raw bytes. (The text buffer is emptied with dynstring::Clear.)
  virtual void Clear();
  // Keeps a copy of the n bytes in the text buffer (VX_FAIL when they cannot all be kept) and copies the
  // first min(n, size) of them into the raw bytes; bytes past n keep their previous values.
  virtual kresult SetBytes(const void* src, uint64_t n);
  // Clears the text buffer and copies n bytes from in into it; on success the first min(n, size) bytes
  // go into the raw bytes.
  [[nodiscard]] virtual kresult ReadFrom(basestream* in, uint64_t n);
  // Writes the size raw bytes.
  [[nodiscard]] virtual kresult WriteTo(basestream* out);
  // "%s=%d (0x%08x)\n" of name and value >> shift (arithmetic for DumpInt, logical for DumpUInt).
  virtual void DumpInt(dynstring* out, int32_t value, const char* name, int32_t shift);
  virtual void DumpUInt(dynstring* out, uint32_t value, const char* name, int32_t shift);
  // name "=" asctime text of the local time of seconds since 1970 (ends in a new line) "\n".
  virtual void DumpTime(dynstring* out, uint32_t seconds, const char* name);
  // DumpTime of seconds since 1904.
  virtual void DumpMacTime(dynstring* out, uint32_t seconds, const char* name);
  // name "=" the length-byte-many characters after the length byte "\n".
  virtual void DumpCountedString(dynstring* out, const uint8_t* text, const char* name);
  // name "=" text "\n".
  virtual void DumpString(dynstring* out, const char* text, const char* name);
  // Base: "structure size" as an integer line, or "structure invalid\n" without raw bytes.
  virtual void Dump(dynstring* out);

  int32_t StructSize() const { return struct_size_; }
  const uint8_t* Raw() const { return raw_; }
  uint8_t* Raw() { return raw_; }

  // The field accessors: little-endian, byte by byte, bound to a byte offset of the raw bytes. An offset
  // outside the structure reads 0 and writes nothing.
  int32_t GetLE32(int32_t offset) const;
  void SetLE32(int32_t offset, int32_t value);
  int16_t GetLE16(int32_t offset) const;
  void SetLE16(int32_t offset, int16_t value);
  uint8_t GetByte(int32_t offset) const;

 protected:
  // For subclasses: the structure's size and its inline bytes.
  void Bind(uint8_t* raw, int32_t size);

  int32_t struct_size_ = 0;
  uint8_t* raw_ = nullptr;
};
