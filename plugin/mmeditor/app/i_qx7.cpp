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

// A question over the editor: at most this wide, this far from the window's sides, this much room
// around and between its parts (a line this high when its parts cannot tell), on this ground, over the
// editor darkened by this much (of 255).
constexpr int32_t kQuestionWidth = 520;
constexpr int32_t kQuestionMargin = 20;
constexpr int32_t kQuestionPadding = 8;
constexpr int32_t kQuestionLine = 14;
constexpr argb kQuestionBackground = 0xff202020u;
constexpr int kQuestionShade = 110;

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
  if (!question) return r;
  // The editor is dimmed beneath the question: it takes nothing until the question is answered.
  pixelimage all;
  if (CopyPixels(&all) == K_OK) {
    const argb shade = 0xff000000u;
    all.BlendColour(&shade, kQuestionShade);
  }
  // Its own ground with a frame, a little larger than its parts.
  pixelimage box;
  if (CopyPixelsRect(&box, &question_box) == K_OK) {
    const argb ground = kQuestionBackground;
    box.Fill(&ground);
    box.DrawRect(0, 0, box.width, box.height, kQx7Color | 0xff000000u, 1);
  }
  question->Draw(g);
  return r;
}

kresult qx7::Layout(gui* g) {
  if (!content) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  content->SetRect(&r);
  const kresult laid = content->Layout(g);
  if (question) {
    // As high as its lines and its answers, each as high as it needs (a line of text at least).
    int32_t text = 0;
    if (!GetTextHeight(g, &text) || text < 1) text = kQuestionLine;
    int32_t h = 0;
    klist lines;
    if (gadget* area = question->GetMessageArea()) area->ListChildGadgets(&lines);
    for (gadget* line : kitems<gadget>(lines)) {
      int32_t need = 0;
      h += line->GetNeededHeight(g, &need) && need > 0 ? need : text;
    }
    int32_t row = 0;
    if (!question->GetButtonRow() || !question->GetButtonRow()->GetNeededHeight(g, &row) || row < 1) row = text;
    h = std::min(h + row + kQuestionPadding + 4 * kQuestionPadding, r.Height());
    const int32_t w = std::max(0, std::min(r.Width() - 2 * kQuestionMargin, kQuestionWidth));
    const int32_t x = (r.Width() - w) / 2, y = (r.Height() - h) / 2;
    question_box = gfxrect(x, y, x + w, y + h);
    // The lines and the answers inside the frame, with room around them.
    const gfxrect at(x + 2 * kQuestionPadding, y + 2 * kQuestionPadding, x + w - 2 * kQuestionPadding,
                     y + h - 2 * kQuestionPadding);
    question->SetRect(&at);
    question->Layout(g);
  }
  return laid;
}

kresult qx7::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!question) return base::CollectAtPoint(point, list, references);
  gfxrect r;
  GetRect(&r);
  if (!list || !r.Contains(point.x, point.y)) return K_OK;
  question->CollectAtPoint(gfxpoint(point.x - question->X(), point.y - question->Y()), list, references);
  // Listed only while held, as every gadget under the pointer is.
  if (list->AddLast(this) == K_OK && references && add_member_ref(references, this, "stashed", A_REF_HERE) != K_OK)
    list->RemoveLast();
  return K_OK;
}

object* qx7::Input(object* sender) {
  if (question && sender)
    for (size_t i = 0; i < answers.size(); i++)
      if (answers[i] == sender) {
        Answer(GetGui(), i);
        return sender;
      }
  return base::Input(sender);
}

namespace {

// The answer whose caption begins with the typed letter (either case), or none.
bool answer_for_letter(const editor_question& q, guievent_record* event, size_t* out) {
  for (size_t i = 0; i < q.answers.size(); i++) {
    const std::string& caption = q.answers[i].caption;
    const char c = caption.empty() ? 0 : caption[0];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower && is_typed_letter(*event, lower)) {
      *out = i;
      return true;
    }
  }
  return false;
}

}  // namespace

kresult qx7::OnEvent(gui* g, guievent_record* event) {
  if (!question || !event) return base::OnEvent(g, event);
  size_t answer = 0;
  if (event->IsEnter(g)) answer = asked.on_return;
  else if (event->IsEscape(g)) answer = asked.on_escape;
  else if (!answer_for_letter(asked, event, &answer)) return base::OnEvent(g, event);
  Answer(g, answer);
  return K_OK;
}

bool qx7::HoldClose(gui* g) {
  if (question) return true;  // a question is up: it is answered first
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

gadget* qx7::GetAnswer(const char* name) const {
  for (size_t i = 0; question && name && i < answers.size() && i < asked.answers.size(); i++)
    if (asked.answers[i].name == name) return answers[i];
  return nullptr;
}

kresult qx7::Ask(gui* g, editor_question q) {
  if (question) return K_EXISTS;
  auto* p = dynamic_cast<prompt*>(CreateChild(nullptr, "prompt", q.name.empty() ? "question" : q.name.c_str()));
  if (!p) return K_FAIL;
  // The answers first: the prompt offers an "Ok" of its own when it is attached without any.
  std::vector<gadget*> made_answers;
  bool made = !q.answers.empty();
  for (const editor_question::answer& a : q.answers) {
    gadget* b = made ? p->AddPromptButton(a.name.c_str(), a.caption.c_str()) : nullptr;
    made = b != nullptr;
    made_answers.push_back(b);
  }
  made = made && p->OnAttach(g) == K_OK;
  for (gadget* b : made_answers) made = made && b->OnAttach(g) == K_OK && b->SetPeer(this) == K_OK;
  for (const editor_question::line& line : q.lines)
    made = made && p->AddStringBox(g, "string", line.name.c_str(), line.text.c_str(), true) != nullptr;
  if (!made) {
    RemoveChild(p);
    return K_FAIL;
  }
  klist parts;
  p->FindAllOfClass(&parts, "gadget");
  for (gadget* each : kitems<gadget>(parts)) paint(each);
  paint(p);
  question = p;
  asked = std::move(q);
  answers = std::move(made_answers);
  Invalidate(g);
  return K_OK;
}

void qx7::DropQuestion(gui* g) {
  if (!question) return;
  RemoveChild(question);
  question = nullptr;
  answers.clear();
  Invalidate(g);
}

void qx7::Answer(gui* g, size_t index) {
  // The question is down before its answer is acted on: the answer may put up a question of its own.
  std::function<void(gui*, size_t)> then = std::move(asked.answered);
  asked = editor_question();
  DropQuestion(g);
  if (then) then(g, index);
}

kresult qx7::OnAttach(gui* g) {
  base::OnAttach(g);  // nothing of the plain desktop is built for a subclass
  RemoveAllChildren();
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
