// kstring: the kernel's growable text and byte buffer, itself a stream; the value store of every
// script object.
#pragma once
#include <cstdint>

#include "kernel/kblock.h"
#include "kernel/kmemstream.h"
#include "sos/ktext/kresult.h"

// An empty kstring without a block points at one shared empty text (capacity 1) that is never
// written: the first write takes a block, which grows by the growth step and is kept (also by Clear)
// until the kstring is destroyed. The text is zero-terminated at all times.
class kstring : public kmemstream {
 public:
  // growth 0 means 256; the step is clamped to 16 .. 1,048,576 bytes. (Made and ended in place: every
  // script object is one.)
  explicit kstring(const char* text = nullptr, int32_t growth = 0)
      : growth_(growth == 0 ? 256 : growth < 16 ? 16 : growth > 1048576 ? 1048576 : growth) {
    block_.SizeBlockToContent();
    data_ = shared_empty_;
    capacity_ = 1;
    end_ = pos_ = 0;
    if (text && *text) Append(text);
  }
  ~kstring() override = default;

  kresult Close() override;  // K_OK, nothing done
  kresult PutChar(const char* c) override;
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* written) override;
  [[nodiscard]] kresult CopyFrom(kstreambase* src) override;  // clear, copy, rewind
  [[nodiscard]] kresult LoadFile(const char* path) override;  // clear, load; the position stays at the end

  virtual bool Equals(kstring* other);          // equal ignoring ASCII case
  virtual bool Less(kstring* other);            // case-insensitive order
  // Setting and clearing the text fail only for want of memory and are not [[nodiscard]] (as the
  // stream's text writers); the parsing setters below are.
  virtual kresult SetTrimmed(const char* text);
  [[nodiscard]] virtual kresult SetUnquoted(const char* text);  // empty and K_BADARG when text is no quoted literal
  virtual kresult AppendCharUnlessLast(char c);
  virtual kresult Trim();
  [[nodiscard]] virtual kresult Unquote();                      // on error (K_BADARG) the text stays
  virtual kresult SetFromBuffer(kmemstream* src);
  virtual kresult SetInt64(int64_t value);
  virtual kresult SetChar(char value);            // SetInt of the character's signed value
  virtual kresult SetBool(bool value);
  virtual kresult SetDouble(double value);
  virtual kresult SetInt(int32_t value);
  virtual kresult SetText(const char* text);
  virtual kresult SetLong(int64_t value);
  virtual kresult SetFloat(double value);
  [[nodiscard]] virtual kresult SetFromHex(const char* text);   // pairs of hex digits; K_FAIL at a non-digit

  bool HasText() const;
  // Empties the text and forgets a recorded out-of-memory; the block is kept.
  void Clear();
  // A text is built piece by piece without looking at each piece's result: a growth that fails for
  // want of memory is recorded here until the next Clear, and whoever uses the text checks once:
  // K_NOMEM when a piece did not fit, else K_OK.
  kresult TextStatus() const { return out_of_memory_ ? K_NOMEM : K_OK; }
  // Asks the block for at least n bytes: K_BADARG for n <= 0, K_NOMEM when it cannot grow.
  [[nodiscard]] kresult Reserve(int32_t n);
  int32_t GetGrowth() const { return growth_; }
  bool HasBlock() const {
    MakePendingText();
    return block_.BlockData() != nullptr;
  }

 private:
  // The shared empty text of every kstring without a block; never written.
  static char shared_empty_[1];

  [[nodiscard]] kresult Grow(int64_t size);  // block of at least size bytes becomes the data
  bool Holds(const void* p) const;

  kblock block_;
  int32_t growth_;
  bool out_of_memory_ = false;
};
