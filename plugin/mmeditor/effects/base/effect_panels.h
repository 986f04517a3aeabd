// What effects ask of the editor's pages: the page that lists a track's variables, and the current-clip
// panel that holds the drawing tools. The pages implement these; the effects never see the pages' classes.
#pragma once
#include "kernel/kresult.h"
#include "sos/vekpix/argb.h"

class a_class;
class dragtool;
class mutex;

// A page that shows a list of a track's animated variables.
class effect_variable_page {
 public:
  virtual ~effect_variable_page() = default;
  // Appends the bound item's timed property of that name to the variables the page shows.
  [[nodiscard]] virtual kresult ShowVariable(const char* name) = 0;
};

// The current-clip panel (the script class "veecur"): it makes and owns the drawing tools, shows the
// current one, and renders the preview under the editor's render lock.
class effect_tool_panel {
 public:
  virtual ~effect_tool_panel() = default;
  // The tool of the tool class named toolName for the owner class; the same tool (and one button) every
  // time the same three are asked for; null when it cannot be made.
  virtual dragtool* AddDragTool(a_class* owner, const char* tool_class, const char* tool_name) = 0;
  // Makes the tool the selected one (the drawing tools go off with the owner's no-op tool).
  [[nodiscard]] virtual kresult SelectDragTool(dragtool* tool) = 0;
  // The pages show a value a tool has just keyed.
  virtual void Refresh() = 0;
  // The lock the editor holds while it renders the preview: a tool that reads an item's rendered frame
  // holds it, so that the frame is not reallocated under it. Null when the panel has no editor.
  virtual mutex* GetRenderLock() = 0;
  // Whether the panel is bound to a strip of the time line, and that strip's colour for keyed values.
  virtual bool HasStrip() = 0;
  virtual argb KeyVariableColour() = 0;
};
