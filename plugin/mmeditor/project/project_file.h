// The project file and the folders around it: the ".qx7" name, the file's one chunk written and read
// back, the search for media that moved with their project, and the dated export folder.
#pragma once
#include <cstdint>
#include <span>

#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "sos/ktext/kresult.h"

class a_ref;
class filefinder;
class kstring;
class timevanda;

// The most entries one search for moved media looks at, and how deep it goes below the project folder.
constexpr uint64_t kMovedMediaEntryLimit = 100000;
constexpr int32_t kMovedMediaDepth = 255;

// True when the name ends with ".qx7" in any case.
bool has_project_extension(const char* name);
// The path a project name is saved under: ".qx7" appended unless it ends so already (any case); a name
// with a folder part ('/' or '\') as it is, else in the documents folder. K_OK, K_BADARG for an empty name,
// K_FAIL when the documents folder is unknown.
kresult project_file_path(const char* name, kstring* out);
// Writes the root as the file's one chunk (no name), through a temporary file beside the target that
// then replaces it: K_OK; K_NOOPEN when the file cannot be made (the former one stays), else the save's or
// the write's failure (the former one stays as well). error (when given) receives the system's error
// number of the file call that failed, else 0.
kresult write_project_file(const char* path, timevanda* root, int32_t* error = nullptr);
// The names a project's unsaved changes may be kept under in one folder: "<name>-unsaved.qx7", then
// "<name>-unsaved-2.qx7" and on to this number.
constexpr int32_t kUnsavedProjectNames = 100;
// Keeps a project's bytes (what a save writes) in a new file when they can be kept nowhere else (the
// display went away): beside the project's own file (null or empty for none), named after it, else in
// the documents folder, named after it or "project". The first free name of kUnsavedProjectNames is
// taken; no file, folder or link of the name is ever written over or followed. K_OK and the path in
// out; else the last failure (K_EXISTS every name taken, K_NOOPEN no file can be made there, K_FAIL
// the write failed), error (when given) the system's error number of the call that failed.
kresult write_unsaved_project(const char* project_file, const char* bytes, size_t size, kstring* out,
                              int32_t* error = nullptr);
// The most a time of a loaded project (an item's MixPoint, ContentLength or ContentOffset) may be from 0:
// 10^12 µs, about 11.6 days. A time beyond is clamped to it as the project loads.
constexpr int64_t kMaxProjectTime = 1000000000000LL;

// The texts of the reasons a project is not loaded, and of the times clamped, entered on the editor's
// class with its other texts.
std::span<const mmeditor_text_entry> project_file_texts();

// Reads a regular file only (a FIFO or a device is never opened for reading, so it cannot block), checks
// its root class first and builds nothing unless it is a MediaMixer; then a fresh root with its members
// and children, each only of the class its slot declares, as many objects as the file's size warrants
// at most (load_budget.h), attached to out. Times beyond kMaxProjectTime are clamped.
// K_OK; K_BADARG not a regular file, K_NOOPEN cannot be opened or read, K_EMPTY empty, K_SHORTREAD cut
// short, K_NOTFOUND not an object file or another root class, K_NOROOM too large or making more objects
// than it may, or the load's failure. note (when given) receives the reason for a refusal, in the editor's
// words, and after a load what it changed (the times clamped), else nothing.
kresult read_project_file(const char* path, a_ref* out, kstring* note = nullptr);
// The same for the bytes of a whole project file (read from its start).
kresult load_project_data(kstring* data, a_ref* out, kstring* note = nullptr);
// Lets a project read by the above go whole: its items hold their parents as their parents hold them, so
// a reference's release alone frees none of them. Each item is detached from its parent first.
void release_project(a_ref* root);
// True for an existing regular file (media are read only from regular files).
bool is_regular_media(const char* path);
// The file below the folder whose base name is the name's (exact case first, then ASCII letters folded):
// K_OK and its full path in out, else K_FAIL. The folder is scanned into found once while found is empty, to
// kMovedMediaDepth levels and at most kMovedMediaEntryLimit entries; links to folders are not entered.
kresult find_moved_media(const char* folder, const char* name, filefinder* found, kstring* out);
// The export folder of today, documents/vek/export/YYYY_MM_DD/ (local date), made on demand: K_OK and its
// path, or K_FAIL at the first step that fails.
kresult make_export_folder(kstring* out);
