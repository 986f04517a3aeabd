// statusbar: a bar, horizontal or vertical, that shares its length among its children in proportion
// to what each asks for. systime: the clock of the application's task bar, a read-only string box that
// shows the local time on every tick.
#pragma once
#include <cstdint>
#include <ctime>

#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/widgets/i_stringbox.h"

class statusbar : public gadget {
 public:
  using base = gadget;
  // Not draggable, a row, horizontal, counter 0.
  statusbar();
  ~statusbar() override = default;

  // Vertical: the sum of the shown children's heights and the widest child; horizontal: the highest
  // child and the sum of the widths.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The gadget's attach (its error returned), then the size bits of the orientation: 0.
  int32_t OnAttach(gui* g) override;
  // Proportional shares along the axis (centred in its share only when vertical): 0.
  int32_t Layout(gui* g) override;

  // The counter plus one, kept: 1 for the first call.
  int32_t NextItemNumber();
  // The orientation and the size bits: a column when vertical, a row otherwise.
  void SetVertical(bool on);
  bool IsVertical() const { return vertical; }

 private:
  bool vertical = false;
  int32_t item_counter = 0;
};

// The clock's text of a local calendar time: "%2d:%02d:%02d".
void format_clock_text(const std::tm& local, char out[16]);

class systime : public stringbox {
 public:
  using base = stringbox;
  systime();
  ~systime() override = default;

  // The string box's attach, a column holding a row with a read-only "vendorname" box saying "vek": 0.
  int32_t OnAttach(gui* g) override;
  // Centred, read-only, not highlightable, then the gadget's layout.
  int32_t Layout(gui* g) override;
  // Clicks and the releases of the arrow, Home, End and page keys are taken and go no further.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // The local time into the edit text and the peer, then a redraw: Invalidate's result, or 1 without
  // a gui. Ticks are not passed on to children.
  int32_t OnTick(gui* g, guievent_record* event) override;
  // Refused: only the tick sets the text.
  int32_t SetBoxText(const char* text) override;
  // The last tick's text as it stands (the hour padded with a blank).
  int32_t FormatShown(kstring* out) override;

  // The clock's source of the current time (tests give a fixed one); null restores the system clock.
  using clock_source = std::time_t (*)();
  static void SetClockSource(clock_source source);

 private:
  kstring clock_text;
};

object* statusbar_factory();
object* systime_factory();
// "statusbar" from "gadget", "systime" from "stringbox": 0, or 1 when the class cannot be registered.
int32_t register_statusbar_class();
int32_t register_systime_class();
