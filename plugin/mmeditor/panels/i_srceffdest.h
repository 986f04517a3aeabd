// SrcEffDest: the source/effect/destination page of the track pages: two panes, the ancestry view of
// the current track on the left and its destination panel on the right. An effect class dropped on the
// page becomes an effect of the current track.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "sos/ktext/kresult.h"

class bananacrop;
class mtancestry;
class panes;

class SrcEffDest : public trackpanel {
 public:
  using base = trackpanel;
  SrcEffDest() = default;
  ~SrcEffDest() override = default;

  // Effects (a class record answers for the class it describes): K_OK; anything else K_FAIL.
  kresult QueryInput(object* offered) override;
  // An effect class dropped: an effect of that class under the current track (nothing while a job
  // runs); anything else as the gadget's input.
  object* Input(object* sender) override;
  // The panes with the ancestry view and the destination panel: K_OK, or K_FAIL.
  kresult OnAttach(gui* g) override;
  kresult Draw(gui* g) override;
  // Rebinds to the current strip; the panes fill the page.
  kresult Layout(gui* g) override;
  // The page and both views bound to the strip: K_OK; K_FAIL (all unbound) when one cannot be.
  kresult BindItem(viewedititem* strip) override;

  // The editor for the page and its views; the destination's parts are styled name + "_dst".
  void SetEditor(project_session* e, const char* name);
  // Unbinds the page and both views: K_FAIL.
  kresult UnbindAll();

  panes* GetPanes() const { return panes_part; }
  mtancestry* GetAncestry() const { return ancestry; }
  bananacrop* GetDestination() const { return destination; }

 private:
  panes* panes_part = nullptr;  // the parts, held by the gadget tree
  mtancestry* ancestry = nullptr;
  bananacrop* destination = nullptr;
};

object* srceffdest_factory();
// "SrcEffDest" from "trackpanel": K_OK or K_FAIL.
kresult register_srceffdest_class();
