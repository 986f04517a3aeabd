// question_overlay: a question over a gadget.
#include "plugin/mmeditor/editor/question_overlay.h"

#include <algorithm>
#include <cctype>

#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// This far from the owner's sides, this much room around and between the parts (a line this high when
// its parts cannot tell), on this ground, over the owner darkened by this much (of 255).
constexpr int32_t kMargin = 20;
constexpr int32_t kPadding = 8;
constexpr int32_t kLine = 14;
constexpr argb kGround = 0xff202020u;
constexpr int kShade = 110;

}  // namespace

kresult question_overlay::Put(gui* g, gadget* owner, const char* name, std::span<const std::string> lines,
                              std::span<const answer> answers, size_t on_return, size_t on_escape,
                              std::span<const std::string> line_names) {
  if (question) return K_EXISTS;
  if (!owner || !name || !*name || answers.empty() || on_return >= answers.size() || on_escape >= answers.size())
    return K_FAIL;
  auto* p = dynamic_cast<prompt*>(owner->CreateChild(nullptr, "prompt", name));
  if (!p) return K_FAIL;
  std::vector<gadget*> made;
  // The answers first: the prompt offers an "Ok" of its own when it is attached without any.
  bool ok = true;
  for (const answer& a : answers) {
    gadget* b = p->AddPromptButton(a.name.c_str(), a.caption.c_str());
    ok = ok && b;
    made.push_back(b);
  }
  ok = ok && p->OnAttach(g) == K_OK;
  for (gadget* b : made) ok = ok && b->OnAttach(g) == K_OK && b->SetPeer(owner) == K_OK;
  for (size_t n = 0; n < lines.size(); n++) {
    const std::string part = n < line_names.size() ? line_names[n] : "line" + std::to_string(n);
    ok = ok && p->AddStringBox(g, "string", part.c_str(), lines[n].c_str(), true) != nullptr;
  }
  if (!ok) {
    owner->RemoveChild(p);
    return K_FAIL;
  }
  question = p;
  owner_ = owner;
  // No tooltip covers the answers while the question is up.
  if (gui* screen = g ? g : owner->GetGui()) screen->HoldToolTips(true);
  buttons = std::move(made);
  answers_.assign(answers.begin(), answers.end());
  return_answer = on_return;
  escape_answer = on_escape;
  gui* screen = g ? g : owner->GetGui();
  // A key down now went down before the question: held on, its repeats and its release answer nothing.
  if (screen) screen->NoteKeysHeldNow();
  presses_before = screen ? screen->KeyPressCount() : 0;
  owner->Invalidate(g);
  return K_OK;
}

void question_overlay::Drop(gui* g) {
  if (!question) return;
  gadget* owner = owner_;
  prompt* p = question;
  question = nullptr;
  owner_ = nullptr;
  buttons.clear();
  answers_.clear();
  if (gui* screen = g ? g : owner ? owner->GetGui() : nullptr) screen->HoldToolTips(false);
  if (owner) {
    owner->RemoveChild(p);
    owner->Invalidate(g);
  }
}

int32_t question_overlay::Which(object* part) const {
  if (!question || !part) return -1;
  for (size_t i = 0; i < buttons.size(); i++)
    if (buttons[i] == part) return static_cast<int32_t>(i);
  return -1;
}

gadget* question_overlay::GetAnswer(const char* name) const {
  for (size_t i = 0; question && name && i < buttons.size(); i++)
    if (answers_[i].name == name) return buttons[i];
  return nullptr;
}

int32_t question_overlay::Key(gui* g, guievent_record* event) const {
  if (!question || !event || buttons.empty()) return -1;
  // A key let go answers only when it went down while the question was up.
  const bool pressed_here = g && event->type == GE_KEYBOARD && g->LastKeyPress(event->value) > presses_before;
  if (event->IsEnter(g)) return pressed_here ? static_cast<int32_t>(return_answer) : -1;
  if (event->IsEscape(g)) return pressed_here ? static_cast<int32_t>(escape_answer) : -1;
  if (event->type != GE_ASCII_CHAR || event->value <= 0 || event->value > 127) return -1;
  const int typed = std::tolower(event->value);
  for (size_t i = 0; i < answers_.size(); i++) {
    const std::string& caption = answers_[i].caption;
    if (!caption.empty() && std::tolower(static_cast<unsigned char>(caption[0])) == typed) return static_cast<int32_t>(i);
  }
  return -1;
}

void question_overlay::Layout(gui* g, const gfxrect& r) {
  if (!question || !owner_) return;
  // As high as its lines and its answers, each as high as it needs (a line of text at least).
  int32_t text = 0;
  if (!owner_->GetTextHeight(g, &text) || text < 1) text = kLine;
  int32_t h = 0;
  klist lines;
  if (gadget* area = question->GetMessageArea()) area->ListChildGadgets(&lines);
  for (gadget* line : kitems<gadget>(lines)) {
    int32_t need = 0;
    h += line->GetNeededHeight(g, &need) && need > 0 ? need : text;
  }
  int32_t row = 0;
  if (!question->GetButtonRow() || !question->GetButtonRow()->GetNeededHeight(g, &row) || row < 1) row = text;
  h = std::min(h + row + kPadding + 4 * kPadding, r.Height());
  const int32_t w = std::max(0, std::min(r.Width() - 2 * kMargin, kWidth));
  const int32_t x = r.left + (r.Width() - w) / 2, y = r.top + (r.Height() - h) / 2;
  box = gfxrect(x, y, x + w, y + h);
  // The lines and the answers inside the frame, with room around them.
  const gfxrect at(x + 2 * kPadding, y + 2 * kPadding, x + w - 2 * kPadding, y + h - 2 * kPadding);
  question->SetRect(&at);
  question->Layout(g);
}

void question_overlay::Draw(gui* g, gadget* owner) {
  if (!question || !owner) return;
  // The owner is dimmed beneath the question: it takes nothing until the question is answered.
  pixelimage all;
  if (owner->CopyPixels(&all) == K_OK) {
    const argb shade = 0xff000000u;
    all.BlendColour(&shade, kShade);
  }
  // Its own ground with a frame in the owner's colour, a little larger than its parts.
  pixelimage ground;
  if (owner->CopyPixelsRect(&ground, &box) == K_OK) {
    const argb fill = kGround;
    ground.Fill(&fill);
    argb frame = 0;
    owner->GetColor(&frame);
    ground.DrawRect(0, 0, ground.width, ground.height, frame | 0xff000000u, 1);
  }
  question->Draw(g);
}

void question_overlay::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!question || !owner_ || !list) return;
  gfxrect r;
  owner_->GetRect(&r);
  if (!r.Contains(point.x, point.y)) return;
  question->CollectAtPoint(gfxpoint(point.x - question->X(), point.y - question->Y()), list, references);
  // Listed only while held, as every gadget under the pointer is.
  if (list->AddLast(owner_) == K_OK && references &&
      add_member_ref(references, owner_, "stashed", A_REF_HERE) != K_OK)
    list->RemoveLast();
}
