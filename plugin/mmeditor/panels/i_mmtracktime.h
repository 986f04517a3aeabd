// mmtracktime: the time bar at the bottom of a track panel. It shows where the editor's current time
// and selection lie within the bound item (a slider and five read-outs: item start, selection start,
// current time, selection end, item end), moves the current time by buttons (to the item's start and
// end, a tenth of a second back and on), by the slider and by typed seconds (back, set, forward), and
// hosts the musical time bar. It changes only the editor's current time, never the item.
//
// GUI thread only; handlers mark damage and the redraw pass paints.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "sos/ktext/kresult.h"

class slider;
class stringbox;
class tickstring;

class mmtracktime : public trackpanel {
 public:
  using base = trackpanel;
  mmtracktime() = default;
  ~mmtracktime() override = default;

  // The buttons, the slider and the seconds buttons (see the class comment); the rest to the gadget.
  object* Input(object* sender) override;
  // The rows stacked vertically, the children built: K_OK, or K_FAIL when any is missing.
  kresult OnAttach(gui* g) override;
  // Rebound to the editor's current strip, the rows carved, the slider and read-outs refreshed.
  kresult Layout(gui* g) override;
  // Unless the slider's knob is dragged, the bar is marked for the redraw pass so that the read-outs
  // follow the current time: K_OK; K_FAIL without a bound strip or the editor's selection strip.
  kresult OnTick(gui* g, guievent_record* event) override;
  // The track panel's binding, then the item handed to the musical time bar: K_FAIL when either fails.
  kresult BindItem(viewedititem* strip) override;
  // The rows' heights, counting the musical time bar only when the editor shows musical time.
  bool GetNeededHeight(gui* g, int32_t* out) override;

  // The editor, and the musical time bar's context.
  void SetEditorContext(project_session* e);
  // The current time from the slider's fraction of the item: K_OK, or K_FAIL when a part is missing.
  kresult SeekToSlider(gui* g);
  // True while the gui holds the slider's knob captured (a drag is under way).
  bool IsTimelineCaptured(gui* g);

  slider* GetSlider() const { return timeline; }
  gadget* GetButton(const char* name) const;
  stringbox* GetSecondsBox() const { return seconds_box; }
  tickstring* GetReadout(int32_t i) const { return i >= 0 && i < 5 ? readouts[i] : nullptr; }
  gadget* GetMusicalTime() const { return musical_time; }

 private:
  // Where a press acts: the selection strip, the bound item's extent and the strip's current time.
  struct press_place {
    VEES* line = nullptr;
    ticks start = 0, end = 0, length = 0, now = 0;
  };
  // The bound item's extent on the root time line: K_OK, or K_FAIL.
  kresult Extent(ticks* start, ticks* end, ticks* length);
  // False without a selection strip, a time line or an extent.
  bool Where(press_place* out);
  // The seconds typed in the seconds box, as ticks.
  ticks TypedSeconds();
  // The musical time bar given the editor's context and shown or hidden by its setting.
  void UpdateMusicalTime();
  // Enters each part of the bar with what its press does.
  void EnterCommands();

  gadget* time_row = nullptr;
  gadget* to_start = nullptr;
  gadget* prev_frame = nullptr;
  slider* timeline = nullptr;
  gadget* next_frame = nullptr;
  gadget* to_end = nullptr;
  gadget* tick_bar = nullptr;
  tickstring* readouts[5] = {};
  gadget* seconds_row = nullptr;
  stringbox* seconds_box = nullptr;
  gadget* back = nullptr;
  gadget* set = nullptr;
  gadget* fore = nullptr;
  gadget* musical_time = nullptr;
  part_commands parts;  // the bar's buttons and slider with what a press does
};

object* mmtracktime_factory();
// "mmtracktime" from "trackpanel": K_OK or K_FAIL.
kresult register_mmtracktime_class();
