// file: the stream class on a disk file; OpenRead and OpenWrite attach the embedded file stream as
// the stream's device.
#include "kernel/i_file.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kname.h"
#include "sos/ktext/kresult.h"

file::~file() { DetachFile(); }

void file::DetachFile() {
  if (GetDevice() == &file_) CloseDevice();
  file_.Close();
}

bool file::OpenFile(const char* path, const char* mode) {
  DetachFile();
  // The path is the caller's own text: opening what it names is the job of this class.
  if (!path || !*path || file_.Open(path, mode) != K_OK) return false;
  return SetDevice(&file_) == K_OK;
}

object* file::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  const char* mode = nullptr;
  switch (method->NameHash()) {
    case kname("OpenRead"):
      if (method->Is("OpenRead")) mode = "rb";
      break;
    case kname("OpenWrite"):
      if (method->Is("OpenWrite")) mode = "wb";
      break;
  }
  if (!mode) return base::CallMethod(process, method, input, output);
  const bool opened = OpenFile(input && input->GetClass() ? input->GetText() : nullptr, mode);
  // The answer is a new bool of its own, not the caller's output.
  if (opened_.Construct("bool", "opened", 0, A_REF_HERE) != K_OK) return nullptr;
  opened_.member->SetBool(opened);
  return opened_.member;
}

object* file_factory() { return new (std::nothrow) file(); }

kresult register_file_class() { return register_class("file", "stream", file_factory) ? K_OK : K_FAIL; }
