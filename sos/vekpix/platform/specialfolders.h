// The user's and the system's standard folders and facts, as the Linux desktop names them.
#pragma once
#include <string>

// Every folder text ends with "/". Each returns false (and leaves out alone) when the folder has no path.
bool home_folder(std::string* out);       // $HOME, else the home folder of the password entry
bool documents_folder(std::string* out);  // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents when it
                                          // exists, else the home folder
bool desktop_folder(std::string* out);    // XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
bool temp_folder(std::string* out);       // $TMPDIR, else /tmp
bool fonts_folder(std::string* out);      // the system font folder, when it exists

// The path of one entry (such as "XDG_DOCUMENTS_DIR") of a user-dirs.dirs text: NAME="$HOME/rel" or
// NAME="/abs"; the last valid line wins; empty when there is none.
std::string user_dirs_entry(const std::string& content, const char* key, const std::string& home);

// Facts of the machine and the user; false when the system cannot tell.
bool computer_name(std::string* out);     // gethostname
bool user_name(std::string* out);         // the password entry of the effective user
bool os_version_name(std::string* out);   // system name and release, e.g. "Linux 6.1.0"
bool os_version_number(int which, std::string* out);  // 0: major, 1: minor of the release, decimal
const char* toolchain_name();             // the compiler that built the program

// Two-letter code of the user's language (LC_ALL, LC_MESSAGES, LANG), limited to the languages the
// program knows; "en" for any other.
const char* user_language_code();
// The same for one locale name such as "de_DE.UTF-8".
const char* language_code_of(const char* locale);

// True when the program runs with administrator rights (effective user root).
bool running_as_admin();
