// Texts of the support library's status codes.
#include "sos/vekpix/status.h"

const char* vx_status_text(int32_t status) {
  switch (status) {
    case VX_OK: return "success";
    case VX_FAIL: return "failure";
    case VX_NOMEM: return "out of memory";
    case VX_NOTFOUND: return "not found";
    case VX_NOROOM: return "no room";
    case VX_END: return "end of data";
    case VX_BADARG: return "bad argument";
    default: return "unknown status";
  }
}
