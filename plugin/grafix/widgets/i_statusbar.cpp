// statusbar: proportional layout of its children along one axis; systime: the ticking clock.
#include "plugin/grafix/widgets/i_statusbar.h"

#include <cstdio>
#include <new>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

// ---- statusbar ----------------------------------------------------------------------------------------

statusbar::statusbar() {
  flag_word &= ~FBIT_DRAGGABLE;
  SetSizeFlags(FBIT_ROW);
}

// Counts up before returning, so numbers start at 1 and are not handed out twice by the same bar
// until the counter overflows.
int32_t statusbar::NextItemNumber() { return ++item_counter; }

void statusbar::SetVertical(bool on) {
  vertical = on;
  SetSizeFlags(on ? FBIT_COLUMN : FBIT_ROW);
}

kresult statusbar::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  // Applied after the base attach, so the orientation has the last word on the size bits.
  SetSizeFlags(vertical ? FBIT_COLUMN : FBIT_ROW);
  return K_OK;
}

bool statusbar::GetNeededHeight(gui* g, int32_t* out) {
  return vertical ? GetChildHeightsSum(g, out) : GetHighestChildHeight(g, out);
}

bool statusbar::GetNeededWidth(gui* g, int32_t* out) {
  return vertical ? GetWidestChildWidth(g, out) : GetChildWidthsSum(g, out);
}

kresult statusbar::Layout(gui* g) {
  gfxrect r;
  GetRect(&r);
  ShrinkByMargins(&r);
  klist children;
  ListChildGadgets(&children);
  auto empty = [](gadget* c) { c->SetSize(0, 0); };
  const int32_t length = vertical ? r.Height() : r.Width();
  // Too short to share out: each child shrinks to nothing and is not laid out, and the bar still
  // reports success.
  if (length < 10) {
    for (gadget* c : kitems<gadget>(children)) empty(c);
    return K_OK;
  }
  // Hidden children and those that cannot tell their need count as absent. Both passes below use
  // this same test, which keeps the running total in step with sum.
  auto needed = [&](gadget* c, int32_t* n) {
    return c->IsShown() && (vertical ? c->GetNeededHeight(g, n) : c->GetNeededWidth(g, n));
  };
  int64_t sum = 0;
  for (gadget* c : kitems<gadget>(children)) {
    int32_t n = 0;
    if (needed(c, &n)) sum += n;
  }
  int64_t total = 0;
  for (gadget* c : kitems<gadget>(children)) {
    int32_t n = 0;
    // A sum of 0 would divide by zero below, so then every child is emptied.
    if (sum == 0 || !needed(c, &n)) {
      empty(c);
      continue;
    }
    // Edges come from the running total, so neighbours meet without gaps and rounding does not
    // build up. Needs of 50, 100 and 50 in a length of 100 give 0..25, 25..75 and 75..100.
    int64_t start = total * length / sum;
    total += n;
    int64_t end = total * length / sum;
    // A vertical child given more than it needs keeps its needed height, centred in its share: a
    // need of 20 in 0..50 becomes 15..35. Horizontal children fill their share.
    if (vertical && end - start > n) {
      start += (end - start - n) / 2;
      end = start + n;
    }
    gfxrect place(r);
    if (vertical) {
      place.top = static_cast<int32_t>(start);
      place.bottom = static_cast<int32_t>(end);
    } else {
      place.left = static_cast<int32_t>(start);
      place.right = static_cast<int32_t>(end);
    }
    c->SetRect(&place);
    // Must follow SetRect, since the child arranges its own content within the new rectangle.
    c->Layout(g);
  }
  return K_OK;
}

// ---- systime ------------------------------------------------------------------------------------------

namespace {
// One source for all clocks; while it is null, OnTick asks std::time.
systime::clock_source clock_now = nullptr;
}  // namespace

void systime::SetClockSource(clock_source source) { clock_now = source; }

void format_clock_text(const std::tm& local, char out[16]) {
  // Five past nine and seven seconds gives " 9:05:07", eight characters whatever the hour, so the
  // text keeps its length through the day.
  std::snprintf(out, 16, "%2d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

systime::systime() { align = 0; }

kresult systime::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  if (gadget* row = AddRow(g, 0)) row->AddStringBox(g, "vendorname", "vendorname", "vek", true);
  return K_OK;
}

kresult systime::Layout(gui* g) {
  // Set again at each layout, so a change made to these settings in between does not last.
  align = 0;
  SetFlags(FBIT_READONLY, true);
  SetHighlightable(false);
  return gadget::Layout(g);
}

kresult systime::OnEvent(gui* g, guievent_record* event) {
  if (event && (event->type == GE_MOUSE_DOWN || event->type == GE_MOUSE_UP ||
                (event->type == GE_KEYBOARD && event->value >= GE_KB_UP && event->value <= GE_KB_PAGEDOWN)))
    return K_OK;
  return base::OnEvent(g, event);
}

kresult systime::SetBoxText(const char*) { return K_FAIL; }

kresult systime::FormatShown(kstring* out) {
  if (!out) return K_BADARG;
  // The string box's Draw and width measurement ask here, so they follow the last tick instead of
  // the peer. Until the first tick the text is empty.
  return out->SetText(clock_text.GetText());
}

kresult systime::OnTick(gui* g, guievent_record*) {
  gui* screen = g ? g : GetGui();
  if (!screen) return K_FAIL;
  const std::time_t now = clock_now ? clock_now() : std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the caller's own struct rather than shared storage.
  if (!localtime_r(&now, &local)) return K_FAIL;
  char text[16];
  format_clock_text(local, text);
  // The text is kept in three places: here for FormatShown, in the edit state for drawing, and in
  // the peer for whoever reads its value. They are written directly because SetBoxText refuses.
  clock_text.SetText(text);
  // Set as it stands: the edit state's setter would drop the blank that pads a one-digit hour.
  edit.edit_text.SetText(text);
  if (object* p = PeerValue()) p->SetText(text);
  return Invalidate(screen);
}

// ---- registration -------------------------------------------------------------------------------------

object* statusbar_factory() { return new (std::nothrow) statusbar(); }
object* systime_factory() { return new (std::nothrow) systime(); }

kresult register_statusbar_class() {
  return register_class("statusbar", "gadget", statusbar_factory) ? K_OK : K_FAIL;
}

kresult register_systime_class() { return register_class("systime", "stringbox", systime_factory) ? K_OK : K_FAIL; }
