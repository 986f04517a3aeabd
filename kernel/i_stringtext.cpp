// stringtext: a text in a language as the class system hands it out (members Language, String, Text).
#include "kernel/i_stringtext.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_language.h"
#include "sos/ktext/kresult.h"

// Writes and reads the members String, Text and Language of an object, with system_language
// supplying the code when none is given. RefreshCache keeps a snapshot of what Get reads, and
// HasChanged reads the members again and compares them with it, so RefreshCache has to run first
// for a later edit to be told. The source texts are stored apart from the members and take no part
// in that comparison.
kresult stringtext::Set(const char* string, const char* text, const char* language) {
  SetMemberString("String", string ? string : "");
  SetMemberString("Text", text ? text : "");
  kstring code;
  if (language && *language) code.SetText(language);
  else system_language(&code);
  return SetMemberString("Language", code.GetText());
}

kresult stringtext::Get(kstring* string, kstring* text, kstring* language) {
  if (string) GetMemberString("String", string, "");
  if (text) GetMemberString("Text", text, "");
  if (language) {
    kstring code;
    // Asked anew on each call, so the fallback follows the system language of the moment, not that
    // of an earlier Set.
    system_language(&code);
    GetMemberString("Language", language, code.GetText());
  }
  return K_OK;
}

kresult stringtext::SetSourceTexts(const char* string, const char* text) {
  source_string.SetText(string);
  return source_text.SetText(text);
}

kresult stringtext::RefreshCache() { return Get(&cached_string, &cached_text, &cached_language); }

// One differing text is enough, and the snapshot is left as it was, so the answer stays true until
// RefreshCache runs or the members return to their old texts.
bool stringtext::HasChanged() {
  kstring s, t, l;
  Get(&s, &t, &l);
  return std::strcmp(s.GetText(), cached_string.GetText()) != 0 ||
         std::strcmp(t.GetText(), cached_text.GetText()) != 0 ||
         std::strcmp(l.GetText(), cached_language.GetText()) != 0;
}

object* stringtext_factory() { return new (std::nothrow) stringtext(); }

kresult register_stringtext_class() {
  a_class* c = register_class("stringtext", "object", stringtext_factory);
  if (!c) return K_FAIL;
  c->AddProperty("language", "Language", 0, nullptr, false, false, false);
  c->AddProperty("string", "String", 0, nullptr, false, false, false);
  c->AddProperty("string", "Text", 0, nullptr, false, false, false);
  return K_OK;
}
