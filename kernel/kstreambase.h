// kstreambase: the kernel's abstract byte stream with 32-bit positions and an attribute list.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

class kstring;
class object;
class a_ref;

// A concrete stream defines at least one of PutChar/Write and one of ReadChar/Read: each pair's base
// bodies call each other. Counts below 0 are refused with 9 by every transfer.
class kstreambase : public kcounted {
 public:
  kstreambase() = default;
  ~kstreambase() override {
    if (knamedlist* list = attributes_.load(std::memory_order_acquire)) delete list;
  }

  virtual kresult Close();                                     // nothing here, K_OK
  virtual kresult PutChar(const char* c);                      // Write of 1 byte
  virtual kresult PutHexByte(uint8_t byte);                    // two lower-case hex digits
  [[nodiscard]] virtual kresult Write(const void* src, int32_t n, int32_t* written);  // PutChar per byte
  virtual char GetChar();                                      // ReadChar, or 0 when it fails
  [[nodiscard]] virtual kresult ReadChar(char* c);                           // Read of 1 byte
  // Clears out, then takes bytes until one of the delimiters (stored in *found, K_OK) or until GetChar
  // gives K_OK (then K_OK when out has text, else K_FAIL).
  [[nodiscard]] virtual kresult ReadUntil(kstring* out, const char* delimiters, char* found);
  [[nodiscard]] virtual kresult Read(void* dst, int32_t n, int32_t* count);  // ReadChar per byte
  virtual kresult Rewind();                                    // Seek(0, 0)
  virtual kresult SeekEnd();                                   // Seek(0, 2)
  [[nodiscard]] virtual kresult Seek(int32_t offset, int32_t whence);        // K_FAIL: not supported
  [[nodiscard]] virtual kresult Tell(int32_t* pos);                          // K_FAIL: not supported
  [[nodiscard]] virtual kresult GetSize(int32_t* size);                      // seek to the end, tell, seek back
  [[nodiscard]] virtual kresult CopyFrom(kstreambase* src);                  // the whole of src from its start
  [[nodiscard]] virtual kresult LoadFile(const char* path);                  // CopyFrom of the file
  [[nodiscard]] virtual kresult CopyBytes(kstreambase* src, uint32_t n);     // n bytes from src's position

  // The text writers below are not [[nodiscard]]: a text that cannot be written has no one to tell (a
  // message or a listing carries on with what fits), so their callers may drop the status unsaid.
  kresult Append(const char* text);
  kresult AppendInt(int32_t value);                 // "%i"
  kresult AppendInt64(int64_t value);               // decimal
  kresult AppendDouble(double value);               // "%0.16g"
  kresult AppendFormatted(double value, const char* format);  // the caller's format, one double
  kresult AppendBool(bool value);                   // "1" or "0"
  kresult PutCharValue(char c);
  kresult PutHex(uint8_t byte);
  // Double quote, the text with escape letters for special characters, double quote.
  kresult AppendQuoted(const char* text);
  // Writes the inside of a quoted literal with its escapes resolved; K_BADARG and nothing written when the
  // trimmed text is not enclosed in matching double or single quotes.
  [[nodiscard]] kresult ParseLiteral(const char* text);

  // Object transfer in the chunk format; these come with the object class.
  [[nodiscard]] kresult WriteObject(object* obj);
  [[nodiscard]] kresult ReadObject(a_ref* ref);

  // The stream's attributes, made on first use (most streams, every value's text among them, never
  // have any); null only when the list cannot be made for want of memory.
  knamedlist* GetAttributes();

 private:
  std::atomic<knamedlist*> attributes_{nullptr};
};
