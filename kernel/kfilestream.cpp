// kfilestream: file access through the runtime library.
#include "kernel/kfilestream.h"

#include <climits>

#include "sos/ktext/kresult.h"

// Carries the stream calls over to one C FILE, which is either opened and closed here, or lent
// through SetFile and then only flushed. Open and SetFile both go through Close first, so at most
// one file is attached, and a failed Open leaves the stream with none. Without a file, transfers
// and positioning return K_FAIL.
kfilestream::kfilestream() : kdevstream(nullptr), path_(nullptr, 16), mode_(nullptr, 16) {}

kfilestream::~kfilestream() { kfilestream::Close(); }  // a destructor has no one to tell

kresult kfilestream::Open(const char* path, const char* mode) {
  Close();
  if (!path || !*path || !mode || !*mode) return K_BADARG;
  const char* use = mode[0] == 'w' ? "wb" : mode[0] == 'r' ? "rb" : mode;
  FILE* f = std::fopen(path, use);
  if (!f) return K_NOOPEN;
  file_ = f;
  owns_ = true;
  path_.SetText(path);
  mode_.SetText(use);
  return K_OK;
}

void kfilestream::SetFile(FILE* file) {
  Close();
  file_ = file;
  owns_ = false;
}

kresult kfilestream::Close() {
  path_.Clear();
  mode_.Clear();
  if (file_) {
    // The flush comes before the ownership test, so a borrowed file also has its buffered output
    // written when the stream lets go of it.
    std::fflush(file_);
    if (owns_) std::fclose(file_);
    file_ = nullptr;
  }
  owns_ = false;
  return K_OK;
}

kresult kfilestream::Write(const void* src, int32_t n, int32_t* count) {
  if (count) *count = 0;
  if (!file_) return K_FAIL;
  if (n < 0 || (n > 0 && !src)) return K_BADARG;
  size_t put = n > 0 ? std::fwrite(src, 1, static_cast<size_t>(n), file_) : 0;
  if (count) *count = static_cast<int32_t>(put);
  return put == static_cast<size_t>(n) ? K_OK : K_FAIL;
}

kresult kfilestream::Read(void* dst, int32_t n, int32_t* count) {
  if (count) *count = 0;
  if (!file_) return K_FAIL;
  if (n < 0 || (n > 0 && !dst)) return K_BADARG;
  // A short read still reports its size: asking for 10 bytes with 4 left sets count to 4 and
  // returns K_FAIL, so a caller at the end of a file has to look at count.
  size_t got = n > 0 ? std::fread(dst, 1, static_cast<size_t>(n), file_) : 0;
  if (count) *count = static_cast<int32_t>(got);
  return got == static_cast<size_t>(n) ? K_OK : K_FAIL;
}

kresult kfilestream::Seek(int32_t offset, int32_t whence) {
  if (!file_) return K_FAIL;
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  return std::fseek(file_, offset, w) == 0 ? K_OK : K_FAIL;
}

kresult kfilestream::Tell(int32_t* pos) {
  if (!file_) return K_FAIL;
  long p = std::ftell(file_);
  if (p < 0 || p > INT32_MAX) return K_FAIL;
  if (pos) *pos = static_cast<int32_t>(p);
  return K_OK;
}

kresult kfilestream::ReadSome(void* dst, int32_t n, int32_t* count) { return Read(dst, n, count); }

kresult kfilestream::WriteSome(const void* src, int32_t n, int32_t* count) { return Write(src, n, count); }
