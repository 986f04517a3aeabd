// kstring: growth, the value setters and text conversions.
#include "kernel/kstring.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

char kstring::shared_empty_[1] = {0};

kresult kstring::Close() { return K_OK; }

bool kstring::Holds(const void* p) const {
  const char* c = static_cast<const char*>(p);
  const char* b = block_.BlockData();
  return b && c >= b && c < b + block_.BlockSize();
}

kresult kstring::Grow(int64_t size) {
  MakePendingText();
  // Positions are 32-bit: a block past 2 GiB could not be addressed.
  if (size <= 0 || size > INT32_MAX) {
    out_of_memory_ = true;
    return K_NOMEM;
  }
  bool had = HasBlock();
  if (block_.GrowBlock(static_cast<uint64_t>(size)) != K_OK) {
    out_of_memory_ = true;
    return K_NOMEM;
  }
  uint64_t have = block_.BlockSize();
  data_ = block_.BlockData();
  capacity_ = have > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(have);
  if (!had) data_[end_] = 0;
  return K_OK;
}

kresult kstring::PutChar(const char* c) {
  MakePendingText();
  if (!c) return K_BADARG;
  int64_t size = static_cast<int64_t>(block_.BlockSize());
  if (pos_ >= size - 1) {
    char v = *c;  // c may point into the block that is about to move
    // A first block holds just the text; the growth step comes with the first growth.
    if (Grow(HasBlock() ? size + growth_ : 2) != K_OK) return K_NOMEM;
    return kmemstream::PutChar(&v);
  }
  return kmemstream::PutChar(c);
}

kresult kstring::Write(const void* src, int32_t n, int32_t* written) {
  MakePendingText();
  if (n < 0 || (n > 0 && !src)) return K_BADARG;
  int64_t size = static_cast<int64_t>(block_.BlockSize());
  if (pos_ >= size - n - 1) {
    // The source may lie in this block (appending a kstring to itself): find it again after growing.
    int64_t offset = Holds(src) ? static_cast<const char*>(src) - block_.BlockData() : -1;
    if (Grow(HasBlock() ? size + growth_ + n : int64_t{n} + 1) != K_OK) return K_NOMEM;
    if (offset >= 0) src = block_.BlockData() + offset;
  }
  return kmemstream::Write(src, n, written);
}

kresult kstring::CopyFrom(kstreambase* src) {
  if (!src) return K_BADARG;
  if (src == this) return Rewind();
  Clear();
  kresult r = kstreambase::CopyFrom(src);
  Rewind();
  return r;
}

kresult kstring::LoadFile(const char* path) {
  Clear();
  if (!path || !*path) return K_BADARG;
  kfilestream file;
  kresult r = file.Open(path, "rb");
  if (r != K_OK) return r;
  // The whole file is taken in one block made at once (it still grows if the file does meanwhile).
  int32_t size = 0;
  if (file.GetSize(&size) == K_OK && size > 0 && size < INT32_MAX && Reserve(size + 1) != K_OK) return K_NOMEM;
  return kstreambase::CopyFrom(&file);  // not our CopyFrom: the position stays at the end
}

bool kstring::Equals(kstring* other) { return other && compare_text_nocase(GetText(), other->GetText()) == 0; }

bool kstring::Less(kstring* other) { return other && compare_text_nocase(GetText(), other->GetText()) < 0; }

kresult kstring::SetTrimmed(const char* text) {
  std::string copy(text ? text : "");
  size_t b = 0, e = copy.size();
  while (b < e && std::isspace(static_cast<unsigned char>(copy[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(copy[e - 1]))) --e;
  Clear();
  if (e == b) return K_OK;
  int32_t written = 0;
  return Write(copy.data() + b, static_cast<int32_t>(e - b), &written);
}

kresult kstring::SetUnquoted(const char* text) {
  std::string copy(text ? text : "");
  Clear();
  kresult r = ParseLiteral(copy.c_str());
  if (r != K_OK) Clear();
  return r;
}

kresult kstring::AppendCharUnlessLast(char c) {
  MakePendingText();
  if (end_ > 0 && data_[end_ - 1] == c) return K_OK;
  SeekEnd();
  return PutCharValue(c);
}

kresult kstring::Trim() { return SetTrimmed(GetText()); }

kresult kstring::Unquote() {
  kstring result;
  kresult r = result.ParseLiteral(GetText());
  if (r != K_OK) return r;
  return SetFromBuffer(&result);
}

kresult kstring::SetFromBuffer(kmemstream* src) {
  if (src == this) return K_OK;
  Clear();
  if (!src || src->GetLength() <= 0) return K_OK;
  int32_t written = 0;
  return Write(src->GetData(), src->GetLength(), &written);
}

kresult kstring::SetInt64(int64_t value) {
  Clear();
  return AppendInt64(value);
}

kresult kstring::SetChar(char value) { return SetInt(static_cast<signed char>(value)); }

kresult kstring::SetBool(bool value) {
  Clear();
  return AppendBool(value);
}

kresult kstring::SetDouble(double value) {
  Clear();
  return AppendDouble(value);
}

kresult kstring::SetInt(int32_t value) {
  Clear();
  return AppendInt(value);
}

kresult kstring::SetText(const char* text) {
  if (text == GetText()) return K_OK;
  if (Holds(text)) {
    std::string copy(text);  // a part of our own text: Clear would overwrite it
    Clear();
    return Append(copy.c_str());
  }
  Clear();
  return Append(text);
}

kresult kstring::SetLong(int64_t value) { return SetInt64(value); }

// The text alone: a number class's own SetDouble would also store its value and hand it on to a key.
kresult kstring::SetFloat(double value) { return kstring::SetDouble(value); }

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

kresult kstring::SetFromHex(const char* text) {
  std::string copy(text ? text : "");
  Clear();
  size_t b = 0, e = copy.size();
  while (b < e && std::isspace(static_cast<unsigned char>(copy[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(copy[e - 1]))) --e;
  for (size_t i = b; i + 1 < e; i += 2) {
    int hi = hex_value(copy[i]), lo = hex_value(copy[i + 1]);
    if (hi < 0 || lo < 0) return K_FAIL;
    kresult r = PutCharValue(static_cast<char>(hi * 16 + lo));
    if (r != K_OK) return r;
  }
  return K_OK;
}

bool kstring::HasText() const {
  MakePendingText();
  return data_ && data_[0] != 0 && end_ != 0;
}

void kstring::Clear() {
  DropPendingText();
  if (HasBlock()) {
    data_ = block_.BlockData();
    data_[0] = 0;
    uint64_t have = block_.BlockSize();
    capacity_ = have > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(have);
  } else {
    data_ = shared_empty_;
    capacity_ = 1;
  }
  end_ = 0;
  pos_ = 0;
  out_of_memory_ = false;
  Rewind();
}

kresult kstring::Reserve(int32_t n) {
  if (n <= 0) return K_BADARG;
  // A reservation is no piece of the text: its failure is the caller's to handle, not recorded.
  const bool had_failed = out_of_memory_;
  kresult r = Grow(n);
  out_of_memory_ = had_failed;
  return r;
}
