// mmtrack and mmtratab: the track pages and the arrange page with its exported frames.
#include "plugin/mmeditor/pages/i_mmtrack.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"

namespace {

// The view selector's build, then the style names of its two parts.
kresult attach_styled(viewselect* page, gui* g, kresult built, const char* tabs_style, const char* views_style) {
  // The caller's base attach has already run as an argument, so its parts can be looked up here. A
  // failure is passed on unchanged.
  if (built != K_OK) return built;
  if (gadget* tabs = page->GetTabs()) tabs->SetStyleName(tabs_style);
  if (gadget* views = page->GetViews()) views->SetStyleName(views_style);
  (void)g;
  return K_OK;
}

}  // namespace

// ---- mmtrack ------------------------------------------------------------------------------------------

kresult mmtrack::OnAttach(gui* g) { return attach_styled(this, g, base::OnAttach(g), "mmtraxpanelz", "mmtraxpanelviewz"); }

// ---- mmtratab -----------------------------------------------------------------------------------------

bool mmtratab::JobRunning() const { return editor && editor->IsJobRunning(); }

kresult mmtratab::OnAttach(gui* g) {
  return attach_styled(this, g, base::OnAttach(g), "arrangepanelz", "arrangepanelviewz");
}

kresult mmtratab::Layout(gui* g) { return JobRunning() ? K_OK : base::Layout(g); }

// During a job this paints the latest exported frame, centred on the background colour, in place
// of the page. Until OnTick has seen a first frame it paints nothing.
kresult mmtratab::Draw(gui* g) {
  if (!JobRunning()) return base::Draw(g);
  if (!frame_shown) return K_OK;
  pixelimage area;
  if (CopyPixels(&area) != K_OK) return K_OK;
  argb background = 0;
  GetBackgroundColor(&background);
  area.Fill(&background);
  // Held until the function returns, so ShowExportFrame cannot reallocate or overwrite the image
  // while it is being scaled. Clearing the flag under the same lock means a frame delivered
  // afterwards sets it again and gets its own redraw.
  scopedlock lock(&frame_lock);
  new_frame.store(false);
  intrect box(0, 0, frame_image.width, frame_image.height);
  if (!frame_ready || !box.FitInto(intrect(0, 0, area.width, area.height))) return K_OK;
  // Centres the fitted box: one of 640 by 360 in an area of 640 by 480 moves by dx 0 and dy 60.
  const int32_t dx = (area.width - box.GetWidth()) / 2, dy = (area.height - box.GetHeight()) / 2;
  box = intrect(box.x1 + dx, box.y1 + dy, box.x2 + dx, box.y2 + dy);
  pixelimage target;
  // The target shares the area's pixels and is narrowed to the box, so the scaling below writes
  // straight into the page.
  target.ViewOf(&area);
  if (target.Crop(&box) != VX_OK) return K_OK;
  frame_image.ScaleTo(&target, &shared_view_scratch(), &shared_view_weights());
  return K_OK;
}

kresult mmtratab::OnTick(gui* g, guievent_record* event) {
  if (JobRunning()) {
    // The editor needs no null test here, as JobRunning is true only with an editor.
    if (VEES* line = editor->GetSelectionStrip()) line->HideCursorSprites();
    if (new_frame.load()) {
      // The frame is painted by the redraw pass, which clears the flag under the frame lock.
      frame_shown = true;
      Invalidate(g);
      return K_OK;
    }
  } else if (new_frame.load() || frame_shown) {
    // The first tick after a job drops the frame state and redraws the whole editor, since its
    // views may have skipped drawing meanwhile. With both flags cleared, the next tick does not
    // repeat this.
    new_frame.store(false);
    frame_shown = false;
    if (editor) editor->Invalidate(g);
  }
  return base::OnTick(g, event);
}

void mmtratab::ShowExportFrame(const pixelimage* frame) {
  scopedlock lock(&frame_lock);
  // An empty frame withdraws a pending redraw but keeps the stored image.
  if (!frame || frame->width < 1 || frame->height < 1) {
    new_frame.store(false);
    return;
  }
  // The image is kept from one frame to the next; a new size is the only reason to allocate.
  if (!frame_ready || frame_image.width != frame->width || frame_image.height != frame->height) {
    // If the allocation fails, frame_ready stays false and Draw shows the background alone. The
    // next frame tries again.
    frame_ready = frame_image.Allocate(frame->width, frame->height) == VX_OK;
    if (!frame_ready) {
      new_frame.store(false);
      return;
    }
  }
  frame->CopyPixels(&frame_image);
  // Set last, once the pixels are complete, because OnTick reads the flag without taking the lock.
  new_frame.store(true);
}

// ---- registration -------------------------------------------------------------------------------------

object* mmtrack_factory() { return new (std::nothrow) mmtrack(); }
object* mmtratab_factory() { return new (std::nothrow) mmtratab(); }

kresult register_mmtrack_class() {
  a_class* c = register_class("mmtrack", "viewselect", mmtrack_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Tracks");
  return K_OK;
}

// Needs just "viewselect" beforehand. It does not derive from "mmtrack", so slot 6 may run before
// slot 14.
kresult register_mmtratab_class() {
  a_class* c = register_class("mmtratab", "viewselect", mmtratab_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Arrange");
  return K_OK;
}
