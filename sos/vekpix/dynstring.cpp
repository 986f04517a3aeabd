// dynstring: growth, text setters, trimming, unquoting and hex formatting.
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Never written: a string without a block has capacity 1, so every write creates a block first.
char shared_empty_text[1] = {0};

// Bell (7) and backspace (8) count as white besides the usual blanks, so trimming removes them
// too.
bool is_white(char c) {
  return c == ' ' || c == 7 || c == 8 || c == 12 || c == 10 || c == 13 || c == 9 || c == 11;
}

const char hex_digits[] = "0123456789abcdef";
}  // namespace

const char* dynstring::SharedEmpty() { return shared_empty_text; }

dynstring::dynstring(const char* text, uint64_t growth) {
  // Set before the Append below, so that the first block is already sized with the requested step.
  SetGrowth(growth == 0 ? DYNSTRING_GROWTH_DEFAULT : growth);
  data_ = reinterpret_cast<uint8_t*>(shared_empty_text);
  capacity_ = 1;
  end_ = position_ = 0;
  if (text && *text) Append(text);
}

dynstring::~dynstring() {
  block_.Free();
  data_ = nullptr;
  capacity_ = end_ = position_ = 0;
}

// The shared empty text lies in no block, so it never counts as the string's own.
bool dynstring::Aliases(const void* p) const {
  const uint8_t* b = block_.GetData();
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return b && q >= b && q < b + block_.GetSize();
}

kresult dynstring::PutChar(const char* c) {
  if (!c) return VX_BADARG;
  return Write(c, 1, nullptr);
}

kresult dynstring::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (n == 0) return VX_OK;
  if (!src) return VX_BADARG;
  uint64_t size = block_.GetSize();
  // The >= keeps one byte for the closing zero: with a block of 272, one byte at position 271
  // already makes it grow. Testing n first keeps a huge count from wrapping the sum.
  if (n >= HEAPBUFFER_MAX || position_ + n >= size) {
    // Bytes taken from the own text must be found again once the block has moved.
    bool own = Aliases(src);
    uint64_t offset = own ? static_cast<const uint8_t*>(src) - block_.GetData() : 0;
    if (n >= HEAPBUFFER_MAX || size + growth_ + n > HEAPBUFFER_MAX) return VX_NOMEM;
    // The step is added to the block's size, not to the position: a first write of 5 bytes with
    // step 256 reserves 261.
    kresult r = block_.Reserve(size + growth_ + n);
    if (r != VX_OK) return r;
    if (!size) block_.GetData()[0] = 0;
    // The base stream works through data_ and capacity_, so both must follow the block whenever it
    // may have moved.
    data_ = block_.GetData();
    capacity_ = block_.GetSize();
    if (!size) data_[end_] = 0;
    if (own) src = block_.GetData() + offset;
  }
  return memstream::Write(src, n, count);
}

kresult dynstring::Close() {
  Clear();
  return VX_OK;
}

kresult dynstring::LoadFile(const char* path) {
  Clear();
  return basestream::LoadFile(path);
}

kresult dynstring::CopyFrom(basestream* src) {
  Clear();
  if (!src) return VX_BADARG;
  uint64_t size = 0;
  kresult r = src->GetSize(&size);
  if (r != VX_OK) return r;
  // The source is read from its start, whatever its position was, and that position is not
  // restored.
  r = src->Seek(0, 0);
  if (r != VX_OK) return r;
  if (size == 0) return VX_OK;
  if (size >= HEAPBUFFER_MAX) return VX_NOMEM;
  r = Reserve(size + 1);
  if (r != VX_OK) return r;
  uint64_t got = 0;
  r = src->Read(data_, size, &got);
  // Keeps the zero written below inside the reserved size + 1 bytes, whatever count the source
  // reports.
  if (got > size) got = size;
  end_ = got;
  data_[end_] = 0;
  position_ = 0;
  return r;
}

// Keeps the block for reuse but zeroes its first byte, so text inside it is lost as input. That is
// why the setters copy an aliased argument before they call this.
void dynstring::Clear() {
  if (block_.GetData()) {
    data_ = block_.GetData();
    capacity_ = block_.GetSize();
    data_[0] = 0;
  } else {
    data_ = reinterpret_cast<uint8_t*>(shared_empty_text);
    capacity_ = 1;
  }
  end_ = position_ = 0;
  Rewind();
}

bool dynstring::HasText() const { return data_ && data_[0] != 0 && end_ != 0; }

void dynstring::SetGrowth(uint64_t step) {
  growth_ = step < DYNSTRING_GROWTH_MIN ? DYNSTRING_GROWTH_MIN
            : step > DYNSTRING_GROWTH_MAX ? DYNSTRING_GROWTH_MAX
                                          : step;
}

kresult dynstring::Reserve(uint64_t n) {
  if (n == 0) return VX_BADARG;
  bool had_block = block_.GetData() != nullptr;
  kresult r = block_.Reserve(n);
  if (r != VX_OK) return r;
  data_ = block_.GetData();
  capacity_ = block_.GetSize();
  if (!had_block) data_[end_] = 0;  // end is 0 here: a new block holds the empty text
  return VX_OK;
}

kresult dynstring::SetTrimmed(const char* text) {
  if (!text) text = "";
  if (Aliases(text)) {
    // The copy has a block of its own, so the second call finds no alias and goes straight on.
    dynstring copy(text);
    return SetTrimmed(copy.GetText());
  }
  const char* begin = text;
  while (*begin && is_white(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && is_white(end[-1])) --end;
  Clear();
  return Write(begin, static_cast<uint64_t>(end - begin), nullptr);
}

kresult dynstring::SetHex64(uint64_t value) {
  Clear();
  return AppendHex64(value);
}

kresult dynstring::SetUnquoted(const char* literal) {
  if (Aliases(literal)) {
    dynstring copy(literal);
    return SetUnquoted(copy.GetText());
  }
  Clear();
  kresult r = ParseLiteral(literal);
  // Drops whatever a failed parse has written, so failure leaves the empty text.
  if (r != VX_OK) Clear();
  return r;
}

kresult dynstring::AppendCharUnlessLast(char c) {
  if (c == 0) return VX_OK;
  uint64_t length = std::strlen(GetText());
  if (length > 0 && GetText()[length - 1] == c) return VX_OK;
  return Write(&c, 1, nullptr);
}

kresult dynstring::Trim() {
  // Trimming into a second string leaves this one untouched if that step fails.
  dynstring copy;
  kresult r = copy.SetTrimmed(GetText());
  if (r != VX_OK) return r;
  return SetString(&copy);
}

kresult dynstring::Unquote() {
  dynstring parsed;
  kresult r = parsed.SetUnquoted(GetText());
  if (r != VX_OK) return r;
  Clear();
  // Passing the length instead of calling SetText keeps zero bytes inside the parsed text.
  return Write(parsed.GetText(), parsed.GetLength(), nullptr);
}

kresult dynstring::SetInt(int32_t v) {
  Clear();
  return AppendInt(v);
}

kresult dynstring::SetString(const dynstring* other) { return SetText(other ? other->GetText() : nullptr); }

kresult dynstring::SetText(const char* text) {
  // Compares addresses, not contents, and must come before the alias test, which would copy and
  // rewrite the text needlessly.
  if (text == GetText()) {
    // Setting a string to its own text keeps the text up to its first zero.
    uint64_t length = std::strlen(GetText());
    if (length < end_) {
      end_ = length;
      if (position_ > end_) position_ = end_;
    }
    return VX_OK;
  }
  if (Aliases(text)) {
    dynstring copy(text);
    return SetText(copy.GetText());
  }
  Clear();
  return Append(text);
}

kresult dynstring::SetHexBytes(const void* data, int32_t n) {
  Clear();
  return AppendHexBytes(data, n);
}

kresult dynstring::PutHex(uint8_t byte) {
  // High nibble first: 0x3C is written as "3c".
  char hi = hex_digits[byte >> 4], lo = hex_digits[byte & 15];
  if (PutChar(&hi) != VX_OK) return VX_FAIL;
  return PutChar(&lo);
}

kresult dynstring::AppendHexBytes(const void* data, int32_t n) {
  if (n < 1) return VX_END;
  if (!data) return VX_BADARG;
  if (Aliases(data)) {
    // A std::string takes all n bytes, while the dynstring constructor would stop at the first
    // zero. The copy is needed because PutChar may move the block being read.
    std::string copy(static_cast<const char*>(data), static_cast<size_t>(n));
    return AppendHexBytes(copy.data(), n);
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < n; ++i) {
    char hi = hex_digits[bytes[i] >> 4], lo = hex_digits[bytes[i] & 15];
    if (PutChar(&hi) != VX_OK) return VX_FAIL;
    kresult r = PutChar(&lo);
    if (r != VX_OK) return r;
  }
  return VX_OK;
}

kresult dynstring::AppendHexText(const char* text) {
  if (!text || !*text) return VX_OK;
  if (Aliases(text)) {
    // Without the copy, appended digits could overwrite the zero that the loop below waits for.
    std::string copy(text);
    return AppendHexText(copy.c_str());
  }
  for (const char* p = text; *p; ++p) {
    if (PutHex(static_cast<uint8_t>(*p)) != VX_OK) return VX_FAIL;
  }
  return VX_OK;
}

kresult dynstring::AppendHex64(uint64_t value) {
  char text[19];
  text[0] = '0';
  text[1] = 'x';
  // The shift runs from 60 down to 0, so the highest digit comes first and leading zeros stay: 255
  // gives 0x00000000000000ff.
  for (int i = 0; i < 16; ++i) text[2 + i] = hex_digits[(value >> (60 - 4 * i)) & 15];
  text[18] = 0;
  return Write(text, 18, nullptr) == VX_OK ? VX_OK : VX_FAIL;
}
