// System information items from uname, the password entry, the locale and the XDG folders.
#include "sos/vekpix/platform/sysinfo.h"

#include <cstdlib>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/platform/specialfolders.h"

// Answers numbered system information items as text in a dynstring. get_system_info picks the
// source by item, collects the text in a local string and stores it in out as its last step, so a
// failed lookup leaves out untouched. get_system_info_text sits on top of it: it answers the
// processor item itself and folds the other function's failures into one code.
static std::string with_separator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

kresult get_system_info(int32_t item, dynstring* out) {
  if (!out) return VX_BADARG;
  std::string text;
  switch (item) {
    case SYSINFO_COMPUTER_NAME:
      if (!computer_name(&text)) return VX_FAIL;
      break;
    case SYSINFO_OS_NAME:
      if (!os_version_name(&text)) return VX_FAIL;
      break;
    case SYSINFO_OS_MAJOR:
    case SYSINFO_OS_MINOR:
      // The item is turned into the position of the number within the kernel release.
      if (!os_version_number(item == SYSINFO_OS_MAJOR ? 0 : 1, &text)) return VX_FAIL;
      break;
    case SYSINFO_TOOLCHAIN:
      text = std::string(toolchain_name()) + " (Version 1500)";
      break;
    case SYSINFO_USER_NAME:
      if (!user_name(&text)) return VX_FAIL;
      break;
    case SYSINFO_LANGUAGE:
      text = user_language_code();
      break;
    case SYSINFO_PROGRAM_FILES: {
      const char* v = std::getenv("ProgramFiles");
      // The variable's text may lack the closing "/", while documents_folder already adds it.
      if (v && *v)
        text = with_separator(v);
      else if (!documents_folder(&text))
        return VX_NOTFOUND;
      break;
    }
    case SYSINFO_DOCUMENTS:
      if (!documents_folder(&text)) return VX_NOTFOUND;
      break;
    case SYSINFO_DESKTOP:
      if (!desktop_folder(&text)) return VX_NOTFOUND;
      break;
    case SYSINFO_FONTS:
      if (!fonts_folder(&text)) return VX_NOTFOUND;
      break;
    case SYSINFO_TEMP:
      if (!temp_folder(&text)) return VX_NOTFOUND;
      break;
    case SYSINFO_SYSTEM_FOLDER:
    case SYSINFO_DRIVES:
      return VX_NOTFOUND;
    // SYSINFO_CPU also ends here, since only get_system_info_text handles it.
    default:
      return VX_FAIL;
  }
  return out->SetText(text.c_str());
}

kresult get_system_info_text(int32_t item, dynstring* out) {
  if (item == SYSINFO_CPU) {
    // A null out gives VX_NOTFOUND here, not the VX_BADARG of get_system_info.
    if (!out) return VX_NOTFOUND;
#if defined(__x86_64__) || defined(__i586__) || defined(__i686__)
    return out->SetText("VEK_SYSINFO_CPU_586") == VX_OK ? VX_OK : VX_NOTFOUND;
#elif defined(__i486__)
    return out->SetText("VEK_SYSINFO_CPU_486") == 0 ? 0 : 29;
#else
    return out->SetText("VEK_SYSINFO_CPU_386") == 0 ? 0 : 29;
#endif
  }
  // Callers cannot tell an unknown item from a missing folder or a failed store.
  return get_system_info(item, out) == VX_OK ? VX_OK : VX_NOTFOUND;
}
