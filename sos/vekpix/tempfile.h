// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sos/ktext/kresult.h"

class dynstring;

// The permission bits a file written at target gets: those of the plain file it replaces, set-user,
// set-group and sticky bits dropped; otherwise (nothing there, or a link, which the rename replaces
// and whose target's mode says nothing about the new file) 0666 less the process's umask, read once
// per run. Secrets (the stored password, buddy hashes) are written 0600 instead.
uint32_t new_file_mode(const char* target);

// The mark that starts the name of every temporary file of ours, and that no user's file has.
constexpr const char kTempFileMark[] = ".qx7-";
// A new name for a temporary file beside target (each call a new serial): in the target's folder,
// kTempFileMark, the target's own name (cut short where the whole would pass the 255 bytes a name may
// have) and ".tmp<pid>.<serial>". VX_OK; VX_BADARG for a missing argument, VX_NOMEM.
[[nodiscard]] kresult temp_path_beside(const char* target, dynstring* temp_out);
// Creates a new empty file named by temp_path_beside, exclusively and without following a symbolic
// link, with the mode new_file_mode gives for the target. VX_OK and its path in temp_out; VX_BADARG
// for a missing argument, VX_FAIL when it cannot be created (errno then says why).
[[nodiscard]] kresult make_temp_file_beside(const char* target, dynstring* temp_out);
// Flushes temp to the disk, renames it over target (atomic within one file system) and flushes the
// folder; on failure temp is deleted. VX_OK, or VX_FAIL with errno saying why.
[[nodiscard]] kresult replace_file_with(const char* temp, const char* target);
// The whole write of a file through a temporary file beside it: made as make_temp_file_beside makes it
// (with mode, unless it is negative, instead of new_file_mode's), filled with the bytes, then put in
// place by replace_file_with. VX_OK; VX_BADARG for a missing argument; K_NOOPEN when the temporary file
// cannot be made (a folder that cannot be written), VX_FAIL when anything after fails (the target is
// then as it was, and no temporary file is left); on either failure errno says why.
[[nodiscard]] kresult write_file_replacing(const char* target, const void* data, size_t size, int32_t mode = -1);
// The whole write of a file that must not replace anything: made and filled as write_file_replacing
// does, then given the target's name only while no file, folder or link has that name (the name is
// taken in one step, so a file that comes meanwhile is never replaced either). VX_OK; VX_BADARG for a
// missing argument; K_EXISTS when the name is taken (nothing written, no temporary file left);
// K_NOOPEN when the temporary file cannot be made; VX_FAIL when anything after fails. errno says why.
[[nodiscard]] kresult write_file_new(const char* target, const void* data, size_t size);
// Removes the temporary files that interrupted rewrites left in target's folder: names that start with
// kTempFileMark and end in ".tmp<pid>.<serial>", also with more such parts (a rewrite of a temporary
// file), made by processes that have ended or not modified for 10 minutes (a rewrite under way keeps
// writing to its file); never this process's own, and never a name without the mark (a user's
// "notes.tmp12.3" stays whatever its age). A folder is swept once per run, at the first rewrite in it (an export of many
// files in one folder reads the folder once): rewrites call it before they make their own file.
void remove_stale_temp_files(const char* target);
