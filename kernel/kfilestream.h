// kfilestream: a kernel stream on a standard I/O file (its own or a borrowed one such as stdin).
#pragma once
#include <cstdint>
#include <cstdio>

#include "kernel/kdevstream.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

// Transfers go straight to the runtime library: the device base's blocking and time-outs do not apply.
class kfilestream : public kdevstream {
 public:
  kfilestream();
  ~kfilestream() override;

  // Closes first; a mode beginning with "w" becomes "wb", one beginning with "r" becomes "rb", others
  // are used as given. K_BADARG for an empty path or mode, K_NOOPEN when the file cannot be opened.
  [[nodiscard]] kresult Open(const char* path, const char* mode);
  // Wraps an open file that this stream does not own (it is flushed, not closed, by Close).
  void SetFile(FILE* file);
  FILE* GetFile() const { return file_; }
  kstring* GetPath() { return &path_; }
  kstring* GetMode() { return &mode_; }

  kresult Close() override;
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* count) override;  // K_FAIL on a short write
  [[nodiscard]] kresult Read(void* dst, int32_t n, int32_t* count) override;         // K_FAIL on a short read
  [[nodiscard]] kresult Seek(int32_t offset, int32_t whence) override;
  [[nodiscard]] kresult Tell(int32_t* pos) override;  // 1 past 2 GiB: positions are 32-bit
  [[nodiscard]] kresult ReadSome(void* dst, int32_t n, int32_t* count) override;
  [[nodiscard]] kresult WriteSome(const void* src, int32_t n, int32_t* count) override;

 private:
  bool owns_ = false;
  FILE* file_ = nullptr;
  kstring path_;
  kstring mode_;
};
