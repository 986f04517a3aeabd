// dynstring: the support library's growable text and byte buffer; a memory stream over a block it owns
// and enlarges as it is written. Its data always has a zero after the text.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/memstream.h"

constexpr uint64_t DYNSTRING_GROWTH_DEFAULT = 256;
constexpr uint64_t DYNSTRING_GROWTH_MIN = 16;
constexpr uint64_t DYNSTRING_GROWTH_MAX = 1048576;

class dynstring : public memstream {
 public:
  // growth 0 means 256; a non-empty text is appended.
  explicit dynstring(const char* text = nullptr, uint64_t growth = 0);
  ~dynstring() override;

  // Overrides of the stream table.
  kresult PutChar(const char* c) override;  // a one-byte Write, so single characters grow the block
  // Grows the block when the bytes and the zero after them do not fit; VX_NOMEM when out of memory.
  [[nodiscard]] kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  kresult Close() override;  // Clear
  [[nodiscard]] kresult LoadFile(const char* path) override;
  // Replaces the text by src's whole content, read in one piece.
  [[nodiscard]] kresult CopyFrom(basestream* src) override;

  // Operations of its own, in their fixed order.
  virtual kresult SetTrimmed(const char* text);
  virtual kresult SetHex64(uint64_t value);
  [[nodiscard]] virtual kresult SetUnquoted(const char* literal);
  virtual kresult AppendCharUnlessLast(char c);
  virtual kresult Trim();
  [[nodiscard]] virtual kresult Unquote();
  virtual kresult SetInt(int32_t v);
  virtual kresult SetString(const dynstring* other);
  virtual kresult SetText(const char* text);
  virtual kresult SetHexBytes(const void* data, int32_t n);

  // Empties the text (the block is kept); always VX_OK.
  void Clear();
  bool HasText() const;
  void SetGrowth(uint64_t step);
  uint64_t GetGrowth() const { return growth_; }
  // Enlarges the block to at least n bytes, keeping text and position; VX_BADARG for n = 0, 28 out of memory.
  [[nodiscard]] kresult Reserve(uint64_t n);
  kresult PutHex(uint8_t byte);
  // Two lower-case hex digits per byte; VX_END when n < 1.
  kresult AppendHexBytes(const void* data, int32_t n);
  kresult AppendHexText(const char* text);
  // "0x" and sixteen hex digits.
  kresult AppendHex64(uint64_t value);

  // The text (zero-terminated; "" when empty) and its length in bytes.
  const char* GetText() const { return reinterpret_cast<const char*>(data_); }
  const char* c_str() const { return GetText(); }
  // The block (for tests and callers that need to know where the text lives).
  const heapbuffer& GetBlock() const { return block_; }
  // The one shared empty text that strings without a block point at.
  static const char* SharedEmpty();

 private:
  bool Aliases(const void* p) const;
  heapbuffer block_;
  uint64_t growth_ = DYNSTRING_GROWTH_DEFAULT;
};
