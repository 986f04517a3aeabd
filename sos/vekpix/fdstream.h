// fdstream: a stream over a file descriptor of the low-level file interface, always binary, with
// 64-bit positions; large transfers are split into pieces the system accepts.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/basestream.h"

class fdstream : public basestream {
 public:
  fdstream() = default;
  ~fdstream() override;  // CloseFile

  // VX_FAIL when no file is open; otherwise reads until n bytes came, the file ends or an error: the count
  // receives what came, and the result is 0 only when all n came.
  [[nodiscard]] kresult Read(void* dst, uint64_t n, uint64_t* count) override;
  // The same for writing.
  [[nodiscard]] kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  [[nodiscard]] kresult Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] kresult Tell(uint64_t* position) override;
  kresult Close() override;  // CloseFile

  // Opens the file read-only; VX_OK, VX_FAIL when it cannot be opened, VX_BADARG for a null path.
  [[nodiscard]] virtual kresult OpenRead(const char* path);
  // Opens read-write, created when missing (0666 less the umask) and truncated when present. A
  // symbolic link at path is not followed: the open fails.
  [[nodiscard]] virtual kresult OpenWrite(const char* path);
  // Opens a new temporary file beside path for writing; Commit puts it in place of path, so readers of
  // path never see a half-written file and a failed write leaves the former file as it was. Closing
  // without Commit deletes the temporary file.
  [[nodiscard]] kresult OpenReplace(const char* path);
  // For a stream opened by OpenReplace: flushes the file to disk, closes it and renames it over its
  // target (VX_FAIL when that fails, and the temporary file is deleted). Otherwise the same as CloseFile.
  kresult Commit();
  virtual kresult CloseFile();

  int32_t GetDescriptor() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Why the file failed: the error number (errno) of the first system call that failed since the last
  // open began (that open, a read, a write, a seek, Commit's flush and rename), 0 when none has. It
  // stays after the file is closed, until the next open.
  int32_t GetError() const { return error_; }

 private:
  [[nodiscard]] kresult Open(const char* path, int flags);
  // Keeps errno as the stream's error unless an earlier one is kept.
  void NoteError();
  int32_t fd_ = -1;
  int32_t error_ = 0;
  heapbuffer target_;  // the file a temporary file replaces on Commit; empty otherwise
};
