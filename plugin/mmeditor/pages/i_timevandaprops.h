// TimevandaProps: the property page of the current track: its label and media file, its start and
// length on the time line with arithmetic on the start, the end or the duration, whether its picture
// and sound go into the output, its frame size (optionally kept as the default size), its render order
// among its siblings, cut/copy/paste of the track, the pseudo-depth switch and the frame-flag toggles.
//
// GUI thread only. Handlers mark damage (mmeditor::Refresh, Invalidate); nothing is drawn outside the
// redraw pass. The page rebinds on every layout, and reads the bound item again at the notice of every
// change of the project (ReadItem). The width and height boxes edit copies of the item's size, which
// "update" and "sad" commit through the edit entry; while a job runs they take no input.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "kernel/a_ref.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"

class choice;
class tickstring;

// The time arithmetic of the page, apart from any gadget. `which` is "start", "end" or "duration";
// op is '+', '-', '*', '/' or '='; v the entered number; start and length the item's absolute start and
// length, mix its mix point (all in ticks). On success *member is "MixPoint" or "ContentLength" and
// *value its new value; false when nothing is to change (an unknown choice or op, a division by 0, a
// duration under one second, an end less than one second after the start, a result outside the
// 64-bit range or not finite).
bool props_time_change(const char* which, char op, double v, int64_t start, int64_t length, int64_t mix,
                       const char** member, int64_t* value);
// A frame side as the page stores it: a multiple of 4, at least 8 and at most 32000.
int32_t props_frame_side(int64_t entered);

class TimevandaProps : public trackpanel {
 public:
  using base = trackpanel;
  TimevandaProps() = default;
  ~TimevandaProps() override;

  object* Input(object* sender) override;
  kresult OnAttach(gui* g) override;
  kresult Layout(gui* g) override;
  kresult BindItem(viewedititem* strip) override;

  // New slots, in this order: the size boxes' peers (the "dummy" member, read-only, without one) and
  // the read-outs of the position and the length (0 and 1 s without one).
  virtual void SetWidthObject(object* member, bool read_only);
  virtual void SetHeightObject(object* member, bool read_only);
  virtual void SetPositionObject(object* time, bool read_only);
  virtual void SetLengthObject(object* time, bool read_only);

  // The bound item read again: its position and length, and its width and height into the boxes'
  // copies where the item's changed since they were last read (what is typed and not yet committed
  // stays otherwise). The editor calls it at the notice of each change of the project.
  void ReadItem();

  // A part by its name ("plus", "prjwbox", "tstrackpos", "update", "tcut", "expvid", "ds", ...), or null.
  gadget* Part(const char* name) const;
  choice* GetDimensionChoice() const { return dimension_choice; }

 private:
  gadget* Label(gui* g, gadget* row, const char* key, const char* suffix, bool help);
  gadget* EditorButton(gui* g, gadget* row, const char* key, const char* style, bool is_toggle);
  // An editable size box named name in row, showing text, registered under its name.
  gadget* SizeBox(gui* g, gadget* row, const char* name, const char* text);
  // The item's member into the copy when it changed since *read (or always with sizes_read off).
  void ReadSize(timevanda* item, const char* member, gadget* box, int32_t* read);
  void SetSizeObject(gadget* box, object* member, bool read_only);
  bool BoundHere();
  bool TimeArithmetic(gui* g, char op);
  bool UpdateSize(gui* g, bool as_default);
  bool Reorder(gui* g, int which);

  choice* dimension_choice = nullptr;
  gadget* change_row = nullptr;
  tickstring* position_box = nullptr;
  tickstring* length_box = nullptr;
  viewedititem* bound_strip = nullptr;  // the strip of the last bind, compared only
  // The "int" objects the size boxes edit, and the item's size they were last filled from.
  a_ref width_copy{A_REF_HERE};
  a_ref height_copy{A_REF_HERE};
  int32_t read_width = 0;
  int32_t read_height = 0;
  bool sizes_read = false;
  std::unordered_map<std::string, gadget*> named;
  part_commands own;
};

object* timevandaprops_factory();
// "TimevandaProps" from "trackpanel" with its member "dummy", and its size boxes' class "propsizebox"
// from "stringbox": K_OK or K_FAIL.
kresult register_timevandaprops_class();
