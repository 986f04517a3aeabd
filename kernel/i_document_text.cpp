// document_text and document_script: documents whose body is lines of text (member Lines, one row per line).
#include "kernel/i_document_text.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "sos/ktext/kresult.h"

// Splits a text file into the two-dimensional array member Lines. Load fills the body through
// document::Load, then cuts it at each "\n" and appends one row of one string per line, using
// AddLine for lines that have text. document_script changes only the extension and MIME type and
// inherits the loading.
object* document_text::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

const char* document_text::GetDefaultExtension() { return ".txt"; }

kresult document_text::GetMimeType(object* out) { return out ? out->SetText("text/plain") : K_BADARG; }

object* document_text::AddLine(array* row, const char* class_name, const char* text) {
  // Empty text is refused, which is why Load makes the element for an empty line itself.
  if (!row || !row->IsTypeWithDims("string", 1) || !class_name || !*class_name || !text || !*text) return nullptr;
  a_class* c = find_class(class_name);
  if (!c || !c->DerivesFrom("string")) return nullptr;
  object* element = row->CreateElement(class_name, 0);
  if (element) element->SetText(text);
  return element;
}

kresult document_text::Load(const char* path) {
  kresult r = document::Load(path);
  if (r != K_OK) return r;
  body.Rewind();
  kstring line;
  for (;;) {
    char found = 0;
    // Only a failed read that also met no delimiter ends the loop; a failure that still reports a
    // delimiter is handled as a line.
    if (body.ReadUntil(&line, "\n", &found) != K_OK && found == 0) return K_OK;
    // The delimiter is not stored; a "\r" of a "\r\n" ending is.
    if (line.GetLength() > 0 && (line.GetData()[line.GetLength() - 1] == '\r' || line.GetData()[line.GetLength() - 1] == '\n')) {
      // The zero alone does not shorten line, so the text up to it is copied out and set again:
      // "ab\r" becomes "ab". Going through cut keeps SetText from reading out of the buffer it is
      // replacing.
      line.GetData()[line.GetLength() - 1] = 0;
      kstring cut(line.GetText());
      line.SetText(cut.GetText());
    }
    object* lines = GetMember("Lines");
    auto* table = dynamic_cast<array*>(lines);
    if (!lines || !table || !lines->IsTypeWithDims("string", 2)) return K_NOMEM;
    auto* row = dynamic_cast<array*>(table->CreateElement("string", 1));
    if (!row) return K_NOMEM;
    // An empty line is a row holding one empty string.
    object* element = line.GetLength() > 0 ? AddLine(row, "string", line.GetText()) : row->CreateElement("string", 0);
    // Rows appended before a failure stay in Lines.
    if (!element) return K_NOMEM;
  }
}

object* document_script::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

const char* document_script::GetDefaultExtension() { return ".qx7script"; }

kresult document_script::GetMimeType(object* out) { return out ? out->SetText("qx7/script") : K_BADARG; }

object* document_text_factory() { return new (std::nothrow) document_text(); }
object* document_script_factory() { return new (std::nothrow) document_script(); }

kresult register_document_text_class() {
  a_class* c = register_class("document_text", "document", document_text_factory);
  if (!c) return K_FAIL;
  // Two dimensions, as Load tests for; each row is itself a one-dimensional string array, as
  // AddLine tests for.
  c->AddProperty("string", "Lines", 2, nullptr, false, false, false);
  register_document_extension(".txt", "document_text");
  register_document_mime_type("text/plain", "document_text");
  return K_OK;
}

kresult register_document_script_class() {
  a_class* c = register_class("document_script", "document_text", document_script_factory);
  if (!c) return K_FAIL;
  register_document_extension(".qx7script", "document_script");
  register_document_mime_type("qx7/script", "document_script");
  return K_OK;
}
