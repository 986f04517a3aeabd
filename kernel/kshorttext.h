// kshorttext: a zero-terminated text held in place up to 23 characters, on the heap beyond.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The texts of references (their names and types) are short and are set on every attachment: a copy
// of known length into room held in place, without the general replace of std::string.
class kshorttext {
 public:
  kshorttext() { local_[0] = 0; }
  ~kshorttext() {
    if (data_ != local_) delete[] data_;
  }
  kshorttext(const kshorttext&) = delete;
  kshorttext& operator=(const kshorttext&) = delete;

  const char* c_str() const { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    data_[0] = 0;
  }
  // The text given may lie in this one's own room.
  void assign(const char* text, size_t length) {
    if (length > kMost) length = kMost;  // a kernel text is below 2 GiB: never cut in practice
    if (length > capacity_) Grow(text, length);
    else std::memmove(data_, text, length);
    data_[length] = 0;
    size_ = static_cast<uint32_t>(length);
  }
  void assign(const char* text) { assign(text, std::strlen(text)); }
  // Equal to the zero-terminated text (a held text has no zero inside it).
  bool equals(const char* text) const { return std::strcmp(data_, text) == 0; }
  bool equals(const char* text, size_t length) const {
    return size_ == length && std::memcmp(data_, text, length) == 0;
  }

 private:
  static constexpr size_t kLocal = 23;
  static constexpr size_t kMost = 0x7fffffff;

  // Room for length characters (and the zero) with the text copied in: a new block, then the old one
  // goes (the text may be in it).
  void Grow(const char* text, size_t length) {
    char* block = new char[length + 1];
    std::memcpy(block, text, length);
    if (data_ != local_) delete[] data_;
    data_ = block;
    capacity_ = static_cast<uint32_t>(length);
  }

  char* data_ = local_;
  uint32_t size_ = 0;  // names and types of references: far below 4 GiB
  uint32_t capacity_ = kLocal;
  char local_[kLocal + 1];
};
