// chunk64writer: writes one chunk of the 64-bit chunk container and patches its size at the end.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class basestream;

// Begin writes the tag and a zero 64-bit size, the caller writes the body (for a container: the nested
// writers' chunks), End patches the size. The status is sticky: after a failed step End reports the
// first error and patches nothing.
class chunk64writer {
 public:
  chunk64writer() = default;
  virtual ~chunk64writer() = default;

  // VX_BADARG unless tag has exactly 4 characters and out is given.
  kresult Begin(const char* tag, basestream* out);
  kresult End();

  kresult status = VX_FAIL;
  basestream* stream = nullptr;
  int64_t start = 0;
  int64_t end = 0;
};
