// binstruct: a fixed-size little-endian file structure held as raw bytes, with field accessors and text dumps.
#include "sos/vekpix/media/binstruct.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "sos/vekpix/basestream.h"
#include "sos/ktext/kresult.h"

// Holds a fixed-size record as raw bytes in storage supplied through Bind, next to a text buffer
// inherited from dynstring. SetBytes and ReadFrom fill the buffer first and then copy as much as
// fits into the raw bytes. The accessors and WriteTo work on the raw bytes alone, so a field
// changed with SetLE32 reaches the output but not the buffer. Until Bind gets a non-null pointer
// and a positive size, the accessors read 0 and drop writes.
binstruct::binstruct() = default;
binstruct::~binstruct() = default;

// Zeroes the storage at once, so its earlier contents are lost. The pointer is only borrowed: the
// destructor does not free it, and it must stay valid while bound.
void binstruct::Bind(uint8_t* raw, int32_t size) {
  raw_ = raw;
  struct_size_ = raw != nullptr && size > 0 ? size : 0;
  Clear();
}

kresult binstruct::Reset() {
  Clear();
  return VX_OK;
}

void binstruct::Clear() {
  if (raw_ != nullptr && struct_size_ > 0) memset(raw_, 0, static_cast<size_t>(struct_size_));
}

kresult binstruct::SetBytes(const void* src, uint64_t n) {
  // Qualified so that only the text buffer is emptied; binstruct's own Clear would zero the raw
  // bytes, and those past n must survive. With a 56-byte structure and n = 40, the last 16 bytes
  // stay.
  dynstring::Clear();
  if (src == nullptr && n > 0) return VX_BADARG;
  uint64_t written = 0;
  int32_t rc = n > 0 ? Write(src, n, &written) : VX_OK;
  if (raw_ != nullptr && src != nullptr) {
    uint64_t take = n < static_cast<uint64_t>(struct_size_) ? n : static_cast<uint64_t>(struct_size_);
    memcpy(raw_, src, static_cast<size_t>(take));
  }
  // By now the raw bytes are already replaced, even when the text buffer could not keep everything
  // and the result is VX_FAIL.
  return rc == VX_OK && written == n ? VX_OK : VX_FAIL;
}

kresult binstruct::ReadFrom(basestream* in, uint64_t n) {
  dynstring::Clear();
  if (in == nullptr) return VX_BADARG;
  kresult rc = CopyBytes(in, n);
  // A failed copy leaves the raw bytes as they were, though the text buffer has already been
  // emptied.
  if (rc != VX_OK) return rc;
  if (raw_ != nullptr) {
    uint64_t have = GetLength();
    uint64_t take = n < static_cast<uint64_t>(struct_size_) ? n : static_cast<uint64_t>(struct_size_);
    if (take > have) take = have;
    memcpy(raw_, GetData(), static_cast<size_t>(take));
  }
  return VX_OK;
}

kresult binstruct::WriteTo(basestream* out) {
  if (out == nullptr) return VX_BADARG;
  if (raw_ == nullptr) return VX_FAIL;
  return out->Write(raw_, static_cast<uint64_t>(struct_size_), nullptr);
}

void binstruct::DumpInt(dynstring* out, int32_t value, const char* name, int32_t shift) {
  if (out == nullptr) return;
  // A shift outside 1..31 leaves the value as it is, since C++ does not define shifting 32 bits by
  // 32 or more. For example, -256 with shift 4 prints "=-16 (0xfffffff0)".
  int32_t v = shift > 0 && shift < 32 ? value >> shift : value;
  char line[64];
  snprintf(line, sizeof line, "=%d (0x%08x)\n", v, static_cast<uint32_t>(v));
  out->Append(name);
  out->Append(line);
}

void binstruct::DumpUInt(dynstring* out, uint32_t value, const char* name, int32_t shift) {
  if (out == nullptr) return;
  uint32_t v = shift > 0 && shift < 32 ? value >> shift : value;
  char line[64];
  snprintf(line, sizeof line, "=%d (0x%08x)\n", static_cast<int32_t>(v), v);
  out->Append(name);
  out->Append(line);
}

void binstruct::DumpTime(dynstring* out, uint32_t seconds, const char* name) {
  if (out == nullptr) return;
  time_t t = static_cast<time_t>(static_cast<uint64_t>(seconds));
  struct tm local;
  char text[64] = "";
  // If either conversion fails, text is empty and the line is just the name and "=".
  if (localtime_r(&t, &local) != nullptr && asctime_r(&local, text) == nullptr) text[0] = 0;
  out->Append(name);
  out->Append("=");
  out->Append(text);
  out->Append("\n");
}

void binstruct::DumpMacTime(dynstring* out, uint32_t seconds, const char* name) {
  DumpTime(out, seconds - 2082844800u, name);
}

void binstruct::DumpCountedString(dynstring* out, const uint8_t* text, const char* name) {
  if (out == nullptr) return;
  out->Append(name);
  out->Append("=");
  // A dump, built as the Appends around it: out of memory leaves it short.
  if (text != nullptr && text[0] != 0) (void)out->Write(text + 1, text[0], nullptr);
  out->Append("\n");
}

void binstruct::DumpString(dynstring* out, const char* text, const char* name) {
  if (out == nullptr) return;
  out->Append(name);
  out->Append("=");
  out->Append(text);
  out->Append("\n");
}

void binstruct::Dump(dynstring* out) {
  if (out == nullptr) return;
  if (raw_ == nullptr) {
    out->Append("structure invalid\n");
    return;
  }
  DumpInt(out, struct_size_, "structure size", 0);
}

int32_t binstruct::GetLE32(int32_t offset) const {
  if (raw_ == nullptr || offset < 0 || offset + 4 > struct_size_) return 0;
  const uint8_t* p = raw_ + offset;
  // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit. Bytes 78 56
  // 34 12 give 0x12345678.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void binstruct::SetLE32(int32_t offset, int32_t value) {
  if (raw_ == nullptr || offset < 0 || offset + 4 > struct_size_) return;
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t* p = raw_ + offset;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

int16_t binstruct::GetLE16(int32_t offset) const {
  if (raw_ == nullptr || offset < 0 || offset + 2 > struct_size_) return 0;
  const uint8_t* p = raw_ + offset;
  // The last cast brings the sign back: bytes FE FF give 0xFFFE, which is -2.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void binstruct::SetLE16(int32_t offset, int16_t value) {
  if (raw_ == nullptr || offset < 0 || offset + 2 > struct_size_) return;
  uint16_t v = static_cast<uint16_t>(value);
  raw_[offset] = static_cast<uint8_t>(v);
  raw_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

uint8_t binstruct::GetByte(int32_t offset) const {
  if (raw_ == nullptr || offset < 0 || offset >= struct_size_) return 0;
  return raw_[offset];
}
