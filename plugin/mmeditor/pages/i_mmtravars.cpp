// mmtravars and mmtvlentry: the list page of timed properties and its rows.
#include "plugin/mmeditor/pages/i_mmtravars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {

// Lists the timed properties of the current strip's item, one row per property that binds, and
// lets a row show, key and step through its own property. The page's Layout rebinds to the
// editor's current strip at each pass, so BindItem refills the rows from the front and hides the
// rest before any height is measured. A row's Layout picks the ground colour that DrawBar later
// blends, so a row must be laid out before it is drawn. Presses and clicks reach the strip by the
// property's class name, through SelectVariable.
const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

// The relative luminance of a colour (sRGB, as the web's contrast rules count it).
double luminance(argb c) {
  // Turns one colour byte into linear light: 128 becomes 0.502 and then about 0.216, so middle
  // grey counts as roughly a fifth of white. The alpha byte is not read.
  auto channel = [](uint32_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel(c & 0xFF);
}

}  // namespace

// The order of the two colours does not matter. The 0.05 keeps the divisor above zero, so black
// against white gives 1.05 / 0.05 = 21.
double colour_contrast(argb a, argb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Judges a colour by the ground where it reads worst, so a text that is clear on one ground and
// lost on another is replaced. Grey 0xFF808080 on white reaches about 3.95, below 4.5, and becomes
// black. With no grounds the contrast stays at 21 and the text keeps its colour.
argb readable_text_colour(argb text, std::span<const argb> grounds) {
  auto worst = [&](argb c) {
    double least = 21;  // the greatest contrast there is
    for (argb ground : grounds) least = std::min(least, colour_contrast(c, ground));
    return least;
  };
  if (worst(text) >= 4.5) return text;
  const argb black = 0xFF000000u, white = 0xFFFFFFFFu;
  // A tie goes to black.
  return worst(black) >= worst(white) ? black : white;
}

namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged and null gives an
// empty string.
std::string folded(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The source text of a class's "translation" entry, trimmed, or empty.
std::string translation_source(a_class* cls) {
  object* entry = cls ? cls->GetText("translation") : nullptr;
  kstring text;
  if (entry) entry->GetMemberString("Text", &text, "");
  text.Trim();
  return text.GetText();
}

// The alpha a bar colour is blended at: its own, 128 at most.
int32_t held_alpha(argb c) { return std::min<int32_t>(static_cast<int32_t>(c >> 24), 128); }

// The colour as the blend leaves it on the ground.
argb blended(argb ground, argb c, int32_t alpha) {
  // Runs the same BlendColour as DrawBar on a single pixel, so the contrast is checked against the
  // colour the bar really leaves. If the pixel cannot be allocated, the plain ground stands in for
  // it.
  pixelimage one;
  if (one.Allocate(1, 1) != VX_OK) return ground;
  one.Row(0)[0] = ground;
  one.BlendColour(&c, alpha);
  return one.Row(0)[0];
}

}  // namespace

// ---- mmtvlentry ---------------------------------------------------------------------------------------

mmtvlentry::~mmtvlentry() = default;

// The member is read only while the reference is attached, so callers test for null and keep no
// pointer of their own.
object* mmtvlentry::GetVariable() {
  return variable_ref.IsAttached() ? variable_ref.member : nullptr;
}

// Maps the column linearly: column 50 of 200 over 0 to 10 gives 2.5. The output is written only on
// success.
bool mmtvlentry::ValueAtColumn(int32_t x, int32_t w, double minimum, double maximum, double* out) {
  if (!out || w <= 0 || !std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) return false;
  // The upper bound is w and not w - 1, so a pointer at the right edge or past it gives exactly
  // the maximum, and one left of the box gives the minimum.
  x = std::clamp(x, 0, w);
  double v = minimum + (maximum - minimum) * static_cast<double>(x) / static_cast<double>(w);
  v = std::clamp(v, minimum, maximum);
  // Two finite limits can still lie so far apart that their difference is infinite; at column 0
  // that makes infinity times zero, a NaN the clamp lets through.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

kresult mmtvlentry::OnAttach(gui* g) {
  SetVertical(false);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  variable_ref.ReleaseAndUntype();
  if (AddKeyPrevButton(g, this) != K_OK) return K_FAIL;
  name_box = dynamic_cast<stringbox*>(AddStringBox(g, "string", "var_name", " ", true));
  if (!name_box) return K_FAIL;
  name_box->SetStyleName("tvle_var_name");
  name_box->SetFlags(FBIT_BG_NONE, true);
  name_box->SetBoxText("");
  if (AddKeyNextButton(g, this) != K_OK) return K_FAIL;
  // The caption comes from the variable page's own class text; the plain button is the fallback
  // when that one cannot be made.
  page_button = AddButtonFor(g, find_class("mmtrackvars"), "translation");
  if (!page_button) page_button = AddButton(g, "translation", "variable");
  if (!page_button) return K_FAIL;
  page_button->SetPeer(this);
  return K_OK;
}

// Drops the old reference first, so a failed bind cannot leave the row working on the previous
// property. The page passes two nulls on purpose to unbind a row.
kresult mmtvlentry::Bind(viewedititem* strip, object* property) {
  variable_ref.ReleaseAndUntype();
  auto unbound = [this] {
    trackpanel::BindItem(nullptr);
    variable_ref.ReleaseAndUntype();
    return K_FAIL;
  };
  // The tests run left to right: the strip is bound before the property is looked at, and the
  // reference is attached last. A failure at any point goes through unbound, which undoes both.
  if (!strip || base::BindItem(strip) != K_OK || !property || !property->GetClass() ||
      !property->IsType("primitive") || variable_ref.Attach(property, "primitive") != K_OK)
    return unbound();
  a_class* cls = property->GetClass();
  const std::string source = translation_source(cls);
  if (name_box) {
    name_box->SetBoxText(source.empty() ? cls->GetName() : source.c_str());
    const char* help = source.empty() ? "" : class_text(cls, "translation");
    // Help is set only where it adds something: a text that differs from the name in letter case
    // alone is left out. The else clears the help of the property the row showed before.
    if (help && *help && folded(help) != folded(source.c_str())) name_box->SetHelpText(help);
    else name_box->SetHelpText("");
  }
  return K_OK;
}

object* mmtvlentry::Input(object* sender) {
  // Returning the sender reports the press as taken, so nothing further handles it during a job.
  if (JobRunning()) return sender;
  gui* g = GetGui();
  viewedititem* strip = GetItem();
  object* v = GetVariable();
  if (!g || !strip || !GetTrackItem() || !v) return gadget::Input(sender);
  const bool prev = sender && sender == GetKeyPrevButton();
  const bool next = sender && sender == GetKeyNextButton();
  if (prev || next) {
    // The key steps name no property, so the row's own must be the selected one before they run.
    strip->SelectVariable(g, class_name_of(v), false);
    if (prev) strip->GoToPreviousKey(g);
    else strip->GoToNextKey(g);
    return sender;
  }
  if (sender && sender == page_button) {
    // The only selection in the row that passes true: this button opens the variable page, while
    // the key buttons just select.
    strip->SelectVariable(g, class_name_of(v), true);
    return sender;
  }
  return gadget::Input(sender);
}

kresult mmtvlentry::OnEvent(gui* g, guievent_record* event) {
  viewedititem* strip = GetItem();
  object* v = GetVariable();
  VEES* line = GetSelectionStrip();
  gui* screen = g ? g : GetGui();
  if (!event || !screen || !strip || !GetTrackItem() || !line || !v) return base::OnEvent(g, event);
  if (JobRunning()) return K_OK;
  const bool key_event = event->type == GE_KEYBOARD || event->type == GE_ASCII_CHAR;
  // OnVariableKey is offered every event that gets here. A keyboard event ends here even when it
  // is not taken, and selects the row's variable either way.
  if (OnVariableKey(screen, event, v) == K_OK || key_event) {
    strip->SelectVariable(screen, class_name_of(v), false);
    return K_OK;
  }
  // Releasing the mouse over the name box keys a float at the pointer: with the box's left edge at
  // 100, a width of 200 and a range of 0 to 1, pointer column 150 keys 0.25. Other property types
  // fall through to the base.
  if (event->type == GE_MOUSE_UP && name_box && v->IsType("floatmmd") && screen->GetGadgetUnderMouse() == name_box) {
    auto* f = dynamic_cast<i_float*>(v);
    gfxrect box;
    double value = 0;
    if (f && name_box->GetScreenRect(&box) == K_OK &&
        ValueAtColumn(screen->PointerPosition().x - box.left, box.Width(), f->GetMinimum(), f->GetMaximum(), &value)) {
      // Content time is the item's own time, the same clock Layout uses to look for a key and
      // DrawBar to read the value.
      const ticks t = strip->GetContentTimeNow();
      (void)edit_project(editor, screen, strip->GetItem(), [&] { return f->SetKeyframe(t, value); });
      strip->SelectVariable(screen, class_name_of(v), false);
    }
    return K_OK;
  }
  return base::OnEvent(g, event);
}

kresult mmtvlentry::Layout(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  gfxrect r;
  GetRect(&r);
  const int32_t h = r.Height();
  gfxrect part;
  auto place = [&](gadget* p, int32_t side) {
    if (!p) return;
    carve_rect(&part, &r, h, side);
    p->SetRect(&part);
    p->Layout(g);
  };
  // Each button takes a square off what is left of the row, so the order sets the places: in a row
  // 200 by 20 the page button gets the outer right 20 pixels, the next-key button the 20 beside
  // it, and the name keeps 140.
  place(GetKeyPrevButton(), GFX_SIDE_LEFT);
  place(page_button, GFX_SIDE_RIGHT);
  place(GetKeyNextButton(), GFX_SIDE_RIGHT);
  if (name_box) {
    name_box->SetRect(&r);
    argb bg = 0;
    name_box->GetBackgroundHighlightColor(&bg);
    viewedititem* strip = GetItem();
    auto* p = dynamic_cast<primitive*>(GetVariable());
    timevalues* keys = p ? p->GetKeyList() : nullptr;
    // A key exactly at the current time swaps the ground for the strip's wave colour, which is how
    // the row shows that it stands on a key.
    if (strip && keys && keys->FindKeyAt(strip->GetContentTimeNow(), nullptr)) bg = strip->WaveBg();
    name_box->SetBackgroundColor(bg);
    // Kept for DrawBar, which paints this ground itself.
    ground = bg;
    // The row lays the ground and the value bar under the name (the box draws its text alone): the
    // key ground is the strip's, often light, and the bar changes it where it runs; the name stays
    // readable on both.
    argb text = 0, bar = 0;
    name_box->GetDefaultColor(&text);
    GetBackgroundHighlightColor(&bar);
    // The contrast is counted from the colour bytes alone, so the ground is taken as opaque for
    // the trial.
    const argb plain = bg | 0xFF000000u;
    const argb grounds[] = {plain, blended(plain, bar, held_alpha(bar))};
    name_box->SetColor(readable_text_colour(text, grounds));
    name_box->Layout(g);
  }
  return K_OK;
}

kresult mmtvlentry::Draw(gui* g) {
  if (!IsShown() || !rect_.IsValid() || OutsidePaintClip()) return K_OK;
  // The order matters: the bar goes over the background and under the children, so the name is
  // drawn last and stays on top.
  DrawBackground(g);
  DrawBar();
  return DrawChildren(g);
}

void mmtvlentry::DrawBar() {
  pixelimage view;
  if (!name_box || !name_box->IsShown() || name_box->CopyPixels(&view) != K_OK || view.width <= 0 ||
      view.height <= 0)
    return;
  // Comes before the tests on the variable, so a text property or an unbound row still gets its
  // ground.
  view.BlendColour(&ground, static_cast<int>(ground >> 24));
  object* v = GetVariable();
  viewedititem* strip = GetItem();
  auto* f = v && v->IsType("floatmmd") ? dynamic_cast<i_float*>(v) : nullptr;
  if (!f || !strip || !GetTrackItem() || !GetSelectionStrip()) return;
  const double m = f->GetMinimum(), M = f->GetMaximum(), d = f->GetDefault();
  // A range of one value has no bar to draw.
  if (!(M > m) || !std::isfinite(M - m)) return;
  // Pixels per unit of value: a box of 200 pixels over -1 to 1 gives 100, so a value of 0.5 fills
  // 150 columns.
  const double scale = view.width / (M - m);
  const double value = f->GetValueAt(strip->GetContentTimeNow());
  argb bar = 0, mark = 0;
  GetBackgroundHighlightColor(&bar);
  GetHighlightColor(&mark);
  // Clamped as a double before the cast, so a value outside the range fills none or all of the
  // box.
  const int32_t x = static_cast<int32_t>(std::clamp((value - m) * scale, 0.0, static_cast<double>(view.width)));
  if (x > 0) {
    pixelimage part;
    gfxrect rect(0, 0, x, view.height);
    if (name_box->CopyPixelsRect(&part, &rect) == K_OK) part.BlendColour(&bar, held_alpha(bar));
  }
  // A default at either limit gets no mark. Otherwise it is two pixels wide around its column: a
  // default of 0 over -1 to 1 in 200 pixels covers 99 up to 101. A default outside the range
  // leaves no width and is skipped.
  if (d != m && d != M) {
    const int32_t xd = static_cast<int32_t>((d - m) * scale);
    gfxrect rect(std::max(0, xd - 1), 0, std::min(view.width, xd + 1), view.height);
    pixelimage part;
    if (rect.Width() > 0 && name_box->CopyPixelsRect(&part, &rect) == K_OK) part.BlendColour(&mark, held_alpha(mark));
  }
}

// ---- mmtravars ----------------------------------------------------------------------------------------

mmtravars::~mmtravars() = default;

kresult mmtravars::OnAttach(gui* g) {
  SetVertical(false);
  // The gadget tree holds the rows, so only the pointers from an earlier attach are dropped here.
  rows.clear();
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  tool_row = AddRow(g, 9999);
  if (!tool_row) return K_FAIL;
  tool_row->SetStyleName("keyvarow");
  if (AddKeyNavButtons(g, tool_row) != K_OK || AddSetDefaultButton(g, tool_row) != K_OK ||
      AddKeyButtons(g, tool_row) != K_OK || AddClipboardButtons(g, tool_row) != K_OK)
    return K_FAIL;
  return K_OK;
}

object* mmtravars::Input(object* sender) {
  if (OnVariableButton(GetGui(), sender) == K_OK) return sender;
  return gadget::Input(sender);
}

// Hides the rows but keeps them for reuse. Their bindings stay; Bind replaces or clears those.
void mmtravars::ReleaseRows() {
  for (mmtvlentry* row : rows) {
    row->Hide();
    row->SetFlags(FBIT_READONLY, true);
    row->SetUserData(nullptr);
  }
}

// Without a strip, a gui or a bound item, the rows are hidden and unbound and the page lets go of
// its strip too.
kresult mmtravars::BindItem(viewedititem* strip) {
  gui* g = GetGui();
  if (!strip || !g || base::BindItem(strip) != K_OK) {
    ReleaseRows();
    for (mmtvlentry* row : rows) row->Bind(nullptr, nullptr);
    base::BindItem(nullptr);
    return K_FAIL;
  }
  ReleaseRows();
  timevanda* item = GetTrackItem();
  klist list;
  object** props = nullptr;
  int32_t n = 0;
  bool made = false;
  // Counts the rows bound so far and moves on only after a successful bind. With properties A, B
  // and C where B is refused, the first two rows hold A and C.
  size_t next = 0;
  if (item->ListTimedProperties(&list, &props, &n) == K_OK) {
    for (int32_t i = 0; i < n; i++) {
      object* property = props[i];
      mmtvlentry* row = nullptr;
      if (next < rows.size()) {
        row = rows[next];
      } else {
        row = dynamic_cast<mmtvlentry*>(CreateChild(g, "mmtvlentry", std::to_string(NextItemNumber()).c_str()));
        // When a row cannot be made the remaining properties go without one, but the rows already
        // bound stay.
        if (!row) break;
        row->SetEditor(editor);
        row->Hide();
        row->SetFlags(FBIT_READONLY, true);
        rows.push_back(row);
        made = true;
      }
      row->Show();
      row->SetFlags(FBIT_READONLY, false);
      if (row->Bind(strip, property) == K_OK) {
        ShowVariable(class_name_of(property));
        next++;
      } else {
        // The row stays free for the next property.
        row->Hide();
        row->SetFlags(FBIT_READONLY, true);
      }
    }
  }
  // The effect arguments' properties join the shown variables without rows of their own.
  // refs owns the references the listing makes (one per child), released when it goes.
  klist children;
  kobjlist refs;
  object** kids = nullptr;
  int32_t count = 0;
  if (item->ListChildren(&children, &kids, &count, &refs) == K_OK)
    for (int32_t i = 0; i < count; i++) {
      auto* argument = kids[i] && kids[i]->IsType("QX7EffectArgument") ? dynamic_cast<timevanda*>(kids[i]) : nullptr;
      klist alist;
      object** aprops = nullptr;
      int32_t an = 0;
      if (argument && argument->ListTimedProperties(&alist, &aprops, &an) == K_OK)
        for (int32_t k = 0; k < an; k++) ShowVariableObject(aprops[k]);
    }
  // Rows kept from earlier tracks have been styled already, so this runs only when a new one was
  // made.
  if (made) ApplyStyleToChildren();
  return K_OK;
}

// Division drops the remainder, which stays empty at the bottom. With 100 pixels for 3 rows a
// share is 33; row 1 needing 20 starts at 33 + 6 = 39 and is 20 high. A need above the share, or
// below zero, gets the whole share.
row_share share_of_row(int32_t shared, int32_t n, int32_t j, int32_t need) {
  row_share s;
  if (n <= 0) return s;
  const int32_t each = shared / n;
  s.top = j * each;
  s.height = each;
  if (need >= 0 && need < each) {
    s.top += (each - need) / 2;
    s.height = need;
  }
  return s;
}

kresult mmtravars::Layout(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  // The result is not needed: a failed bind hides the rows, and the count below then stays at 0.
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  gfxrect empty;
  int32_t n = 0;
  for (mmtvlentry* row : rows) {
    // Emptied first, so a row that finds no room below keeps no rectangle from the last pass.
    row->SetSize(0, 0);
    int32_t need = 0;
    if (row->IsShown() && row->GetNeededHeight(g, &need)) n++;
  }
  gfxrect rest;
  GetRect(&rest);
  if (tool_row) {
    gfxrect bottom;
    // The tool row is taken off the bottom before the list, so it keeps its place even with no
    // rows to show.
    carve_rect(&bottom, &rest, needed_height_or(tool_row, g, 14), GFX_SIDE_BOTTOM);
    tool_row->SetRect(&bottom);
    tool_row->Layout(g);
    UpdateClipboardButtons(g);
  }
  if (n == 0) return K_FAIL;
  ShrinkByMargins(&rest);
  // Rows squeezed below their height would print their names over each other: where the shares are
  // too small, the rows stand at their own height from the top and those that find no room are left
  // out (empty, not drawn) until the page grows.
  const int32_t each = rest.Height() / n;
  bool crowded = false;
  for (mmtvlentry* row : rows) {
    int32_t need = 0;
    if (row->IsShown() && row->GetNeededHeight(g, &need) && need > each) crowded = true;
  }
  int32_t y = rest.top;
  for (size_t j = 0; j < rows.size(); j++) {
    mmtvlentry* row = rows[j];
    int32_t need = 0;
    if (!row->IsShown() || !row->GetNeededHeight(g, &need)) continue;
    gfxrect r;
    if (crowded) {
      // With 100 pixels and six rows needing 20, five fit and the sixth is left out. It skips
      // instead of stopping, so a shorter row further on may still fit.
      if (y + need > rest.bottom) continue;
      r = gfxrect(rest.left, y, rest.right, y + need);
      y += need;
    } else {
      // Shares counted from the top of the room the rows have.
      const row_share s = share_of_row(rest.Height(), n, static_cast<int32_t>(j), need);
      r = gfxrect(rest.left, rest.top + s.top, rest.right, rest.top + s.top + s.height);
    }
    row->SetRect(&r);
    row->Layout(g);
  }
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* mmtvlentry_factory() { return new (std::nothrow) mmtvlentry(); }
object* mmtravars_factory() { return new (std::nothrow) mmtravars(); }

// The name must match the one BindItem passes to CreateChild, or no row can be made.
kresult register_mmtvlentry_class() {
  return register_class("mmtvlentry", "trackpanel", mmtvlentry_factory) ? K_OK : K_FAIL;
}

kresult register_mmtravars_class() {
  a_class* c = register_class("mmtravars", "trackpanel", mmtravars_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "variables");
  return K_OK;
}
