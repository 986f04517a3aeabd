// The video editor's built-in pictures (PNG bytes), drawn by scripts/make_editor_pictures.py: the
// mouse pointer (11x17), the window icon (48x48), the project tree's item icon (32x32) and the logo
// (142x30).
#pragma once

extern const unsigned char editor_pointer_png[229];
extern const unsigned char editor_window_icon_png[443];
extern const unsigned char editor_tree_icon_png[326];
extern const unsigned char editor_logo_png[1043];
