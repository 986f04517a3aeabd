// The project file and the folders around it: the ".qx7" name, the file's one chunk written and read
// back, the search for media that moved with their project, and the dated export folder.
#pragma once
#include <cstdint>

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
// with a folder part ('/' or '\') as it is, else in the documents folder. 0, 9 for an empty name, 1
// when the documents folder is unknown.
[[nodiscard]] int32_t project_file_path(const char* name, kstring* out);
// Writes the root as the file's one chunk (no name), through a temporary file beside the target that
// then replaces it: 0; 3 when the file cannot be made (the former one stays), else the save's or the
// write's failure (the former one stays as well).
[[nodiscard]] int32_t write_project_file(const char* path, timevanda* root);
// Reads the file's root class first and builds nothing unless it is a MediaMixer; then a fresh root
// with its members and children, each only of the class its slot declares, attached to out: 0; 7 for
// another root class, or the read's or the parse's failure.
[[nodiscard]] int32_t read_project_file(const char* path, a_ref* out);
// True for an existing regular file (media are read only from regular files).
bool is_regular_media(const char* path);
// The file below the folder whose base name is the name's (exact case first, then ASCII letters folded):
// 0 and its full path in out, else 1. The folder is scanned into found once while found is empty, to
// kMovedMediaDepth levels and at most kMovedMediaEntryLimit entries; links to folders are not entered.
[[nodiscard]] int32_t find_moved_media(const char* folder, const char* name, filefinder* found, kstring* out);
// The export folder of today, documents/vek/export/YYYY_MM_DD/ (local date), made on demand: 0 and its
// path, or 1 at the first step that fails.
[[nodiscard]] int32_t make_export_folder(kstring* out);
