// button and toggle: drawing, needed sizes, presses and keyboard shortcuts, the toggle's state.
#include "plugin/grafix/widgets/i_button.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The scratch of the scaled bitmap blits; GUI thread only.
struct blit_scratch {
  pixelimage image;
  heapbuffer weights;
};

// Made on first use and shared by all buttons, so one scaled blit must be finished with the
// buffers before another begins.
blit_scratch& scratch() {
  static blit_scratch* s = new blit_scratch();  // lives until exit
  return *s;
}

// Red, green and blue of every pixel become (colour × 192 + pixel × 63) >> 8, alpha 255.
void veil(pixelimage* img, argb colour) {
  // The weights add up to 255 but the shift divides by 256, so results come out slightly low:
  // colour 200 over pixel 100 gives 44700 >> 8 = 174, and white over white gives 254.
  for (int32_t y = 0; y < img->height; y++) {
    argb* row = img->Row(y);
    for (int32_t x = 0; x < img->width; x++) row[x] = mix_colour(colour, 192, row[x], 63);
  }
}

// The order must match the refs arrays in SetMember and ApplyStyleSheet, which pair a reference
// with its name by index alone.
constexpr const char* kBitmapMembers[] = {"BMForground", "BMForground1", "BMBackground", "BMBackground1"};

// Null, an object of another type and a bitmap without pixels all give null, so callers need a
// single test.
bitmap* bitmap_with_pixels(object* o) {
  auto* b = o && o->IsType("bitmap") ? dynamic_cast<bitmap*>(o) : nullptr;
  return b && b->HasPixels() ? b : nullptr;
}

// The reference holds the object afresh, whatever kind of bitmap it held before.
void hold(a_ref* r, object* o, const char* name) {
  // The old object is let go before the new one is attached, so the caller must be sure that o is
  // held elsewhere. Both callers pass an object just set as, or read from, a named member. A null
  // o leaves the reference empty.
  r->ReleaseAndUntype();
  if (o) r->Attach(o, name);
}

}  // namespace

// ---- button -------------------------------------------------------------------------------------------

button::button() {
  flag_word |= FBIT_BG_RAISED;
  align = 0;
}

bool button::IsToggle() { return false; }

bool button::IsHighlightable() { return IsEnabled(); }

bitmap* button::ForegroundWithPixels() { return bitmap_with_pixels(GetMemberIfMade("BMForground")); }

bool button::UpdateTooltip(gui* g, sprite* tip) {
  const char* c = GetCaption();
  if (!ForegroundWithPixels() && pattern == 0 && !*GetHelpText() && !(c && *c)) return false;
  return base::UpdateTooltip(g, tip);
}

bool button::GetNeededHeight(gui* g, int32_t* out) {
  if (!out) return false;
  // Zero or a negative value counts as not set, and the size then follows from what the button
  // shows.
  if (fixed_size.y >= 1) {
    *out = fixed_size.y;
    return true;
  }
  if (bitmap* b = ForegroundWithPixels()) {
    *out = b->Height();
    return true;
  }
  return GetTextHeight(g, out);
}

bool button::GetNeededWidth(gui* g, int32_t* out) {
  if (!out) return false;
  if (fixed_size.x >= 1) {
    *out = fixed_size.x;
    return true;
  }
  if (bitmap* b = ForegroundWithPixels()) {
    *out = b->Width();
    return true;
  }
  // The height comes from the same call when no size is fixed, which is what makes the two sides
  // equal.
  if (pattern != 0) return GetTextHeight(g, out);  // a square button
  return GetTextWidth(g, out, GetCaption());
}

kresult button::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  int32_t type = 0, value = 0;
  if (ReadPreferenceInt("etyp", &type) != K_OK) type = 0;
  if (ReadPreferenceInt("eval", &value) != K_OK) value = 0;
  // A button without a remembered shortcut keeps none (as good as type and value 0).
  if (type != 0 || value != 0 || shortcut.IfMade()) {
    // Also reached with type and value 0 when a shortcut already exists, so attaching again clears
    // a shortcut that the preferences do not hold.
    Shortcut().type = type;
    Shortcut().value = value;
  }
  return K_OK;
}

kresult button::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  gui* screen = g ? g : GetGui();
  gfxrect r;
  GetRect(&r);
  const bool focused = screen && screen->HasFocus(this);
  argb bg = 0, fg = 0;
  GetBackgroundColor(&bg);
  GetColor(&fg);
  const bool under_mouse = IsUnderMouse(screen);

  // A picture replaces everything else: this branch returns before the background, pattern,
  // caption and highlight colour are drawn, so the picture is blended over what the pixels already
  // hold. If the pixels cannot be had, nothing is drawn and the result is still K_OK.
  if (bitmap* picture = ForegroundWithPixels()) {
    pixelimage area;
    if (CopyPixels(&area) == K_OK) {
      blit_scratch& s = scratch();
      pixelimage source;
      source.ViewOf(picture->GetImage());
      source.ScaleBlendTo(&area, &s.image, &s.weights);
      // Must follow the blit, since it fades the finished picture towards the background colour.
      if (IsDisabled()) veil(&area, bg);
    }
    return K_OK;
  }
  DrawBackground(g);
  // Disabled is tested first and so wins over focus and pointer. Its ink is mostly background:
  // with a background channel of 200 and a text channel of 0 the mix is 200 × 196 >> 8 = 153.
  argb ink = fg;
  if (IsDisabled())
    ink = mix_colour(bg, 196, fg, 59);
  else if (focused || under_mouse)
    GetHighlightColor(&ink);
  surface_color_saver colour_saved(this, ink);
  if (pattern != 0) {
    surface_mode_saver mode(this, DRAWMODE_BLEND_BY_FG_ALPHA);
    PaintPattern(pattern, &r);
    return K_OK;
  }
  const char* text = GetCaption();
  if (!text || !*text) return K_OK;
  gfxrect box(r);
  if (margins.x1 || margins.y1 || margins.x2 || margins.y2) ShrinkByMargins(&box);
  // The pen goes to the point the text is aligned on, and DrawText gets the same align bits to
  // match. Without a left or right bit that is the middle: a box from 10 to 90 gives x = 50. Left
  // wins if both bits are set.
  const int32_t x = (align & GALIGN_LEFT) ? box.left : (align & GALIGN_RIGHT) ? box.right : (box.left + box.right) / 2;
  const int32_t y = (align & GALIGN_TOP)      ? box.top + margins.y1
                    : (align & GALIGN_BOTTOM) ? box.bottom
                                              : (box.top + box.bottom) / 2;
  MovePen(x, y);
  DrawText(text, static_cast<int32_t>(align), false);
  return K_OK;
}

kresult button::Press() {
  object* peer = GetMember("Peer");
  // A missing peer is the one failure; a null answer from Input still counts as a press.
  if (!peer) return K_NOTFOUND;
  a_ref held(A_REF_HERE);  // whatever the peer answers lives until it is let go here
  if (object* got = peer->Input(this)) held.Attach(got, "answer");
  return K_OK;
}

kresult button::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_BADARG;
  gui* screen = g ? g : GetGui();
  if (event->type == GE_MOUSE_UP) {
    // Tested before the pointer position, so a disabled button takes the release even when the
    // pointer is elsewhere.
    if (IsDisabled()) return K_OK;
    if (!IsUnderMouse(screen)) return K_FAIL;
    return Press();
  }
  const bool key = (event->type == GE_ASCII_CHAR && IsAlnumChar(event->value)) ||
                   (event->type == GE_KEYBOARD && IsNamedKey(event->value));
  if (key) {
    // Recording returns before the comparison below, so a key with Ctrl or Alt held replaces the
    // shortcut and does not press the button, even when it equals the current one.
    if (screen && (screen->IsCtrlDown() || screen->IsAltDown())) {
      Shortcut().type = event->type;
      Shortcut().value = event->value;
      // A shortcut that cannot be remembered still works until the program ends.
      (void)WritePreferenceInt("etyp", event->type);  // best effort, as said
      (void)WritePreferenceInt("eval", event->value);  // best effort, as said
      return K_OK;
    }
    const guievent_record* own = shortcut.IfMade();
    // Type and value must both match, as a character and a named key are separate kinds of event.
    // When Press fails for want of a peer, the key goes on to the gadget.
    if (own && own->type == event->type && own->value == event->value && Press() == K_OK) return K_OK;
  }
  return base::OnEvent(g, event);
}

// ---- toggle -------------------------------------------------------------------------------------------

toggle::toggle() {
  align = 0;
  flag_word &= ~FBIT_DRAGGABLE;
  Remember();
}

toggle::~toggle() {
  forget_reference(&fg_ref);
  forget_reference(&fg1_ref);
  forget_reference(&bg_ref);
  forget_reference(&bg1_ref);
}

bool toggle::IsToggle() { return true; }

// Call this only while the surface carries its off colours. Taken while the toggle shows as on,
// the normal and highlight pairs would be remembered the wrong way round.
void toggle::Remember() {
  GetColor(&normal_fg);
  GetBackgroundColor(&normal_bg);
  GetHighlightColor(&highlight_fg);
  GetBackgroundHighlightColor(&highlight_bg);
}

kresult toggle::SetMember(const char* name, object* value) {
  const kresult r = object::SetMember(name, value);
  // Null or a bitmap without pixels still becomes the member, but the bitmap remembered earlier is
  // kept.
  if (r != K_OK || !name || !bitmap_with_pixels(value)) return r;
  a_ref* refs[] = {&fg_ref, &fg1_ref, &bg_ref, &bg1_ref};
  for (int i = 0; i < 4; i++)
    if (std::strcmp(name, kBitmapMembers[i]) == 0) hold(refs[i], value, kBitmapMembers[i]);
  return r;
}

void toggle::ShowState(bool on) {
  // Everything is set from the remembered values and not by swapping the current ones, so
  // repeating a call with the same state changes nothing.
  SetColor(on ? highlight_fg : normal_fg);
  SetBackgroundColor(on ? highlight_bg : normal_bg);
  SetHighlightColor(on ? normal_fg : highlight_fg);
  SetBackgroundHighlightColor(on ? normal_bg : highlight_bg);
  // Calls object::SetMember directly, because the toggle's own SetMember would remember the
  // exchanged bitmaps as the originals and switching off could not restore them. A pair with one
  // bitmap missing is left alone.
  auto exchange = [&](a_ref& first, a_ref& second, const char* member, const char* member1) {
    if (!first.IsAttached() || !first.member || !second.IsAttached() || !second.member) return;
    object::SetMember(member, on ? second.member : first.member);
    object::SetMember(member1, on ? first.member : second.member);
  };
  exchange(fg_ref, fg1_ref, "BMForground", "BMForground1");
  exchange(bg_ref, bg1_ref, "BMBackground", "BMBackground1");
}

void toggle::SetState(bool on) {
  state = on;
  ShowState(on);
}

kresult toggle::InheritColors(surface* from) {
  const kresult r = base::InheritColors(from);
  if (r != K_OK) return r;
  // The base has just set fresh colours, so they are remembered as the off look first and only
  // then exchanged again if the toggle is on.
  Remember();
  if (state) ShowState(true);
  return K_OK;
}

kresult toggle::ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys) {
  // The sheet is applied to the toggle as it looks when off, so that what is remembered afterwards is
  // the style's own normal and highlight colours and bitmaps, whatever the state.
  if (state) ShowState(false);
  base::ApplyStyleSheet(folder, sheet, keys);
  a_ref* refs[] = {&fg_ref, &fg1_ref, &bg_ref, &bg1_ref};
  // A member without a usable bitmap empties its reference, so a bitmap of the former style is not
  // brought back by a later change of state.
  for (int i = 0; i < 4; i++) hold(refs[i], bitmap_with_pixels(GetMemberIfMade(kBitmapMembers[i])), kBitmapMembers[i]);
  Remember();
  if (state) ShowState(true);
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* button_factory() { return new (std::nothrow) button(); }
// Gives null when the allocation fails, as the nothrow form of new does.
object* toggle_factory() { return new (std::nothrow) toggle(); }

kresult register_button_class() { return register_class("button", "gadget", button_factory) ? K_OK : K_FAIL; }

kresult register_toggle_class() { return register_class("toggle", "button", toggle_factory) ? K_OK : K_FAIL; }
