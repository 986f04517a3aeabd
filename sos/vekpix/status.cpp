// Texts of the support library's status codes.
#include "sos/vekpix/status.h"

const char* vx_status_text(int32_t status) {
  switch (status) {
#define VX_STATUS_CASE(code, name, text) \
  case name:                             \
    return text;
    VX_STATUS_CODES(VX_STATUS_CASE)
#undef VX_STATUS_CASE
    default:
      return "unknown status";
  }
}
