// The export preview file: where a preview export is written, and opening it with the desktop's player.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class kstring;

// The preview file's path, "qx7_preview.avi" in the folders "vek" and "preview" of the documents
// folder, the folders made on the way: K_OK, or K_FAIL when the documents folder is unknown or a folder
// cannot be made.
kresult preview_path(kstring* out);
// Opens the preview file with the desktop's program for it, when it exists as a regular file: K_FAIL when
// the path cannot be made, K_NOTFOUND when the desktop has no opener to start, else K_OK whatever the
// opener answers (a missing preview opens nothing).
[[nodiscard]] kresult play_preview_file();
