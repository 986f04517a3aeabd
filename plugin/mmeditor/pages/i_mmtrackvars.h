// mmtrackvars: the variable page. It edits the one animated variable selected on the current track's
// strip: a ranged float ("floatmmd") or a text ("string") property of the bound item. It shows the
// variable's name, description, range and value at the current time; sets, adjusts and keys that
// value; keeps one value in its own clipboard; and treats the variable's keys inside the time line's
// selection (all keys without one) as an envelope: cut, copy and paste through the time line's
// envelope clipboards (kept in time-line time, so an envelope moves with the item it is pasted on),
// arithmetic on all key values, scaling between the range's limits, inversion and alignment.
//
// GUI thread only. Handlers mark damage (mmeditor::Refresh, Invalidate); nothing is drawn outside the
// redraw pass. While the editor runs a job the page takes every event and part and changes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/panels/variable_math.h"

class mmtrackvars : public trackpanel {
 public:
  using base = trackpanel;
  mmtrackvars() = default;
  ~mmtrackvars() override;

  object* Input(object* sender) override;
  // Five rows (name, description, range, change, tools): 0, or 1 when a part cannot be made.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  [[nodiscard]] int32_t Layout(gui* g) override;
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;
  // The trackpanel's bind, then the value, range and browse button of the selected variable.
  kresult BindItem(viewedititem* strip) override;

  // The strip's selected variable when it is a float (a text): K_OK, and it is shown.
  [[nodiscard]] kresult SelectFloat();
  [[nodiscard]] kresult SelectString();
  // The name and description boxes from the variable class's "translation" text; "?" in both and
  // K_FAIL without one.
  kresult ShowVariableInfo(object* variable);
  // The page enabled exactly while a variable is selected.
  void UpdateEnabled(gui* g);

  double GetValueClipboard() const { return value_clipboard; }
  object* GetFloatVariable() const { return float_variable; }
  object* GetStringVariable() const { return string_variable; }
  // A part by its name ("plus", "envdiv", "align_topmax", "var_change", "browse", ...), or null.
  gadget* Part(const char* name) const;

 private:
  // The selection as a content-time range of the bound item; false without a valid selection (every
  // key then counts).
  bool ContentRange(ticks* from, ticks* to);
  // The selection's time-line span; false without one.
  bool TimelineSpan(ticks* from, ticks* to);
  void EnterParts();
  gadget* Button(gui* g, gadget* row, const char* name, const char* caption, const char* style, int32_t pattern);
  gadget* EditorButton(gui* g, gadget* row, const char* key, const char* style, int32_t pattern);
  stringbox* Box(gui* g, gadget* row, const char* name, const char* style, bool read_only);
  bool BrowseOffered(gui* g);
  // The handlers: true when the part was taken.
  bool ValueOp(gui* g, varmath::op o);
  bool EnvelopeOp(gui* g, varmath::op o);
  bool SetToLimit(gui* g, int which);
  bool Nudge(gui* g, double amount);
  bool EnvelopeCut(gui* g, bool remove);
  bool EnvelopePaste(gui* g);
  bool Fit(gui* g, int which);
  bool Align(gui* g, int which);
  bool SetText(gui* g);
  bool Browse(gui* g);
  bool ChangeText(std::string* out);

  double value_clipboard = 0;
  object* float_variable = nullptr;
  object* string_variable = nullptr;
  object* shown_variable = nullptr;
  gadget* minmax_row = nullptr;
  stringbox* name_box = nullptr;
  stringbox* desc_box = nullptr;
  stringbox* min_box = nullptr;
  stringbox* max_box = nullptr;
  stringbox* dft_box = nullptr;
  stringbox* change_box = nullptr;
  stringbox* value_box = nullptr;
  std::unordered_map<std::string, gadget*> named;
  part_commands own;
};

object* mmtrackvars_factory();
// "mmtrackvars" from "trackpanel": K_OK or K_FAIL.
[[nodiscard]] kresult register_mmtrackvars_class();
