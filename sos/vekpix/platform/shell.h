// Desktop services: hidden window token, file-type association, shortcuts, web pages, folder paths.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// An opaque window handle for services that want an owner window; nothing is ever shown.
typedef void* window_handle;

// Shell failure codes returned by create_shortcut (0 is success).
constexpr int32_t SHELL_E_FAIL = int32_t(0x80004005u);
constexpr int32_t SHELL_E_INVALIDARG = int32_t(0x80070057u);
// The shell's "no program is associated with the file" (SE_ERR_NOASSOC).
constexpr int32_t SHELL_NO_OPENER = 31;

// A non-null token standing for a hidden top-level window of that class; null for a null or empty name.
window_handle create_hidden_window(const char* class_name);

// File-type associations, per user. Two keys are understood, as the program writes them:
//   "<type>\shell\open\command" (default value "<program> %1"): the desktop entry
//       <data>/applications/qx7-<type>.desktop that opens files of the type with Exec="<program>" %f;
//   ".<ext>" (default value "<type>"): the MIME package <data>/mime/packages/qx7-<ext>.xml that gives
//       files named *.<ext> the type application/x-qx7-<type>.
// <data> is $XDG_DATA_HOME, else ~/.local/share. Any other key, a named value or a name with characters
// other than letters, digits, ".", "_", "+" and "-" gives false. True when the file was written.
bool write_classes_value(const char* sub_key, const char* value_name, const char* text);
// Writes the command key of type_name (program followed by " %1") and then the extension's key; both are
// attempted; true only when both succeeded.
bool register_file_type(const char* type_name, const char* program, const char* extension);

// Writes link_file as a desktop entry (a shortcut) that starts target, with the description as its
// comment. 0, SHELL_E_INVALIDARG for a missing target or link file, SHELL_E_FAIL when it cannot be written.
int32_t create_shortcut(const char* target, const char* link_file, const char* description);

// Shows an http: or https: address in the user's web browser: the opener program ("xdg-open", or the
// program named by QX7_OPENER) is started with the address as its one argument, never through a shell.
// 32 for a null or empty address or one of another kind (or holding control characters); else 0,
// whatever the opener answers.
int32_t open_web_page(const char* url);

// Opens an existing regular file with the desktop's program for its type (the shell verb "open"): the
// opener is started with the file's full path as its one argument, never through a shell. 32 for a null
// or empty path or one holding control characters, 2 when it is no existing regular file,
// SHELL_NO_OPENER when the opener cannot be started (no desktop program to open files with); else 0,
// whatever the opener answers.
int32_t open_file_with_shell(const char* path);

// Creates every missing folder along the path ("/" and "\" separate levels; a level ending with ":" is
// skipped). VX_OK when the path is an existing folder at the end, else VX_FAIL with errno saying why
// (ENOTDIR where a file stands on the way); paths over 4,095 characters give VX_FAIL.
[[nodiscard]] kresult ensure_directory_path(const char* path);
