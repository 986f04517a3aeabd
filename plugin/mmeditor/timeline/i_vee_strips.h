// The two strips that differ from the plain track strip: vee_mixer, the strip of a project root
// ("MediaMixer"), and vee_effect, a strip on whose body a dragged rectangle selects the time range under
// its left and right edges. On both a plain click (no Ctrl, Alt or Shift) sets the current time from the
// pointer. strip_class_table names them for "MediaMixer" and "QX7Effect" (exactly that class).
#pragma once
#include <cstdint>

#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

// What both strips share: nothing while a job runs, and the plain click.
class vee_strip : public viewedititem {
 public:
  using base = viewedititem;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;

 protected:
  // True while the editor runs a job: the strip then stands still with the time line (see
  // project/project_locks.h).
  bool JobRuns() const;
};

class vee_mixer : public vee_strip {
 public:
  object* Input(object* sender) override;
};

class vee_effect : public vee_strip {
 public:
  // The track strip's attach, then the body draws rectangles.
  kresult OnAttach(gui* g) override;
  // A rectangle drawn on the body selects its times; one without extent sets the current time.
  object* Input(object* sender) override;
};

object* vee_mixer_factory();
object* vee_effect_factory();
// Each registers its class from "viewedititem" and then enters its item class into strip_class_table:
// K_OK, or K_FAIL (the table left alone) when the class cannot be registered.
kresult register_vee_mixer_class();
kresult register_vee_effect_class();
