// digslides: the page that shows a dig map.
#include "plugin/grafix/pictures/i_digslides.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kfilesys.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "sos/ktext/kresult.h"

digslides::~digslides() {
  if (map && !kernel_stopping()) {
    map->SetPaused(true);
    map->SetHostGui(nullptr);
  }
  map = nullptr;
}

kresult digslides::OnSelect(gui* g, bool on) {
  if (!map) return K_FAIL;
  selected = on ? 1 : 0;
  map->SetPaused(!on);
  if (gadget* browser = FindAncestorOfClass("showimages", false)) browser->Invalidate(g);
  return K_OK;
}

kresult digslides::OnAttach(gui* g) {
  map = dynamic_cast<digmap*>(GetMember("digmap"));
  if (!map) return K_FAIL;
  map->SetHostGui(g);
  map->Start();  // 10 when it runs already
  return K_OK;
}

kresult digslides::OnDetach(gui* g) {
  OnSelect(g, false);
  // The worker asks its host whether it has a window; a detached page may outlive its gui. It stops
  // with the page, so a map is never destroyed while its worker calls it.
  if (map) {
    map->SetHostGui(nullptr);
    map->Stop();
  }
  return K_OK;
}

kresult digslides::Draw(gui* g) {
  if (!map) return K_FAIL;
  scopedlock lock;
  pixelimage* view = BeginDraw(&lock, g);
  if (!view) return K_FAIL;
  argb bg = 0;
  GetBackgroundColor(&bg);
  map->SetBackground(bg);
  // The redraw pass paints into a blank area: there the slide is drawn even when it did not change.
  if (g && g->InPaintPass()) map->ClearUpToDate();
  if (map->RenderInto(view, &shared_view_scratch(), nullptr) != K_OK) view->Fill(&bg);
  return K_OK;
}

kresult digslides::Layout(gui*) {
  if (!map) return K_FAIL;
  map->ClearUpToDate();
  return K_OK;
}

kresult digslides::OnEvent(gui* g, guievent_record* e) {
  if (!map || !e) return gadget::OnEvent(g, e);
  if (e->type == GE_MOUSE_UP) {
    kstring path;
    map->GetCurrentPath(&path);
    if (path.HasText() && is_file(path.GetText())) {
      if (auto* browser = dynamic_cast<showimages*>(FindAncestorOfClass("showimages", false))) {
        browser->OpenPath(path.GetText());
        browser->Invalidate(g);
        return K_OK;
      }
      auto* peer = dynamic_cast<gadget*>(GetMember("Peer"));
      if (peer && peer != this) {
        a_ref file{A_REF_HERE};
        if (file.Construct("localfile", "localfile", 0, A_REF_HERE) == K_OK && file.member) {
          file.member->SetText(path.GetText());
          peer->Input(file.member);
        }
        return K_OK;
      }
    }
  }
  if (e->IsF5(g)) {
    map->RequestRebuild();
    return K_OK;
  }
  int32_t step = 0;
  if (e->IsDown(g)) step = -10;
  else if (e->IsUp(g)) step = 10;
  else if (e->IsLeft(g) || e->IsPageUp(g)) step = -1;
  else if (e->IsRight(g) || e->IsPageDown(g)) step = 1;
  if (step) return map->Step(step);
  if (e->IsHome(g) || e->IsEnd(g)) return map->Restart();
  return gadget::OnEvent(g, e);
}

kresult digslides::OnTick(gui* g, guievent_record*) {
  if (!selected) return K_OK;
  // A new slide waits to be shown.
  if (map && !map->IsUpToDate()) Invalidate(g);
  // The browser's buttons follow the page (stepping the map instead of the folder).
  if (auto* browser = dynamic_cast<showimages*>(FindAncestorOfClass("showimages", false)); browser && browser->UpdateToolStates())
    if (gadget* t = browser->GetChildGadget("Toolbar")) t->Invalidate(g);
  return K_OK;
}

object* digslides_factory() { return new (std::nothrow) digslides(); }

kresult register_digslides_class() {
  a_class* c = register_class("digslides", "canvas", digslides_factory);
  if (!c) return K_FAIL;
  c->AddProperty("digmap", "digmap", 0, nullptr, false, false, false);
  return K_OK;
}
