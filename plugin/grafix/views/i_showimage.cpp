// showimage: the picture view of a document.
#include "plugin/grafix/views/i_showimage.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "sos/ktext/kresult.h"

namespace {

// The size of the stand-in picture of a picture that cannot be shown.
constexpr int32_t kPlaceholderSize = 64;
constexpr double kWheelZoom = 1.03;
constexpr int32_t kWheelNotch = 120;

}  // namespace

canvas* showimage::GetCanvas() { return dynamic_cast<canvas*>(GetMember("Canvas")); }

kresult showimage::OnAttach(gui* g) {
  base::OnAttach(g);
  canvas* c = GetCanvas();
  if (!c) return K_FAIL;
  // BuildView calls this method itself, so it can run more than once for one canvas; a canvas that
  // is already a child must not be added again.
  if (c->GetParent() == this) return K_OK;  // added before
  return AddChild(g, c, "Canvas") == K_OK ? K_OK : K_FAIL;
}

kresult showimage::BuildView(gui* g) {
  if (!g) g = GetGui();
  if (!g) return K_BADARG;
  RemoveAllChildren();
  base::BuildView(g);
  // RemoveAllChildren above also took the canvas out, so it is attached again here, after the base
  // has built its part.
  OnAttach(g);
  kstring path;
  object* doc = GetDocument(&path);
  const bool loaded =
      doc && path.HasText() && doc->IsType("document_image") && picture.Load(path.GetText(), nullptr) == K_OK;
  // A missing path, another document type and a failed load all end here, so the view normally has
  // pixels to draw whatever the document holds.
  if (!loaded && picture.AllocatePixels(kPlaceholderSize, kPlaceholderSize) == K_OK) {
    const gfxrect whole(0, 0, kPlaceholderSize, kPlaceholderSize);
    picture.PaintPattern(pattern_linked_squares, &whole);
  }
  // The size is read from the picture after both branches, so the viewport fits the 64 by 64
  // pattern just as it fits a loaded picture.
  viewport.SetImageSize(picture.Width(), picture.Height());
  viewport.SetZoomMode(0);
  return K_OK;
}

kresult showimage::Layout(gui*) {
  canvas* c = GetCanvas();
  if (!c) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  c->SetSize(r.Width(), r.Height());
  c->MoveTo(0, 0);
  argb bg = 0;
  GetBackgroundColor(&bg);
  viewport.SetBuffers(&shared_view_scratch(), &shared_view_weights(), &bg);
  viewport.SetViewSize(r.Width(), r.Height());
  return K_OK;
}

kresult showimage::Draw(gui* g) {
  // BuildView can end with no pixels when even the small pattern could not be allocated, and it
  // still returns K_OK, so the check belongs here.
  if (!picture.HasPixels() || !picture.GetPixels()) return K_FAIL;
  if (!g) g = GetGui();
  canvas* c = GetCanvas();
  if (!g || !c) return K_FAIL;
  pixelimage source;
  source.ViewOf(picture.GetImage());  // wrapped, not copied
  // The lock is declared outside the call so that it stays held through Render and is released
  // when the function returns.
  scopedlock lock;
  pixelimage* view = c->BeginDraw(&lock, g);
  if (!view) return K_FAIL;
  viewport.Render(&source, view, true);  // the view is filled with the background first
  return K_OK;
}

kresult showimage::OnEvent(gui* g, guievent_record* e) {
  if (!e) return K_FAIL;
  if (e->type == GE_MOUSEWHEEL) {
    const int32_t d = e->value;
    // Widened to 64 bits first, because the absolute value of the smallest int32 does not fit in
    // 32. The division drops the remainder: -250 counts as two notches.
    const int64_t notches = std::llabs(static_cast<int64_t>(d)) / kWheelNotch;
    // A smaller turn is taken but not saved up, so two events of 60 do not add up to a notch.
    if (notches == 0) return K_OK;
    // The anchor must be set before ZoomBy, which zooms about it.
    viewport.SetAnchor(e->mouse.x, e->mouse.y);
    viewport.ZoomBy(std::pow(d > 0 ? kWheelZoom : 1 / kWheelZoom, static_cast<double>(notches)));
  } else if (e->IsF5(g)) {
    viewport.SetZoomMode(0);
  } else if (e->IsUp(g)) {
    viewport.Pan(0, 1.0 / 8);
  } else if (e->IsDown(g)) {
    viewport.Pan(0, -1.0 / 8);
  } else if (e->IsLeft(g)) {
    viewport.Pan(1.0 / 8, 0);
  } else if (e->IsRight(g)) {
    viewport.Pan(-1.0 / 8, 0);
  } else {
    return K_FAIL;
  }
  // Reached by every handled event except a wheel turn under one notch: the view is laid out with
  // the new zoom or position before it is redrawn.
  Layout(g);
  Invalidate(g);
  return K_OK;
}

object* showimage_factory() { return new (std::nothrow) showimage(); }

kresult register_showimage_class() {
  a_class* c = register_class("showimage", "showdocument", showimage_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "show this picture");
  c->AddProperty("canvas", "Canvas", 0, nullptr, false, false, false);
  add_document_view("document_image", "showimage");
  return K_OK;
}
