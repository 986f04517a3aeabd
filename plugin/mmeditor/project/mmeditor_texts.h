// The editor's text table: the help texts of its panels' buttons and fields and its messages, entered on
// the "mmeditor" class record by key, and the lookups every panel builds its captions and messages with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "sos/ktext/kresult.h"

class a_class;

struct mmeditor_text_entry {
  const char* key;
  const char* text;
};

// The 123 keys in the order they are entered.
constexpr size_t kMmeditorTextCount = 123;
extern const mmeditor_text_entry kMmeditorTexts[kMmeditorTextCount];

// Enters every text of the table on the class record: K_OK, or the first failing entry's code.
kresult enter_mmeditor_texts(a_class* record);
// Enters the texts on the class record, in order: K_OK, or the first failing entry's code.
kresult enter_class_texts(a_class* record, std::span<const mmeditor_text_entry> texts);

// A class's text for the key in the current language, else its source text, else the key itself (an
// empty text for a null or empty key). Safe on any thread: each class's lookups are made under one lock,
// and the text stays valid for the life of the program.
const char* class_text(a_class* record, const char* key);
// The key's text in the current language, else its source text, else the key itself. The text stays
// valid for the life of the program (each language's texts are kept once looked up).
const char* mmeditor_text(const char* key);
// The key's source text as entered, else the key.
const char* mmeditor_source_text(const char* key);
