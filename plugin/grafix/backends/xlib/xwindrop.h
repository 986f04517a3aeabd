// xwindrop: the XDND target's reading of a drag's messages, and the dropped-file list of a drop
// (text/uri-list) turned into local paths.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Appends to *paths the local path of every "file:" URI in a text/uri-list body, in order. Lines end
// with CR LF (a lone LF is accepted too); lines starting with "#" are comments. A URI counts when it
// is "file:///path" or "file://localhost/path" (the scheme and host in any case); its %XX escapes are
// decoded. Other schemes, other hosts, malformed escapes and escapes that decode to NUL skip that
// line. Returns the number of paths added.
size_t xwin_parse_uri_list(const char* data, size_t size, std::vector<std::string>* paths);

// The atoms of the XDND messages and the one data type the target takes.
struct xdnd_atoms {
  unsigned long enter = 0, position = 0, leave = 0, drop = 0, uri_list = 0;
};

// What the window does after a message of a drag.
enum class xdnd_action {
  none,            // nothing (a message of no drag, or of another source)
  read_type_list,  // read the source's XdndTypeList property and hand it to OnTypeList
  status,          // answer the position with XdndStatus, accepting when Accepts() says so
  refuse_drop,     // send XdndFinished (not accepted) and Reset
  convert,         // ask for the selection as text/uri-list at time; the answer goes to the uri-list reader
};

// The target's side of one drag, as read from the source's client messages (format 32, five longs,
// all of them anyone's): the source window, the protocol version, whether a file list is offered, and
// the drop under way.
struct xdnd_target {
  unsigned long source = 0;
  int version = 0;
  bool has_uri_list = false;
  bool converting = false;
  unsigned long time = 0;

  // Reads one message; dialog_mode refuses drops. An enter from no window (0) or of a version outside
  // 3 .. max_version starts no drag.
  xdnd_action OnMessage(const xdnd_atoms& atoms, unsigned long type, const long data[5], bool dialog_mode,
                        int max_version);
  // The source's type list (the atoms of format 32, count of them).
  void OnTypeList(const xdnd_atoms& atoms, const long* types, unsigned long count);
  bool Accepts(bool dialog_mode) const { return has_uri_list && !dialog_mode; }
  void Reset() { *this = xdnd_target{}; }
};
