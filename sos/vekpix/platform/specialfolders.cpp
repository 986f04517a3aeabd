// Standard folders from the XDG settings and the environment; machine facts from uname and passwd.
#include "sos/vekpix/platform/specialfolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Looks up the user's standard folders and facts about the machine, the user and the language. A
// folder is first sought in the environment or in user-dirs.dirs, and the home folder or a fixed
// path serves as the fallback. An environment variable that is set but empty counts as unset
// throughout. Functions with an out parameter work on local values and assign out only on success,
// so a false return leaves the caller's string as it was. Nothing is cached, so each call sees the
// current environment and files.
static std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

// stat follows symbolic links, so a link to a folder counts as a folder; an empty path or a failed
// stat gives false.
static bool is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path would become "/", the root folder, so callers rule out an empty path before they
// come here.
static std::string with_separator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Gives the folder without adding a separator, or an empty string when neither source knows it.
static std::string home_path() {
  std::string home = env_text("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // found stays null when the user has no entry, even though the call returns 0. pw_dir points
  // into buffer, so it is copied into the returned string before buffer goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

bool home_folder(std::string* out) {
  std::string home = home_path();
  if (home.empty()) return false;
  *out = with_separator(home);
  return true;
}

// Scans the text line by line and skips a line at the first thing that does not fit. With home
// "/home/ann", the line XDG_DESKTOP_DIR="$HOME/Desk" gives "/home/ann/Desk". The file is only
// parsed, so no other variable is expanded.
std::string user_dirs_entry(const std::string& content, const char* key, const std::string& home) {
  std::string result;
  size_t key_length = key ? std::strlen(key) : 0;
  if (key_length == 0) return result;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // The last line may lack a newline; it then ends with the text.
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.compare(i, key_length, key) != 0) continue;
    i += key_length;
    // The "=" must follow at once, which also rejects longer names that merely begin with key.
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    if (i >= line.size() || line[i] != '"') continue;
    ++i;
    std::string value;
    bool closed = false;
    for (; i < line.size(); ++i) {
      if (line[i] == '"') {
        closed = true;
        break;
      }
      // A backslash is dropped and the character after it taken literally, so an escaped quote
      // does not end the value.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (!closed) continue;
    // The character after "$HOME" is checked so that a name such as "$HOMEDIR" is not taken for
    // the home folder.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // only absolute paths and paths below $HOME are valid
    }
    result = value;  // the last valid line wins, as when the file is sourced by a shell
  }
  return result;
}

// Reads one entry of $XDG_CONFIG_HOME/user-dirs.dirs (by default ~/.config/user-dirs.dirs).
static std::string user_dir(const char* key) {
  std::string config = env_text("XDG_CONFIG_HOME");
  std::string home = home_path();
  if (config.empty()) {
    if (home.empty()) return std::string();
    config = home + "/.config";
  }
  std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
  if (!file) return std::string();
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return user_dirs_entry(content, key, home);
}

// A configured path is used without checking that it exists; only the ~/Documents guess is tested,
// with the home folder itself as the last resort.
bool documents_folder(std::string* out) {
  std::string path = user_dir("XDG_DOCUMENTS_DIR");
  if (path.empty()) {
    std::string home = home_path();
    if (home.empty()) return false;
    path = is_folder(home + "/Documents") ? home + "/Documents" : home;
  }
  *out = with_separator(path);
  return true;
}

// Unlike the documents folder, ~/Desktop is given even when no such folder exists.
bool desktop_folder(std::string* out) {
  std::string path = user_dir("XDG_DESKTOP_DIR");
  if (path.empty()) {
    std::string home = home_path();
    if (home.empty()) return false;
    path = home + "/Desktop";
  }
  *out = with_separator(path);
  return true;
}

bool temp_folder(std::string* out) {
  std::string path = env_text("TMPDIR");
  if (path.empty()) path = "/tmp";
  *out = with_separator(path);
  return true;
}

bool fonts_folder(std::string* out) {
  if (!is_folder("/usr/share/fonts")) return false;
  *out = "/usr/share/fonts/";
  return true;
}

bool computer_name(std::string* out) {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return false;
  // POSIX leaves open whether a name cut to fit the buffer is terminated, so the last byte is set
  // to 0 by hand.
  name[sizeof name - 1] = 0;
  *out = name;
  return true;
}

// Goes by the effective user id and not by $USER, so it agrees with running_as_admin about who is
// running.
bool user_name(std::string* out) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return false;
  *out = found->pw_name;
  return true;
}

bool os_version_name(std::string* out) {
  utsname u;
  if (uname(&u) != 0) return false;
  *out = std::string(u.sysname) + " " + u.release;
  return true;
}

// Steps over which numbers and their dots, then reads the next run of digits. For release
// "6.1.0-13" and which 1 it skips "6." and gives "1". A release with too few parts gives false.
bool os_version_number(int which, std::string* out) {
  utsname u;
  if (uname(&u) != 0) return false;
  const char* p = u.release;
  for (int part = 0; part < which; ++part) {
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p != '.') return false;
    ++p;
  }
  std::string digits;
  while (std::isdigit(static_cast<unsigned char>(*p))) digits += *p++;
  if (digits.empty()) return false;
  *out = std::to_string(std::atoi(digits.c_str()));
  return true;
}

// Clang defines __GNUC__ as well, so it has to be tested first.
const char* toolchain_name() {
#if defined(__clang__)
  return "Clang C++";
#elif defined(__GNUC__)
  return "GNU C++";
#else
  return "C++";
#endif
}

// Takes up to three leading letters, lowercased, and looks them up. "nb_NO.UTF-8" gives "nb" and
// so "no"; "C" is too short and gives "en". The result is a string literal, which the caller must
// not free.
const char* language_code_of(const char* locale) {
  if (!locale) return "en";
  char code[4] = {0, 0, 0, 0};
  int n = 0;
  while (n < 3 && std::isalpha(static_cast<unsigned char>(locale[n]))) {
    code[n] = char(std::tolower(static_cast<unsigned char>(locale[n])));
    ++n;
  }
  if (n != 2 && n != 3) return "en";
  // The code must end here or be followed by a locale separator. "POSIX" yields "pos" followed by
  // "I" and is turned away.
  if (locale[n] != 0 && locale[n] != '_' && locale[n] != '.' && locale[n] != '@' && locale[n] != '-') return "en";
  // The languages the program has texts for; Norwegian of both forms is "no", and the languages that
  // share Croatian's language group answer "hr".
  static const char* const known[][2] = {
      {"ca", "ca"}, {"da", "da"}, {"de", "de"}, {"en", "en"}, {"es", "es"}, {"fi", "fi"},
      {"fr", "fr"}, {"is", "is"}, {"it", "it"}, {"nl", "nl"}, {"no", "no"}, {"nb", "no"},
      {"nn", "no"}, {"pt", "pt"}, {"hr", "hr"}, {"sr", "hr"}, {"bs", "hr"}, {"sv", "sv"},
      {"sl", "sl"}, {"et", "et"}, {"uz", "uz"}};
  for (const auto& k : known)
    if (std::strcmp(code, k[0]) == 0) return k[1];
  return "en";
}

const char* user_language_code() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The first variable that is set decides, even if its language is unknown: with LC_ALL "C" and
  // LANG "de_DE" the answer is "en".
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v && *v) return language_code_of(v);
  }
  return "en";
}

bool running_as_admin() { return geteuid() == 0; }
