// The text files of the scrolling text effects: the safe read, the decoding and the split into lines.
#include "plugin/mmeditor/effects/signalgen/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sos/vekpix/mutex.h"

namespace {

mutex& folder_lock() {
  static mutex lock;
  return lock;
}

std::string& folder_text() {
  static std::string folder;
  return folder;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int64_t mtime_of(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A continuation byte 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

void set_text_file_folder(const char* folder) {
  scopedlock hold(&folder_lock());
  folder_text().assign(folder ? folder : "");
}

kresult resolve_text_file(std::string_view name, std::string* out) {
  if (!out) return K_BADARG;
  out->clear();
  if (name.empty()) return K_EMPTY;
  if (name.front() == '/') {
    out->assign(name);
    return K_OK;
  }
  scopedlock hold(&folder_lock());
  const std::string& folder = folder_text();
  if (folder.empty()) return K_NOTFOUND;
  out->assign(folder);
  if (out->back() != '/') out->push_back('/');
  out->append(name);
  return K_OK;
}

void decode_text_file(std::string_view bytes, std::string* out) {
  out->clear();
  size_t i = 0;
  const size_t n = bytes.size();
  if (n >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // the byte order mark
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out->push_back(b == 0 ? '?' : static_cast<char>(b));
      i++;
      continue;
    }
    // The sequence's length and the range its second byte must lie in (which excludes overlong forms,
    // surrogates and code points above U+10FFFF).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // The longest valid start of a sequence counts as one replaced character.
    size_t got = 1;
    bool valid = len > 0;
    for (; valid && got < len; got++) {
      if (i + got >= n) {
        valid = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[i + got]);
      if (got == 1 ? (c < lo || c > hi) : !is_continuation(c)) {
        valid = false;
        break;
      }
      cp = cp << 6 | (c & 0x3F);
    }
    if (valid && cp <= 0xFF)
      out->push_back(static_cast<char>(cp));
    else
      out->push_back('?');
    i += got;
  }
}

void split_text_lines(std::string* text, std::vector<text_line>* lines) {
  lines->clear();
  size_t begin = 0, end = text->size();
  while (begin < end && is_blank((*text)[begin])) begin++;
  while (end > begin && is_blank((*text)[end - 1])) end--;
  if (begin == end) return;
  size_t pos = begin;
  for (;;) {
    size_t stop = text->find('\n', pos);
    if (stop == std::string::npos || stop > end) stop = end;
    size_t a = pos, b = stop;
    while (a < b && is_blank((*text)[a])) a++;
    while (b > a && is_blank((*text)[b - 1])) b--;
    lines->push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b - a)});
    (*text)[b] = 0;  // b <= stop, which is the newline, white space or the end
    if (stop >= end) break;
    pos = stop + 1;
  }
}

void text_file::Forget() {
  have = false;
  path.clear();
  text.clear();
}

kresult text_file::Refresh(std::string_view name, bool* changed) {
  if (changed) *changed = false;
  struct stat st {};
  kresult r = resolve_text_file(name, &wanted);
  if (r == K_OK) {
    if (stat(wanted.c_str(), &st) != 0)
      r = K_NOTFOUND;
    else if (!S_ISREG(st.st_mode))
      r = K_FAIL;  // a FIFO, a device, a folder: never opened
    else if (static_cast<uint64_t>(st.st_size) > kMaxTextFileBytes)
      r = K_RANGE;
  }
  if (r != K_OK) {
    Forget();
    return r;
  }
  if (have && wanted == path && st.st_size == size && mtime_of(st) == mtime_ns) return K_OK;
  have = false;
  path.assign(wanted);
  r = Read(changed);
  if (r != K_OK) Forget();
  return r;
}

kresult text_file::Read(bool* changed) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return K_NOOPEN;
  struct stat st {};
  kresult r = K_OK;
  // The descriptor is checked again: the name may have been given another file since it was looked at.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    r = K_FAIL;
  else if (static_cast<uint64_t>(st.st_size) > kMaxTextFileBytes)
    r = K_RANGE;
  size_t got = 0;
  if (r == K_OK) {
    // One byte more than the cap shows a file that grew beyond it while it was read.
    bytes.resize(kMaxTextFileBytes + 1);
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r = K_FAIL;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (r == K_OK && got > kMaxTextFileBytes) r = K_RANGE;
  }
  close(fd);
  reads++;
  if (r != K_OK) return r;
  decode_text_file(std::string_view(bytes.data(), got), &text);
  size = st.st_size;
  mtime_ns = mtime_of(st);
  have = true;
  if (changed) *changed = true;
  return K_OK;
}
