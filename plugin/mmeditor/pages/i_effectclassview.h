// classview_QX7Effect: the effect list of the editor, the class tree from "QX7Effect" down (translated
// labels and help texts). A class dragged from it onto a track strip, the current-clip panel or the
// source/effect/destination page becomes an effect of that track. While an editor job runs the list
// neither lays out, draws nor takes clicks, drops or keys.
#pragma once
#include <cstdint>

#include "plugin/gadclsview/i_classview.h"
#include "sos/ktext/kresult.h"

class project_session;

class effect_classview : public classview {
 public:
  using base = classview;
  effect_classview() = default;
  ~effect_classview() override = default;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // Taken and ignored while a job runs; otherwise the class view's.
  object* Input(object* input) override;
  // Selected: the editor's strip pages show the time line. K_OK.
  kresult OnSelect(gui* g, bool selected) override;
  kresult OnAttach(gui* g) override;
  // Nothing while the view cannot be drawn or a job runs.
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  // Taken (K_OK) while a job runs; otherwise the class view's.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // While a job runs the view alone is under the pointer, so its items get no click at all.
  kresult CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) override;
  // F1 over an item: the product's search page for the item's class and this view's class (names
  // percent-encoded): K_OK; K_FAIL when the item shows no class.
  kresult OnItemHelp(gui* g, classitem* item) override;

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }

 private:
  // True while the editor runs a job: the view then ignores clicks and draws nothing (see
  // project/project_locks.h).
  bool JobRunning() const;
  project_session* editor = nullptr;  // the editor owns the view
};

object* effect_classview_factory();
// "classview_QX7Effect" for "QX7Effect" with the display flags 4: K_OK, or K_FAIL (also before
// "QX7Effect" is registered).
kresult register_effect_classview_class();
