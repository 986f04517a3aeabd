// Path and address helpers on plain texts: base names, folder/name splitting, URL parsing.
#pragma once
#include <cstdint>
#include <string>

#include "sos/ktext/kresult.h"

// The part after the last "/", "\" or ":"; empty when the path ends with one of them or is empty; the
// whole path when it has none. Never null.
const char* base_name(const char* path);
const char* base_name_of(const char* path);

// Splits a path into its folder (ending with "/") and its last part. Both "/" and "\" separate; empty
// parts are dropped; a path that begins with a separator gives a folder beginning with "/". A drive
// root ("C:\", an upper-case letter) is all folder with an empty name.
// Result: K_OK; K_EMPTY for an empty path (folder and name then empty); K_BADARG without outputs.
kresult split_path_text(const char* path, std::string* folder, std::string* name);

// Parses "<scheme>://host[:port][/path]". The scheme is compared without case; the host runs to the
// next ":" or "/"; the port must be a decimal number from 1 to 65535; path receives "/" followed by the
// rest after leading "/" and ":" characters. On entry host is cleared, port set to default_port and
// path to "/". Results: K_OK; K_FAIL for a malformed address (wrong scheme, missing "//", empty host, bad
// port); K_BADARG for an empty scheme or URL, a default port of 0 or a missing output.
[[nodiscard]] kresult parse_url_text(const char* scheme, int32_t default_port, const char* url, std::string* host,
                       int32_t* port, std::string* path);
