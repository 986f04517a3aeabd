// file: the stream class on a disk file; OpenRead and OpenWrite attach the embedded file stream as
// the stream's device.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_stream.h"
#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"

class file : public stream {
 public:
  using base = stream;
  file() = default;
  ~file() override;

  // OpenRead (path) and OpenWrite (path); other names go to the stream class.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // Closes the embedded file stream and opens path in mode ("rb" or "wb"); on success the file stream
  // becomes the stream's device (not owned by it). false when the path is missing or does not open.
  bool OpenFile(const char* path, const char* mode);
  kfilestream* GetFileStream() { return &file_; }

 private:
  // The device must go before the file stream it points to.
  void DetachFile();

  kfilestream file_;
  a_ref opened_{A_REF_HERE};  // the bool handed out by the last open
};

object* file_factory();
// "file" from "stream"; K_OK, or K_FAIL.
kresult register_file_class();
