// kname: the 32-bit hash under which native script methods are dispatched by name.
#pragma once
#include <cstdint>
#include <string_view>

// FNV-1a over the bytes of the name. constexpr, so that a class's CallMethod can switch on the hash of
// each name it answers (two of its names with the same hash would not compile: duplicate case labels).
constexpr uint32_t kname(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}
