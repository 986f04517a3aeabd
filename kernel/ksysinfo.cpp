// Kernel system information: answered from the platform layer's machine facts and standard folders.
#include "kernel/ksysinfo.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "sos/vekpix/platform/specialfolders.h"

bool is_admin() {
  static const bool admin = running_as_admin();
  return admin;
}

static bool program_files_folder(std::string* out) {
  const char* v = std::getenv("ProgramFiles");
  if (v && *v) {
    *out = v;
    if (out->back() != '/') *out += '/';
    return true;
  }
  // The administrator's choice is the root of the system drive.
  struct stat st;
  if (is_admin() && stat("/", &st) == 0 && S_ISDIR(st.st_mode)) {
    *out = "/";
    return true;
  }
  return documents_folder(out);
}

kresult system_info_text(int32_t index, kstring* out) {
  if (!out) return K_BADARG;
  std::string text;
  bool ok = false;
  switch (index) {
    case 5:
      text = std::string(toolchain_name()) + " (Version 1500)";
      ok = true;
      break;
    case 6: ok = computer_name(&text); break;
    case 7: ok = os_version_name(&text); break;
    case 8: ok = os_version_number(0, &text); break;
    case 9: ok = os_version_number(1, &text); break;
    case 11: ok = user_name(&text); break;
    case 12:
      text = user_language_code();
      ok = true;
      break;
    case 13: ok = documents_folder(&text); break;
    case 14: ok = desktop_folder(&text); break;
    case 15: ok = program_files_folder(&text); break;
    case 17: ok = fonts_folder(&text); break;
    default: break;  // 16 (the Windows folder) and 18 (the shell's drives folder) have no path here
  }
  if (!ok) return K_NOTFOUND;
  return out->SetText(text.c_str());
}
