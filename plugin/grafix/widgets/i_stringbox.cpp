// stringbox and its family: measuring, the picture cache, drawing with the caret, editing through the
// edit state, the family's texts, and the free functions that build string boxes.
#include "plugin/grafix/widgets/i_stringbox.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/fit_text.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/calendartime.h"
#include "sos/vekpix/pixelimage.h"

namespace {

bool has_text(const char* s) { return s && *s; }

// Byte for byte (kstring's own comparison ignores case).
bool same(const kstring& a, const char* b) { return std::strcmp(a.GetText(), b ? b : "") == 0; }

// The text without trailing white space equals other.
bool equal_but_trailing_blanks(const char* text, const char* other) {
  std::string a(text ? text : "");
  while (!a.empty() && (a.back() == ' ' || a.back() == '\t' || a.back() == '\r' || a.back() == '\n')) a.pop_back();
  return a == (other ? other : "");
}

// Blends the colour over the image with the colour's own alpha as weight.
void blend_own_alpha(pixelimage* img, argb c) { img->BlendColour(&c, static_cast<int>(c >> 24)); }

}  // namespace

// ---- stringbox ----------------------------------------------------------------------------------------

stringbox::stringbox() {
  align = GALIGN_LEFT;
  SetHighlightable(true);
  redraw_root = nullptr;  // until attached
}

object* stringbox::PeerValue() {
  a_ref* r = FindMember("Peer");
  object* p = r && r->IsAttached() ? r->member : nullptr;
  return p && p->IsPrimitive() ? p : nullptr;
}

bool stringbox::IsPasswordPeer() {
  object* p = PeerValue();
  return p && p->IsType("password");
}

void stringbox::Mask(kstring* text) {
  if (!text || !IsPasswordPeer()) return;
  text->SetText(std::string(static_cast<size_t>(text->GetLength()), '*').c_str());
}

object* stringbox::GetPeerObject(const char* type_text) {
  object* got = base::GetPeerObject(type_text);
  if (got) edit.Attach(this);
  return got;
}

kresult stringbox::SetPeer(object* peer) {
  if (base::SetPeer(peer) != K_OK) return K_FAIL;
  edit.Attach(this);
  return K_OK;
}

kresult stringbox::GetText(kstring* out) {
  object* p = PeerValue();
  if (!p || !out) return K_BADARG;
  edit.peer = p;
  return edit.FormatPeer(out);
}

kresult stringbox::SetBoxText(const char* text) {
  edit.peer = PeerValue();
  return edit.SetText(text);
}

kresult stringbox::FormatShown(kstring* out) { return GetText(out); }

bool stringbox::GetNeededHeight(gui* g, int32_t* out) {
  SetHighlightable(!IsReadOnly());
  return GetTextHeight(g, out);
}

bool stringbox::GetNeededWidth(gui* g, int32_t* out) {
  if (!out) return false;
  const bool read_only = IsReadOnly();
  SetHighlightable(!read_only);
  kstring shown;
  if (FormatShown(&shown) != K_OK) shown.Clear();
  if (!shown.HasText()) shown.SetText("XXXX");
  Mask(&shown);
  font* f = GetFont();
  // The cache is only a cache: whatever else the width depends on is part of its key.
  const int32_t frame = (read_only ? 1 : 0) | (HasBorder() ? 2 : 0) | (margins.x1 + margins.x2) << 2;
  if (f && f == measured_font && frame == measured_frame && same(measured_text, shown.GetText())) {
    *out = measured_width;
    return true;
  }
  int32_t w = 0;
  if (!GetTextWidth(g, &w, shown.GetText())) return false;
  int32_t h = 0;
  if (!read_only && GetNeededHeight(g, &h)) w = std::max(w, 4 * h);
  w += 2;
  measured_text.SetText(shown.GetText());
  measured_font = f;
  measured_frame = frame;
  measured_width = w;
  *out = w;
  return true;
}

bool stringbox::GetLeastWidth(gui* g, int32_t* out) {
  if (!out || IsReadOnly()) return false;
  int32_t w = 0, h = 0;
  if (!GetTextWidth(g, &w, "XXXX")) return false;
  if (GetTextHeight(g, &h)) w = std::max(w, 4 * h);
  *out = w + 2;
  return true;
}

kresult stringbox::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetRedrawRoot(FindAncestorOfClass("gadget", true));
  return edit.Attach(this);
}

kresult stringbox::OnEvent(gui* g, guievent_record* event) {
  SetHighlightable(!IsReadOnly());
  return edit.HandleEvent(g ? g : GetGui(), event);
}

kresult stringbox::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  if (!HasPixelTarget()) {
    drawn_height = 0;  // the next draw renders again
    return K_OK;
  }
  gui* screen = g ? g : GetGui();
  const bool editing = screen && screen->GetInputFocus(this) == this;
  const int32_t caret = editing ? 1 : 0;
  if (edit.Refresh() != K_OK) return K_FAIL;
  if (!editing) {
    // Not being edited: the box shows what the peer holds now (a colour as its text), which a script
    // or another gadget may have changed since the last edit.
    kstring now;
    if (FormatShown(&now) == K_OK && !equal_but_trailing_blanks(edit.edit_text.GetText(), now.GetText())) {
      edit.edit_text.SetText(now.GetText());
      edit.Split();
    }
  }
  kstring before(edit.before.GetText()), after(edit.after.GetText());
  Mask(&before);
  Mask(&after);
  kstring shown(before.GetText());
  shown.Append(after.GetText());
  fitted_room = -1;
  if (fitted && !editing && IsReadOnly() && edit.peer_font) {
    // A message too long for its room is drawn shortened, what it says and why kept.
    fitted_room = VisibleTextRoom();
    const std::string whole = shown.GetText();
    const std::string fit = fitted_room > 0 ? fit_text_to_width(whole, fitted_room, edit.peer_font) : whole;
    if (fit != whole) {
      shown.SetText(fit.c_str());
      before.SetText(fit.c_str());
      after.Clear();
    }
  }

  argb bg = 0, fg = 0, hl = 0, bg_hl = 0;
  GetBackgroundColor(&bg);
  GetColor(&fg);
  GetHighlightColor(&hl);
  GetBackgroundHighlightColor(&bg_hl);
  if (IsDisabled()) fg = mix_colour(bg, 196, fg, 59);
  const bool editable = !IsReadOnly() && IsEnabled();
  if (!(flag_word & FBIT_BG_NONE)) {
    pixelimage area;
    if (CopyPixels(&area) == K_OK) blend_own_alpha(&area, editable ? bg_hl : bg);
  }
  SetHighlightable(editable);

  font* f = edit.peer_font;
  bitmap& cache = this->cache.Get();
  // The cache holds the caret of the edit it was drawn in: an edit that ends with its text unchanged
  // (Return, a click away) draws it again without.
  const bool stale = caret == 1 || caret != drawn_caret || (screen && screen->HasFocus(this)) ||
                     !same(drawn_text, shown.GetText()) || !cache.HasPixels() || f != drawn_font || f->GetHeight() != drawn_height;
  if (stale) {
    drawn_text.SetText(shown.GetText());
    drawn_font = f;
    drawn_height = f->GetHeight();
    drawn_caret = caret;
    drawn_width = f->TextWidth(shown.GetText()) + caret;
    if (drawn_width <= 0 || drawn_height <= 0) return K_OK;  // nothing to show
    if (kresult r = cache.AllocatePixels(drawn_width, drawn_height); r != K_OK) return r;
    render_count++;
    cache.SetFont(f);
    cache.SetColor(hl);
    cache.SetBackgroundColor(bg);
    cache.SetDrawMode(GetDrawMode());
    cache.MovePen(0, 0);
    // Copied, so that the cache's alpha is the glyphs' coverage.
    if (before.HasText()) cache.DrawText(before.GetText(), TEXT_LEFT | TEXT_TOP, true);
    if (caret) {
      gfxpoint pen;
      cache.GetPenPosition(&pen);
      const gfxrect column(pen.x, 0, pen.x + 1, drawn_height);
      cache.FillRectWith(hl | 0xFF000000u, &column);
      cache.MovePen(pen.x + 1, 0);
    }
    if (after.HasText()) cache.DrawText(after.GetText(), TEXT_LEFT | TEXT_TOP, true);
  }
  if (drawn_width <= 0 || drawn_height <= 0) return K_OK;
  gfxrect target;
  AlignRect(&target, drawn_width, drawn_height);
  // An edited text wider than its room scrolls: from its left end, by as little as keeps the caret
  // (its column after the text before it) inside the room.
  const int32_t room = editing ? VisibleTextRoom() : 0;
  if (room > 0 && drawn_width > room) {
    const int32_t caret_x = f->TextWidth(before.GetText());
    if (caret_x < scroll_x) scroll_x = caret_x;
    if (caret_x + caret > scroll_x + room) scroll_x = caret_x + caret - room;
    scroll_x = std::clamp(scroll_x, 0, drawn_width - room);
    gfxrect area;
    GetRect(&area);
    target.OffsetXY(area.left - target.left, 0);  // from the box's left, whatever its alignment
  } else {
    scroll_x = 0;
  }
  target.OffsetXY(margins.x1 > 0 ? margins.x1 : 0, margins.y1 > 0 ? margins.y1 : 0);
  surface_color_saver colour(this, fg);
  surface_mode_saver mode(this, DRAWMODE_TINT);  // the cache's alpha weighs the foreground colour
  const gfxpoint from(scroll_x, 0);
  DrawBitmap(&cache, &target, scroll_x > 0 ? &from : nullptr);
  return K_OK;
}

int32_t stringbox::VisibleTextRoom() {
  gfxrect own;
  if (GetScreenRect(&own) != K_OK) return 0;
  int32_t right = own.right;
  for (gadget* p = GetParentGadget(); p; p = p->GetParentGadget()) {
    gfxrect r;
    if (p->GetScreenRect(&r) == K_OK) right = std::min(right, r.right);
  }
  if (gui* screen = GetGui(); screen && screen->Width() > 0) right = std::min(right, screen->Width());
  return right - (own.left + std::max(margins.x1, 0));
}

// ---- bytebox ------------------------------------------------------------------------------------------

bytebox::bytebox() { align = 0; }

bool bytebox::GetNeededWidth(gui* g, int32_t* out) { return GetTextWidth(g, out, "000000000000"); }

kresult bytebox::Layout(gui* g) {
  char text[64];
  std::snprintf(text, sizeof text, "Precise #of Bytes = %d", static_cast<int32_t>(count));
  SetCaption(text);
  SetHelpText(text);
  return gadget::Layout(g);
}

kresult bytebox::SetByteCount(int64_t bytes) {
  count = bytes;
  constexpr int64_t K = 1024, M = K * K, G = M * K;
  char text[64];
  const bool beyond_32_bits = bytes > INT64_C(0xFFFFFFFF);
  if (bytes < 0)
    std::snprintf(text, sizeof text, "%dB", static_cast<int32_t>(bytes));
  else if (bytes > G || beyond_32_bits)
    std::snprintf(text, sizeof text, "%0.3fG", static_cast<double>(bytes) / static_cast<double>(G));
  else if (bytes > M)
    std::snprintf(text, sizeof text, "%0.3fM", static_cast<double>(bytes) / static_cast<double>(M));
  else if (bytes > K)
    std::snprintf(text, sizeof text, "%0.3fK", static_cast<double>(bytes) / static_cast<double>(K));
  else
    std::snprintf(text, sizeof text, "%dB", static_cast<int32_t>(bytes));
  return SetBoxText(text);
}

// ---- statstring ---------------------------------------------------------------------------------------

namespace {
void status_flags(gadget* g) {
  g->SetFlags(FBIT_READONLY, true);
  g->SetFlags(FBIT_DRAGGABLE, false);
}
}  // namespace

statstring::statstring() {
  align = 0;
  status_flags(this);
}

kresult statstring::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  status_flags(this);
  align = 0;
  return r;
}

kresult statstring::OnTick(gui* g, guievent_record*) { return Invalidate(g); }

// ---- progbar ------------------------------------------------------------------------------------------

progbar::progbar() {
  align = 0;
  status_flags(this);
}

kresult progbar::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  status_flags(this);
  align = 0;
  return r;
}

bool progbar::GetNeededWidth(gui* g, int32_t* out) { return GetTextWidth(g, out, "0.00000000"); }

bool progbar::GetNeededHeight(gui* g, int32_t* out) { return GetTextHeight(g, out); }

kresult progbar::OnTick(gui* g, guievent_record*) { return Invalidate(g); }

kresult progbar::SetProgress(double f) {
  fraction = std::clamp(f, 0.0, 1.0);
  if (f != f) fraction = 0;  // not a number
  char text[32];
  std::snprintf(text, sizeof text, "%0.3f", fraction);
  return SetBoxText(text);
}

kresult progbar::Draw(gui* g) {
  const kresult r = base::Draw(g);
  pixelimage area;
  if (IsNotDrawable(g) || CopyPixels(&area) != K_OK) return r;
  const double f = std::clamp(fraction, 0.0, 1.0);
  const int32_t done = static_cast<int32_t>(area.width * f);
  argb hl = 0, bg_hl = 0;
  GetHighlightColor(&hl);
  GetBackgroundHighlightColor(&bg_hl);
  pixelimage part;
  const intrect done_part(0, 0, done, area.height), rest(done, 0, area.width, area.height);
  if (done > 0) {
    part.ViewOf(&area);
    if (part.Crop(&done_part) == VX_OK) blend_own_alpha(&part, hl);
  }
  if (done < area.width) {
    part.ViewOf(&area);
    if (part.Crop(&rest) == VX_OK) blend_own_alpha(&part, bg_hl);
  }
  return r;
}

// ---- tickstring ---------------------------------------------------------------------------------------

tickstring::tickstring() {
  align = 0;
  SetFlags(FBIT_READONLY, true);
}

kresult tickstring::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  SetFlags(FBIT_READONLY, true);
  return r;
}

bool tickstring::GetNeededWidth(gui* g, int32_t* out) {
  // "000:00:00:000" holds every time up to 999 hours. A longer time, shown or announced, asks for the
  // width of its own digits, all of them: cut to the narrower box, its hours would lose their first
  // digits. Digits are measured as zeros, so that a box does not change its width with the time it
  // counts.
  int32_t w = 0;
  if (!GetTextWidth(g, &w, "000:00:00:000")) return false;
  for (const int64_t t : {time, longest_time}) {
    char text[32];
    format_time_code(t, text, sizeof text);
    for (char* c = text; *c; ++c)
      if (*c >= '0' && *c <= '9') *c = '0';
    int32_t need = 0;
    if (GetTextWidth(g, &need, text)) w = std::max(w, need);
  }
  *out = w;
  return true;
}

kresult tickstring::FormatShown(kstring* out) {
  if (!out) return K_BADARG;
  char text[32];
  format_time_code(time, text, sizeof text);
  return out->SetText(text);
}

void tickstring::SetLongestTime(int64_t ticks) { longest_time = ticks; }

kresult tickstring::SetTime(int64_t ticks) {
  time = ticks;
  kstring text;
  FormatShown(&text);
  object* p = PeerValue();
  if (p && p->IsType("string")) return SetBoxText(text.GetText());
  // A number peer is the time being shown: it keeps its value; only the edit text shows the time.
  edit.edit_text.SetText(text.GetText());
  return K_OK;
}

kresult tickstring::ShowObjectTime(object* obj) {
  if (!obj || SetPeer(obj) != K_OK) {
    SetTime(0);
    return K_BADARG;
  }
  return SetTime(std::strtoll(obj->GetText(), nullptr, 10));
}

// ---- free functions -----------------------------------------------------------------------------------

stringbox* add_stringbox(gui* g, gadget* parent, const char* value_class, const char* name, const char* text,
                         bool read_only) {
  if (!parent || !parent->IsType("gadget") || !has_text(name) || !has_text(text)) return nullptr;
  const char* cls = has_text(value_class) ? value_class : "string";
  a_class* c = find_class(cls);
  if (!c || !c->DerivesFrom("string")) cls = "string";
  auto* box = dynamic_cast<stringbox*>(parent->CreateChild(g, "stringbox", name));
  if (!box) return nullptr;
  box->GetPeerObject(cls);
  box->SetBoxText(text);
  box->SetBorderStyle(0);
  box->SetFlags(FBIT_READONLY, read_only);
  return box;
}

stringbox* add_numbered_stringbox(gui* g, gadget* parent, const char* value_class, int32_t number,
                                  const char* text, bool read_only) {
  kstring name("sb");
  name.AppendInt(number);
  return add_stringbox(g, parent, value_class, name.GetText(), text, read_only);
}

// ---- registration -------------------------------------------------------------------------------------

object* stringbox_factory() { return new (std::nothrow) stringbox(); }

namespace {
template <class T>
object* make() {
  return new (std::nothrow) T();
}
kresult reg(const char* name, object* (*factory)()) {
  return register_class(name, "stringbox", factory) ? K_OK : K_FAIL;
}
}  // namespace

kresult register_stringbox_class() {
  if (!register_class("stringbox", "gadget", stringbox_factory)) return K_FAIL;
  gadget_child_builders& b = gadget_builders();
  b.string_box = [](gui* g, gadget* parent, const char* value_class, const char* name, const char* text,
                    bool read_only) -> gadget* { return add_stringbox(g, parent, value_class, name, text, read_only); };
  b.numbered_string_box = [](gui* g, gadget* parent, const char* value_class, int32_t number, const char* text,
                             bool read_only) -> gadget* {
    return add_numbered_stringbox(g, parent, value_class, number, text, read_only);
  };
  return K_OK;
}
kresult register_tickstring_class() { return reg("tickstring", make<tickstring>); }
kresult register_bytebox_class() { return reg("bytebox", make<bytebox>); }
kresult register_statstring_class() { return reg("statstring", make<statstring>); }
kresult register_progbar_class() { return reg("progbar", make<progbar>); }
