// What an effect's drawing tools do lives with the panels that show them, above the effects: an effect's
// HandleTool, OnPointTool and DrawOverlay hand the call to the tool handler installed for its class (or
// the nearest of its bases that has one). The editor installs the handlers at start-up; without one an
// effect answers no tool and draws no overlay.
#pragma once
#include "kernel/i_timevanda.h"
#include "sos/ktext/kresult.h"

class QX7VideoEffect;
class a_class;

class effect_tool_handler {
 public:
  virtual ~effect_tool_handler() = default;
  // The panel's hand-over (the panel offers itself) or a tool's gesture: K_OK handled, K_FAIL not
  // handled or failed.
  virtual kresult HandleTool(QX7VideoEffect* effect, ticks t, object* tool) = 0;
  // The point-list tools (flag as the effect was given it).
  virtual kresult PointTool(QX7VideoEffect* effect, ticks t, object* tool, int flag) = 0;
  // What the effect shows on the preview while tool is the preview's tool.
  virtual void DrawOverlay(QX7VideoEffect* effect, pixelimage* preview, ticks t, object* tool) = 0;
};

// Installs handler for the effects of the class name and the classes below it (null takes it away);
// the handler stays the caller's. Done at start-up, before any effect is handed a tool.
void install_effect_tool_handler(const char* class_name, effect_tool_handler* handler);
// The handler of the class or of its nearest base that has one; null when none has.
effect_tool_handler* effect_tool_handler_of(a_class* c);
