// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class dynstring;

// The permission bits a file written at target gets: those of the regular file it replaces, else
// 0666 less the process's umask. Secrets (the stored password, buddy hashes) are written 0600 instead.
uint32_t new_file_mode(const char* target);

// Creates a new empty file named target + ".tmp<pid>.<serial>" in the target's folder, exclusively and
// without following a symbolic link, with the mode new_file_mode gives for the target. VX_OK and its path in
// temp_out; VX_BADARG for a missing argument, VX_FAIL when it cannot be created.
kresult make_temp_file_beside(const char* target, dynstring* temp_out);
// Renames temp over target (atomic within one file system); on failure temp is deleted. VX_OK or VX_FAIL.
kresult replace_file_with(const char* temp, const char* target);
// Removes the temporary files an earlier, interrupted rewrite of target left beside it: names of the
// form target + ".tmp<pid>.<serial>" made by another process and not modified for 10 minutes (a
// rewrite under way keeps writing to its file). Rewrites call it before they make their own.
void remove_stale_temp_files(const char* target);
