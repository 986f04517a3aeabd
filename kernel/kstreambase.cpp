// kstreambase: default stream operations and the formatted writers.
#include "kernel/kstreambase.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "sos/ktext/ktext.h"


// Default behaviour for a byte stream, built on a few virtual calls. Single-byte and block
// transfers are written in terms of each other, so a derived class must override one of each pair
// or the calls recurse without end. CopyFrom and the size query also need Seek and Tell, which
// refuse here, so they work only on sources that provide both. The text writers all end in the
// derived class's Write or PutChar. The attribute list is made on first request and published
// atomically, so concurrent callers share one list.
knamedlist* kstreambase::GetAttributes() {
  knamedlist* list = attributes_.load(std::memory_order_acquire);
  if (list) return list;
  // Two threads asking at once: the first list stored is the one kept.
  auto* made = new (std::nothrow) knamedlist();
  if (!made) return nullptr;
  // When another thread has stored first, the exchange fails and loads that thread's pointer into
  // list; the list made here was never visible to others, so it is deleted and the stored one
  // returned.
  if (attributes_.compare_exchange_strong(list, made, std::memory_order_acq_rel)) return made;
  delete made;
  return list;
}

kresult kstreambase::Close() { return K_OK; }

kresult kstreambase::PutChar(const char* c) {
  int32_t written = 0;
  return Write(c, 1, &written);
}

kresult kstreambase::PutHexByte(uint8_t byte) { return PutHex(byte); }

kresult kstreambase::Write(const void* src, int32_t n, int32_t* written) {
  if (written) *written = 0;
  if (n < 0 || (n > 0 && !src)) return K_BADARG;
  const char* p = static_cast<const char*>(src);
  for (int32_t i = 0; i < n; ++i) {
    kresult r = PutChar(p + i);
    if (r != K_OK) return r;
    // Counted only after PutChar succeeds, so a failure leaves the number of bytes really passed
    // on: if the third of five fails, *written is 2.
    if (written) ++*written;
  }
  return K_OK;
}

// A zero byte in the data and a failed read look the same to the caller, so this suits text only;
// ReadChar tells them apart.
char kstreambase::GetChar() {
  char c = 0;
  return ReadChar(&c) == K_OK ? c : 0;
}

kresult kstreambase::ReadChar(char* c) {
  int32_t count = 0;
  return Read(c, 1, &count);
}

kresult kstreambase::ReadUntil(kstring* out, const char* delimiters, char* found) {
  if (found) *found = 0;
  if (!out) return K_FAIL;
  out->Clear();
  for (;;) {
    char c = GetChar();
    if (c == 0) break;
    // The zero test above must come first, because strchr given 0 would match the terminator of
    // the delimiter list.
    if (delimiters && std::strchr(delimiters, c)) {
      if (found) *found = c;
      return K_OK;
    }
    if (out->PutCharValue(c) != K_OK) return K_FAIL;
  }
  // Reached without a delimiter: "ab" followed by the end gives K_OK with *found still 0, while an
  // immediate end gives K_FAIL. A delimiter as the first byte gives K_OK with an empty out.
  return out->GetLength() > 0 ? K_OK : K_FAIL;
}

kresult kstreambase::Read(void* dst, int32_t n, int32_t* count) {
  if (n < 0 || (n > 0 && !dst)) return K_BADARG;
  char* p = static_cast<char*>(dst);
  for (int32_t i = 0; i < n; ++i) {
    kresult r = ReadChar(p + i);
    if (r != K_OK) return r;
    if (count) ++*count;
  }
  return K_OK;
}

kresult kstreambase::Rewind() { return Seek(0, 0); }

kresult kstreambase::SeekEnd() { return Seek(0, 2); }

kresult kstreambase::Seek(int32_t, int32_t) { return K_FAIL; }

kresult kstreambase::Tell(int32_t*) { return K_FAIL; }

kresult kstreambase::GetSize(int32_t* size) {
  int32_t here = 0;
  kresult r = Tell(&here);
  if (r != K_OK) return r;
  r = SeekEnd();
  if (r != K_OK) return r;
  int32_t end = 0;
  r = Tell(&end);
  // The position is put back before the result of Tell is looked at, so a failed Tell does not
  // leave the stream at its end.
  kresult back = Seek(here, 0);
  if (r != K_OK) return r;
  if (back != K_OK) return back;
  if (size) *size = end;
  return K_OK;
}

kresult kstreambase::CopyFrom(kstreambase* src) {
  if (!src) return K_BADARG;
  int32_t size = 0;
  kresult r = src->GetSize(&size);
  if (r != K_OK) return r;
  // GetSize restores the old position, which may be anywhere, so the source is rewound to match
  // the full size being copied.
  r = src->Rewind();
  if (r != K_OK) return r;
  return CopyBytes(src, static_cast<uint32_t>(size));
}

kresult kstreambase::LoadFile(const char* path) {
  if (!path || !*path) return K_BADARG;
  kfilestream file;
  kresult r = file.Open(path, "rb");
  if (r != K_OK) return r;
  return CopyFrom(&file);
}

kresult kstreambase::CopyBytes(kstreambase* src, uint32_t n) {
  if (!src) return K_BADARG;
  constexpr uint32_t kStep = 4096;
  char buffer[kStep];
  while (n > 0) {
    // Copying 10,000 bytes takes steps of 4096, 4096 and 1808.
    int32_t step = static_cast<int32_t>(n > kStep ? kStep : n);
    int32_t got = 0;
    kresult r = src->Read(buffer, step, &got);
    // A reported count outside 0 to step cannot be used as a length; it becomes the whole step
    // after a successful read and nothing after a failed one.
    if (got < 0 || got > step) got = r == K_OK ? step : 0;
    if (r != K_OK) {
      if (got > 0) {
        int32_t written = 0;
        (void)Write(buffer, got, &written);  // what came before the read failed; its error is the answer
      }
      return r;
    }
    int32_t written = 0;
    r = Write(buffer, step, &written);
    if (r != K_OK) return r;
    n -= static_cast<uint32_t>(step);
  }
  return K_OK;
}

kresult kstreambase::Append(const char* text) {
  if (!text || !*text) return K_OK;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT32_MAX)) return K_BADARG;
  int32_t written = 0;
  return Write(text, static_cast<int32_t>(n), &written);
}

// Numbers are written as printf writes them in the C locale ("%i", "%" PRId64, "%0.16g"); to_chars
// gives the same characters without parsing a format (values are written on every assignment).
namespace {
// to_chars writes no terminating zero, so the length comes from its end pointer and Append could
// not be used.
[[nodiscard]] kresult write_chars(kstreambase* out, const char* text, const char* end) {
  int32_t written = 0;
  return out->Write(text, static_cast<int32_t>(end - text), &written);
}
}  // namespace

kresult kstreambase::AppendInt(int32_t value) {
  char text[16];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return write_chars(this, text, r.ptr);
}

kresult kstreambase::AppendInt64(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return write_chars(this, text, r.ptr);
}

kresult kstreambase::AppendDouble(double value) {
  char text[40];
  if (!std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%0.16g", value);
    return Append(text);
  }
  // Sixteen significant digits in general form, without trailing zeros: 0.1 gives "0.1" and 1e20
  // gives "1e+20".
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
  return write_chars(this, text, r.ptr);
}

kresult kstreambase::AppendFormatted(double value, const char* format) {
  if (!format || !*format) return K_OK;
  char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
  if (n <= 0) return K_OK;
  // snprintf returns the length the full text would have had, which can exceed the buffer; Append
  // measures what is really there, at most 511 characters.
  return Append(text);
}

kresult kstreambase::AppendBool(bool value) { return Append(value ? "1" : "0"); }

kresult kstreambase::PutCharValue(char c) { return PutChar(&c); }

kresult kstreambase::PutHex(uint8_t byte) {
  static const char digits[] = "0123456789abcdef";
  // High half first: 0x3f gives '3', then 'f'.
  int32_t r = PutCharValue(digits[byte >> 4]);
  if (r != K_OK) return K_FAIL;
  return PutCharValue(digits[byte & 15]);
}

kresult kstreambase::AppendQuoted(const char* text) {
  kresult r = PutCharValue('"');
  if (r != K_OK) return r;
  for (const char* p = text ? text : ""; *p; ++p) {
    // A nonzero letter means the character is written as a backslash and that letter; zero means
    // it goes out unchanged.
    char letter = escape_letter(*p);
    if (letter) {
      r = PutCharValue('\\');
      if (r == K_OK) r = PutCharValue(letter);
    } else {
      r = PutCharValue(*p);
    }
    if (r != K_OK) return r;
  }
  return PutCharValue('"');
}

kresult kstreambase::ParseLiteral(const char* text) {
  if (!text) return K_BADARG;
  const char* b = text;
  const char* e = text + std::strlen(text);
  while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
  // At least two characters are required, so that a lone quote is not taken as both the opening
  // and the closing one.
  if (e - b < 2 || (*b != '"' && *b != '\'') || e[-1] != *b) return K_BADARG;
  // Copy first: the text may lie in this very stream's buffer.
  std::string inner(b + 1, e - 1);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    // A backslash that is last, or whose next character has no escape meaning, falls through and
    // is kept as ordinary text.
    if (c == '\\' && i + 1 < inner.size()) {
      char plain = unescape_letter(inner[i + 1]);
      if (plain) {
        out.push_back(plain);
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  if (out.empty()) return K_OK;
  if (out.size() > static_cast<size_t>(INT32_MAX)) return K_BADARG;
  int32_t written = 0;
  return Write(out.data(), static_cast<int32_t>(out.size()), &written);
}
