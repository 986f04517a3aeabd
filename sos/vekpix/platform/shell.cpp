// Desktop services on Linux: desktop entries, MIME packages, the URL opener and folder creation.
#include "sos/vekpix/platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/osthread.h"
#include "sos/vekpix/tempfile.h"

extern char** environ;

namespace {

struct hidden_window_token {
  char tag[8];
};
hidden_window_token hidden_window = {{'q', 'x', '7', 'w', 'n', 'd', 0, 0}};

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

bool has_control_chars(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7f) return true;
  return false;
}

// Names that become parts of file names and MIME types.
bool is_safe_name(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '+' && c != '-') return false;
  return true;
}

std::string data_home() {
  std::string data = env_text("XDG_DATA_HOME");
  if (!data.empty()) return data;
  std::string home = env_text("HOME");
  if (home.empty()) return std::string();
  return home + "/.local/share";
}

// One argument of an Exec line: quoted, with the characters that are special inside quotes escaped and
// "%" doubled so that it is no field code.
std::string exec_argument(const std::string& arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  return q;
}

// A string value of a desktop entry: backslashes are escaped (values are unescaped before use).
std::string entry_value(const std::string& value) {
  std::string v;
  for (char c : value) {
    if (c == '\\') v += '\\';
    v += c;
  }
  return v;
}

std::string xml_text(const std::string& text) {
  std::string x;
  for (char c : text) {
    switch (c) {
      case '&': x += "&amp;"; break;
      case '<': x += "&lt;"; break;
      case '>': x += "&gt;"; break;
      case '"': x += "&quot;"; break;
      case '\'': x += "&apos;"; break;
      default: x += c;
    }
  }
  return x;
}

// Writes the file whole through a new temporary file in the same folder and a rename over the target,
// so that a reader never sees half a file and a symbolic link at the target is replaced, not followed.
bool write_file_replacing(const std::string& path, const std::string& content, mode_t mode) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (ensure_directory_path(folder.c_str()) != 0) return false;
  return ::write_file_replacing(path.c_str(), content.data(), content.size(), static_cast<int32_t>(mode)) == VX_OK;
}

// Runs a program with its arguments (no shell), output discarded, and waits for it. Best effort.
void run_quietly(const char* const argv[]) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&fa);
}

std::string mime_type_of(const std::string& type_name) { return "application/x-qx7-" + type_name; }

bool write_open_command(const std::string& type_name, const std::string& command) {
  // The command is "<program> %1"; the program may be quoted already.
  const std::string tail = " %1";
  if (command.size() <= tail.size() || command.compare(command.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string program = command.substr(0, command.size() - tail.size());
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
    program = program.substr(1, program.size() - 2);
  if (program.empty()) return false;
  std::string data = data_home();
  if (data.empty()) return false;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + type_name + "\n"
      "Exec=" + entry_value(exec_argument(program)) + " %f\n"
      "MimeType=" + mime_type_of(type_name) + ";\n"
      "NoDisplay=true\n";
  if (!write_file_replacing(data + "/applications/qx7-" + type_name + ".desktop", entry, 0644)) return false;
  std::string folder = data + "/applications";
  const char* argv[] = {"update-desktop-database", folder.c_str(), nullptr};
  run_quietly(argv);
  return true;
}

bool write_extension_type(const std::string& extension, const std::string& type_name) {
  std::string data = data_home();
  if (data.empty()) return false;
  std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + xml_text(mime_type_of(type_name)) + "\">\n"
      "    <comment>" + xml_text(type_name) + " file</comment>\n"
      "    <glob pattern=\"*" + xml_text(extension) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!write_file_replacing(data + "/mime/packages/qx7-" + extension.substr(1) + ".xml", package, 0644)) return false;
  std::string folder = data + "/mime";
  const char* argv[] = {"update-mime-database", folder.c_str(), nullptr};
  run_quietly(argv);
  return true;
}

int32_t reap_child(void* argument) {
  pid_t pid = pid_t(reinterpret_cast<intptr_t>(argument));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}


// Starts the desktop's opener with the one argument, never through a shell: false when it cannot be
// started (no such program).
bool run_opener(const char* argument) {
  std::string opener = env_text("QX7_OPENER");
  if (opener.empty()) opener = "xdg-open";
  const char* argv[] = {opener.c_str(), argument, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  // The browser or player may keep the opener busy; it is reaped on a thread of its own.
  if (spawn_thread(reinterpret_cast<void*>(intptr_t(pid)), reap_child, nullptr) != 0) {
    int status = 0;
    waitpid(pid, &status, WNOHANG);
  }
  return true;
}

}  // namespace

window_handle create_hidden_window(const char* class_name) {
  if (!class_name || !*class_name) return nullptr;
  return &hidden_window;
}

bool write_classes_value(const char* sub_key, const char* value_name, const char* text) {
  if (!sub_key || !*sub_key || !text || (value_name && *value_name) || has_control_chars(text)) return false;
  std::string key(sub_key);
  for (char& c : key)
    if (c == '\\') c = '/';
  const std::string command = "/shell/open/command";
  if (key[0] == '.') {
    if (key.find('/') != std::string::npos || !is_safe_name(key.substr(1)) || !is_safe_name(text)) return false;
    return write_extension_type(key, text);
  }
  if (key.size() > command.size() && key.compare(key.size() - command.size(), command.size(), command) == 0) {
    std::string type_name = key.substr(0, key.size() - command.size());
    if (!is_safe_name(type_name)) return false;
    return write_open_command(type_name, text);
  }
  return false;
}

bool register_file_type(const char* type_name, const char* program, const char* extension) {
  if (!type_name || !program || !extension) return false;
  std::string key = std::string(type_name) + "\\shell\\open\\command";
  std::string command = std::string(program) + " %1";
  bool command_ok = write_classes_value(key.c_str(), nullptr, command.c_str());
  bool extension_ok = write_classes_value(extension, nullptr, type_name);
  return command_ok && extension_ok;
}

int32_t create_shortcut(const char* target, const char* link_file, const char* description) {
  if (!target || !*target || !link_file || !*link_file || has_control_chars(target) || has_control_chars(link_file))
    return SHELL_E_INVALIDARG;
  std::string link(link_file);
  for (char& c : link)
    if (c == '\\') c = '/';
  size_t slash = link.rfind('/');
  std::string name = slash == std::string::npos ? link : link.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string comment = description ? description : "";
  for (char& c : comment)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + entry_value(name) + "\n"
      "Comment=" + entry_value(comment) + "\n"
      "Exec=" + entry_value(exec_argument(target)) + "\n";
  return write_file_replacing(link, entry, 0755) ? 0 : SHELL_E_FAIL;
}

int32_t open_web_page(const char* url) {
  if (!url || !*url || has_control_chars(url)) return 32;
  if (!starts_with_nocase(url, "http:") && !starts_with_nocase(url, "https:")) return 32;
  (void)run_opener(url);  // the page is asked for; whatever comes of it is the browser's
  return 0;
}

int32_t open_file_with_shell(const char* path) {
  if (!path || !*path || has_control_chars(path)) return 32;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 2;
  // The full path: a name beginning with "-" would otherwise read as one of the opener's options.
  char* full = realpath(path, nullptr);
  if (!full) return 2;
  const bool started = run_opener(full);
  std::free(full);
  return started ? 0 : SHELL_NO_OPENER;
}

kresult ensure_directory_path(const char* path) {
  if (!path || !*path) return VX_FAIL;
  std::string p(path);
  if (p.size() > 4095) {
    errno = ENAMETOOLONG;
    return VX_FAIL;
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    for (size_t i = 1; i <= p.size(); ++i) {
      if (i < p.size() && p[i] != '/') continue;
      std::string level = p.substr(0, i);
      if (level.back() == ':' || level.back() == '/') continue;  // a drive or a doubled separator
      if (stat(level.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) continue;
        errno = ENOTDIR;  // a file stands where a folder goes
        return VX_FAIL;
      }
      if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return VX_FAIL;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return VX_FAIL;
  }
  if (p.back() != '/') p += '/';
  if (stat(p.c_str(), &st) != 0) return VX_FAIL;
  if (S_ISDIR(st.st_mode)) return VX_OK;
  errno = ENOTDIR;
  return VX_FAIL;
}
