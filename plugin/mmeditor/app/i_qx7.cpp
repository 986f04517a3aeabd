// qx7: the video editor's application object.
#include "plugin/mmeditor/app/i_qx7.h"

#include <cstring>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kmemstream.h"
#include "kernel/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/pictures/editor_pictures.h"
#include "sos/vekpix/platform/appicon.h"

namespace {

constexpr int32_t kVersionMajor = 0;
constexpr int32_t kVersionMinor = 960;

// The PNG picture loaded into the sprite with its hot spot at the top left (a missing sprite is skipped).
void load_pointer(bitmap* target) {
  auto* s = dynamic_cast<sprite*>(target);
  if (!s) return;
  // The stream reads a copy: it keeps a zero after its data. The name only picks the PNG reader.
  std::vector<char> copy(sizeof editor_pointer_png + 1);
  std::memcpy(copy.data(), editor_pointer_png, sizeof editor_pointer_png);
  kmemstream in;
  const int32_t size = static_cast<int32_t>(sizeof editor_pointer_png);
  if (in.SetBuffer(copy.data(), size + 1, size) == K_OK && s->Load("pointer3.png", &in) == K_OK)
    (void)s->SetHotSpot(0, 0);
}

bool screen_size(gadget* app, gui* g, int32_t* w, int32_t* h) {
  gui* screen = g ? g : app->GetGui();
  if (!screen) return false;
  gfxrect r;
  (void)screen->GetRect(&r);
  if (w) *w = r.Width();
  if (h) *h = r.Height();
  return true;
}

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

bool qx7::GetNeededHeight(gui* g, int32_t* out) { return out && screen_size(this, g, nullptr, out); }

bool qx7::GetNeededWidth(gui* g, int32_t* out) { return out && screen_size(this, g, out, nullptr); }

int32_t qx7::Draw(gui* g) { return content ? content->Draw(g) : K_FAIL; }

int32_t qx7::Layout(gui* g) {
  if (!content) return K_FAIL;
  gfxrect r;
  (void)GetRect(&r);
  (void)content->SetRect(&r);
  return content->Layout(g);
}

int32_t qx7::OnAttach(gui* g) {
  (void)base::OnAttach(g);  // nothing of the plain desktop is built for a subclass
  (void)RemoveAllChildren();
  content = nullptr;
  // The program's pointer, for the application and as every gadget's normal pointer.
  load_pointer(GetMousePointer());
  if (a_class* c = gadget_class_record()) load_pointer(dynamic_cast<bitmap*>(c->GetMember("MousePointerNormal")));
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

kresult register_qx7_class() { return register_class("qx7", "guiapp", create_qx7) ? K_OK : K_FAIL; }

int32_t load_application_icon() {
  return set_application_icon_png(editor_window_icon_png, sizeof editor_window_icon_png);
}
