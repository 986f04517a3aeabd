// The export preview file: where a preview export is written, and opening it with the desktop's player.
#pragma once
#include <cstdint>

class kstring;

// The preview file's path, "qx7_preview.avi" in the folders "vek" and "preview" of the documents
// folder, the folders made on the way: 0, or 1 when the documents folder is unknown or a folder cannot
// be made.
[[nodiscard]] int32_t preview_path(kstring* out);
// Opens the preview file with the desktop's program for it, when it exists as a regular file: 1 when
// the path cannot be made, else 0 whatever the opener answers (a missing preview opens nothing).
int32_t play_preview_file();
