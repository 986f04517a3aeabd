// Test helpers: RIFF chunks built as byte strings, and parsing them from memory.
#pragma once
#include <cstdint>
#include <string>

#include "sos/vekpix/dynstring.h"

namespace rifftest {

inline std::string le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
inline std::string le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

// tag, size, body and a pad byte after an odd body.
inline std::string chunk(const std::string& tag, const std::string& body) {
  return tag + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// A "LIST" (or "RIFF") of a list type and its chunks.
inline std::string list(const std::string& type, const std::string& chunks, const std::string& tag = "LIST") {
  return chunk(tag, type + chunks);
}

// The bytes in a dynstring, rewound: a stream to parse.
inline void load(dynstring* s, const std::string& bytes) {
  (void)s->Clear();
  (void)s->Write(bytes.data(), bytes.size(), nullptr);
  (void)s->Rewind();
}

inline std::string text(const dynstring& s) { return std::string(s.GetText(), s.GetLength()); }

}  // namespace rifftest
