// inifile: reading and writing INI files of named sections holding key/value pairs.
#include "sos/vekpix/inifile.h"

#include <cstring>
#include <new>
#include <string>

#include "sos/ktext/ktext.h"
#include "sos/vekpix/basestream.h"
#include "sos/ktext/kresult.h"

namespace {

// Either character alone counts, and a null text has none.
bool has_line_break(const char* text) { return text && (std::strchr(text, '\n') || std::strchr(text, '\r')); }

// The line as Read sees it after trimming: a header when it is "[...]" of at least 3 characters.
bool looks_like_header(const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && is_white_space(line[b])) ++b;
  while (e > b && is_white_space(line[e - 1])) --e;
  // Has to agree with the header test in Read, or Write would let through a pair that comes back
  // as a section; "[]" is too short and stays a pair.
  return e - b >= 3 && line[b] == '[' && line[e - 1] == ']';
}

std::string pair_line(const dictpair* pair) {
  std::string line = pair->key.GetText();
  line += '=';
  line += pair->value.GetText();
  return line;
}

// True when every name, key and value reads back exactly as it is written.
bool writable(inifile* file) {
  for (uint64_t i = 0; i < file->GetCount(); ++i) {
    inisection* section = static_cast<inisection*>(file->At(i));
    const char* name = section->name.GetText();
    uint64_t n = text_length(name);
    if (n == 0 || has_line_break(name) || is_white_space(name[0]) || is_white_space(name[n - 1])) return false;
    for (uint64_t j = 0; j < section->GetCount(); ++j) {
      const dictpair* pair = section->PairAt(j);
      const char* key = pair->key.GetText();
      const char* value = pair->value.GetText();
      uint64_t vn = text_length(value);
      // Read splits at the first "=", so key "a=b" with value "c" would come back as "a" and
      // "b=c"; an "=" in the value does no harm.
      if (has_line_break(key) || has_line_break(value) || std::strchr(key, '=')) return false;
      // Reading trims each line: white space at its ends would be lost.
      if (is_white_space(key[0]) || (vn && is_white_space(value[vn - 1]))) return false;
      // Key "[a" with value "b]" passes the checks above, yet its line "[a=b]" would open a
      // section named "a=b".
      if (looks_like_header(pair_line(pair))) return false;
    }
  }
  return true;
}

}  // namespace

inifile::~inifile() = default;

inisection* new_inisection(const char* name, inifile* file) {
  if (!name || !*name || !file) return nullptr;
  inisection* section = new (std::nothrow) inisection();
  if (!section) return nullptr;
  if (section->name.SetText(name) != 0) {
    delete section;
    return nullptr;
  }
  // Ownership passes to file with this call, even when it fails, so there is no delete here as
  // there is after SetText.
  if (file->PushOrDelete(section) != 0) return nullptr;
  return section;
}

inisection* inifile::FindSection(const char* name) {
  if (!name || !*name) return nullptr;
  for (uint64_t i = 0; i < GetCount(); ++i) {
    inisection* section = static_cast<inisection*>(At(i));
    if (compare_text_nocase(section->name.GetText(), name) == 0) return section;
  }
  return nullptr;
}

inisection* inifile::GetOrAddSection(const char* name) {
  if (!name || !*name) return nullptr;
  inisection* section = FindSection(name);
  return section ? section : new_inisection(name, this);
}

kresult inifile::GetValue(const char* section, const char* key, dynstring* out) {
  if (!section || !*section || !key || !*key || !out) return K_BADARG;
  // Looks up without adding, so asking for a missing section leaves the file unchanged.
  inisection* s = FindSection(section);
  if (!s) return K_NOTFOUND;
  return s->Get(key, out);
}

kresult inifile::Load(const char* path) {
  if (!path || !*path) return K_BADARG;
  dynstring text;
  // Read clears the sections first, so the file is loaded into a separate string beforehand: a
  // failure here leaves the old content in place.
  if (text.LoadFile(path) != 0) return VX_FAIL;
  text.Rewind();
  kresult result = Read(&text);
  if (result == 0) file_name.SetText(path);
  return result;
}

kresult inifile::Read(basestream* in) {
  // Runs before the argument check, so a null stream also leaves the list empty.
  DeleteAll();
  if (!in) return K_BADARG;
  dynstring line, key;
  inisection* current = nullptr;
  while (in->ReadUntil(&line, "\n", nullptr) == 0) {
    line.Trim();
    const char* text = line.GetText();
    uint64_t n = text_length(text);
    if (n == 0) continue;
    if (n >= 3 && text[0] == '[' && text[n - 1] == ']') {
      key.Clear();
      (void)key.Write(text + 1, n - 2, nullptr);  // in memory: only want of memory fails
      key.Trim();
      if (key.HasText()) {
        // A repeated header continues the earlier section: after "[A]" and "[b]", a line "[a]"
        // adds its pairs to "A", which keeps its first spelling and place.
        current = GetOrAddSection(key.GetText());
        if (!current) return K_NOMEM;
      } else if (current) {
        // Brackets around nothing but white space, as in "[ ]", name no section; the line becomes
        // a pair with empty key and value in the current one.
        current->Set("", "");
      }
      continue;
    }
    if (!current) continue;
    // Only the ends of the whole line were trimmed, so "a = b" gives key "a " and value " b".
    // Without "=" the whole line is the key and the value is empty, which Write puts out as
    // "key=".
    const char* eq = std::strchr(text, '=');
    key.Clear();
    (void)key.Write(text, eq ? static_cast<uint64_t>(eq - text) : n, nullptr);  // in memory: only want of memory fails
    current->Set(key.GetText(), eq ? eq + 1 : "");
  }
  return VX_OK;
}

kresult inifile::Write(basestream* out) {
  if (!out) return K_BADARG;
  // Checks the whole file before the first byte goes out, so a refusal cannot leave half a file in
  // the stream.
  if (!writable(this)) return VX_BADARG;
  kresult first_error = VX_OK;
  auto put = [&](const char* text) {
    kresult r = out->Append(text);
    // An error does not stop the loops: later pieces are still sent, and the first error is the
    // one returned.
    if (r != 0 && first_error == 0) first_error = r;
  };
  for (uint64_t i = 0; i < GetCount(); ++i) {
    inisection* section = static_cast<inisection*>(At(i));
    put("[");
    put(section->name.GetText());
    put("]\n");
    for (uint64_t j = 0; j < section->GetCount(); ++j) {
      const dictpair* pair = section->PairAt(j);
      put(pair->key.GetText());
      put("=");
      put(pair->value.GetText());
      put("\n");
    }
    put("\n");
  }
  return first_error;
}
