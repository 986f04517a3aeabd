// riffwriter: writes one RIFF chunk and patches its size; little-endian helpers, four-character codes, INFO list.
#include "sos/vekpix/media/riffwriter.h"

#include <cstring>
#include <ctime>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/platform/sysinfo.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

namespace {

// Writes RIFF chunks to a seekable stream in two ways. A riffwriter brackets a body of unknown
// length: Begin leaves room for the size, and End goes back to fill it in. write_riff_chunk serves
// a body whose length is known beforehand, and write_info_list nests such chunks inside a
// riffwriter list. Errors of body writes reach End only if the caller passes them to Note.
bool is_tag(const char* tag) { return tag != nullptr && strlen(tag) == 4; }

}  // namespace

// A later VX_OK cannot clear a kept error. The caller gets err itself, even when an earlier error
// stays in status.
kresult riffwriter::Note(kresult err) {
  if (err != VX_OK && status == VX_OK) status = err;
  return err;
}

kresult riffwriter::Begin(const char* tag, basestream* out) {
  // The error is stored as well as returned, so a following End gives it back without touching the
  // stream.
  if (!is_tag(tag) || out == nullptr) return status = VX_BADARG;
  stream = out;
  body_size = 0;
  uint64_t at = 0;
  kresult rc = out->Tell(&at);
  if (rc == VX_OK) {
    // The chunk may begin anywhere in the stream, for instance inside another chunk, so every
    // later seek is relative to this position.
    start = static_cast<int64_t>(at);
    rc = out->Write(tag, 4, nullptr);
  }
  if (rc == VX_OK) rc = write_uint32_le(out, 0);
  return status = rc;
}

kresult riffwriter::End() {
  if (status != VX_OK) return status;
  if (stream == nullptr) return status = VX_BADARG;
  uint64_t e = 0;
  kresult rc = stream->Tell(&e);
  if (rc == VX_OK) {
    // The 8 bytes are the tag and the size field. With start 100 and a 5-byte body, e is 113 and
    // body_size 5; the pad moves the end to 114, and the size field receives 114 - 100 - 8 = 6. So
    // body_size leaves the pad out and the stored size counts it.
    body_size = static_cast<int64_t>(e) - start - 8;
    if (e & 1) {
      char zero = 0;
      rc = stream->Write(&zero, 1, nullptr);
    }
  }
  uint64_t e2 = 0;
  if (rc == VX_OK) rc = stream->Tell(&e2);
  if (rc == VX_OK) rc = stream->Seek(start + 4, 0);
  if (rc == VX_OK) rc = write_uint32_le(stream, static_cast<uint32_t>(static_cast<int64_t>(e2) - start - 8));
  // Back to the end of the chunk, so that the next write follows it instead of overwriting the
  // body.
  if (rc == VX_OK) rc = stream->Seek(static_cast<int64_t>(e2), 0);
  if (rc == VX_OK) end = static_cast<int64_t>(e2);
  return status = rc;
}

// data must hold at least body_size bytes, the length measured by End. The size field and the pad
// stay as they are, and a failure here is returned but not kept in status.
kresult riffwriter::RewriteBody(const void* data) {
  if (status != VX_OK) return status;
  if (stream == nullptr || (data == nullptr && body_size > 0)) return VX_BADARG;
  uint64_t at = 0;
  kresult rc = stream->Tell(&at);
  if (rc == VX_OK) rc = stream->Seek(start + 8, 0);
  if (rc == VX_OK && body_size > 0) rc = stream->Write(data, static_cast<uint64_t>(body_size), nullptr);
  // The position is restored even after a failed write, whose error then takes precedence.
  kresult back = stream->Seek(static_cast<int64_t>(at), 0);
  return rc != VX_OK ? rc : back;
}

// Shifting makes the byte order independent of the processor: 0x01020304 is written as 04 03 02
// 01.
kresult write_uint32_le(basestream* out, uint32_t v) {
  if (out == nullptr) return VX_BADARG;
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return out->Write(b, 4, nullptr);
}

// On failure v is left unchanged, so it must not be used without checking the result.
kresult read_uint32_le(basestream* in, uint32_t* v) {
  if (in == nullptr || v == nullptr) return VX_FAIL;
  uint8_t b[4];
  uint64_t got = 0;
  int32_t rc = in->Read(b, 4, &got);
  if (rc != VX_OK || got != 4) return VX_FAIL;
  *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
       static_cast<uint32_t>(b[3]) << 24;
  return VX_OK;
}

// A zero byte ends the text early and leaves the upper bytes zero: "ab" gives 0x00006261, and null
// gives 0. The cast to uint8_t keeps characters above 127 from spreading sign bits over the code.
uint32_t text_to_fourcc(const char* text) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && text != nullptr && text[i] != 0; ++i)
    code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return code;
}

void fourcc_to_text(uint32_t code, dynstring* out) {
  if (out == nullptr) return;
  out->Clear();
  static const char kPlain[] = "\"'+-/*=;.:,?!";
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    uint8_t c = static_cast<uint8_t>(code >> (8 * i));
    // Room for the longest piece: a comma, two hexadecimal digits and the terminating zero.
    char piece[4] = {};
    int n = 0;
    if (i > 0) piece[n++] = ',';
    // strchr also finds the terminating zero of kPlain, so a zero byte is excluded first and comes
    // out as "00". The code 1 reads "01,00,00,00".
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c != 0 && strchr(kPlain, c) != nullptr);
    if (plain) {
      piece[n++] = static_cast<char>(c);
    } else {
      piece[n++] = kHex[c >> 4];
      piece[n++] = kHex[c & 15];
    }
    out->Append(piece);
  }
}

kresult write_riff_chunk(basestream* out, const char* tag, const void* data, int32_t n) {
  // This test comes first, so an empty body succeeds even with null data or a bad tag.
  if (n < 1) return VX_OK;
  if (out == nullptr || !is_tag(tag) || data == nullptr) return VX_BADARG;
  uint64_t put = 0;
  if (out->Write(tag, 4, nullptr) != VX_OK) return VX_FAIL;
  if (write_uint32_le(out, static_cast<uint32_t>(n)) != VX_OK) return VX_FAIL;
  if (out->Write(data, static_cast<uint64_t>(n), &put) != VX_OK || put != static_cast<uint64_t>(n)) return VX_FAIL;
  // The pad is not counted in the size written above, which stays n.
  if (n & 1) {
    char zero = 0;
    if (out->Write(&zero, 1, nullptr) != VX_OK) return VX_FAIL;
  }
  return VX_OK;
}

kresult write_riff_text_chunk(basestream* out, const char* tag, const char* text) {
  // The terminating zero of an odd-length text is written as part of the data.
  size_t len = text != nullptr ? strlen(text) : 0;
  if (len == 0) return VX_OK;
  if (len > INT32_MAX - 1) return VX_BADARG;
  // "abc" is written as 4 bytes with its zero, "abcd" as 4 bytes without one.
  return write_riff_chunk(out, tag, text, static_cast<int32_t>(len + (len % 2)));
}

namespace {

// The trimmed value of key, or an empty text when the key is missing.
void trimmed_property(stringdict* properties, const char* key, dynstring* out) {
  // Clearing first keeps the value of the previous key from showing up under a missing one.
  out->Clear();
  if (properties == nullptr) return;
  dynstring raw;
  if (properties->Get(key, &raw) != VX_OK) return;
  out->SetTrimmed(raw.GetText());
}

}  // namespace

kresult write_info_list(basestream* out, stringdict* properties) {
  if (out == nullptr) return VX_FAIL;
  riffwriter list;
  // After a failed Begin, End only returns the kept error.
  if (list.Begin("LIST", out) != VX_OK) return list.End();
  list.Note(out->Write("INFO", 4, nullptr));  // the first error is kept for End
  dynstring value;
  static const char* const kTexts[3][2] = {{"Title", "INAM"}, {"Comment", "ICMT"}, {"Copyright", "ICOP"}};
  for (const auto& item : kTexts) {
    trimmed_property(properties, item[0], &value);
    if (value.HasText()) list.Note(write_riff_text_chunk(out, item[1], value.GetText()));
  }
  trimmed_property(properties, "CreationEngineer", &value);
  // Without an engineer in the properties, the system's user name stands in; if that fails too, no
  // "IENG" chunk is written.
  if (!value.HasText()) {
    value.Clear();
    if (get_system_info(SYSINFO_USER_NAME, &value) != VX_OK) value.Clear();
  }
  if (value.HasText()) list.Note(write_riff_text_chunk(out, "IENG", value.GetText()));
  value.Clear();
  if (properties == nullptr || properties->Get("CreationSoftware", &value) != VX_OK || !value.HasText())
    value.SetText(" kernel 0.960");
  list.Note(write_riff_text_chunk(out, "ISFT", value.GetText()));
  time_t now = time(nullptr);
  struct tm local;
  char created[64] = "";
  // asctime_r gives 25 characters ending in a newline for a four-digit year, so the chunk holds 26
  // bytes with the zero. On failure the text is empty and the chunk is left out.
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, created) == nullptr) created[0] = 0;
  list.Note(write_riff_text_chunk(out, "ICRD", created));
  return list.End();
}
