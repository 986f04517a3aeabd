// ktoken: error reports that name the token's line.
#include "kernel/k_token.h"

#include "kernel/ktext/ktext.h"

int32_t ktoken::ReportError(const char* source_path, const char* message) {
  return report_error(source_path ? source_path : "?", line_, message ? message : "?");
}
