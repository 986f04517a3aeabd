// System information items of the support library: machine, user, language and standard folders.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class dynstring;

// Items of get_system_info (folders end with "/").
enum : int32_t {
  SYSINFO_CPU = 2,            // processor class, only through get_system_info_text
  SYSINFO_COMPUTER_NAME = 4,
  SYSINFO_OS_NAME = 5,        // system name and release
  SYSINFO_OS_MAJOR = 6,
  SYSINFO_OS_MINOR = 7,
  SYSINFO_TOOLCHAIN = 8,      // "<compiler> (Version 1500)"
  SYSINFO_USER_NAME = 9,
  SYSINFO_LANGUAGE = 10,      // two-letter code
  SYSINFO_PROGRAM_FILES = 11, // $ProgramFiles, else the documents folder
  SYSINFO_DOCUMENTS = 12,
  SYSINFO_DESKTOP = 13,
  SYSINFO_SYSTEM_FOLDER = 14, // the Windows folder: none here (29)
  SYSINFO_FONTS = 15,
  SYSINFO_DRIVES = 16,        // the shell's drives folder: none here (29)
  SYSINFO_TEMP = 17,
};

// Writes one item's text into out: VX_FAIL for an unknown item (and item 2), VX_NOTFOUND when a folder has no
// path, else the result of storing the text (VX_BADARG for a null out).
kresult get_system_info(int32_t item, dynstring* out);
// Item 2 gives "VEK_SYSINFO_CPU_586" (Pentium class and later), "VEK_SYSINFO_CPU_486" or
// "VEK_SYSINFO_CPU_386"; other items as get_system_info, any failure answered as VX_NOTFOUND.
kresult get_system_info_text(int32_t item, dynstring* out);
