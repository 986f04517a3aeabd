// bytes: an object whose value is raw bytes (script name "bytes"), NUL bytes included.
#include "kernel/i_bytes.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

kresult bytes::SetFromString(kstring* src) {
  SetFlag(OBJ_MODIFIED, true);
  if (src == this) return K_OK;
  (void)Clear();
  if (!src || src->GetLength() <= 0) return K_OK;
  int32_t written = 0;
  return Write(src->GetData(), static_cast<int32_t>(src->GetLength()), &written);
}

object* bytes_factory() { return new (std::nothrow) bytes(); }

kresult register_bytes_class() { return register_class("bytes", "object", bytes_factory) ? K_OK : K_FAIL; }
