// kstreambase: the kernel's abstract byte stream with 32-bit positions and an attribute list.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/knamedlist.h"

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

  [[nodiscard]] virtual int32_t Close();                                     // nothing here, 0
  [[nodiscard]] virtual int32_t PutChar(const char* c);                      // Write of 1 byte
  virtual int32_t PutHexByte(uint8_t byte);                    // two lower-case hex digits
  [[nodiscard]] virtual int32_t Write(const void* src, int32_t n, int32_t* written);  // PutChar per byte
  virtual char GetChar();                                      // ReadChar, or 0 when it fails
  [[nodiscard]] virtual int32_t ReadChar(char* c);                           // Read of 1 byte
  // Clears out, then takes bytes until one of the delimiters (stored in *found, 0) or until GetChar
  // gives 0 (then 0 when out has text, else 1).
  [[nodiscard]] virtual int32_t ReadUntil(kstring* out, const char* delimiters, char* found);
  [[nodiscard]] virtual int32_t Read(void* dst, int32_t n, int32_t* count);  // ReadChar per byte
  [[nodiscard]] virtual int32_t Rewind();                                    // Seek(0, 0)
  [[nodiscard]] virtual int32_t SeekEnd();                                   // Seek(0, 2)
  [[nodiscard]] virtual int32_t Seek(int32_t offset, int32_t whence);        // 1: not supported
  [[nodiscard]] virtual int32_t Tell(int32_t* pos);                          // 1: not supported
  [[nodiscard]] virtual int32_t GetSize(int32_t* size);                      // seek to the end, tell, seek back
  [[nodiscard]] virtual int32_t CopyFrom(kstreambase* src);                  // the whole of src from its start
  [[nodiscard]] virtual int32_t LoadFile(const char* path);                  // CopyFrom of the file
  [[nodiscard]] virtual int32_t CopyBytes(kstreambase* src, uint32_t n);     // n bytes from src's position

  // The text writers below are not [[nodiscard]]: a text that cannot be written has no one to tell (a
  // message or a listing carries on with what fits), so their callers may drop the status unsaid.
  int32_t Append(const char* text);
  int32_t AppendInt(int32_t value);                 // "%i"
  int32_t AppendInt64(int64_t value);               // decimal
  int32_t AppendDouble(double value);               // "%0.16g"
  int32_t AppendFormatted(double value, const char* format);  // the caller's format, one double
  int32_t AppendBool(bool value);                   // "1" or "0"
  int32_t PutCharValue(char c);
  int32_t PutHex(uint8_t byte);
  // Double quote, the text with escape letters for special characters, double quote.
  int32_t AppendQuoted(const char* text);
  // Writes the inside of a quoted literal with its escapes resolved; 9 and nothing written when the
  // trimmed text is not enclosed in matching double or single quotes.
  [[nodiscard]] int32_t ParseLiteral(const char* text);

  // Object transfer in the chunk format; these come with the object class.
  [[nodiscard]] int32_t WriteObject(object* obj);
  [[nodiscard]] int32_t ReadObject(a_ref* ref);

  // The stream's attributes, made on first use (most streams, every value's text among them, never
  // have any); null only when the list cannot be made for want of memory.
  knamedlist* GetAttributes();

 private:
  std::atomic<knamedlist*> attributes_{nullptr};
};
