// showtext: the text view of a document.
#include "plugin/grafix/views/i_showtext.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_document.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

kresult showtext::BuildView(gui* g) {
  if (!g) g = GetGui();
  if (!g) return K_BADARG;
  // The heading is built before the document is looked at. From here on every early return is
  // K_OK, so a document without readable text still shows its heading.
  base::BuildView(g);
  kstring path;
  object* doc = GetDocument(&path);
  if (!doc || !path.HasText() || !doc->IsType("document_text")) return K_OK;
  // Lines is an array of arrays: the outer elements are lines, the inner ones the strings of a
  // line.
  auto* lines = dynamic_cast<array*>(doc->GetMember("Lines"));
  if (!lines || !lines->IsTypeWithDims("string", 2)) return K_OK;
  // Loading appends: the lines of an earlier build go first, so a rebuild does not show them twice.
  lines->Clear();
  auto* text = dynamic_cast<document*>(doc);
  if (!text || text->Load(path.GetText()) != K_OK) return K_OK;
  int32_t i = -1;
  for (a_ref* line_ref : kitems<a_ref>(lines->Elements())) {
    i++;
    auto* line = line_ref->IsAttached() ? dynamic_cast<array*>(line_ref->member) : nullptr;
    if (!line || !line->IsTypeWithDims("string", 1)) continue;
    kstring row_name("l_");
    row_name.AppendInt(i);
    gadget* row = CreateChild(g, "gadget", row_name.GetText());
    // A row that cannot be made ends the build with the rows so far, whereas a box that cannot be
    // made costs only that box.
    if (!row) return K_OK;
    row->SetSizeFlags(FBIT_ROW);
    int32_t j = -1;
    for (a_ref* string_ref : kitems<a_ref>(line->Elements())) {
      // Counted before the null test as well, so t_2 is the third string even when the second is
      // missing.
      j++;
      object* s = string_ref->IsAttached() ? string_ref->member : nullptr;
      if (!s) continue;
      kstring box_name("t_");
      box_name.AppendInt(j);
      gadget* box = row->CreateChild(g, "stringbox", box_name.GetText());
      if (!box) continue;
      box->SetPeer(s);  // the box shows the document's own string
      box->SetBackgroundStyle(0);
      box->SetFlags(FBIT_READONLY, true);
    }
  }
  return K_OK;
}

object* showtext_factory() { return new (std::nothrow) showtext(); }

kresult register_showtext_class() {
  a_class* c = register_class("showtext", "showdocument", showtext_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display contained text");
  add_document_view("document_text", "showtext");
  return K_OK;
}
