// What the effects' own drawing tools share.
#include "plugin/mmeditor/effects/effect_tools.h"

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "sos/vekpix/mutex.h"

// The lookups here narrow a plain object by class name or cast and answer null or false when a
// link is missing, so a caller may pass null for the panel, tool or effect and test only the
// result.
bool is_tool_panel(object* o) { return o && o->GetClass() && o->IsType("veecur"); }

gui* chooser_gui(object* panel) {
  auto* g = dynamic_cast<gadget*>(panel);
  gui* screen = g ? g->GetGui() : nullptr;
  return screen && screen->HasColourChooser() ? screen : nullptr;
}

dragtool* button_tool(object* tool) {
  return tool && tool->GetClass() && tool->IsType("mmdrawtool") ? dynamic_cast<dragtool*>(tool->GetMember("dragtool"))
                                                               : nullptr;
}

bool tool_title(object* effect, const char* key, kstring* out) {
  object* text = effect && effect->GetClass() ? effect->GetClass()->GetText(key) : nullptr;
  // The title is written straight into out, which must not be null; an empty text counts as no
  // title.
  if (!text || text->GetMemberString("Text", out, "") != K_OK) return false;
  return out->HasText();
}

// The bytes come in blue first: {10, 20, 30, x} with alpha 255 becomes red 30, green 20, blue 10,
// and x is ignored.
argb chosen_colour(const uint8_t (&out)[4], int alpha) { return make_argb(out[2], out[1], out[0], alpha); }

dragtool* own_effect_tool(QX7VideoEffect* effect, object* panel, const char* tool_class, const char* tool_name) {
  auto* p = dynamic_cast<effect_tool_panel*>(panel);
  return p && effect && effect->GetClass() ? p->AddDragTool(effect->GetClass(), tool_class, tool_name) : nullptr;
}

kresult map_effect_line(QX7VideoEffect* effect, ticks t, dragtool* tool, intpoint* start, intpoint* end) {
  if (!effect) return K_BADARG;
  effect_tool_panel* panel = effect->ToolPanel();
  // Held until the return, so the lock spans the whole mapping.
  scopedlock hold(panel ? panel->GetRenderLock() : nullptr);
  return drag_line_to_image_points(effect, t, tool, start, end);
}
