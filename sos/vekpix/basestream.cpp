// basestream: default stream operations, copying, line reading and literal parsing.
#include "sos/vekpix/basestream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"

// Builds a whole byte stream out of a few overridable operations: the number, copy and text
// functions end in Read, ReadChar, Write or PutChar, and the default positioning and size
// functions rest on Seek and Tell. A concrete stream can override one of each read and write pair,
// plus Seek and Tell if it can be positioned. Loading a file passes through LoadFile, CopyFrom and
// CopyBytes into this stream's own Write. The only member state used here is default_flags_, set
// just while a default ReadChar or PutChar is running.
basestream::~basestream() = default;

// ReadChar and Read (PutChar and Write) are each other's defaults. A stream that overrides neither
// would recurse without end; the inner default answers "not supported" instead.
kresult basestream::ReadChar(char* c) {
  if (!c) return VX_BADARG;
  if (default_flags_ & DEFAULT_READ) return VX_FAIL;
  default_flags_ |= DEFAULT_READ;
  kresult r = Read(c, 1, nullptr);
  // Cleared after a failed Read too; a flag left set would make every later default ReadChar or
  // Read answer VX_FAIL.
  default_flags_ &= ~DEFAULT_READ;
  return r;
}

kresult basestream::Read(void* dst, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (default_flags_ & DEFAULT_READ) return VX_FAIL;
  if (n > 0 && !dst) return VX_BADARG;
  char* d = static_cast<char*>(dst);
  for (uint64_t i = 0; i < n; ++i) {
    kresult r = ReadChar(d + i);
    if (r != VX_OK) return r;
    // Counted byte by byte, so after a failure *count tells how many bytes at dst are valid.
    if (count) *count = i + 1;
  }
  return VX_OK;
}

namespace {
// Shifts fix the byte order whatever the host uses: 0x12345678 with n = 4 is stored as 78 56 34
// 12.
void put_le(uint8_t* b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
}
uint64_t get_le(const uint8_t* b, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t(b[i]) << (8 * i);
  return v;
}
}  // namespace

kresult basestream::WriteInt32(int32_t v) { return WriteUInt32(static_cast<uint32_t>(v)); }

kresult basestream::ReadInt32(int32_t* v) {
  if (!v) return VX_BADARG;
  uint8_t b[4];
  kresult r = Read(b, 4, nullptr);
  // *v is assigned only after a full read, so the caller's value survives a failure.
  if (r == VX_OK) *v = static_cast<int32_t>(static_cast<uint32_t>(get_le(b, 4)));
  return r;
}

kresult basestream::WriteUInt32(uint32_t v) {
  uint8_t b[4];
  put_le(b, v, 4);
  return Write(b, 4, nullptr);
}

kresult basestream::WriteUInt32BE(uint32_t v) {
  // Stops at the first byte that cannot be written, so a failure is never reported as success.
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>(v >> shift);
    kresult r = PutChar(&c);
    if (r != VX_OK) return r;
  }
  return VX_OK;
}

kresult basestream::WriteUInt16(uint16_t v) {
  uint8_t b[2];
  put_le(b, v, 2);
  return Write(b, 2, nullptr);
}

kresult basestream::WriteUInt16BE(uint16_t v) {
  char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v);
  kresult r = PutChar(&hi);
  if (r != VX_OK) return r;
  return PutChar(&lo);
}

kresult basestream::ReadUInt32(uint32_t* v) {
  if (!v) return VX_BADARG;
  uint8_t b[4];
  kresult r = Read(b, 4, nullptr);
  if (r == VX_OK) *v = static_cast<uint32_t>(get_le(b, 4));
  return r;
}

// Any ReadChar error comes back as VX_FAIL, with *v untouched; bytes already taken are not put
// back.
kresult basestream::ReadUInt32BE(uint32_t* v) {
  if (!v) return VX_BADARG;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    char c;
    if (ReadChar(&c) != VX_OK) return VX_FAIL;
    // The cast to uint8_t matters where char is signed: a byte 0x80 would otherwise be
    // sign-extended and overwrite the higher bytes with ones. Bytes 00 00 01 80 give 384.
    value = (value << 8) | static_cast<uint8_t>(c);
  }
  *v = value;
  return VX_OK;
}

kresult basestream::ReadUInt16(uint16_t* v) {
  if (!v) return VX_BADARG;
  uint8_t b[2];
  kresult r = Read(b, 2, nullptr);
  if (r == VX_OK) *v = static_cast<uint16_t>(get_le(b, 2));
  return r;
}

kresult basestream::ReadUInt16BE(uint16_t* v) {
  if (!v) return VX_BADARG;
  char hi, lo;
  if (ReadChar(&hi) != VX_OK || ReadChar(&lo) != VX_OK) return VX_FAIL;
  *v = static_cast<uint16_t>((static_cast<uint8_t>(hi) << 8) | static_cast<uint8_t>(lo));
  return VX_OK;
}

kresult basestream::PutChar(const char* c) {
  if (!c) return VX_BADARG;
  if (default_flags_ & DEFAULT_WRITE) return VX_FAIL;
  default_flags_ |= DEFAULT_WRITE;
  kresult r = Write(c, 1, nullptr);
  default_flags_ &= ~DEFAULT_WRITE;
  return r;
}

kresult basestream::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (default_flags_ & DEFAULT_WRITE) return VX_FAIL;
  if (n > 0 && !src) return VX_BADARG;
  const char* s = static_cast<const char*>(src);
  for (uint64_t i = 0; i < n; ++i) {
    kresult r = PutChar(s + i);
    if (r != VX_OK) return r;
    if (count) *count = i + 1;
  }
  return VX_OK;
}

kresult basestream::Reset() { return VX_FAIL; }
// Whence 0 counts from the start and 2 from the end; a stream that overrides Seek gets Rewind and
// SeekEnd with it.
kresult basestream::Rewind() { return Seek(0, 0); }
kresult basestream::SeekEnd() { return Seek(0, 2); }
kresult basestream::Seek(int64_t, int32_t) { return VX_FAIL; }
kresult basestream::Tell(uint64_t*) { return VX_FAIL; }

kresult basestream::Tell32(int32_t* position) {
  uint64_t p = 0;
  kresult r = Tell(&p);
  // Keeps the low 32 bits only: position 4,294,967,301 is reported as 5, and positions from 2^31
  // up to 2^32 - 1 come out negative.
  if (position) *position = r == VX_OK ? static_cast<int32_t>(static_cast<uint32_t>(p)) : 0;
  return r;
}

int32_t basestream::GetSize32() {
  uint64_t size = 0;
  // A result of 0 means either an empty stream or one that cannot tell its size; GetSize tells
  // them apart.
  if (GetSize(&size) != VX_OK) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// Measures by moving to the end, reading the position there and seeking back, so the stream really
// moves during the call. *size is written only once the old position is restored.
kresult basestream::GetSize(uint64_t* size) {
  uint64_t position = 0, end = 0;
  kresult r = Tell(&position);
  if (r != VX_OK) return r;
  r = SeekEnd();
  if (r != VX_OK) return r;
  r = Tell(&end);
  if (r != VX_OK) return r;
  r = Seek(static_cast<int64_t>(position), 0);
  if (r != VX_OK) return r;
  if (size) *size = end;
  return VX_OK;
}

kresult basestream::BytesLeft(uint64_t* left) {
  uint64_t position = 0, size = 0;
  if (Tell(&position) != VX_OK || GetSize(&size) != VX_OK) return VX_FAIL;
  // A position beyond the end gives 0; the plain unsigned difference would wrap to a huge count.
  if (left) *left = size > position ? size - position : 0;
  return VX_OK;
}

kresult basestream::Close() { return VX_OK; }

kresult basestream::LoadFile(const char* path) {
  if (!path || !*path) return VX_BADARG;
  fdstream file;
  kresult r = file.OpenRead(path);
  if (r != VX_OK) return r;
  r = CopyFrom(&file);
  file.CloseFile();
  return r;
}

// The source must support GetSize and Seek. Its size is taken once, before the copy, and its
// position is not restored: after success it stands behind the last byte copied.
kresult basestream::CopyFrom(basestream* src) {
  if (!src) return VX_BADARG;
  uint64_t size = 0;
  kresult r = src->GetSize(&size);
  if (r != VX_OK) return r;
  r = src->Seek(0, 0);
  if (r != VX_OK) return r;
  if (size == 0) return VX_OK;
  return CopyBytes(src, size);
}

kresult basestream::Append(const char* text) {
  if (!text || !*text) return VX_OK;
  return Write(text, std::strlen(text), nullptr);
}

kresult basestream::AppendInt(int32_t v) {
  // The longest result, "-2147483648", takes 11 characters and the closing zero.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  return Append(buf);
}

kresult basestream::AppendDouble(double v) {
  char buf[64];
  // "%g" keeps six significant digits, so 0.1234567 is written as 0.123457 and 1000000 as 1e+06.
  std::snprintf(buf, sizeof buf, "%g", v);
  return Append(buf);
}

kresult basestream::ReadExact(void* dst, int32_t n, uint32_t* got) {
  if (got) *got = 0;
  // A negative n has to be refused before the cast to uint64_t, which would turn it into an
  // enormous length.
  if (n < 0 || (n > 0 && !dst)) return VX_BADARG;
  uint64_t count = 0;
  int32_t r = Read(dst, static_cast<uint64_t>(n), &count);
  if (got) *got = static_cast<uint32_t>(count);
  return r == VX_OK && count == static_cast<uint64_t>(n) ? VX_OK : VX_FAIL;
}

kresult basestream::CopyBytes(basestream* src, uint64_t n) {
  if (!src) return VX_BADARG;
  uint8_t buffer[4096];
  while (n > 0) {
    // For n = 10,000 the pieces are 4,096, 4,096 and 1,808 bytes.
    uint64_t piece = n > sizeof buffer ? sizeof buffer : n;
    uint64_t got = 0;
    kresult r = src->Read(buffer, piece, &got);
    if (r != VX_OK) {
      // Keeps the Write below inside the buffer even if a stream reports more than was asked for.
      if (got > piece) got = piece;
      if (got > 0) (void)Write(buffer, got, nullptr);  // what came before the read failed; its error is the answer
      return r;
    }
    // Writes piece, not got: VX_OK from Read is taken to mean that the whole piece arrived, as the
    // default Read guarantees.
    r = Write(buffer, piece, nullptr);
    if (r != VX_OK) return r;
    n -= piece;
  }
  return VX_OK;
}

// The delimiter is consumed. With "\n" as delimiter, the input "ab\ncd" gives "ab" with *found
// set, then "cd" with *found untouched, then VX_FAIL. Null delimiters read everything that is
// left.
kresult basestream::ReadUntil(dynstring* out, const char* delimiters, char* found) {
  if (!out) return VX_BADARG;
  out->Clear();
  char c;
  while (ReadChar(&c) == VX_OK) {
    // strchr also matches the terminating zero of its string, so without the c != 0 test a zero
    // byte in the data would end the text.
    if (delimiters && c != 0 && std::strchr(delimiters, c)) {
      if (found) *found = c;
      return VX_OK;
    }
    if (out->PutChar(&c) != VX_OK) return VX_FAIL;
  }
  // A read error counts as the end of input. Text without a final delimiter is still a result; an
  // empty one is VX_OK only when a delimiter ended it.
  return out->GetLength() > 0 ? VX_OK : VX_FAIL;
}

namespace {
bool is_white(char c) {
  return c == ' ' || c == 7 || c == 8 || c == 12 || c == 10 || c == 13 || c == 9 || c == 11;
}
}  // namespace

kresult basestream::ParseLiteral(const char* text) {
  if (!text) return VX_BADARG;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && is_white(*begin)) ++begin;
  while (end > begin && is_white(end[-1])) --end;
  // Two characters are the minimum, so a lone quote cannot serve as both the opening and the
  // closing one.
  if (end - begin < 2) return VX_BADARG;
  char quote = *begin;
  if ((quote != '"' && quote != '\'') || end[-1] != quote) return VX_BADARG;
  // Work on a copy: the text may live in this very stream's storage.
  std::string literal(begin, end);
  const char* p = literal.data() + 1;
  const char* last = literal.data() + literal.size() - 1;  // the closing quote
  kresult result = VX_OK;
  while (p < last) {
    char c = *p++;
    if (c == '\\' && p <= last) {
      // Zero stands for "no known escape". The backslash is then written as it is and the next
      // round writes the character after it, so \q yields both characters.
      char mapped = 0;
      switch (*p) {
        case 'n': mapped = 10; break;
        case 't': mapped = 9; break;
        case 'v': mapped = 11; break;
        case 'r': mapped = 13; break;
        case 'f': mapped = 12; break;
        case 'a': mapped = 7; break;
        case '\\': mapped = '\\'; break;
        case '\'': mapped = '\''; break;
        case '"': mapped = '"'; break;
        default: break;
      }
      if (mapped) {
        c = mapped;
        ++p;
      }
    }
    kresult r = PutChar(&c);
    // Writing goes on after a failure, and the first error is the one returned.
    if (r != VX_OK && result == VX_OK) result = r;
  }
  return result;
}
