// bytes: an object whose value is raw bytes (script name "bytes"), NUL bytes included.
#include "kernel/i_bytes.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kresult.h"

// The bytes, then the modified flag: the flag hands the finished value over to the auto-save.
int32_t bytes::SetFromString(kstring* src) {
  if (src == this) {
    SetFlag(OBJ_MODIFIED, true);
    return K_OK;
  }
  Clear();
  int32_t r = K_OK;
  if (src && src->GetLength() > 0) {
    int32_t written = 0;
    r = Write(src->GetData(), static_cast<int32_t>(src->GetLength()), &written);
  }
  SetFlag(OBJ_MODIFIED, true);
  return r;
}

object* bytes_factory() { return new (std::nothrow) bytes(); }

int32_t register_bytes_class() { return register_class("bytes", "object", bytes_factory) ? K_OK : K_FAIL; }
