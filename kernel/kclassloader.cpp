// kclassloader: loads classes on demand from class plug-in libraries and class files ("need").
#include "kernel/kclassloader.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "kernel/k_patterns.h"
#include "kernel/k_process.h"
#include "kernel/k_token.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kdll.h"
#include "kernel/kernel.h"
#include "kernel/kfilestream.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"

namespace {
// "need" statements nest at most this deep.
constexpr int32_t kMaxNeedDepth = 64;
}  // namespace

// The result is empty without a kernel or with an empty work folder, and otherwise ends in a
// slash, so a file name can be appended directly.
std::string plugin_folder() {
  kernel* k = get_kernel();
  if (!k || !*k->WorkFolder()) return std::string();
  std::string folder = k->WorkFolder();
  if (folder.back() != '/') folder += '/';
  return folder + "plugin/";
}

kclassloader::kclassloader(k_process* process) : process_(process) {}

// Each item holds one count along its ancestors, taken in AddClass, so one ReleaseChain per
// removed item balances it, even when the same record was added twice.
kclassloader::~kclassloader() {
  while (GetCount() > 0) {
    auto* record = static_cast<a_class*>(static_cast<kcounted*>(RemoveFirst()));
    if (record) record->ReleaseChain();
  }
}

kresult kclassloader::AddClass(a_class* record) {
  if (!record) return K_BADARG;
  // The list insertion comes first because it can fail; at that point no count has been taken and
  // nothing needs undoing.
  kresult r = AddFirst(kslot(record));
  if (r != K_OK) return r;
  record->AddRefChain();
  if (!record->loader) record->loader = new (std::nothrow) kclassloader();
  if (record->loader) record->loader->SetProcess(process_);
  return K_OK;
}

a_class* kclassloader::Need(k_process* process, const char* path) {
  if (!process) return nullptr;
  // The process is stored before the path is checked, so even a call with an empty path switches
  // the loader to it.
  process_ = process;
  if (!path || !*path) return nullptr;
  return Load(path, 0);
}

// Tries the registered classes, then a library, then a class file. Need starts at depth 0 and each
// nested "need" adds one, so depth 64 still loads and 65 gives null.
a_class* kclassloader::Load(const char* path, int32_t depth) {
  if (depth > kMaxNeedDepth) return nullptr;
  // Lookup uses only the base name, so paths that differ just in their folders reach the same
  // registered class.
  if (a_class* known = find_class(base_name(path))) {
    if (AddClass(known) != K_OK) return nullptr;
    return known;
  }
  bool found = false;
  a_class* from_library = LoadLibrary(path, &found);
  // A library file that exists settles the result even if loading it failed; the class file is
  // tried only when there was no library.
  if (found) return from_library;
  return LoadClassFile(path, depth);
}

// Libraries load by a plain name only, from the program's plug-in folder or the class folders of the
// data folder, by absolute path; never for a peer's request.
a_class* kclassloader::LoadLibrary(const char* name, bool* found) {
  *found = false;
  if (peer_requests_ || !is_identifier(name) || !process_) return nullptr;
  const std::string file_name = std::string(name) + ".so";
  std::vector<std::string> candidates;
  const std::string own = plugin_folder();
  if (!own.empty()) candidates.push_back(own + file_name);
  kobjlist folders;
  void** items = nullptr;
  int32_t count = 0;
  if (process_->ListSearchFolders(&folders, &items, &count, PATH_CLASSES) == K_OK) {
    const char* data = get_kernel()->DataFolder();
    for (kstring* folder : kitems<kstring>(folders))
      candidates.push_back(std::string(data) + folder->GetText() + file_name);
  }
  kfilesys fs;
  for (const std::string& candidate : candidates) {
    // Candidates built from a relative folder are skipped here, which keeps the load to absolute
    // paths.
    if (candidate[0] != '/' || !fs.IsFile(candidate.c_str())) continue;
    *found = true;
    kdll library(name);
    if (library.Load(candidate.c_str()) != K_OK) return nullptr;
    auto entry = reinterpret_cast<kmodule_entry>(library.entry);
    a_class* record = entry(this);
    if (!record || AddClass(record) != K_OK) return nullptr;
    return record;
  }
  return nullptr;
}

// Class files are NAME.klass in the process's class folders; the name must stay inside them.
a_class* kclassloader::LoadClassFile(const char* path, int32_t depth) {
  if (!process_) return nullptr;
  const std::string key(path);
  // Breaks cycles: if a needs b and b needs a, loading_ holds a and b when a is asked for again;
  // that inner load gives null, which ends b and then a.
  if (std::find(loading_.begin(), loading_.end(), key) != loading_.end()) return nullptr;
  kfilestream stream;
  kstring full_path;
  const std::string file_name = key + ".klass";
  if (process_->OpenFile(&stream, file_name.c_str(), &full_path, PATH_CLASSES) != K_OK) return nullptr;
  kstring text;
  const int32_t copied = text.CopyFrom(&stream);
  stream.Close();
  if (copied != K_OK || text.GetLength() == 0) return nullptr;
  kobjlist tokens;
  if (tokenize_script(text.GetText(), int32_t(text.GetLength()), &tokens) != K_OK) return nullptr;

  loading_.push_back(key);
  a_class* result = nullptr;
  kobjlist statement;
  while (tokens.GetCount() > 0) {
    const int32_t before = tokens.GetCount();
    const int32_t split = next_statement(&tokens, &statement);
    // A pass that consumed no tokens would repeat forever, so it ends the loop.
    if (tokens.GetCount() >= before) break;
    if (split != K_OK) continue;
    kstring need_path, name, base;
    if (match_need(&statement, &need_path)) {
      // A failed dependency abandons the file before its own class is registered.
      if (!Load(need_path.GetText(), depth + 1)) break;
      continue;
    }
    if (!match_class_header(&statement, &name, &base)) continue;
    // Only the first class header counts, as each path from here on leaves the loop.
    if (a_class* known = find_class(name.GetText())) {
      if (AddClass(known) == K_OK) result = known;
      break;
    }
    a_class* record = register_class(name.GetText(), base.GetText(), nullptr);
    if (!record || AddClass(record) != K_OK) break;
    if (has_modifier(&statement, "abstract")) record->is_abstract = true;
    if (record->ParseBody(&statement, full_path.GetText()) == K_OK) result = record;
    break;
  }
  // Nested loads push and pop in pairs, so the last entry is this call's key again.
  loading_.pop_back();
  return result;
}
