// What the effects' own drawing tools share: a tool of the effect's own class from the panel, the
// drawn line in the effect's pixels, and the turned, moved and scaled draw onto a cleared frame.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/ktext/kresult.h"

class gui;
class kstring;

// Whether o is the current-clip panel (class "veecur").
bool is_tool_panel(object* o);

// The panel's tool tool_name of class tool_class for the effect's own class record; null when the
// panel cannot make one.
dragtool* own_effect_tool(QX7VideoEffect* effect, object* panel, const char* tool_class, const char* tool_name);

// The colour tools: the panel's gui when it has a colour chooser (else null); the tool a drawing-tool
// button carries (its member "dragtool"; null for anything else); the effect's class text for a tool
// name, the chooser's title (false when there is none); a colour as the chooser hands it back (blue,
// green, red, alpha) with the alpha given.
gui* chooser_gui(object* panel);
dragtool* button_tool(object* tool);
bool tool_title(object* effect, const char* key, kstring* out);
argb chosen_colour(const uint8_t (&out)[4], int alpha);

// drag_line_to_image_points for the effect, under the panel's render lock (the mapping reads the
// effect's rendered frame, which a preview render may reallocate).
kresult map_effect_line(QX7VideoEffect* effect, ticks t, dragtool* tool, intpoint* start, intpoint* end);

// The drag of tool (a "dragtool" on a gadget of a gui) mapped into the pixels of item's rendered frame,
// as the preview shows that frame fitted and centred: K_OK, or K_FAIL (no drag, gadget, gui or frame).
kresult drag_line_to_image_points(timevanda* item, ticks t, dragtool* tool, intpoint* start, intpoint* end);
// The tool's rectangle cut to the frame's place, mapped likewise; crop_out becomes a view of that part of
// the frame. K_FAIL when nothing of the frame is covered.
kresult drag_rect_to_image_rect(timevanda* item, ticks t, dragtool* tool, pixelimage* crop_out, intrect* rect_out);
