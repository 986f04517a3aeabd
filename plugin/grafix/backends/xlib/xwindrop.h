// xwindrop: the dropped-file list of an XDND drop (text/uri-list) turned into local paths.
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
