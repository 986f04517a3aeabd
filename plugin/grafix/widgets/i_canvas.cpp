// canvas: a screen area that its owner draws into under the gui's lock.
#include "plugin/grafix/widgets/i_canvas.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

canvas::canvas() {
  flag_word &= ~(FBIT_BG_MASK | FBIT_DRAGGABLE);
}

canvas::~canvas() {
  pressed_button = nullptr;
  forget_reference(&button_ref);
}

object* canvas::Input(object* input) {
  if (input && input->IsType("button")) {
    if (auto* b = dynamic_cast<gadget*>(input); b && button_ref.Attach(b, "button") == K_OK) pressed_button = b;
    return input;
  }
  return base::Input(input);
}

bool canvas::GetNeededHeight(gui*, int32_t* out) {
  if (out) *out = view.height;
  return true;
}

bool canvas::GetNeededWidth(gui*, int32_t* out) {
  if (out) *out = view.width;
  return true;
}

kresult canvas::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  return UseDragTool("dragtool_rect") == K_OK ? K_OK : K_NOTFOUND;
}

pixelimage* canvas::MakeView(gui* g) {
  if (!g) return nullptr;
  gfxrect r;
  GetRect(&r);
  surface* target = nullptr;
  if (!FindPixelTarget(&target, &r, nullptr)) return nullptr;
  // The rectangle is in the target's coordinates: it names screen pixels only when the target is the
  // screen itself (a canvas inside an off-screen bitmap has nothing on the screen to give).
  if (target != g || !g->GetPixels()) return nullptr;
  gfxrect bounds;
  g->GetRect(&bounds);
  if (!r.Intersect(bounds)) return nullptr;
  pixelimage whole;
  whole.ViewOf(g->GetImage());
  const intrect crop = to_intrect(r);
  if (whole.Crop(&crop) != VX_OK) return nullptr;
  view.ViewOf(&whole);
  return &view;
}

pixelimage* canvas::BeginDraw(scopedlock* lock, gui* g) {
  if (!lock) return nullptr;
  if (!g) g = GetGui();
  if (!g) return nullptr;
  lock->Acquire(&g->GuiLock());
  return MakeView(g);
}

kresult canvas::Draw(gui* g) {
  if (!g) g = GetGui();
  if (!g) return K_OK;
  scopedlock lock(&g->GuiLock());
  MakeView(g);
  return K_OK;
}

kresult canvas::Layout(gui* g) { return canvas::Draw(g); }

kresult canvas::OnTick(gui*, guievent_record*) { return K_OK; }

object* canvas_factory() { return new (std::nothrow) canvas(); }

kresult register_canvas_class() { return register_class("canvas", "gadget", canvas_factory) ? K_OK : K_FAIL; }
