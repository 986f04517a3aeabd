// bytes: an object whose value is raw bytes (script name "bytes"), NUL bytes included.
#include "kernel/i_bytes.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

// The bytes, then the modified flag: the flag hands the finished value over to the auto-save.
kresult bytes::SetFromString(kstring* src) {
  if (src == this) {
    SetFlag(OBJ_MODIFIED, true);
    return K_OK;
  }
  Clear();
  kresult r = K_OK;
  if (src && src->GetLength() > 0) {
    int32_t written = 0;
    r = Write(src->GetData(), static_cast<int32_t>(src->GetLength()), &written);
  }
  SetFlag(OBJ_MODIFIED, true);
  return r;
}

object* bytes_factory() { return new (std::nothrow) bytes(); }

kresult register_bytes_class() { return register_class("bytes", "object", bytes_factory) ? K_OK : K_FAIL; }
