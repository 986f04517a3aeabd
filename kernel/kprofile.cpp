// kprofile: parsing and writing profiles.
#include "kernel/kprofile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/tempfile.h"

kprofilesection::kprofilesection() : name_(nullptr, 16) {}

kprofilesection::~kprofilesection() = default;

kprofile::kprofile() : path_(nullptr, 16) {}

kprofile::~kprofile() = default;

kprofilesection* kprofile::SectionAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return static_cast<kprofilesection*>(static_cast<kcounted*>(Items()[index]));
}

kprofilesection* new_profile_section(const char* name, kobjlist* list) {
  if (!name || !*name || !list) return nullptr;
  auto* s = new (std::nothrow) kprofilesection();
  if (!s) return nullptr;
  if (s->GetSectionName()->SetText(name) != K_OK) {
    delete s;
    return nullptr;
  }
  return list->Adopt(s) == K_OK ? s : nullptr;
}

kprofilesection* kprofile::FindSection(const char* name) {
  if (!name || !*name) return nullptr;
  guard g(this);
  for (int32_t i = 0; i < count_; ++i) {
    kprofilesection* s = SectionAt(i);
    if (compare_text_nocase(s->GetSectionName()->GetText(), name) == 0) return s;
  }
  return nullptr;
}

kprofilesection* kprofile::GetSection(const char* name) {
  if (kprofilesection* s = FindSection(name)) return s;
  return new_profile_section(name, this);
}

kresult kprofile::SetValue(const char* section, const char* key, const char* value) {
  if (!section || !*section || !key || !*key || !value) return K_BADARG;
  kprofilesection* s = GetSection(section);
  if (!s) return K_NOMEM;
  return s->Set(key, value);
}

kresult kprofile::GetValue(const char* section, const char* key, kstring* out) {
  if (!section || !*section || !key || !*key || !out) return K_BADARG;
  kprofilesection* s = FindSection(section);
  if (!s) return K_NOTFOUND;
  return s->Get(key, out);
}

namespace {
// Section names match ignoring ASCII case: their folded form is the key of the parse's index.
std::string folded(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}
}  // namespace

// Sections and keys are found through indexes made for the parse, so that a profile of many sections
// and keys (a fetched document is anyone's) costs time in proportion to its size.
kresult kprofile::Parse(kstreambase* stream) {
  Clear();
  if (!stream) return K_BADARG;
  struct section_index {
    kprofilesection* section;
    std::unordered_map<std::string, knamedvalue*> keys;
  };
  std::unordered_map<std::string, section_index> sections;
  kstring line;
  section_index* section = nullptr;
  while (stream->ReadUntil(&line, "\n", nullptr) == K_OK) {
    line.Trim();
    const char* t = line.GetText();
    int32_t n = line.GetLength();
    if (n == 0) continue;
    if (n >= 3 && t[0] == '[' && t[n - 1] == ']') {
      kstring name;
      std::string inner(t + 1, static_cast<size_t>(n - 2));
      name.SetTrimmed(inner.c_str());
      if (name.HasText()) {
        auto [at, made] = sections.try_emplace(folded(name.GetText()), section_index{nullptr, {}});
        if (made) {
          at->second.section = new_profile_section(name.GetText(), this);
          if (!at->second.section) return K_NOMEM;
        }
        section = &at->second;
      }
      continue;
    }
    if (!section) continue;
    const char* eq = std::strchr(t, '=');
    const std::string key = eq ? std::string(t, static_cast<size_t>(eq - t)) : std::string(t);
    const char* value = eq ? eq + 1 : "";
    // As knamedlist::Set: an existing pair takes the value (an empty one leaves it), else a new pair.
    if (auto found = section->keys.find(key); found != section->keys.end()) {
      if (found->second->SetValue(value) != K_OK) return K_NOMEM;
      continue;
    }
    auto* v = new (std::nothrow) knamedvalue();
    if (!v) return K_NOMEM;
    if (v->Set(key.c_str(), value) != K_OK) {
      delete v;
      return K_NOMEM;
    }
    if (section->section->Adopt(v) != K_OK) return K_NOMEM;  // Adopt deletes what it cannot take
    section->keys.emplace(key, v);
  }
  return K_OK;
}

kresult kprofile::Write(kstreambase* stream) {
  if (!stream) return K_BADARG;
  guard g(this);
  kresult r = K_OK;
  // The first text the stream does not take ends the writing: what follows it would be out of place.
  auto put = [&](const char* text) {
    if (r == K_OK) r = stream->Append(text);
  };
  for (int32_t i = 0; i < count_ && r == K_OK; ++i) {
    kprofilesection* s = SectionAt(i);
    put("[");
    put(s->GetSectionName()->GetText());
    put("]\n");
    for (int32_t k = 0; k < s->GetCount(); ++k) {
      knamedvalue* v = s->At(k);
      put(v->GetName()->GetText());
      put("=");
      put(v->GetValue()->GetText());
      put("\n");
    }
    put("\n");
  }
  return r;
}

kresult kprofile::LoadFile(const char* path) {
  if (!path || !*path) return K_BADARG;
  kstring text;
  kresult r = text.LoadFile(path);
  if (r != K_OK) return r;
  text.Rewind();  // a text in memory always rewinds
  r = Parse(&text);
  if (r == K_OK) path_.SetText(path);
  return r;
}

kresult kprofile::SaveFile(const char* path) {
  std::string target = path && *path ? path : path_.GetText();
  if (target.empty()) return K_BADARG;
  kstring text;
  if (Write(&text) != K_OK) return K_FAIL;  // a profile cut short would replace the whole file
  // A temporary file beside the target renamed over it once it is on the disk: a failed write never
  // leaves a half-written profile, and a symbolic link at the target is replaced, not followed.
  const kresult r = write_file_replacing(target.c_str(), text.GetText(), static_cast<size_t>(text.GetLength()));
  return r == VX_OK || r == K_NOOPEN ? r : K_FAIL;
}

kresult profile_get(const char* path, const char* section, const char* key, kstring* out) {
  kprofile profile;
  kresult r = profile.LoadFile(path);
  if (r != K_OK) return r;
  return profile.GetValue(section, key, out);
}

namespace {
// A write reads, changes and rewrites the whole file: writes are serialised, among the threads of this
// program by a lock and among programs by a lock on the folder (the file itself is replaced, so a lock
// on it would not hold).
std::mutex& profile_write_lock() {
  static std::mutex m;
  return m;
}

class folder_lock {
 public:
  explicit folder_lock(const char* path) {
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~folder_lock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor lets the lock go
  }
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

 private:
  int fd_ = -1;
};
}  // namespace

kresult profile_set(const char* path, const char* section, const char* key, const char* value) {
  if (!path || !*path) return K_BADARG;
  std::lock_guard<std::mutex> hold(profile_write_lock());
  folder_lock across_programs(path);
  kprofile profile;
  (void)profile.LoadFile(path);  // a missing file gives an empty profile
  kresult r = profile.SetValue(section, key, value);
  if (r != K_OK) return r;
  return profile.SaveFile(path);
}
