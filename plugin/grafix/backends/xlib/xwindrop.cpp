// xwindrop: text/uri-list to paths.
#include "plugin/grafix/backends/xlib/xwindrop.h"

#include <string_view>

#include "sos/ktext/ktext.h"

namespace {

// Handles a drag onto an X window in two independent parts. One follows the message exchange: an
// enter message records the source and version, the offered types come from that message or later
// through OnTypeList, and a drop asks for conversion only when a file list was offered. Later
// messages are matched against the stored source, so the enter has to come first. The other part
// cuts the delivered list into lines, decodes each file URI and collects the paths that pass.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path of one URI line, or false when the line is no local file URI.
bool file_uri_path(std::string_view uri, std::string* out) {
  // A line of the list need not end in a zero: the length is checked before the letters are compared.
  if (uri.size() < 7 || !starts_with_nocase(uri.data(), "file://")) return false;
  std::string_view rest = uri.substr(7);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !(host.size() == 9 && starts_with_nocase(host.data(), "localhost"))) return false;
  std::string_view path = rest.substr(slash);
  out->clear();
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Both digits must lie inside the path. In "/a%4" the percent sign is at 2, and 2 + 2
      // reaches the size 4, so the line is refused.
      if (i + 2 >= path.size()) return false;
      int hi = hex_digit(path[i + 1]);
      int lo = hex_digit(path[i + 2]);
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '\0') {
      return false;
    } else {
      out->push_back(c);
    }
  }
  return true;
}

}  // namespace

size_t xwin_parse_uri_list(const char* data, size_t size, std::vector<std::string>* paths) {
  if (!data || !paths) return 0;
  size_t added = 0;
  std::string_view all(data, size);
  std::string path;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    // Without a final newline, end is the size and pos becomes size + 1, which ends the loop after
    // the last line.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (file_uri_path(line, &path)) {
      paths->push_back(path);
      ++added;
    }
  }
  return added;
}

xdnd_action xdnd_target::OnMessage(const xdnd_atoms& atoms, unsigned long type, const long data[5], bool dialog_mode,
                                   int max_version) {
  if (!data) return xdnd_action::none;
  if (type == atoms.enter) {
    // A new enter drops whatever the previous drag left, so an old file list offer cannot count
    // for this one.
    Reset();
    source = static_cast<unsigned long>(data[0]);
    // The version sits in bits 24 to 31: 0x05000001 gives version 5, and its set low bit asks for
    // the type list below.
    version = static_cast<int>((static_cast<unsigned long>(data[1]) >> 24) & 0xFF);
    // No window (None) is no source, and another version speaks another protocol.
    if (!source || version < 3 || version > max_version) {
      Reset();
      return xdnd_action::none;
    }
    if (data[1] & 1) return xdnd_action::read_type_list;
    for (int i = 2; i <= 4; ++i)
      if (static_cast<unsigned long>(data[i]) == atoms.uri_list) has_uri_list = true;
    return xdnd_action::none;
  }
  if (!source || static_cast<unsigned long>(data[0]) != source) return xdnd_action::none;
  if (type == atoms.position) return xdnd_action::status;
  if (type == atoms.leave) {
    Reset();
    return xdnd_action::none;
  }
  if (type == atoms.drop) {
    // Refusing leaves the state as it is; the Reset is up to the window.
    if (!Accepts(dialog_mode)) return xdnd_action::refuse_drop;
    time = static_cast<unsigned long>(data[2]);
    converting = true;
    return xdnd_action::convert;
  }
  return xdnd_action::none;
}

void xdnd_target::OnTypeList(const xdnd_atoms& atoms, const long* types, unsigned long count) {
  // A list that arrives when no drag is under way must not mark a file list as offered.
  if (!source || !types) return;
  for (unsigned long i = 0; i < count; ++i)
    if (static_cast<unsigned long>(types[i]) == atoms.uri_list) has_uri_list = true;
}
