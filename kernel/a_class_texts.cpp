// a_class: the description texts of a class and their translations below the work folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kchunk.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

const char* key_or_translation(const char* key) { return key && *key ? key : "translation"; }

// Translation files looked for and not there. A text without a translation (a tooltip's, asked for on
// every timer tick) would otherwise try to open the same missing file again and again; a file is looked
// for anew once texts were saved or the skin was loaded again. The path holds the language, so another
// language looks for its own files.
std::mutex missing_lock;
std::unordered_set<std::string>& missing_text_files() {
  static auto* files = new std::unordered_set<std::string>();  // never freed: looked up until exit
  return *files;
}

bool known_missing(const char* path) {
  std::lock_guard<std::mutex> hold(missing_lock);
  return missing_text_files().count(path) != 0;
}

// Remembers the path when no file (or no folder on the way to it) is there; any other failure, such as
// too many open files, is not remembered.
void note_if_missing(const char* path) {
  struct stat st {};
  if (stat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return;
  std::lock_guard<std::mutex> hold(missing_lock);
  missing_text_files().insert(path);
}

}  // namespace

void forget_missing_class_texts() {
  std::lock_guard<std::mutex> hold(missing_lock);
  missing_text_files().clear();
}

kresult a_class::SetText(const char* key, const char* text) {
  if (!key || !*key || !text || !*text) return K_BADARG;
  kstring lower;
  append_lower(&lower, key);
  return text_table.Set(lower.GetText(), text);
}

kresult a_class::SetTextForNumber(int32_t key, const char* text) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", key);
  return SetText(buf, text);
}

object* a_class::GetTextForNumber(int32_t key) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", key);
  return GetText(buf);
}

int32_t a_class::ListTexts(knamedlist* out, int32_t* items) {
  if (!out) {
    if (items) *items = 0;
    return 0;
  }
  out->Clear();
  out->Set("translation", "t");
  for (int32_t i = 0; i < text_table.GetCount(); i++) out->Set(text_table.At(i)->GetName()->GetText(), "r");
  if (items) *items = out->GetCount();
  return out->GetCount();
}

kresult a_class::ApplyText(const char* key, object* text_object) {
  if (!text_object || !key) return K_BADARG;
  kstring lower, text;
  append_lower(&lower, key);
  const bool own = std::strcmp(lower.GetText(), "translation") == 0;
  text_object->SetMemberString("String", own ? name.GetText() : key);
  if (text_table.Get(lower.GetText(), &text) != K_OK) text.Clear();
  text_object->SetMemberString("Text", text.GetText());
  text_object->SetMemberString("Language", user_language_code());
  return K_OK;
}

kresult a_class::GetTextPath(kstring* out, const char* language) {
  kernel* k = get_kernel();
  if (!out || !k || !*k->WorkFolder()) return K_BADARG;
  out->SetText(k->WorkFolder());
  out->AppendCharUnlessLast('/');
  out->Append("c/t/");
  append_lower(out, language && *language ? language : "en");
  out->Append("/");
  out->Append(name.GetText());
  out->Append("/");
  return K_OK;
}

kresult a_class::LoadTexts(const char* key, object* text_object, const char* language) {
  key = key_or_translation(key);
  kstring path;
  if (!text_object || GetTextPath(&path, language) != K_OK) return K_BADARG;
  path.Append(key);
  if (known_missing(path.GetText())) return K_NOOPEN;
  kstring data, stored_class;
  kchunk root;
  kresult r = read_object_file(path.GetText(), &data, &root, &stored_class);
  if (r == K_NOOPEN) note_if_missing(path.GetText());
  if (r != K_OK) return r;
  a_class* stored = find_class(stored_class.GetText());
  if (!stored || !stored->DerivesFrom("stringtext")) return K_NOTFOUND;
  return text_object->LoadFromChunk(&root);
}

kresult a_class::SaveTexts(const char* key, object* text_object) {
  key = key_or_translation(key);
  if (!text_object) return K_BADARG;
  object* language = text_object->GetMember("Language");
  if (!language || !language->IsType("language") || !language->HasText()) return K_BADARG;
  kstring path;
  if (GetTextPath(&path, language->GetText()) != K_OK) return K_BADARG;
  if (make_folder_path(path.GetText()) != K_OK) return K_NOOPEN;
  append_lower(&path, key);
  const kresult r = write_object_file(path.GetText(), text_object, nullptr);
  forget_missing_class_texts();  // the file may be one looked for before
  return r;
}

kresult a_class::LookupText(const char* key, object* text_object, const char* languages) {
  if (!text_object) return K_BADARG;
  kstring lower;
  append_lower(&lower, key_or_translation(key));
  // The list is split at ";", ",", "." and ":" into parts; codes are the first k parts joined by "-".
  const char* all = languages ? languages : "";
  kstring parts[16];
  int n = 0;
  for (const char* p = all; *p && n < 16;) {
    while (*p && std::strchr(";,.:", *p)) ++p;
    if (!*p) break;
    while (*p && !std::strchr(";,.:", *p)) {
      parts[n].PutChar(p);
      ++p;
    }
    ++n;
  }
  for (int k = n; k >= 1; k--) {
    kstring code;
    for (int i = 0; i < k; i++) {
      if (i) code.Append("-");
      code.Append(parts[i].GetText());
    }
    if (LoadTexts(lower.GetText(), text_object, code.GetText()) == K_OK) return K_OK;
  }
  if (LoadTexts(lower.GetText(), text_object, "en") == K_OK) return K_OK;
  return ApplyText(lower.GetText(), text_object);
}

object* a_class::GetText(const char* key) {
  key = key_or_translation(key);
  if (!text_ref.IsAttached() && text_ref.Construct("stringtext", "st", 0, A_REF_HERE) != K_OK) {
    // The stand-in handed out when a class cannot make its text object: it shows the key.
    static object fallback_text;
    fallback_text.SetText(key);  // a fallback of the key itself: only no memory fails
    return &fallback_text;
  }
  cached_text = text_ref.member;
  LookupText(key, cached_text, user_language_code());  // no text: the object keeps the key
  return cached_text;
}
