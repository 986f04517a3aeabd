// i_musetime: the musical time bar inside a time bar. It shows the editor's current time as
// part:bar:beat:tick counted from the bound item's mark ("SnapPoint"), lets the user set the item's
// tempo and metre ("BeatsPerMinute", "BeatsPerBar", "BarsPerPart", "TicksPerBeat") and steps the
// current time by the chosen unit. Shown only while the editor's "musicaltime" toggle is on; without
// its context it hides itself and its getters answer 120 beats per minute, 4, 4 and 3.
//
// GUI thread only; handlers mark damage and the redraw pass paints.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/panels/trackedit_math.h"
#include "sos/ktext/kresult.h"

class button;
class choice;
class project_session;
class mmtracktime;
class stringbox;
class timevanda;
class toggle;
class VEES;

class i_musetime : public gadget {
 public:
  using base = gadget;
  i_musetime() = default;
  ~i_musetime() override = default;

  // The tempo, metre, snap and step controls (swallowed while a job runs).
  object* Input(object* sender) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  kresult OnAttach(gui* g) override;
  // The position text refreshed, then the gadget's drawing; nothing while a job runs.
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;
  // While shown, a current time other than the one shown marks the gadget for the redraw pass.
  kresult OnTick(gui* g, guievent_record* event) override;

  // Stores the context; answers the time bar.
  mmtracktime* SetContext(project_session* e, VEES* selector, mmtracktime* bar);
  // Shown exactly with its context and the editor's "musicaltime" toggle on.
  bool UpdateShown();
  // Null lets go of the item; a new item is held and its settings shown: K_OK, or K_FAIL when refused.
  kresult BindItem(timevanda* item);
  void ShowSettings(timevanda* item);

  double GetBeatsPerMinute();
  int32_t GetBeatsPerBar();
  int32_t GetBarsPerPart();
  int32_t GetTicksPerBeat();
  trackedit::metre GetMetre();
  // The current time relative to the mark (the current time itself without a bound item), and back.
  // The surface's pen position keeps its name beside it.
  using base::GetPosition;
  ticks GetPosition();
  void SetPosition(ticks p);

  timevanda* GetBound();
  stringbox* GetTempoBox() const { return bpm_box; }
  stringbox* GetPositionBox() const { return position_box; }
  gadget* GetTempoButton() const { return bpm_button; }
  choice* GetBarSize() const { return bar_size; }
  choice* GetPartSize() const { return part_size; }
  choice* GetBeatSize() const { return beat_size; }
  choice* GetSnapUnit() const { return snap_unit; }
  gadget* GetBackButton() const { return back_button; }
  gadget* GetForeButton() const { return fore_button; }
  toggle* GetSnapSwitch() const { return snap_switch; }
  // The position text as the last Draw left it.
  void RefreshPositionText();

 private:
  // A count choice as an integer: 1..64, its default for no text.
  int32_t CountOf(choice* c, int32_t fallback);
  // Enters each part with what its press does to the bound item.
  void EnterCommands();

  project_session* editor = nullptr;
  VEES* selector = nullptr;
  mmtracktime* time_bar = nullptr;
  stringbox* bpm_box = nullptr;
  gadget* bpm_button = nullptr;
  choice* bar_size = nullptr;
  choice* part_size = nullptr;
  choice* snap_unit = nullptr;
  toggle* snap_switch = nullptr;
  choice* beat_size = nullptr;
  gadget* back_button = nullptr;
  stringbox* position_box = nullptr;
  gadget* fore_button = nullptr;
  ticks last_shown_time = 0;
  a_ref settings{A_REF_HERE};  // "timevanda"
  part_commands parts;  // the parts with what a press does
};

object* i_musetime_factory();
// "i_musetime" from "gadget", then "MediaMixer" -> "i_musetime" in the strip table: K_OK or K_FAIL.
kresult register_i_musetime_class();
