// qx7: the video editor's application object.
#include "plugin/mmeditor/app/i_qx7.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/i_button.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/i_vekout.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/pictures/editor_pictures.h"
#include "sos/vekpix/platform/appicon.h"

namespace {

constexpr int32_t kVersionMajor = 0;
constexpr int32_t kVersionMinor = 960;

void paint(gadget* g) {
  (void)g->SetColor(kQx7Color);
  (void)g->SetBackgroundColor(kQx7BackgroundColor);
  (void)g->SetHighlightColor(kQx7HighlightColor);
  (void)g->SetBackgroundHighlightColor(kQx7BackgroundHighlightColor);
  // A toggle shows its pairs by its state: the four become its pairs, and one that is on shows them
  // exchanged (a selected tab in white on the highlight), as it does once it is switched.
  if (auto* t = dynamic_cast<toggle*>(g)) (void)t->InheritColors(t);
}

}  // namespace

qx7::qx7() {
  kstring text(kQx7ProductName);
  text.Append(" v");
  text.AppendInt(kVersionMajor);
  text.Append(".");
  text.AppendInt(kVersionMinor);
  text.Append("-win32-686");
  (void)SetVersionText(text.GetText());
}

mmeditor* qx7::GetEditor() const { return dynamic_cast<mmeditor*>(content); }

int32_t qx7::OnAttach(gui* g) {
  (void)guiapp::OnAttach(g);  // nothing of the plain desktop is built for a subclass
  (void)RemoveAllChildren();
  content = nullptr;
  LoadPointer(editor_pointer_png, "pointer3.png");
  auto* editor = dynamic_cast<mmeditor*>(CreateChild(g, "mmeditor", "mmeditor"));
  if (!editor) return K_FAIL;
  content = editor;
  paint(editor);
  vekout* about = editor->GetAboutView();
  if (!about) return K_FAIL;
  (void)about->SetProductInfo("prodnam", kQx7ProductName);
  (void)about->SetProductInfo("prodid", kQx7ProductId);
  (void)about->SetProductInfo("produrl", kQx7ProductUrl);
  klist all;
  (void)FindAllOfClass(&all, "gadget");
  for (gadget* each : kitems<gadget>(all)) paint(each);
  gadget* open = editor->GetChildGadget("Open");
  if (!open) return K_FAIL;
  (void)open->SetPeer(this);
  (void)NameChild(editor, "qx7");
  // A missing, empty or folder argument starts with the new empty project, without a word.
  kstring file;
  if (kernel_option("arg1", &file) == K_OK && file.HasText() && is_file(file.GetText()))
    (void)editor->LoadProject(file.GetText());  // it reports its own errors in the status line
  return K_OK;
}

object* create_qx7() { return new (std::nothrow) qx7(); }

int32_t register_qx7_class() { return register_class("qx7", "guiapp", create_qx7) ? K_OK : K_FAIL; }

int32_t load_application_icon() {
  return set_application_icon_png(editor_window_icon_png, sizeof editor_window_icon_png);
}
