// chunk64writer: writes one chunk of the 64-bit chunk container and patches its size at the end.
#include "sos/vekpix/media/chunk64writer.h"

#include <cstring>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/media/chunk64node.h"
#include "sos/ktext/kresult.h"

// Writes a chunk whose size is unknown until its body is done: Begin notes the start and writes a
// 12-byte head with size zero, and End goes back to fill it in. The stream must be seekable, and
// nested writers must End before the outer one.
kresult chunk64writer::Begin(const char* tag, basestream* out) {
  if (tag == nullptr || strlen(tag) != 4 || out == nullptr) return status = VX_BADARG;
  stream = out;
  uint64_t at = 0;
  kresult rc = out->Tell(&at);
  if (rc == VX_OK) {
    start = static_cast<int64_t>(at);
    rc = out->Write(tag, 4, nullptr);
  }
  if (rc == VX_OK) rc = write_uint64_le(out, 0);
  return status = rc;
}

kresult chunk64writer::End() {
  if (status != VX_OK) return status;
  if (stream == nullptr) return VX_BADARG;
  uint64_t e = 0;
  kresult rc = stream->Tell(&e);
  if (rc == VX_OK) {
    end = static_cast<int64_t>(e);
    rc = stream->Seek(start + 4, 0);
  }
  // The head is not counted: start 100 and end 132 give size 20.
  if (rc == VX_OK) rc = write_uint64_le(stream, static_cast<uint64_t>(end - start - 12));
  // Returns to the end so that the next chunk follows this one.
  if (rc == VX_OK) rc = stream->Seek(end, 0);
  return status = rc;
}
