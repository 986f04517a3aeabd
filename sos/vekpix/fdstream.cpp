// fdstream: binary file access through open/read/write/lseek with 64-bit positions.
#include "sos/vekpix/fdstream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/tempfile.h"

namespace {
// One system read or write moves fewer than 2^31 bytes.
constexpr uint64_t FD_PIECE = uint64_t(1) << 30;
}  // namespace

fdstream::~fdstream() { CloseFile(); }

// Reads errno, so it must run straight after the failed call, before another call such as close or
// unlink can change it.
void fdstream::NoteError() {
  if (error_ == 0) error_ = errno;
}

kresult fdstream::Open(const char* path, int flags) {
  if (!path) return VX_BADARG;
  CloseFile();
  error_ = 0;
  name_.SetText(path);
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    NoteError();
    return VX_FAIL;
  }
  fd_ = fd;
  return VX_OK;
}

kresult fdstream::OpenRead(const char* path) { return Open(path, O_RDONLY); }

kresult fdstream::OpenWrite(const char* path) { return Open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW); }

kresult fdstream::OpenReplace(const char* path) {
  if (!path || !*path) return VX_BADARG;
  CloseFile();
  error_ = 0;
  remove_stale_temp_files(path);
  dynstring temp;
  if (const kresult named = temp_path_beside(path, &temp); named != VX_OK) return named;
  // O_EXCL refuses a name that already exists. target_ must still be empty here, because Open
  // calls CloseFile, which would take a filled target_ for an uncommitted file, unlink name_ and
  // empty target_ again.
  const kresult r = Open(temp.GetText(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (r != VX_OK) return r;
  // The finished file has the mode of the file it replaces, or a new file's.
  if (::fchmod(fd_, new_file_mode(path)) != 0) {
    NoteError();
    CloseFile();
    ::unlink(temp.GetText());
    return VX_FAIL;
  }
  if (target_.SetText(path) != VX_OK) {
    CloseFile();
    return VX_NOMEM;
  }
  return VX_OK;
}

kresult fdstream::Commit() {
  // Without a target there is nothing to rename, so this only closes, with no flush to disk.
  if (fd_ < 0 || target_.GetText()[0] == 0) return CloseFile();
  // The flush comes before the rename; otherwise a crash could leave the target's name on contents
  // not yet written to disk.
  bool ok = ::fsync(fd_) == 0;
  if (!ok) NoteError();
  // Some file systems report a delayed write error only at close, so a failure here also prevents
  // the rename.
  if (::close(fd_) != 0) {
    NoteError();
    ok = false;
  }
  fd_ = -1;
  if (ok && ::rename(name_.GetText(), target_.GetText()) == 0) {
    // An empty target_ tells a later CloseFile, also the destructor's, that no temporary file is
    // left to unlink.
    target_.Free();
    return VX_OK;
  }
  if (ok) NoteError();  // the rename's
  ::unlink(name_.GetText());
  target_.Free();
  return VX_FAIL;
}

kresult fdstream::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A replacing file that was not committed is an unfinished write: it goes.
  if (target_.GetText()[0] != 0) {
    ::unlink(name_.GetText());
    target_.Free();
  }
  return VX_OK;
}

kresult fdstream::Close() { return CloseFile(); }

kresult fdstream::Read(void* dst, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (fd_ < 0) return VX_FAIL;
  if (n > 0 && !dst) return VX_BADARG;
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint64_t done = 0;
  while (done < n) {
    // A read of 2.5 GiB asks for 1 GiB, 1 GiB and then 0.5 GiB, as long as each call returns all
    // it was asked for.
    uint64_t piece = n - done < FD_PIECE ? n - done : FD_PIECE;
    ssize_t got = ::read(fd_, d + done, static_cast<size_t>(piece));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) NoteError();
    // 0 is the end of the file: no error is noted, and only the short count shows it.
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  if (count) *count = done;
  // A request for 0 bytes gives VX_FAIL, since done stays 0.
  return done > 0 && done == n ? VX_OK : VX_FAIL;
}

kresult fdstream::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (fd_ < 0) return VX_FAIL;
  if (n > 0 && !src) return VX_BADARG;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint64_t done = 0;
  while (done < n) {
    uint64_t piece = n - done < FD_PIECE ? n - done : FD_PIECE;
    ssize_t put = ::write(fd_, s + done, static_cast<size_t>(piece));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) NoteError();
    if (put <= 0) break;
    done += static_cast<uint64_t>(put);
  }
  if (count) *count = done;
  return done > 0 && done == n ? VX_OK : VX_FAIL;
}

kresult fdstream::Seek(int64_t offset, int32_t whence) {
  if (fd_ < 0) return VX_FAIL;
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (w < 0) return VX_FAIL;
  // Seek(-4, 2) goes to 4 bytes before the end; a position before the start makes lseek fail.
  if (::lseek(fd_, static_cast<off_t>(offset), w) >= 0) return VX_OK;
  NoteError();
  return VX_FAIL;
}

kresult fdstream::Tell(uint64_t* position) {
  if (fd_ < 0) return VX_FAIL;
  if (!position) return VX_BADARG;
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0) return VX_FAIL;
  *position = static_cast<uint64_t>(p);
  return VX_OK;
}
