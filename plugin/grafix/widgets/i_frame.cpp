// frame: one content gadget inside a bevelled border.
#include "plugin/grafix/widgets/i_frame.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

// Wraps one content gadget in a border. OnAttach makes the content through CreateChild, the
// needed-size methods add the border to what the content asks for, Layout hands it the inner
// rectangle, and Draw paints the bevel after it. They share the content pointer: until CreateChild
// sets it, and again once OnDetach clears it, measuring, layout and drawing report failure.
frame::frame() { align = GALIGN_LEFT | GALIGN_TOP; }

gadget* frame::GetChildContainer() { return content ? content->GetChildContainer() : this; }

gadget* frame::CreateChild(gui* g, const char* class_name, const char* name) {
  // Forgotten first, so that the children removed and the new one created are the frame's own.
  content = nullptr;
  RemoveAllChildren();
  content = base::CreateChild(g, class_name, name);
  return content;
}

bool frame::GetNeededHeight(gui* g, int32_t* out) {
  int32_t h = 0;
  if (!content || !out || !content->GetNeededHeight(g, &h)) return false;
  *out = h + 2 * border_width;
  return true;
}

bool frame::GetNeededWidth(gui* g, int32_t* out) {
  int32_t w = 0;
  if (!content || !out || !content->GetNeededWidth(g, &w)) return false;
  *out = w + 2 * border_width;
  return true;
}

kresult frame::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  if (!CreateChild(g, "gadget", "gadget")) return K_FAIL;
  content->SetSizeFlags(FBIT_COLUMN);
  return K_OK;
}

kresult frame::OnDetach(gui* g) {
  // The pointer is dropped before the base detaches, so it cannot outlast the child it names.
  content = nullptr;
  return base::OnDetach(g);
}

kresult frame::Draw(gui* g) {
  if (!content) return K_FAIL;
  DrawBackground(g);
  content->Draw(g);
  argb bg = 0;
  GetBackgroundColor(&bg);
  surface_color_saver colour(this, bg);
  surface_mode_saver mode(this, DRAWMODE_COPY);
  gfxrect r;
  GetRect(&r);
  // Drawn after the content, so the content's painting cannot cover the bevel.
  if (IsRaised()) DrawBevel(g, &r, border_width, false);
  if (IsSunken()) DrawBevel(g, &r, border_width, true);
  return K_OK;
}

kresult frame::Layout(gui* g) {
  if (!content) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  const int32_t b = border_width;
  // Relative to the frame, hence b and not r.left: 100 × 40 with a border of 2 gives (2, 2, 98,
  // 38).
  const gfxrect inner(b, b, r.Width() - b, r.Height() - b);
  content->SetRect(&inner);
  return content->Layout(g);
}

object* frame_factory() { return new (std::nothrow) frame(); }

kresult register_frame_class() {
  if (find_class("frame")) return K_OK;  // registered already: nothing changes
  return register_class("frame", "gadget", frame_factory) ? K_OK : K_FAIL;
}
