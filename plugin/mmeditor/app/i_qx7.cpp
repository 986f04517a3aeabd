// qx7: the video editor's application object.
#include "plugin/mmeditor/app/i_qx7.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kmemstream.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/pictures/editor_pictures.h"
#include "sos/ktext/kresult.h"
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
    s->SetHotSpot(0, 0);
}

bool screen_size(gadget* app, gui* g, int32_t* w, int32_t* h) {
  gui* screen = g ? g : app->GetGui();
  if (!screen) return false;
  gfxrect r;
  screen->GetRect(&r);
  if (w) *w = r.Width();
  if (h) *h = r.Height();
  return true;
}

void paint(gadget* g) {
  g->SetColor(kQx7Color);
  g->SetBackgroundColor(kQx7BackgroundColor);
  g->SetHighlightColor(kQx7HighlightColor);
  g->SetBackgroundHighlightColor(kQx7BackgroundHighlightColor);
  // A toggle shows its pairs by its state: the four become its pairs, and one that is on shows them
  // exchanged (a selected tab in white on the highlight), as it does once it is switched.
  if (auto* t = dynamic_cast<toggle*>(g)) t->InheritColors(t);
}

}  // namespace

qx7::qx7() {
  kstring text(kQx7ProductName);
  text.Append(" v");
  text.AppendInt(kVersionMajor);
  text.Append(".");
  text.AppendInt(kVersionMinor);
  text.Append("-win32-686");
  SetVersionText(text.GetText());
}

mmeditor* qx7::GetEditor() const { return dynamic_cast<mmeditor*>(content); }

bool qx7::GetNeededHeight(gui* g, int32_t* out) { return out && screen_size(this, g, nullptr, out); }

bool qx7::GetNeededWidth(gui* g, int32_t* out) { return out && screen_size(this, g, out, nullptr); }

kresult qx7::Draw(gui* g) {
  if (!content) return K_FAIL;
  const kresult r = content->Draw(g);
  if (question.IsUp()) question.Draw(g, this);
  return r;
}

kresult qx7::Layout(gui* g) {
  if (!content) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  content->SetRect(&r);
  const kresult laid = content->Layout(g);
  if (question.IsUp()) question.Layout(g, gfxrect{0, 0, r.Width(), r.Height()});
  return laid;
}

kresult qx7::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!question.IsUp()) return base::CollectAtPoint(point, list, references);
  question.CollectAtPoint(point, list, references);
  return K_OK;
}

object* qx7::Input(object* sender) {
  const int32_t which = question.Which(sender);
  if (which < 0) return base::Input(sender);
  Answer(GetGui(), static_cast<size_t>(which));
  return sender;
}

kresult qx7::OnEvent(gui* g, guievent_record* event) {
  const int32_t which = question.Key(g, event);
  if (which < 0) return base::OnEvent(g, event);
  Answer(g, static_cast<size_t>(which));
  return K_OK;
}

bool qx7::HoldClose(gui* g) {
  if (question.IsUp()) return true;  // a question is up: it is answered first
  mmeditor* editor = GetEditor();
  // Without a question that can be put, closing goes ahead as it always did.
  if (!editor || !editor->HasUnsavedChanges()) return false;
  return Ask(g, unsaved_changes_question("closing", [this](gui* at, unsaved_answer answer) {
           mmeditor* e = GetEditor();
           if (answer != unsaved_answer::save || !e) {
             if (at) at->EndHeldClose(answer == unsaved_answer::discard);
             return;
           }
           // Saved (asking for a name, or before replacing another file, as saving does), the window
           // closes; a save that did not happen says why in the status line, and the window stays.
           e->SaveForQuestion(at, [](gui* then, bool saved) {
             if (then) then->EndHeldClose(saved);
           });
         })) == K_OK;
}

void qx7::OnDisplayLost(gui*) {
  if (mmeditor* editor = GetEditor()) (void)editor->KeepUnsavedProject();  // it says what became of them
}

kresult qx7::Ask(gui* g, editor_question q) {
  if (question.IsUp()) return K_EXISTS;
  std::vector<std::string> lines, line_names;
  for (const editor_question::line& line : q.lines) {
    lines.push_back(line.text);
    line_names.push_back(line.name);
  }
  std::vector<question_overlay::answer> answers;
  for (const editor_question::answer& a : q.answers) answers.push_back({a.name, a.caption});
  const kresult put = question.Put(g, this, q.name.empty() ? "question" : q.name.c_str(), lines, answers,
                                   q.on_return, q.on_escape, line_names);
  if (put != K_OK) return put;
  klist parts;
  question.GetPrompt()->FindAllOfClass(&parts, "gadget");
  for (gadget* each : kitems<gadget>(parts)) paint(each);
  paint(question.GetPrompt());
  answered = std::move(q.answered);
  gfxrect r;
  GetRect(&r);
  question.Layout(g, gfxrect{0, 0, r.Width(), r.Height()});
  return K_OK;
}

void qx7::Answer(gui* g, size_t index) {
  // The question is down before its answer is acted on: the answer may put up a question of its own.
  std::function<void(gui*, size_t)> then = std::move(answered);
  answered = nullptr;
  question.Drop(g);
  if (then) then(g, index);
}

kresult qx7::OnAttach(gui* g) {
  base::OnAttach(g);  // nothing of the plain desktop is built for a subclass
  RemoveAllChildren();
  content = nullptr;
  SetColor(kQx7Color);  // the frame of a question put over the editor
  // The program's pointer, for the application and as every gadget's normal pointer.
  load_pointer(GetMousePointer());
  if (a_class* c = gadget_class_record()) load_pointer(dynamic_cast<bitmap*>(c->GetMember("MousePointerNormal")));
  auto* editor = dynamic_cast<mmeditor*>(CreateChild(g, "mmeditor", "mmeditor"));
  if (!editor) return K_FAIL;
  content = editor;
  paint(editor);
  vekout* about = editor->GetAboutView();
  if (!about) return K_FAIL;
  about->SetProductInfo("prodnam", kQx7ProductName);
  about->SetProductInfo("prodid", kQx7ProductId);
  about->SetProductInfo("produrl", kQx7ProductUrl);
  klist all;
  FindAllOfClass(&all, "gadget");
  for (gadget* each : kitems<gadget>(all)) paint(each);
  gadget* open = editor->GetChildGadget("Open");
  if (!open) return K_FAIL;
  open->SetPeer(this);
  NameChild(editor, "qx7");
  // The editor's questions come up over it here.
  editor->SetQuestionAsker([this](gui* at, editor_question q) { return Ask(at, std::move(q)) == K_OK; });
  // A missing, empty or folder argument starts with the new empty project, without a word.
  kstring file;
  if (kernel_option("arg1", &file) == K_OK && file.HasText() && is_file(file.GetText()))
    editor->LoadProject(file.GetText());
  return K_OK;
}

object* create_qx7() { return new (std::nothrow) qx7(); }

kresult register_qx7_class() { return register_class("qx7", "guiapp", create_qx7) ? K_OK : K_FAIL; }

kresult load_application_icon() {
  return set_application_icon_png(editor_window_icon_png, sizeof editor_window_icon_png);
}
