// The video effects' drawing tools. An effect hands its HandleTool, OnPointTool and DrawOverlay to the
// handler installed for its class (effects/effect_tool_handler.h): video_effect_tools answers the base's
// crop and point tools for every effect, and each family that has tools of its own has a small handler
// derived from it (effect_tools_<family>.cpp) that names its tools and says what their gestures key.
// What they share is written here once: the panel's hand-over, the panel's tools for an effect, the
// mapping of a drag on the preview into the effect's pixels, and the colour chooser.
#pragma once
#include <cstdint>
#include <span>

#include "plugin/mmeditor/effects/effect_tool_handler.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

class dragtool;
class gui;
class kstring;

// The drag of tool (a "dragtool" on a gadget of a gui) mapped into the pixels of item's rendered frame,
// as the preview shows that frame fitted and centred: K_OK, or K_FAIL (no drag, gadget, gui or frame).
kresult drag_line_to_image_points(timevanda* item, ticks t, dragtool* tool, intpoint* start, intpoint* end);
// The tool's rectangle cut to the frame's place, mapped likewise; crop_out becomes a view of that part of
// the frame. K_FAIL when nothing of the frame is covered.
kresult drag_rect_to_image_rect(timevanda* item, ticks t, dragtool* tool, pixelimage* crop_out, intrect* rect_out);

// The source centre of the first of the item and its parents that has one, marked on img scaled from
// that item's size (the current-clip panel's own overlay).
void draw_source_centre_marker(timevanda* item, pixelimage* img, ticks t);

// Whether o is the current-clip panel (class "veecur").
bool is_tool_panel(object* o);
// The panel's gui when it has a colour chooser, else null.
gui* chooser_gui(object* panel);
// The tool a drawing-tool button carries (its member "dragtool"); null for anything else.
dragtool* button_tool(object* tool);

// Holds the render lock of the effect's panel while it lives (nothing without a panel or a lock): the
// mappings read the effect's rendered frame, which a preview render may reallocate.
class effect_render_hold {
 public:
  explicit effect_render_hold(QX7VideoEffect* effect);

 private:
  scopedlock lock_;
};

// drag_line_to_image_points for the effect, under its panel's render lock.
kresult map_effect_line(QX7VideoEffect* effect, ticks t, dragtool* tool, intpoint* start, intpoint* end);

// One of a family's own tools: its name (also the key of its tooltip on the owner's class record), its
// tool class, how it is used, and the class whose record keys it (null: the effect's own class).
struct effect_tool {
  enum class use : uint8_t {
    drag,    // its gestures on the preview come back as the tool
    button,  // the same, and a press of its button too
    colour,  // a press of its button asks the colour chooser; offered only where the panel's gui has one
  };
  const char* name;
  const char* tool_class;
  use how = use::drag;
  const char* owner = nullptr;
};

// The base's tools for every effect, and the frame every family's handler fills in.
class video_effect_tools : public effect_tool_handler {
 public:
  // The panel's hand-over, a family tool, or else what the family leaves to the base.
  kresult HandleTool(QX7VideoEffect* effect, ticks t, object* tool) override;
  // The point list's tools (the base does not read flag).
  kresult PointTool(QX7VideoEffect* effect, ticks t, object* tool, int flag) override;
  // The crop outline while a crop tool is the preview's tool.
  void DrawOverlay(QX7VideoEffect* effect, pixelimage* preview, ticks t, object* tool) override;

 protected:
  // The family's tools for this effect, in the order the panel is asked for them (at most
  // QX7VideoEffect::kOwnTools).
  virtual std::span<const effect_tool> Tools(QX7VideoEffect*) const { return {}; }
  // A gesture (or a press) of the family's tool index, handed out as tool: K_OK handled.
  virtual kresult Apply(QX7VideoEffect*, ticks, int, dragtool*) { return K_FAIL; }
  // A colour tool's colour as the chooser opens, and the chosen one (blue, green, red, alpha) keyed.
  virtual argb ColourOf(QX7VideoEffect*, ticks, int) { return 0; }
  virtual void KeyColour(QX7VideoEffect*, ticks, int, const uint8_t (&)[4]) {}
  // What a colour tool answers when its title is missing or the chooser is cancelled.
  virtual kresult ChooserDeclined() const { return K_FAIL; }
  // Whether the hand-over gives the effect the base's tools (the generators take none).
  virtual bool TakesBaseTools() const { return true; }
  // A tool that is neither the panel nor one of the family's: the base's crop tools.
  virtual kresult Unclaimed(QX7VideoEffect* effect, ticks t, object* tool);

  // The base's hand-over (the panel kept, its no-op and crop tools, the variables shown): K_OK.
  kresult BaseHandOver(QX7VideoEffect* effect, object* panel);
  // The base's crop tools: K_OK handled, K_FAIL not handled or failed.
  kresult CropTools(QX7VideoEffect* effect, ticks t, object* tool);
  // The crop outline (the base's overlay).
  void CropOverlay(QX7VideoEffect* effect, pixelimage* preview, ticks t, object* tool);

 private:
  kresult HandOver(QX7VideoEffect* effect, object* panel);
  kresult Choose(QX7VideoEffect* effect, ticks t, int index, gui* screen);
};

// Installs the base's handler and every family's (for "QX7VideoEffect" and the family roots and
// groups); the handlers live as long as the program. Called where the tool panel registers.
void install_effect_tool_handlers();
