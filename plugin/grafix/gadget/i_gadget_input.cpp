// gadget: events and keys, the F1 help, the gadgets under a point, routing up the tree, tooltips with
// their delay, and the hooks of gadget and drag-tool dragging.
#include <chrono>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kheldlist.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

// Null until set_gadget_help_opener runs; OnEvent tests it before the call and leaves F1
// unanswered while it is null.
gadget_help_opener help_opener = nullptr;

// One tooltip state for the whole program (GUI thread only): the text last asked for, the gadget
// that asked (by serial number, so that a gadget made at a freed one's address is a new asker) and
// when the pair was first asked for.
struct tooltip_state {
  std::string text;
  uint64_t asker = 0;
  // Set again whenever the text or the asker changes, so the delay counts from the latest change.
  int64_t since_ms = 0;
  // The tip's pixels as this text was drawn into them (null when not drawn): while the sprite still
  // holds them, the same tip is not drawn again at every dispatch.
  const void* drawn = nullptr;
  // Compared together with the pointer: a buffer allocated later at the same address may have
  // another size.
  int32_t drawn_w = 0, drawn_h = 0;
};

tooltip_state& tooltip() {
  static tooltip_state* s = new tooltip_state();  // lives until exit
  return *s;
}

constexpr argb kTooltipFill = 0xFFFFFFC0u;
constexpr argb kTooltipInk = 0xFF000000u;
constexpr int kTooltipAlpha = 192;

}  // namespace

void set_gadget_help_opener(gadget_help_opener opener) { help_opener = opener; }

// Only differences between two results mean anything. A change of the system's date or time does
// not disturb a running delay.
int64_t gadget_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- events -------------------------------------------------------------------------------------------

kresult gadget::OnEvent(gui* g, guievent_record* event) {
  // K_FAIL tells the caller that the event was not used, which is what lets ForwardKeyToButtons go
  // on to the next button.
  if (!event || !(flag_word & FBIT_F1HELP) || !event->IsF1(g)) return K_FAIL;
  // The topic is the class name, plus "+" and the style name if there is one: class "button" with
  // style "ok" gives "button+ok".
  kstring topic(GetClass() ? GetClass()->GetName() : "");
  if (*GetStyleName()) {
    topic.Append("+");
    topic.Append(GetStyleName());
  }
  gadget* app = GetGuiApp();
  if (app && help_opener && help_opener(app, topic.GetText()) == K_OK) return K_OK;
  return K_FAIL;
}

kresult gadget::OnMouse(gui*, guievent_record*) { return K_FAIL; }

bool gadget::IsAlnumChar(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Relies on the named keys having consecutive values from GE_KB_DEL to GE_KB_F12, both ends
// included.
bool gadget::IsNamedKey(int32_t k) { return k >= GE_KB_DEL && k <= GE_KB_F12; }

// The text comes from the gadget's shortcut record, not from a key just pressed. Except for a null
// out, the old text is cleared first, so false leaves out empty.
bool gadget::GetLastKeyText(kstring* out) {
  if (!out) return false;
  out->Clear();
  const guievent_record* key = this->shortcut.IfMade();
  if (!key) return false;  // no shortcut was ever set
  if (key->type == GE_ASCII_CHAR && IsAlnumChar(key->value)) {
    // The cast loses nothing, since IsAlnumChar has let through only ASCII letters and digits.
    const char c[2] = {static_cast<char>(key->value), 0};
    out->SetText(c);
  } else if (key->type == GE_KEYBOARD && IsNamedKey(key->value)) {
    const char* text = guievent_key_text(key->value);
    out->SetText(text ? text : "");
  }
  return out->HasText();
}

kresult gadget::ForwardKeyToButtons(gui* g, guievent_record* event) {
  // K_NOTFOUND means the event is no key at all; K_FAIL below means a key that no button took.
  if (!event || (event->type != GE_KEYBOARD && event->type != GE_ASCII_CHAR)) return K_NOTFOUND;
  // The list holds references, so a button stays alive while the handlers of those before it run.
  kheldlist<gadget> buttons;
  CollectGadgets(buttons.References(), buttons.Objects(), "button");  // none found: none to ask
  for (gadget* b : buttons)
    if (b->OnEvent(g, event) == K_OK) return K_OK;
  return K_FAIL;
}

// The point is in this gadget's own coordinates. A point outside ends the search of the whole
// subtree, and that still counts as K_OK.
kresult gadget::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!list || !rect_.Contains(point.x, point.y)) return K_OK;
  gfxrect visible;
  if (!GetPixelRect(&visible)) return K_OK;
  if (array* children = ChildrenArrayIfMade()) {
    for (a_ref* r : kitems<a_ref>(children->Elements())) {
      auto* c = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr;
      // Shifted into the child's coordinates: (50, 30) becomes (10, 10) for a child at (40, 20).
      // Children are added before their parent, so deeper gadgets come earlier in the list.
      if (c) c->CollectAtPoint(gfxpoint(point.x - c->X(), point.y - c->Y()), list, references);
    }
  }
  // Listed only while held: a gadget whose reference cannot be stored could go while still listed.
  if (list->AddLast(this) == K_OK && references && add_member_ref(references, this, "stashed", A_REF_HERE) != K_OK)
    list->RemoveLast();
  return K_OK;
}

bool gadget::IsUnderMouse(gui* g) {
  gui* screen = g ? g : GetGui();
  // True for the exact gadget only: a parent is not under the mouse while the gui names its child.
  return screen && screen->GetGadgetUnderMouse() == this;
}

gfxpoint* gadget::GetMousePosition(gfxpoint* out, gui* g) {
  if (!out) return out;
  gui* screen = g ? g : GetGui();
  if (screen) {
    // With the gadget at (100, 40) in the gui and the pointer at (130, 60), the answer is (30,
    // 20). Without a gui the middle of the rectangle stands in.
    const gfxpoint at = get_gui_position(this);
    *out = gfxpoint(screen->PointerPosition().x - at.x, screen->PointerPosition().y - at.y);
  } else {
    *out = gfxpoint((rect_.left + rect_.right) / 2, (rect_.top + rect_.bottom) / 2);
  }
  return out;
}

gadget* gadget::RouteToAncestors(object* value) {
  gadget* answered = nullptr;
  gadget* child = this;
  gadget* previous = nullptr;
  // Asks every ancestor below the "guiapp", nearest first, without stopping at an answer, so the
  // outermost one that answers wins. For a inside b inside c, b is asked with (a, null) and c with
  // (b, a).
  for (gadget* p = GetParentGadget(); p && !p->IsType("guiapp"); p = p->GetParentGadget()) {
    if (p->InterceptFromChild(value, child, previous)) answered = p;
    previous = child;
    child = p;
  }
  return answered ? answered : this;
}

// ---- tooltips -----------------------------------------------------------------------------------------

bool gadget::UpdateTooltip(gui* g, sprite* tip) {
  kstring text;
  // While Ctrl is down the tip names the class and style instead of the help, as in "styleclass:
  // button[.ok]".
  if (g && g->IsCtrlDown()) {
    text.SetText("styleclass: ");
    text.Append(GetClass() ? GetClass()->GetName() : "");
    if (*GetStyleName()) {
      text.Append("[.");
      text.Append(GetStyleName());
      text.Append("]");
    }
  } else {
    text.SetTrimmed(GetHelpText());
    kstring key;
    if (GetLastKeyText(&key)) {
      if (text.HasText()) text.Append(" ");
      text.Append("[");
      text.Append(key.GetText());
      text.Append("]");
    }
    // The shared hover text is used only when there is neither help nor a shortcut text.
    if (!text.HasText()) {
      a_class* c = gadget_class_record();
      object* hover = c ? c->GetText("hoverf1") : nullptr;
      if (hover) hover->GetMemberString("Text", &text, "");
    }
  }
  // Called even with an empty text, so that RenderTooltip can reset the sprite and answer false.
  return RenderTooltip(g, tip, text.GetText());
}

bool gadget::RenderTooltip(gui*, sprite* tip, const char* text) {
  tooltip_state& state = tooltip();
  if (tip && text && *text && state.drawn && state.asker == serial && state.text == text) {
    const pixelimage* held = tip->GetImage();
    if (held->pixels == state.drawn && held->width == state.drawn_w && held->height == state.drawn_h) return true;
  }
  // From here on the old drawing no longer counts, whichever return is taken.
  state.drawn = nullptr;
  // The sprite shrinks to 4 by 4 before the text is tested, so an empty text also removes the
  // previous tip's pixels.
  if (!tip || tip->AllocatePixels(4, 4) != K_OK || !text || !*text) return false;
  font* f = tip->GetFont();
  if (!f) return false;
  const int64_t delay = gui_tooltip_delay();
  const int64_t now = gadget_clock_ms();
  // A new text or asker only starts the delay, so the tip appears only if the caller keeps asking.
  // With a delay of 500, first asked at 1000, it is drawn from 1500 on.
  if (state.asker != serial || state.text != text) {
    state.text = text;
    state.asker = serial;
    state.since_ms = now;
    return false;
  }
  if (now - state.since_ms < delay) return false;
  // The 8 is a margin of 4 pixels on both sides, matching the pen start at (4, 4).
  const int32_t w = f->TextWidth(text) + 8, h = f->GetHeight() + 8;
  if (tip->AllocatePixels(w, h) != K_OK) return false;
  surface_mode_saver mode(tip, DRAWMODE_COPY);
  tip->FillRectWith(kTooltipFill, nullptr);
  tip->SetColor(kTooltipInk);
  tip->MovePen(4, 4);
  tip->DrawText(text, TEXT_LEFT | TEXT_TOP, false);
  tip->DrawFrame(nullptr);
  pixelimage* drawn = tip->GetImage();
  // Applied after fill, text and frame, so that one alpha covers them all.
  drawn->SetAlpha(kTooltipAlpha);
  state.drawn = drawn->pixels;
  state.drawn_w = drawn->width;
  state.drawn_h = drawn->height;
  return true;
}

// ---- dragging -----------------------------------------------------------------------------------------

kresult gadget::MakeDragImage(gui*, sprite*) { return K_FAIL; }

kresult gadget::GetDragBounds(gfxrect* out) {
  gui* g = GetGui();
  if (!g || !out) return K_FAIL;
  gfxrect screen, own;
  g->GetRect(&screen);
  GetRect(&own);
  // Widened to the left and top by the gadget's own size: a 100 by 30 gadget in an 800 by 600 gui
  // at the origin gets (-100, -30, 800, 600).
  out->Set(screen.left - own.Width(), screen.top - own.Height(), screen.right, screen.bottom);
  return K_OK;
}

kresult gadget::StartDragOverGui(dragtool* tool) {
  gui* g = GetGui();
  if (!g || !tool) return K_FAIL;
  gfxrect screen;
  g->GetRect(&screen);
  // Only the gui's size counts; its own position is dropped by starting at (0, 0).
  return tool->SetBounds(gfxrect(0, 0, screen.Width(), screen.Height()));
}

kresult gadget::StartDragOverSelf(dragtool* tool) {
  gfxrect r;
  // The bounds are the part of the gadget left after clipping by its parents, in the pixel
  // target's coordinates.
  if (!GetGui() || !tool || !GetPixelRect(&r)) return K_FAIL;
  return tool->SetBounds(r);
}
