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

  // The page shown (selected) or hidden: the map runs or is paused. 1 without a map, else 0.
  int32_t OnSelect(gui* g, bool selected) override;
  // The map becomes the "digmap" member, gets g as its host and its worker is started (a running one
  // is left alone): 0, or 1 without the member.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // Hidden, and the map lets go of the gui it was given. 0.
  [[nodiscard]] int32_t OnDetach(gui* g) override;
  // The map's picture into the page's area (the background colour when it has none): 0, or 1 without
  // a map or a visible area.
  [[nodiscard]] int32_t Draw(gui* g) override;
  // The next Draw renders again: 0, or 1 without a map.
  [[nodiscard]] int32_t Layout(gui* g) override;
  // A release opens the current picture through the page's peer; F5 gathers again; Up and Down step
  // by ten, Left, Right, Page Up and Page Down by one, Home and End restart. 0 when taken.
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;
  // A shown page draws on every tick (the map renders only what is new). 0.
  [[nodiscard]] int32_t OnTick(gui* g, guievent_record* event) override;

  digmap* GetMap() const { return map; }
  bool IsSelected() const { return selected != 0; }

 private:
  digmap* map = nullptr;  // the "digmap" member while attached (the member keeps it)
  int32_t selected = 0;
};

object* digslides_factory();
// "digslides" from "canvas" with the member digmap (class "digmap"): 0, or 1 when it cannot be
// registered.
[[nodiscard]] int32_t register_digslides_class();
