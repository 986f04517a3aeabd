// System information items of the kernel (items 5 to 18) and the administrator test.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class kstring;

// Writes item index into out: 5 tool chain ("<compiler> (Version 1500)"), 6 computer name, 7 operating
// system and release, 8 major and 9 minor version, 11 user name, 12 language code, 13 documents folder,
// 14 desktop folder, 15 program-files folder, 16 system folder, 17 fonts folder, 18 drives folder.
// Folders end with "/". K_OK when written; K_NOTFOUND for an index it does not answer or a folder that cannot
// be found (16 and 18 have none here); K_BADARG for a null out.
kresult system_info_text(int32_t index, kstring* out);

// True when the program runs with administrator rights (the effective user is root); asked once.
bool is_admin();
