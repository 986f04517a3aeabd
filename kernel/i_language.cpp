// language: the language code class (script name "language"), a string that is "en" when new.
#include "kernel/i_language.h"

#include <mutex>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/k_options.h"
#include "sos/ktext/kresult.h"

namespace {

// Holds the kernel's current language code and registers the language class with its choices.
// Registering the class copies the system language into current_language, which is read and
// written under language_lock. The defaults need the class record, so they are registered after
// it.
std::mutex language_lock;
std::string current_language = "en";

}  // namespace

kresult system_language(kstring* out) {
  if (!out) return K_BADARG;
  kstring code;
  if (kernel_info_text(12, &code) == K_OK) code.Trim();
  else code.Clear();
  // A failed read and a code that trims to nothing both end here as "en".
  return out->SetText(code.HasText() ? code.GetText() : "en");
}

kresult current_language_text(kstring* out) {
  if (!out) return K_BADARG;
  // Held until SetText has taken the text, because an assignment to current_language could
  // invalidate the c_str pointer.
  std::lock_guard<std::mutex> hold(language_lock);
  return out->SetText(current_language.c_str());
}

object* language_factory() { return new (std::nothrow) language(); }

kresult register_language_class() {
  if (!register_class("language", "string", language_factory)) return K_FAIL;
  kstring code;
  system_language(&code);
  std::lock_guard<std::mutex> hold(language_lock);
  current_language = code.GetText();
  return K_OK;
}

kresult register_language_defaults() {
  a_class* c = find_class("language");
  if (!c) return K_NOTFOUND;
  a_ref* ref = nullptr;
  // If Default cannot be made, it is skipped and the codes are still added.
  if (c->AddProperty("language", "Default", 0, &ref, true, false, false) && ref && ref->member) {
    kstring code;
    system_language(&code);
    ref->member->SetText(code.GetText());
  }
  const char* const codes[] = {"en", "en-ca", "de", "de-ch", "es", "fr", "it", "hr", "pt", "sl",
                               "sr", "uz",    "da", "fi",    "is", "ca", "nl", "et", "no", "sv"};
  for (const char* code : codes) add_language_code(code);
  return K_OK;
}

kresult add_language_code(const char* code) {
  if (!code || !*code) return K_BADARG;
  a_class* c = find_class("language");
  if (!c) return K_NOTFOUND;
  kstring text;
  text.SetText(code);
  text.Append(" language code");
  // For "de-ch" the table entry reads "de-ch language code"; the returned status is that of
  // AddChoice alone.
  c->SetText(code, text.GetText());
  return c->AddChoice(code);
}
