// MMProject: the project bar.
#include "plugin/mmeditor/pages/i_mmproject.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The room after the file name's text in pixels: about forty characters more.
constexpr int32_t kFileNameRoom = 280;

// A button made for the editor's text of the key, captioned for the reader.
gadget* editor_button(gadget* row, gui* g, const char* key, const char* caption) {
  gadget* b = row->AddButtonFor(g, find_class("mmeditor"), key);
  if (b) b->SetCaption(caption);
  return b;
}

// A line of the editor's text of the key, read-only, named with the key as suffix. Its name is the key
// with "_label" appended, so that the button of the same key beside it is a child of its own.
gadget* label(gadget* row, gui* g, const char* key) {
  kstring name(key);
  name.Append("_label");
  gadget* box = row->AddStringBox(g, "string", name.GetText(), mmeditor_text(key), true);
  if (box) row->NameChild(box, key);
  return box;
}

}  // namespace

kresult MMProject::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  SetVertical(true);
  file_name = nullptr;
  save_button = save_project_button = new_button = reload_button = browse_button = nullptr;
  gadget* row1 = AddRow(g, 1);
  gadget* row3 = AddRow(g, 3);
  gadget* row2 = AddRow(g, 2);
  if (!row1 || !row3 || !row2) return K_FAIL;

  if (!label(row1, g, "savprojas")) return K_FAIL;
  file_name = dynamic_cast<stringbox*>(row1->AddStringBox(g, "string", "prjfnam", "prjfnam", false));
  if (!file_name || !file_name->GetPeerObject("localfile")) return K_FAIL;
  file_name->SetBoxText("");
  file_name->SetStyleName("savprojas_input");
  // A field to type a path into: wide enough for one (the room is its right margin), framed by Draw.
  file_name->Margins().x2 = kFileNameRoom;
  if (g && g->HasSaveFileDialog()) {
    browse_button = editor_button(row1, g, "browse", "...");
    if (!browse_button) return K_FAIL;
    browse_button->SetStyleName("browse");
    browse_button->SetPeer(this);
  }
  save_button = editor_button(row1, g, "save", "Save");
  if (!save_button) return K_FAIL;
  row1->NameChild(save_button, "save");
  save_project_button = editor_button(row1, g, "mmgt_saveproject", "sp");
  if (!save_project_button) return K_FAIL;
  save_project_button->SetStyleName("mmgt_saveproject");

  if (!label(row3, g, "reloadproj")) return K_FAIL;
  reload_button = editor_button(row3, g, "reloadproj", "Reload");
  if (!reload_button) return K_FAIL;
  row3->NameChild(reload_button, "reloadproj");

  if (!label(row2, g, "nuproj")) return K_FAIL;
  new_button = editor_button(row2, g, "nuproj", "New");
  if (!new_button) return K_FAIL;
  row2->NameChild(new_button, "nuproj");
  if (editor) SetEditor(editor);
  return K_OK;
}

kresult MMProject::Draw(gui* g) {
  const kresult r = base::Draw(g);
  // The field has no background of its own in the program's colours: a frame in its text colour shows
  // where to type.
  pixelimage area;
  if (file_name && !file_name->IsNotDrawable(g) && file_name->CopyPixels(&area) == K_OK) {
    argb c = 0;
    file_name->GetColor(&c);
    area.DrawRect(0, 0, area.width, area.height, c | 0xFF000000u, 1);
  }
  return r;
}

kresult MMProject::SetEditor(project_session* e) {
  editor = e;
  kresult r = K_FAIL;
  // The buttons' peer is the editor gadget itself, which answers their commands.
  auto* peer = dynamic_cast<object*>(e);
  for (gadget* b : {save_project_button, save_button, new_button, reload_button, browse_button})
    if (b) r = b->SetPeer(peer);
  return r;
}

kresult MMProject::GetFileName(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  if (!file_name) return K_FAIL;
  kstring text;
  if (file_name->GetText(&text) != K_OK) return K_FAIL;
  out->SetTrimmed(text.GetText());
  return K_OK;
}

kresult MMProject::SetFileName(const char* path) {
  if (!file_name) return K_FAIL;
  return file_name->SetBoxText(path ? path : "") == K_OK ? K_OK : K_FAIL;
}

object* mmproject_factory() { return new (std::nothrow) MMProject(); }

kresult register_mmproject_class() {
  a_class* c = register_class("MMProject", "statusbar", mmproject_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Project");
  return K_OK;
}
