// VEES: what the strip answers: its buttons (one table from part to handler), the selection bar's
// rectangle, the import button, keys, the wheel and the slider's drag.
#include <cmath>

#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"

namespace {

// One zoom step of the wheel (per notch of 120), and of the zoom buttons and keys.
constexpr double kWheelZoom = 1.09;
constexpr double kButtonZoom = 4.0;
constexpr int32_t kWheelNotch = 120;

}  // namespace

void VEES::EnterParts() {
  parts.Clear();
  auto command = [this](kresult (VEES::*run)(gui*)) {
    return [this, run](gui* g, object*) {
      (this->*run)(g);
      return true;
    };
  };
  auto selection_changed = [this](gui* g) {
    if (editor) editor->ViewChanged(g, view_change::selection);
  };
  parts.Add(GetButton("i"), [this](gui* g, object*) {
    Zoom(g, kButtonZoom);
    Invalidate(g);
    return true;
  });
  parts.Add(GetButton("o"), [this](gui* g, object*) {
    Zoom(g, 1.0 / kButtonZoom);
    Invalidate(g);
    return true;
  });
  parts.Add(GetButton("d"), [this, selection_changed](gui* g, object*) {
    selection_start = selection_end = -1;
    selection_changed(g);
    return true;
  });
  parts.Add(GetButton("s"), [this, selection_changed](gui* g, object*) {
    selection_start = current_time;
    if (selection_end < current_time) selection_end = current_time;
    selection_changed(g);
    return true;
  });
  parts.Add(GetButton("e"), [this, selection_changed](gui* g, object*) {
    selection_end = current_time;
    if (selection_start > current_time) selection_start = current_time;
    selection_changed(g);
    return true;
  });
  parts.Add(GetButton("a"), [this](gui* g, object*) {
    zoom_factor = 1.0;
    Invalidate(g);
    return true;
  });
  parts.Add(GetButton("z"), command(&VEES::ZoomToSelection));
  parts.Add(GetButton("m"), command(&VEES::MarkPoint));
  parts.Add(GetButton("t"), command(&VEES::GoToMark));
  parts.Add(GetButton("p"), command(&VEES::SnapMarkToCurrent));
  parts.Add(GetButton("c"), command(&VEES::TrimStartToMark));
  parts.Add(GetButton("k"), command(&VEES::TrimStartToCurrent));
  parts.Add(GetButton("n"), command(&VEES::TrimEndToCurrent));
  // The navigation buttons and the seconds box's buttons each set the current time and refresh.
  auto go = [this](ticks (*to)(VEES*)) {
    return [this, to](gui* g, object*) {
      SetCurrentTime(g, to(this));  // which tells the editor
      return true;
    };
  };
  parts.Add(prev_button, go([](VEES* v) { return timeline::previous_tenth(v->current_time, v->GetSpan()); }));
  parts.Add(next_button, go([](VEES* v) { return timeline::next_tenth(v->current_time, v->GetSpan()); }));
  parts.Add(to_start_button, go([](VEES* v) { return v->GetSpan().start; }));
  parts.Add(to_end_button, go([](VEES* v) { return v->GetSpan().end; }));
  // The seconds box's number: set goes there, back and fore step by it (not held to the span).
  parts.Add(set_button, go([](VEES* v) { return v->EnteredSeconds(); }));
  parts.Add(back_button, go([](VEES* v) { return timeline::sat_sub(v->current_time, v->EnteredSeconds()); }));
  parts.Add(fore_button, go([](VEES* v) { return timeline::sat_add(v->current_time, v->EnteredSeconds()); }));
}

kresult VEES::QueryInput(object* offered) {
  return editor && offered && offered == editor->GetImportButton() && editor->CurrentItemIsLeaf() ? K_OK : K_FAIL;
}

object* VEES::Input(object* sender) {
  if (JobRunning()) return sender;
  gui* g = GetGui();
  if (!g || !sender) return gadget::Input(sender);
  if (auto* tool = dynamic_cast<dragtool*>(sender); tool && sender->IsType("dragtool_rect")) {
    // A rectangle drawn in the selection bar selects its time range; a click sets the time.
    gfxrect r;
    const bool got = tool->GetRect(&r, false) == K_OK;
    if (got) r.Offset(gfxpoint(-get_gui_position(this).x, -get_gui_position(this).y));
    // A click on the bar renders at the time placed, as a seek does (SetSelection tells the editor).
    if (!got || r.Width() < 1 || r.Height() < 1) {
      SetTimeFromMouse(g);  // whether the strip's own invalidate took: the editor's covers it
      if (editor) editor->ViewChanged(g, view_change::time);
    } else {
      SetSelection(g, XToTime(r.left), XToTime(r.right));
    }
    return sender;
  }
  if (parts.Run(g, sender, nullptr)) return sender;
  if (editor && sender == editor->GetImportButton() && editor->CurrentItemIsLeaf()) {
    editor->AddSelectionToProject(g);
    return sender;
  }
  return gadget::Input(sender);
}

kresult VEES::OnEvent(gui* g, guievent_record* event) {
  if (JobRunning()) return K_OK;
  gui* screen = g ? g : GetGui();
  if (!event || !screen) return base::OnEvent(g, event);
  if (event->type == GE_MOUSEWHEEL) {
    const int32_t notches = std::abs(event->value) / kWheelNotch;
    if (notches > 0) Zoom(screen, std::pow(event->value >= 0 ? kWheelZoom : 1.0 / kWheelZoom, notches));
    return K_OK;
  }
  if (event->IsHome(screen) || event->IsEnd(screen)) {
    const timeline::span s = GetSpan();
    SetCurrentTimeAndShow(screen, event->IsHome(screen) ? s.start : s.end);
    return K_OK;
  }
  if (event->IsEscape(screen)) {
    selection_start = selection_end = -1;
    Invalidate(screen);
    return K_OK;
  }
  auto press = [&](const char* key) {
    parts.Run(screen, GetButton(key), nullptr);
    return K_OK;
  };
  if (event->IsMarkStartKey(screen)) {
    press("s");
    Invalidate(screen);
    return K_OK;
  }
  if (event->IsMarkEndKey(screen)) return press("e");
  if (event->IsKeyA(screen)) return press("a");
  if (event->IsKeyI(screen) || event->IsPlus(screen)) {
    Zoom(screen, kButtonZoom);
    return K_OK;
  }
  if (event->IsKeyO(screen) || event->IsMinus(screen)) {
    Zoom(screen, 1.0 / kButtonZoom);
    return K_OK;
  }
  // The command letters ("n" has a button and no key).
  for (const char* key : {"z", "m", "t", "p", "c", "k"})
    if (is_typed_letter(*event, key[0])) return press(key);
  return base::OnEvent(g, event);
}

kresult VEES::OnTick(gui* g, guievent_record*) {
  if (JobRunning()) {
    HideCursorSprites();
    return K_OK;
  }
  gui* screen = g ? g : GetGui();
  if (screen && view_end > view_start && slider_knob && screen->IsDragging() && screen->IsCaptured(slider_knob) &&
      view_rect.IsValid()) {
    // The knob under drag moves the current time; only the cursor follows until it is let go.
    const timeline::span s = GetSpan();
    ticks t = timeline::sat_add(s.start, SliderToTime());
    if (t < s.start) t = s.start;
    if (t > s.end) t = s.end;
    if (current_time_box) {
      current_time_box->SetTime(t);
      current_time_box->Invalidate(screen);
    }
    const int32_t x = TimeToX(t) + view_rect.left;
    for (sprite* sp : {GetPositionSprite(), GetSelectionSprite()})
      if (sp && sp->HasPixels()) {
        sp->draw_point = gfxpoint(x, view_rect.top);
        sp->active = true;
      }
    if (t != current_time) slider_moved = true;
    current_time = t;
  } else if (slider_moved) {
    slider_moved = false;
    if (editor) editor->ViewChanged(screen, view_change::time);  // renders where the slider stopped
  }
  return K_OK;
}
