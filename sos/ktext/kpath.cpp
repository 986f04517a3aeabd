// Path and address helpers on plain texts: base names, folder/name splitting, URL parsing.
#include "sos/ktext/kpath.h"

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

#include <cstring>

namespace {

// Takes paths and URLs apart by scanning with plain pointers. base_name returns a pointer into the
// caller's text. split_path_text and parse_url_text fill strings the caller owns and report
// through a kresult. Both reset their outputs once the arguments pass, so a later failure leaves
// defaults or partial values, not old ones.
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

const char* base_name(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

const char* base_name_of(const char* path) { return base_name(path); }

kresult split_path_text(const char* path, std::string* folder, std::string* name) {
  if (!folder || !name) return K_BADARG;
  folder->clear();
  name->clear();
  if (!path || !*path) return K_EMPTY;
  // The tests run left to right and stop at the first mismatch, so a text shorter than three
  // characters is not read past its zero.
  if (path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':' && is_separator(path[2]) && !path[3]) {
    folder->assign(path);
    return K_OK;
  }
  if (is_separator(path[0])) folder->push_back('/');
  const char* p = path;
  const char* last = nullptr;
  uint64_t last_length = 0;
  while (*p) {
    while (is_separator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !is_separator(*p)) ++p;
    // A part joins the folder only when a later one turns up, so the last stays for the name:
    // "/a/b/c" gives "/a/b/" and "c", and "a/b/" gives "a/" and "b".
    if (last) {
      folder->append(last, last_length);
      folder->push_back('/');
    }
    last = start;
    last_length = static_cast<uint64_t>(p - start);
  }
  if (last) name->assign(last, last_length);
  return K_OK;
}

kresult parse_url_text(const char* scheme, int32_t default_port, const char* url, std::string* host,
                       int32_t* port, std::string* path) {
  if (!scheme || !*scheme || !url || !*url || default_port == 0 || !host || !port || !path) return K_BADARG;
  host->clear();
  *port = default_port;
  path->assign("/");
  const char* p = url;
  while (is_white_space(*p)) ++p;
  const char* q = p;
  while (*q && *q != ':' && *q != '/') ++q;
  if (*q != ':') return K_FAIL;
  uint64_t scheme_length = text_length(scheme);
  // The lengths must match first, because the comparison looks at scheme_length characters only
  // and would accept a longer scheme.
  if (static_cast<uint64_t>(q - p) != scheme_length || compare_text_nocase_n(p, scheme, scheme_length) != 0)
    return K_FAIL;
  ++q;
  if (q[0] != '/' || q[1] != '/') return K_FAIL;
  q += 2;
  const char* h = q;
  while (*q && *q != ':' && *q != '/') {
    // A control character or blank in the host would end up in a request line or a resolver call.
    if (is_control(*q) || *q == ' ') return K_FAIL;
    ++q;
  }
  if (q == h) return K_FAIL;
  if (*q == ':') {
    ++q;
    const char* digits = q;
    int64_t value = 0;
    while (*q && *q != '/') {
      if (*q < '0' || *q > '9') return K_FAIL;
      value = value * 10 + (*q - '0');
      // Checked after each digit, so value stays small and cannot overflow however many digits
      // follow.
      if (value > 65535) return K_FAIL;
      ++q;
    }
    if (q == digits || value == 0) return K_FAIL;
    *port = static_cast<int32_t>(value);
  }
  while (*q == '/' || *q == ':') ++q;
  for (const char* r = q; *r; ++r)
    if (is_control(*r)) return K_FAIL;
  // The host is stored only after the whole address has passed, so it stays empty on K_FAIL.
  host->assign(h, static_cast<uint64_t>(std::strcspn(h, ":/")));
  path->append(q);
  return K_OK;
}
