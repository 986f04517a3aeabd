// digslides: the slides page of the picture browser. A canvas that owns a dig map (its member
// "digmap"), starts the map's worker when attached, lets it run only while the page is shown, draws the
// map's current picture into its area and turns keys and clicks into dig map commands.
#pragma once
#include <cstdint>

#include "plugin/grafix/widgets/i_canvas.h"

class digmap;

class digslides : public canvas {
 public:
  using base = canvas;
  digslides() = default;
  ~digslides() override;

  // The page shown (selected) or hidden: the map runs or is paused. K_FAIL without a map, else K_OK.
  kresult OnSelect(gui* g, bool selected) override;
  // The map becomes the "digmap" member, gets g as its host and its worker is started (a running one
  // is left alone): K_OK, or K_FAIL without the member.
  kresult OnAttach(gui* g) override;
  // Hidden, and the map lets go of the gui it was given. K_OK.
  kresult OnDetach(gui* g) override;
  // The map's picture into the page's area (the background colour when it has none): K_OK, or K_FAIL without
  // a map or a visible area.
  kresult Draw(gui* g) override;
  // The next Draw renders again: K_OK, or K_FAIL without a map.
  kresult Layout(gui* g) override;
  // A release opens the current picture through the page's peer; F5 gathers again; Up and Down step
  // by ten, Left, Right, Page Up and Page Down by one, Home and End restart. K_OK when taken.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // A shown page draws on every tick (the map renders only what is new). K_OK.
  kresult OnTick(gui* g, guievent_record* event) override;

  digmap* GetMap() const { return map; }
  bool IsSelected() const { return selected != 0; }

 private:
  digmap* map = nullptr;  // the "digmap" member while attached (the member keeps it)
  int32_t selected = 0;
};

object* digslides_factory();
// "digslides" from "canvas" with the member digmap (class "digmap"): K_OK, or K_FAIL when it cannot be
// registered.
kresult register_digslides_class();
