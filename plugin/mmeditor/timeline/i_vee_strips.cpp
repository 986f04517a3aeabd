// vee_mixer and vee_effect: the mixer's strip and the time-selecting strip.
#include "plugin/mmeditor/timeline/i_vee_strips.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_veei.h"
#include "plugin/mmeditor/timeline/i_vees.h"

// Strips of the time line that stand still while the editor runs a job: drawing, layout, events
// and input then return at once without reaching the base. Otherwise a plain mouse release moves
// the current time to the pointer, and on vee_effect a drawn rectangle becomes the time selection.
// Registering a strip also maps an item class to it in the strip class table.
bool vee_strip::JobRuns() const { return GetEditor() && GetEditor()->IsJobRunning(); }

kresult vee_strip::Draw(gui* g) { return JobRuns() ? K_OK : base::Draw(g); }

kresult vee_strip::Layout(gui* g) { return JobRuns() ? K_OK : base::Layout(g); }

kresult vee_strip::OnEvent(gui* g, guievent_record* event) {
  if (JobRuns()) return K_OK;
  // A release with Ctrl, Alt or Shift held goes to the base instead.
  if (g && event && event->type == GE_MOUSE_UP && !g->IsCtrlDown() && !g->IsAltDown() && !g->IsShiftDown() &&
      GetEditorItem() && GetTimeline()) {
    GetTimeline()->SetTimeFromMouse(g);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

object* vee_mixer::Input(object* sender) { return JobRuns() ? sender : base::Input(sender); }

kresult vee_effect::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  // Input tests for this same type name, so the two must agree.
  if (GetMoveGrip()) GetMoveGrip()->UseDragTool("dragtool_rect");
  return r;
}

object* vee_effect::Input(object* sender) {
  if (JobRuns()) return sender;
  gui* g = GetGui();
  if (!g || !sender || !sender->GetClass() || !sender->IsType("dragtool_rect")) return base::Input(sender);
  VEES* line = GetTimeline();
  if (!line) return sender;
  auto* tool = dynamic_cast<dragtool*>(sender);
  gfxrect r;
  // A rectangle less than a pixel wide or high counts as a click and sets the time, not a
  // selection.
  if (!tool || tool->GetRect(&r, false) != K_OK || r.Width() < 1 || r.Height() < 1) {
    line->SetTimeFromMouse(g);
    if (GetEditor()) GetEditor()->ViewChanged(g, view_change::cursor);
    return sender;
  }
  // XToTime gets x relative to the time line: with its left at 100, edges 150 and 250 become 50
  // and 150.
  const gfxpoint at = get_gui_position(line);
  line->SetSelection(g, line->XToTime(r.left - at.x), line->XToTime(r.right - at.x));
  return sender;
}

object* vee_mixer_factory() { return new (std::nothrow) vee_mixer(); }
object* vee_effect_factory() { return new (std::nothrow) vee_effect(); }

namespace {

kresult register_strip(const char* name, kfactory factory, const char* item_class) {
  // Registered first, so a failure here leaves the table untouched.
  if (!register_class(name, "viewedititem", factory)) return K_FAIL;
  return strip_class_table().Set(item_class, name) == K_OK ? K_OK : K_FAIL;
}

}  // namespace

kresult register_vee_mixer_class() { return register_strip("vee_mixer", vee_mixer_factory, "MediaMixer"); }
kresult register_vee_effect_class() { return register_strip("vee_effect", vee_effect_factory, "QX7Effect"); }
