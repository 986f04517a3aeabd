// bananacrop: the destination panel.
#include "plugin/mmeditor/panels/i_bananacrop.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/frame_drawing.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {

// The item's variables are reached by these strings, in binding, in the sliders and in the dragged
// rectangle alike. An item may lack some of them, so lookups are checked.
constexpr const char* kPositionX = "qx7_OutputPositionX";
constexpr const char* kPositionY = "qx7_OutputPositionY";
constexpr const char* kSizeX = "qx7_OutputSizeX";
constexpr const char* kSizeY = "qx7_OutputSizeY";
constexpr const char* kRotation = "qx7_RotationAngle";
// The display's box keeps its full size up to this smaller side; the zoom shrinks larger boxes.
constexpr int32_t kZoomableSide = 32;
// The panel asks for this much room beside its rows and columns.
constexpr int32_t kDisplayRoom = 32;

// A part of no size takes no room, which is how Layout and PlaceSliders drop a part without
// destroying it. Null is accepted, as the parts do not exist before OnAttach.
void make_empty(gadget* part) {
  if (part) part->SetSize(0, 0);
}

// A part's place carved off rect at its needed size (none when it asks for nothing), then its layout.
void carve_part(gadget* part, gui* g, gfxrect* rect, int32_t side) {
  if (!part) return;
  // Parts at the left or right are measured by their width, those at the top or bottom by their
  // height; the other dimension is whatever rect still has.
  const bool across = side == GFX_SIDE_LEFT || side == GFX_SIDE_RIGHT;
  const int32_t size = across ? needed_width_or(part, g, 0) : needed_height_or(part, g, 0);
  gfxrect strip;
  // rect shrinks by the strip, so the order of the calls decides which part gets the full length
  // of a side.
  carve_rect(&strip, rect, size, side);
  part->SetRect(&strip);
  part->Layout(g);
}

}  // namespace

object* bananacrop::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return gadget::CallMethod(process, method, input, output);
}

// Relies on item as BindCurrent left it. With nothing bound the answer is false, so callers bind
// first.
bool bananacrop::IsEffectTrack() { return item && item->IsEffect(); }

// ---- binding ------------------------------------------------------------------------------------------

viewedititem* bananacrop::BindCurrent() {
  // The three pointers are cleared first and set together once the entry, its object and its strip
  // are all found. After a failure none of them still points at an earlier track. Layout, Draw and
  // ApplyRectangle each call this again instead of trusting what the last call left.
  strip = nullptr;
  item = nullptr;
  tree_item = nullptr;
  viewedititem* bound = GetItem();
  editoritem* entry = bound ? bound->GetEditorItem() : nullptr;
  timevanda* object = entry ? entry->GetItemObject() : nullptr;
  // The strip kept is the one the editor item names, which need not be the object GetItem
  // returned.
  auto* shown = entry ? dynamic_cast<viewedititem*>(entry->GetStrip()) : nullptr;
  if (!entry || !object || !shown) return nullptr;
  strip = shown;
  item = object;
  tree_item = entry;
  return strip;
}

kresult bananacrop::BindItem(viewedititem* bound) {
  if (base::BindItem(bound) != K_OK) return K_FAIL;
  for (const char* name : {kSizeX, kSizeY, kPositionX, kPositionY, kRotation}) ShowVariable(name);
  object* size = nullptr;
  // The horizontal size stands for the item's variables here: its class and object decide what the
  // interpolator choice offers.
  if (tweener_choice && FindFloatVariable(kSizeX, &size) == K_OK) {
    tweener_choice->Fill(size->GetClass(), size);
  } else if (tweener_choice) {
    // An item without a size (an effect) has nothing to interpolate here.
    tweener_choice->ClearStrings();
    tweener_choice->SetChoice("");
  }
  return K_OK;
}

// Replaces the style names given in OnAttach, so it takes effect only on parts that exist by then.
// A prefix "x" names the top row "x_toprow"; a null prefix leaves the bare endings.
void bananacrop::SetPartNames(const char* prefix) {
  const std::string p = prefix ? prefix : "";
  struct named {
    gadget* part;
    const char* ending;
  };
  for (const named& n : {named{top_row, "_toprow"}, named{GetTitleBox(), "_title"}, named{bottom_row, "_botrow"},
                         named{left_column, "_lcol"}, named{right_column, "_rcol"}, named{flag_column, "_rrcol"},
                         named{draw_flag_column, "_rrrcol"}, named{display, "_display"}})
    if (n.part) n.part->SetStyleName((p + n.ending).c_str());
}

// ---- building -----------------------------------------------------------------------------------------

kresult bananacrop::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // The handlers hold plain pointers to the parts, so those of an earlier attach must go before
  // new ones are added.
  parts.Clear();
  a_class* editor_class = find_class("mmeditor");
  // Makes a row or a column of the panel with the next free item number. It may give null, which
  // is why each result is checked before the build goes on.
  auto line = [&](bool row, const char* style) {
    gadget* l = row ? AddRow(g, NextItemNumber()) : AddColumn(g, NextItemNumber());
    if (l) l->SetStyleName(style);
    return l;
  };
  top_row = line(true, "bc_top");
  if (!top_row) return K_FAIL;
  top_row->SetAlign(0);
  gadget* title = AddTrackTitle(g, top_row);
  if (!title) return K_FAIL;
  title->SetStyleName("bc_title");

  // The bottom row's controls in two lines, so that they fit a panel of half the window's width: the
  // checker, key and clipboard buttons, then the interpolator and the size lock.
  bottom_row = line(false, "bc_bottom");
  // Despite its name, bottom_row is a column, so the two rows added here stack one above the
  // other.
  gadget* keys = bottom_row ? bottom_row->AddRow(g, 1) : nullptr;
  gadget* tweening = bottom_row ? bottom_row->AddRow(g, 2) : nullptr;
  if (!keys || !tweening) return K_FAIL;
  bottom_row->SetAlign(0);
  keys->SetAlign(0);
  tweening->SetAlign(0);
  checker_toggle = dynamic_cast<toggle*>(keys->AddToggleFor(g, editor_class, "checker"));
  if (!checker_toggle) return K_FAIL;
  checker_toggle->SetStyleName("checker");
  checker_toggle->SetCaption("checker");
  checker_toggle->SetPeer(this);
  if (AddKeyNavButtons(g, keys) != K_OK || AddSetDefaultButton(g, keys) != K_OK || AddKeyButtons(g, keys) != K_OK ||
      AddClipboardButtons(g, keys) != K_OK || AddTweenerChoice(g, tweening) != K_OK)
    return K_FAIL;

  left_column = line(false, "bc_left");
  draw_flag_column = line(false, "bc_righterer");
  if (!left_column || !draw_flag_column || AddDrawFlagToggles(g, draw_flag_column) != K_OK) return K_FAIL;
  flag_column = line(false, "bc_righter");
  if (!flag_column || AddInputFlagToggles(g, flag_column) != K_OK) return K_FAIL;
  right_column = line(false, "bc_right");
  display = CreateChild(g, "gadget", "display");
  if (!right_column || !display) return K_FAIL;
  display->SetStyleName("banana_display");
  // With this tool a drag on the display arrives in Input, which recognises it by drag_gadget and
  // hands it to ApplyRectangle.
  if (display->UseDragTool("dragtool_rect") != K_OK) return K_FAIL;

  // The zoom slider belongs to no variable: it moves zoom_back, which affects just the display.
  // The size slider is tied to the vertical size alone, but MoveSlider scales both sizes. The last
  // argument is true for the two sliders that PlaceSliders puts at the left and right.
  zoom_slider = AddSlider(g, this, "zoomback", false);
  size_slider = AddVariableSlider(g, this, kSizeY, true);
  pos_x_slider = AddVariableSlider(g, this, kPositionX, false);
  pos_y_slider = AddVariableSlider(g, this, kPositionY, true);
  lock_size_toggle = dynamic_cast<toggle*>(tweening->AddToggleFor(g, editor_class, "destlocksize"));
  if (!zoom_slider || !size_slider || !pos_x_slider || !pos_y_slider || !lock_size_toggle) return K_FAIL;
  lock_size_toggle->SetStyleName("destlocksize");
  lock_size_toggle->SetPartTexts(GetClass(), "L");
  lock_size_toggle->SetCaption("L");
  lock_size_toggle->SetPeer(this);

  // The checker's state lives in the toggle itself and Draw reads it there. The size lock lives in
  // lock_size, and its toggle merely mirrors it; Layout sets the toggle from the member again.
  parts.Add(checker_toggle, [this](gui* gg, object*) {
    checker_toggle->SetState(!checker_toggle->GetState());
    Invalidate(gg);
    return true;
  });
  parts.Add(lock_size_toggle, [this](gui* gg, object*) {
    lock_size = !lock_size;
    lock_size_toggle->SetState(lock_size);
    Invalidate(gg);
    return true;
  });
  // s is captured by value, so each handler keeps its own slider after the loop has moved on.
  for (slider* s : {zoom_slider, size_slider, pos_x_slider, pos_y_slider})
    parts.Add(s, [this, s](gui* gg, object*) { return MoveSlider(gg, s); });
  return K_OK;
}

// ---- sizes and layout ---------------------------------------------------------------------------------

bool bananacrop::GetNeededHeight(gui* g, int32_t* out) {
  // Without an item the answer is false and out is left untouched. Otherwise rows of 20 and 40
  // pixels ask for 32 + 20 + 40 = 92.
  if (!out || !GetItem()) return false;
  *out = kDisplayRoom + needed_height_or(top_row, g, 0) + needed_height_or(bottom_row, g, 0);
  return true;
}

bool bananacrop::GetNeededWidth(gui* g, int32_t* out) {
  if (!out || !GetItem()) return false;
  *out = kDisplayRoom;
  // Both flag columns are counted even when Layout leaves them out for having no shown toggle, so
  // the panel may ask for more than it then uses.
  for (gadget* c : {left_column, right_column, flag_column, draw_flag_column}) *out += needed_width_or(c, g, 0);
  return true;
}

kresult bananacrop::Layout(gui* g) {
  // Returning here keeps the sizes of the last layout, since nothing has been emptied yet.
  if (JobRunning() || IsNotDrawable(g)) return K_OK;
  if (lock_size_toggle) lock_size_toggle->SetState(lock_size);
  // Everything starts empty, so a part that is not placed further down, or a return for want of a
  // track, leaves nothing standing from the previous layout.
  for (gadget* part : {top_row, bottom_row, left_column, right_column, flag_column, draw_flag_column, display,
                       static_cast<gadget*>(zoom_slider), static_cast<gadget*>(size_slider),
                       static_cast<gadget*>(pos_x_slider), static_cast<gadget*>(pos_y_slider)})
    make_empty(part);
  // A box whose right edge lies left of its left edge counts as empty. ApplyRectangle refuses to
  // work until Draw has put a real box here.
  display_box = intrect(1, 1, 0, 0);
  if (!BindCurrent()) return K_FAIL;
  MarkKeyAtCurrentTime(g);
  UpdateTrackTitle(g);
  if (VEES* line = GetSelectionStrip(); line && GetTitleBox()) {
    GetTitleBox()->SetBackgroundColor(line->ColorParent());
    GetTitleBox()->SetBackgroundHighlightColor(line->ColorParent());
  }
  gfxrect r;
  GetRect(&r);
  // The size is kept and the position dropped, because the parts are placed relative to the panel.
  r = gfxrect(0, 0, r.Width(), r.Height());
  // The top and bottom rows come first and get the full width; the columns share the height left
  // between them. What remains goes to the sliders and at last to the display.
  carve_part(top_row, g, &r, GFX_SIDE_TOP);
  carve_part(bottom_row, g, &r, GFX_SIDE_BOTTOM);
  carve_part(left_column, g, &r, GFX_SIDE_LEFT);
  // This must run before the loop below, which asks each toggle whether it is shown.
  UpdateFlagToggles(g);
  // Columns of hidden toggles hold only separators: they take no room.
  bool flags_shown = false;
  for (int32_t i = 0; i < TP_FLAG_COUNT; i++) flags_shown = flags_shown || (GetFlagToggle(i) && GetFlagToggle(i)->IsShown());
  if (flags_shown) {
    // Carved first, the draw flags end up at the outer edge, with the input flags and then the
    // right column inside them.
    carve_part(draw_flag_column, g, &r, GFX_SIDE_RIGHT);
    carve_part(flag_column, g, &r, GFX_SIDE_RIGHT);
  }
  carve_part(right_column, g, &r, GFX_SIDE_RIGHT);
  UpdateClipboardButtons(g);
  // PlaceSliders takes its strips out of r, so the display can get its rectangle only afterwards.
  PlaceSliders(g, &r);
  if (display) {
    display->SetRect(&r);
    display->Layout(g);
  }
  return K_OK;
}

void bananacrop::PlaceSliders(gui* g, gfxrect* area) {
  // An effect track has no position or size to slide. The sliders are emptied and area stays
  // whole, leaving the display all of it.
  if (!area || IsEffectTrack()) {
    for (slider* s : {zoom_slider, size_slider, pos_x_slider, pos_y_slider}) make_empty(s);
    return;
  }
  struct placed {
    slider* s;
    int32_t side;
  };
  // The horizontal sliders are carved first and span the whole width; the vertical ones fit
  // between them.
  for (const placed& p : {placed{pos_x_slider, GFX_SIDE_TOP}, placed{zoom_slider, GFX_SIDE_BOTTOM},
                          placed{pos_y_slider, GFX_SIDE_LEFT}, placed{size_slider, GFX_SIDE_RIGHT}}) {
    if (!p.s) continue;
    const bool across = p.side == GFX_SIDE_LEFT || p.side == GFX_SIDE_RIGHT;
    // The fallback is a default strip and not 0, so a slider that states no size still gets room.
    const int32_t thickness =
        across ? needed_width_or(p.s, g, kMmeditorDefaultStrip) : needed_height_or(p.s, g, kMmeditorDefaultStrip);
    gfxrect strip;
    carve_rect(&strip, area, thickness, p.side);
    p.s->SetRect(&strip);
  }
  for (slider* s : {pos_x_slider, pos_y_slider, size_slider}) UpdateVariableSlider(g, s);
  if (zoom_slider) {
    ShowGroove(zoom_slider);
    CentreSlider(g, zoom_slider);
    // The slider runs against the zoom: zoom_back 0.25 is shown as 0.75. MoveSlider turns the
    // fraction back in the same way, so the two must change together.
    SetSliderFraction(g, zoom_slider, 1 - zoom_back);
    zoom_slider->Layout(g);
  }
}

// ---- drawing ------------------------------------------------------------------------------------------

void bananacrop::DrawParentPreview(pixelimage* pixels, const pixelimage* frame) {
  // The lock is taken before the preview is fetched and lasts to the end of the method, so it also
  // covers the scaling that reads those pixels.
  preview_read_lock hold;
  pixelimage preview;
  if (!copy_preview_image(item, &preview) || frame->width < 1) return;
  // The parent's picture at the box's zoom, its middle on the box's middle.
  const double zoom = static_cast<double>(display_box.GetWidth()) / frame->width;
  // With a frame 1920 wide in a box of 480 the zoom is 0.25, and a preview of 1280 × 720 covers
  // 320 × 180.
  const double w = preview.width * zoom, h = preview.height * zoom;
  const double cx = (display_box.x1 + display_box.x2) / 2.0, cy = (display_box.y1 + display_box.y2) / 2.0;
  const double left = cx - w / 2, top = cy - h / 2;
  // Rounding outwards takes in the pixels covered in part; the minimum and maximum then clip the
  // picture to the display.
  intrect shown(std::max(0, static_cast<int32_t>(std::floor(left))), std::max(0, static_cast<int32_t>(std::floor(top))),
                std::min(pixels->width, static_cast<int32_t>(std::ceil(left + w))),
                std::min(pixels->height, static_cast<int32_t>(std::ceil(top + h))));
  // This stands before the divisions by zoom below, which need it above zero.
  if (!shown.IsNotEmpty() || zoom <= 0) return;
  // The visible part is mapped back to the preview. With left -40, a width of 320 and a display
  // 200 wide, shown runs from 0 to 200, which at zoom 0.25 is 160 to 960 in the preview.
  intrect from(static_cast<int32_t>((shown.x1 - left) / zoom), static_cast<int32_t>((shown.y1 - top) / zoom),
               static_cast<int32_t>(std::ceil((shown.x2 - left) / zoom)),
               static_cast<int32_t>(std::ceil((shown.y2 - top) / zoom)));
  pixelimage target;
  target.ViewOf(pixels);
  if (preview.Crop(&from) != VX_OK || target.Crop(&shown) != VX_OK) return;
  preview.ScaleBlendTo(&target, &shared_view_scratch(), &shared_view_weights());
}

kresult bananacrop::Draw(gui* g) {
  // While a job runs the frames are the job's (its render writes them): the panel stands still.
  if (JobRunning() || IsNotDrawable(g)) return K_OK;
  // The gadget draws itself first, so that the picture lands on top of it.
  gadget::Draw(g);
  VEES* line = GetSelectionStrip();
  if (!BindCurrent() || !line || !display) return K_OK;
  // Emptied until the crop succeeds, so that after a failure ApplyRectangle has no stale source to
  // measure by. Of the crop just the size is kept, moved to the origin.
  source_rect = intrect(1, 1, 0, 0);
  intrect crop;
  pixelimage cropped;
  if (item->CropSource(line->GetCurrentTime(), &crop, &cropped, nullptr) == K_OK)
    source_rect = intrect(0, 0, crop.GetWidth(), crop.GetHeight());
  pixelimage pixels;
  if (display->CopyPixels(&pixels) != K_OK) return K_OK;
  pixelimage* frame = item->GetRenderedFrame();
  if (!frame) return K_OK;
  display_box = fit_and_centre(frame->width, frame->height, pixels.width, pixels.height);
  if (!IsEffectTrack()) {
    const int32_t m = std::min(display_box.GetWidth(), display_box.GetHeight());
    if (m > kZoomableSide) {
      // The lower bound keeps the smaller side at one pixel or more. For a box of 320 × 180 it is
      // 1/177, so zoom_back 0.5 wins and gives 160 × 90, while zoom_back 0 ends at 1 × 1. The
      // divisor cannot reach zero, as m is above 32 here.
      double z = 1.0 / (m - 3);
      if (z < zoom_back) z = zoom_back;
      const int32_t w = std::max(1, static_cast<int32_t>(display_box.GetWidth() * z));
      const int32_t h = std::max(1, static_cast<int32_t>(display_box.GetHeight() * z));
      const int32_t cx = (display_box.x1 + display_box.x2) / 2, cy = (display_box.y1 + display_box.y2) / 2;
      // The far edges are the near ones plus w and h, so odd sizes stay exact: a width of 45 runs
      // from cx - 22 to cx + 23.
      display_box = intrect(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
    }
    // This needs the final display_box, from which it takes its zoom, and it comes before the
    // frame so that the frame lies over the parent's picture.
    if (get_preview_item() == item) DrawParentPreview(&pixels, frame);
  }
  // When nothing could be drawn the box is emptied again, and drags on the display are then
  // refused.
  if (!draw_frame_into(&pixels, display_box, frame, checker_toggle && checker_toggle->GetState()))
    display_box = intrect(1, 1, 0, 0);
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

object* bananacrop::Input(object* sender) {
  // During a job the input is swallowed: the sender is handed back and nothing acts on it.
  if (JobRunning()) return sender;
  gui* g = GetGui();
  if (!g || !sender || !GetSelectionStrip()) return gadget::Input(sender);
  if (auto* tool = sender->IsType("dragtool") ? dynamic_cast<dragtool*>(sender) : nullptr;
      tool && display && tool->drag_gadget == display) {
    // The drag counts as handled whether or not a rectangle could be applied, so its result is not
    // looked at.
    ApplyRectangle(g, tool);
    return sender;
  }
  bool taken = false;
  // The panel's own toggles and sliders come first, then the variable buttons and the panel's
  // common input, and last the gadget. Sliders skip the middle step, so one that is not among the
  // parts goes straight to the gadget.
  if (parts.Run(g, sender, &taken) && taken) return sender;
  if (!sender->IsType("slider") && (OnVariableButton(g, sender) == K_OK || OnPanelInput(sender) == K_OK)) return sender;
  return gadget::Input(sender);
}

bool bananacrop::MoveSlider(gui* g, slider* s) {
  if (s == zoom_slider) {
    zoom_back = 1 - GetSliderFraction(g, s);
    Invalidate(g);
    return true;
  }
  int32_t d = 0, span = 0;
  GetSliderOffset(g, s, &d, &span);
  double value = 0;
  if (s == pos_x_slider && d != 0 && GetVariableValue(kPositionX, &value) == K_OK) {
    // The offset is added to the value, not put in its place: 100 with an offset of 5 becomes 105.
    SetVariableValue(kPositionX, value + d);
  } else if (s == pos_y_slider && d != 0 && GetVariableValue(kPositionY, &value) == K_OK) {
    // The vertical slider counts the other way, so the same offset of 5 turns 100 into 95.
    SetVariableValue(kPositionY, value - d);
  } else if (s == size_slider && d != 0 && span > 0) {
    // A slider without free span has no fraction to scale by: it changes nothing.
    const double factor = static_cast<double>(span + d) / span;
    for (const char* name : {kSizeY, kSizeX})
      if (GetVariableValue(name, &value) == K_OK) SetVariableValue(name, value * factor);  // noticed when made
  }
  Invalidate(g);
  return true;
}

kresult bananacrop::ApplyRectangle(gui* g, dragtool* tool) {
  gfxrect drawn;
  // Draw must have filled display_box and source_rect first. Both being non-empty also keeps the
  // division by the source's width below from meeting zero.
  if (!owner || !tool || !display_box.IsNotEmpty() || !source_rect.IsNotEmpty() || !BindCurrent() ||
      tool->GetRect(&drawn, true) != K_OK || !drawn.IsValid())
    return K_FAIL;
  pixelimage* frame = item->GetRenderedFrame();
  object* variables[4] = {};
  const char* names[4] = {kPositionX, kPositionY, kSizeX, kSizeY};
  // All four variables are looked up before any is keyed, so an item lacking one is left
  // unchanged. The sizes must exist even when the size lock will skip them.
  for (int32_t i = 0; i < 4; i++)
    if (FindFloatVariable(names[i], &variables[i]) != K_OK) return K_FAIL;
  ticks ct = 0;
  if (!frame || GetContentTime(&ct) != K_OK) return K_FAIL;
  // The source at the display's scale, fitted into the drawn rectangle and centred in it.
  const double f = static_cast<double>(display_box.GetWidth()) / source_rect.GetWidth();
  // A source of 1920 × 1080 in a box 480 wide gives 480 × 270. A drawn rectangle of 240 × 200 then
  // brings it down to 240 × 135. The minimum of 1 keeps a very flat or narrow source from
  // vanishing.
  intrect scaled(0, 0, std::max(1, static_cast<int32_t>(std::lround(source_rect.GetWidth() * f))),
                 std::max(1, static_cast<int32_t>(std::lround(source_rect.GetHeight() * f))));
  if (!scaled.FitInto(to_intrect(drawn))) return K_FAIL;
  const double cx = (drawn.left + drawn.right) / 2.0, cy = (drawn.top + drawn.bottom) / 2.0;
  const double size = static_cast<double>(scaled.GetWidth()) / frame->width;
  (void)edit_project(editor, g, item, [&] {  // noticed when made
    dynamic_cast<i_float*>(variables[0])->SetKeyframe(ct, cx);
    dynamic_cast<i_float*>(variables[1])->SetKeyframe(ct, cy);
    // With the lock on, a drag moves the picture and leaves its sizes alone. Otherwise both sizes
    // get the same value, so the picture is not distorted.
    if (!lock_size) {
      dynamic_cast<i_float*>(variables[2])->SetKeyframe(ct, size);
      dynamic_cast<i_float*>(variables[3])->SetKeyframe(ct, size);
    }
    return K_OK;
  });
  strip->SelectVariable(g, kPositionX, false);
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* bananacrop_factory() { return new (std::nothrow) bananacrop(); }

kresult register_bananacrop_class() {
  a_class* c = register_class("bananacrop", "trackpanel", bananacrop_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "destination");
  // The text is stored under "L", the same key OnAttach passes to SetPartTexts for the lock
  // toggle; the two must stay alike.
  c->SetText("L", "(un)lock size sliders");
  return K_OK;
}
