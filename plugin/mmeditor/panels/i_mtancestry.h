// mtancestry: the ancestry view of the source/effect/destination page. It shows the rendered frame of
// the current track or of one of its ancestors (parent, grandparent, up to the project), with buttons
// to walk up and down that chain and a checkerboard behind transparent parts on demand. The item shown
// stays shown across rebinding while it is still in the chain; otherwise the view falls back to the
// root.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "sos/ktext/kresult.h"

class stringbox;
class toggle;

class mtancestry : public trackpanel {
 public:
  using base = trackpanel;
  mtancestry() = default;
  ~mtancestry() override;

  // Its buttons and toggle (nothing while a job runs); anything else as the gadget's input.
  object* Input(object* part) override;
  // Title, canvas and the tool row with "to parent", "checker" and "to child": K_OK, or K_FAIL at the
  // first part that cannot be made.
  kresult OnAttach(gui* g) override;
  // Background, the title (coloured as the time line colours the current item or its parents), the
  // shown item's frame fitted and centred in the canvas (over a checkerboard when asked), the tool row;
  // nothing while a job runs.
  kresult Draw(gui* g) override;
  // Rebinds to the current strip, the title at the top, the tool row at the bottom, the canvas between;
  // the buttons enabled where the chain goes on. Nothing while a job runs.
  kresult Layout(gui* g) override;
  // The chain from the root down to the strip's item: K_OK; K_FAIL (unbound, chain empty) otherwise.
  kresult BindItem(viewedititem* strip) override;

  // The index of the shown item in the chain: -1 for an empty chain, 0 when it is not in it.
  int32_t IndexOfShown();
  // Unbinds and empties the chain: K_FAIL.
  kresult Unbind();

  gadget* GetOwner() const { return owner; }
  void SetOwner(gadget* o) { owner = o; }
  int32_t ChainCount() const { return chain.GetCount(); }
  timevanda* ChainAt(int32_t i) const;
  timevanda* GetShown() const;
  gadget* GetCanvas() const { return canvas; }
  gadget* GetToolbar() const { return toolbar; }
  gadget* GetToParentButton() const { return to_parent_button; }
  gadget* GetToChildButton() const { return to_child_button; }
  toggle* GetCheckerToggle() const { return checker_toggle; }

 private:
  void Walk(gui* g, int32_t step);
  void EmptyChain();

  gadget* owner = nullptr;  // the source/effect/destination page that holds the view
  stringbox* title = nullptr;  // the parts, held by the gadget tree
  gadget* canvas = nullptr;
  gadget* toolbar = nullptr;
  gadget* to_parent_button = nullptr;
  toggle* checker_toggle = nullptr;
  gadget* to_child_button = nullptr;
  a_ref shown_ref{A_REF_HERE};  // the item shown, "timevanda"
  klist chain;                  // the bound item's chain, root first
  kobjlist chain_refs;          // ... held while listed
  part_commands parts;
};

object* mtancestry_factory();
// "mtancestry" from "trackpanel" with its texts "topar" and "tochi": K_OK or K_FAIL.
kresult register_mtancestry_class();
