// audiovisualization ("av_audio"): the waveform view of the audio player: the visible part of the file
// with selection and play position, ten band bars per channel at the play position, a toolbar of six
// buttons and three time labels, zoom and scroll by buttons, keys and the mouse wheel.
#include "plugin/showaudio/i_audiovisualization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_document.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/vekaudio/document_audio.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/colours.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/mutex.h"

namespace {

// The zoom field is the visible fraction of the file, so zooming in divides it by 1.09. The second
// constant is 1 / 1.09, and dividing by it undoes one step in: 0.5 becomes about 0.4587 and then
// 0.5 again.
constexpr double kZoomStep = 1.09;
constexpr double kZoomOutStep = 0.9174311926605504;

// The style keys, in the order a style is applied and listed.
const char* const kStyleKeys[7] = {"color-frame",      "wave-fg",          "wave-bg",           "wave-fg-selected",
                                   "wave-bg-selected", "wave-position-narrow", "wave-position-wide"};

// Button patterns: Beginning, Left, Right, End, and the two switches.
struct button_face {
  const char* name;
  int32_t pattern;
};
// OnAttach looks these names up as members and fails when one is missing, so they must match the
// button members registered at the end of the file.
constexpr button_face kButtons[] = {{"Beginning", pattern_left_bar}, {"Left", pattern_left},
                                    {"Right", pattern_right},         {"End", pattern_right_bar},
                                    {"LeftSwitch", pattern_up_bar},   {"RightSwitch", pattern_up_bar}};

}  // namespace

// The result is null both for a missing member and for one that is not a sprite, so callers test
// it before use.
sprite* audiovisualization::SpriteMember(const char* name) {
  object* m = GetMember(name);
  return m != nullptr && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

audiovisualization::audiovisualization() = default;
audiovisualization::~audiovisualization() = default;

// A null link is accepted: the duration is then 0 and the view is empty. The zoom is left alone
// here; Refresh sets it back to 1 when it sees that the path differs from the one last shown.
void audiovisualization::Bind(audio_player_link* link, const char* file_path) {
  player = link;
  path.SetText(file_path != nullptr ? file_path : "");
  view_start = 0;
  view_end = Duration();
}

int64_t audiovisualization::Duration() { return player != nullptr ? player->Duration() : 0; }
int64_t audiovisualization::SelectionStart() { return player != nullptr ? player->GetSelectionStart() : 0; }
int64_t audiovisualization::SelectionEnd() { return player != nullptr ? player->GetSelectionEnd() : 0; }
int64_t audiovisualization::Position() { return player != nullptr ? player->GetPosition() : 0; }

// The class name is compared exactly, so a class derived under another name does not count. For
// such an object Input passes everything to the base class and PlaceCursor keeps the position
// cursor hidden.
bool audiovisualization::IsWaveformClass() {
  a_class* cls = GetClass();
  const char* name = cls != nullptr ? cls->GetName() : nullptr;
  return name != nullptr && (strcmp(name, "audiovisualization") == 0 || strcmp(name, "av_audio") == 0);
}

bool audiovisualization::ShowLeftOn() { return GetMemberBool("ShowLeft", false); }
bool audiovisualization::ShowRightOn() { return GetMemberBool("ShowRight", false); }

document_audiopeek* audiovisualization::GetPeakDocument() {
  return player != nullptr ? dynamic_cast<document_audiopeek*>(player->GetAudioPeek()) : nullptr;
}

// The open document is kept in audio_document and reused while its name equals the path. An empty
// path never matches, so it goes through release and open again. The pointer returned is held by
// that reference, and a later call with another path releases it.
document_audio* audiovisualization::GetAudioDocument() {
  const char* wanted = path.GetText();
  auto* held = audio_document.IsAttached() ? dynamic_cast<document_audio*>(audio_document.member) : nullptr;
  if (held != nullptr && wanted[0] != 0 && strcmp(held->GetName(), wanted) == 0) return held;
  // Another path (or nothing yet): the former document goes, and the reference takes whatever class
  // the new path's document is.
  audio_document.ReleaseAndUntype();
  object* doc = open_document(&audio_document, wanted);
  auto* audio = doc != nullptr && doc->IsType("document_audio") ? dynamic_cast<document_audio*>(doc) : nullptr;
  // A document of the wrong class is let go at once, so the reference does not keep something this
  // method would never return.
  if (audio == nullptr) audio_document.ReleaseAndUntype();
  return audio;
}

void audiovisualization::SetCanvasArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  canvas_x = x;
  canvas_y = y;
  canvas_width = width;
  canvas_height = height;
}

// ---- the visible range --------------------------------------------------------------------------------

void audiovisualization::ComputeView() {
  const int64_t d = Duration();
  zoom = std::min(zoom, 1.0);
  // At least 10 microseconds stay visible; a file shorter than that is shown whole.
  if (d / 10 > 0)
    zoom = std::max(zoom, 1.0 / static_cast<double>(d / 10));
  else
    zoom = 1.0;
  // For a file of 60 s and a zoom of 0.25 this is 15 s. The fraction is cut off, and a result
  // below 1 or not below the duration leads to the whole file being shown.
  const int64_t visible = static_cast<int64_t>(static_cast<double>(d) * zoom);
  view_start = 0;
  view_end = visible;
  if (visible >= 1 && visible < d) {
    const int64_t ss = SelectionStart(), se = SelectionEnd();
    // A looping selection that fits in the view is held in the middle, so the waveform stands
    // still while the position runs round. Otherwise the view is centred on the play position and
    // follows it.
    if (player != nullptr && player->IsLoopingSelection() && se - ss < visible)
      view_start = ss + (se - ss) / 2 - visible / 2;
    else
      view_start = Position() - visible / 2;
    view_end = view_start + visible;
    // At either end of the file the window is shifted, not shortened. With 15 s visible of 60 s,
    // position 3 s would give -4.5 s and becomes 0..15 s; position 58 s would end at 65.5 s and
    // becomes 45..60 s.
    if (view_start < 0) {
      view_start = 0;
      view_end = visible;
    } else if (view_end > d) {
      view_start = d - visible;
      view_end = d;
    }
  } else {
    view_start = 0;
    view_end = d;
  }
}

// A factor above 1 zooms in and one below 1 zooms out. Zero, negative and NaN factors leave the
// zoom as it is. The cap of 1 is applied here, while the lower limit comes from ComputeView.
void audiovisualization::ScaleZoom(double factor) {
  if (factor > 0) zoom = std::min(1.0, zoom / factor);
  ComputeView();
}

// The inverse of the drawing scale, for x in the same coordinates as canvas_x. With a canvas 800
// wide showing 0..8,000,000, the pixel at offset 400 gives 4,000,000. Without a canvas width the
// middle of the view is returned, which also avoids dividing by zero.
int64_t audiovisualization::XToTime(int32_t x) {
  const int32_t w = canvas_width;
  if (w <= 0) return view_start + (view_end - view_start) / 2;
  // Points outside the canvas count as its first or last column, so a drag that leaves the canvas
  // still gives a time in view. In the example above the last column, 799, gives 7,990,000.
  const int64_t dx = std::clamp<int64_t>(static_cast<int64_t>(x) - canvas_x, 0, w - 1);
  const int64_t span = std::max<int64_t>(0, view_end - view_start);
  const int64_t t = view_start + dx * span / w;
  return std::clamp(t, view_start, view_start + span);
}

// Each channel has a band of equal height, split at its centre line: the level is full at the
// outer edges and falls towards 0 at the centre. The outputs are set even on K_FAIL, and Input
// relies on that: above the canvas they are channel 0 at full level, below it the last channel at
// full level.
kresult audiovisualization::YToChannelLevel(int32_t y, int32_t* channel, uint8_t* level, uint8_t full) {
  if (channel != nullptr) *channel = 0;
  if (level != nullptr) *level = full;
  const int64_t h = canvas_height;
  mmstreamio* reader = player != nullptr ? player->GetAudioReader() : nullptr;
  if (h < 1 || reader == nullptr || !reader->IsOpenForReading()) return K_FAIL;
  const int64_t c = std::max(1, reader->AudioChannels());
  const int64_t a = static_cast<int64_t>(y) - canvas_y;
  if (a <= 0) return K_FAIL;
  if (a >= h) {
    if (channel != nullptr) *channel = static_cast<int32_t>(c - 1);
    return K_FAIL;
  }
  if (channel != nullptr) *channel = static_cast<int32_t>(a * c / h);
  // e numbers the half bands from the top, even for the upper half of a channel and odd for the
  // lower. With height 400 and 2 channels, row 150 gives channel 0 and e = 1, the half band
  // 100..200. The distance from the centre line is 50, so the level is 50 * 255 / 100 = 127.
  const int64_t e = 2 * c * a / h;
  const int64_t f = h * e / (2 * c), g = h * (e + 1) / (2 * c);
  // A canvas lower than two rows per channel has half bands of no height: level 0 there.
  if (g <= f) {
    if (level != nullptr) *level = 0;
    return K_OK;
  }
  // Rounding can put the row just past its half band. With height 5 and one channel, row 2 gives e
  // = 0 and the band 0..2, so the row is pulled back to 1.
  const int64_t at = std::clamp(a, f, g - 1);
  const int64_t distance = (e % 2 == 1) ? at - f : g - at;
  if (level != nullptr) *level = static_cast<uint8_t>(std::clamp<int64_t>(distance * full / (g - f), 0, full));
  return K_OK;
}

// ---- commands -----------------------------------------------------------------------------------------

kresult audiovisualization::Commanded() {
  ComputeView();
  return K_OK;
}

kresult audiovisualization::ZoomIn(gui*) {
  zoom = std::min(1.0, zoom / kZoomStep);
  return Commanded();
}

kresult audiovisualization::ZoomOut(gui*) {
  zoom = std::min(1.0, zoom / kZoomOutStep);
  return Commanded();
}

// Scrolling moves the play position by an eighth of the visible span, and the view follows because
// ComputeView centres on it. The step ends with a zoom out, so each scroll also widens the view by
// 9 percent until the whole file shows.
kresult audiovisualization::ScrollRight(gui* g) {
  const int64_t span = view_end - view_start;
  if (player != nullptr) player->SeekTo(Position() + (span > 0 ? span / 8 : 0));
  return ZoomOut(g);
}

kresult audiovisualization::ScrollLeft(gui* g) {
  const int64_t span = view_end - view_start;
  if (player != nullptr) player->SeekTo(Position() - (span > 0 ? span / 8 : 0));
  return ZoomOut(g);
}

kresult audiovisualization::GoToBeginning(gui*) {
  if (player != nullptr) player->SeekTo(0);
  return Commanded();
}

kresult audiovisualization::GoToEnd(gui*) {
  if (player != nullptr) player->SeekTo(Duration());
  return Commanded();
}

// The selection is set to the whole file, which DrawCanvas treats as no selection, so the waveform
// is not drawn in the selected colours.
kresult audiovisualization::ShowAll(gui*) {
  zoom = 1.0;
  if (player != nullptr) player->SetSelection(0, Duration());
  return Commanded();
}

// The margin width depends on this switch, so the children are laid out again. Without a gui the
// switch still changes, but the layout stays as it was until the next Layout call.
kresult audiovisualization::ToggleLeft(gui* g) {
  SetMemberBool("ShowLeft", !ShowLeftOn());
  if (g != nullptr) Layout(g);
  return Commanded();
}

kresult audiovisualization::ToggleRight(gui* g) {
  SetMemberBool("ShowRight", !ShowRightOn());
  if (g != nullptr) Layout(g);
  return Commanded();
}

// Both values are ones a real key cannot have, a negative image width and a negative progress, so
// the next comparison fails and the margin and the waveform are painted again.
kresult audiovisualization::InvalidateCaches() {
  band_cache.width = -23456;
  canvas_cache.progress = -17898.0;
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

object* audiovisualization::Input(object* input) {
  gui* g = GetGui();
  if (input == nullptr || player == nullptr || g == nullptr || GetPeakDocument() == nullptr || !IsWaveformClass() ||
      path.GetText()[0] == 0)
    return base::Input(input);
  if (input == GetMember("Left")) {
    ScrollLeft(g);
  } else if (input == GetMember("Right")) {
    ScrollRight(g);
  } else if (input == GetMember("Beginning")) {
    GoToBeginning(g);
  } else if (input == GetMember("End")) {
    GoToEnd(g);
  } else if (input == GetMember("LeftSwitch")) {
    ToggleLeft(g);
  } else if (input == GetMember("RightSwitch")) {
    ToggleRight(g);
  } else if (input->IsType("dragtool_rect")) {
    auto* tool = dynamic_cast<dragtool*>(input);
    gfxrect r;
    if (tool == nullptr || tool->GetRect(&r, false) != K_OK) return base::Input(input);
    const bool shift = g->IsShiftDown(), alt = g->IsAltDown(), ctrl = g->IsCtrlDown();
    // With shift, the vertical extent of the drag picks levels and the horizontal extent is
    // ignored. Without shift, alt and ctrl must both be up for the drag to seek or select.
    if (shift) {
      int32_t c1 = 0, c2 = 0;
      uint8_t l1 = 0, l2 = 0;
      YToChannelLevel(r.top, &c1, &l1, 255);
      document_audiopeek* doc = GetPeakDocument();
      if (r.bottom > r.top) {
        YToChannelLevel(r.bottom, &c2, &l2, 255);
        // Levels fold around the centre line, so the lower end of a drag can have the higher
        // level; hence the min and max. A drag across two channels sets a single level on each
        // instead of a range.
        if (c1 == c2) {
          doc->SetChannelRange(c1, std::min(l1, l2), std::max(l1, l2));
        } else {
          doc->SetChannelRange(c1, l1, l1);
          doc->SetChannelRange(c2, l2, l2);
        }
      } else {
        doc->SetChannelRange(c1, l1, l1);
      }
    } else if (!alt && !ctrl) {
      // A drag without width is a click and moves the play position; one with width sets the
      // selection.
      if (r.left == r.right)
        player->SeekTo(XToTime(r.left));
      else
        player->SetSelection(XToTime(r.left), XToTime(r.right));
    }
  } else {
    return base::Input(input);
  }
  // The canvas key holds neither the play position nor the channel ranges. A click in a fully
  // visible file could leave it unchanged, so it is spoiled here to force a new drawing.
  InvalidateCaches();
  player->Invalidate(g);
  return input;
}

// Named keys are tested before the characters '+' and '-', and the first match ends the handling.
// Mark start and mark end take the current play position as the selection edge.
kresult audiovisualization::OnEvent(gui* g, guievent_record* event) {
  if (event == nullptr) return base::OnEvent(g, event);
  const guievent_record& e = *event;
  if (e.type == GE_ASCII_CHAR || e.type == GE_KEYBOARD) {
    const bool ch = e.type == GE_ASCII_CHAR;
    auto is_char = [&](char c) { return ch && e.value == c; };
    if (e.IsHome(g)) return GoToBeginning(g);
    if (e.IsEnd(g)) return GoToEnd(g);
    if (e.IsUp(g)) return ZoomIn(g);
    if (e.IsDown(g)) return ZoomOut(g);
    if (e.IsEscape(g)) return ShowAll(g);
    if (e.IsLeft(g)) return ScrollLeft(g);
    if (e.IsRight(g)) return ScrollRight(g);
    if (e.IsMarkStartKey(g)) {
      if (player != nullptr) player->SetSelectionStart(Position());
      return Commanded();
    }
    if (e.IsMarkEndKey(g)) {
      if (player != nullptr) player->SetSelectionEnd(Position());
      return Commanded();
    }
    if (e.IsKeyA(g)) {
      if (player != nullptr) player->SelectAll();
      return Commanded();
    }
    if (e.IsKeyI(g) || is_char('+')) return ZoomIn(g);
    if (e.IsKeyO(g) || is_char('-')) return ZoomOut(g);
    return base::OnEvent(g, event);
  }
  if (e.type == GE_MOUSEWHEEL) {
    // One zoom step is taken per 120 units, and the remainder is dropped: 300 gives 2 steps.
    // Smaller movements are consumed without effect. A value of -240 gives the factor 1 / 1.09
    // squared, so the visible fraction grows by 1.1881.
    const int32_t v = e.value;
    const int32_t magnitude = v < 0 ? -v : v;
    if (magnitude < 120) return K_OK;
    const int32_t n = magnitude / 120;
    ScaleZoom(v < 0 ? std::pow(kZoomOutStep, n) : std::pow(kZoomStep, n));
    return K_OK;
  }
  return base::OnEvent(g, event);
}

// ---- cursors ------------------------------------------------------------------------------------------

kresult audiovisualization::MakeCursorImages(int32_t height) {
  sprite* pos = SpriteMember("SpritePos");
  sprite* sel = SpriteMember("SpriteSel");
  // Both sprites are switched off before their pixels are replaced, so one whose allocation fails
  // is not left showing. PlaceCursor turns the position sprite on again.
  if (pos != nullptr) pos->active = false;
  if (sel != nullptr) sel->active = false;
  if (height < 1) return K_FAIL;
  // The alpha byte is forced to opaque, so the thin line stays visible whatever alpha the style
  // gives. The wide band around it keeps the alpha of its own colour.
  const argb narrow = wave_position_narrow | 0xFF000000u;
  if (pos != nullptr && pos->AllocatePixels(16, height) == K_OK) {
    for (int32_t y = 0; y < height; ++y) {
      argb* row = pos->GetPixels() + static_cast<int64_t>(y) * 16;
      std::fill(row, row + 16, wave_position_wide);
      row[8] = narrow;
    }
    // The hot spot lies on the narrow line in column 8, so this line, not the left edge of the
    // sprite, lands on the position.
    pos->SetHotSpot(8, 0);
  }
  if (sel != nullptr && sel->AllocatePixels(1, height) == K_OK) std::fill(sel->GetPixels(), sel->GetPixels() + height, narrow);
  return K_OK;
}

// This needs the view range from ComputeView and the canvas area from Layout to be up to date. The
// cursor is hidden when the position has no column inside the canvas; SpriteSel is switched off in
// either case.
void audiovisualization::PlaceCursor(gui*) {
  sprite* pos = SpriteMember("SpritePos");
  sprite* sel = SpriteMember("SpriteSel");
  if (sel != nullptr) sel->active = false;
  if (pos == nullptr) return;
  int32_t x = -1;
  if (IsWaveformClass() && time_to_x(view_start, view_end, Position(), canvas_width, &x) == K_OK && x >= 0 &&
      x < canvas_width) {
    pos->draw_point = gfxpoint{canvas_x + x, canvas_y};
    pos->active = true;
  } else {
    pos->active = false;
  }
}

kresult audiovisualization::HideCursors(gui*) {
  for (const char* name : {"SpritePos", "SpriteSel"})
    if (sprite* s = SpriteMember(name)) s->active = false;
  return K_OK;
}

// The cursors of the player's other views are hidden. This view's own cursor is not switched on
// here; the next drawing does that through PlaceCursor.
kresult audiovisualization::ActivateView(gui* g) {
  if (player != nullptr)
    for (int32_t i = 0; i < player->ViewCount(); ++i) {
      auto* other = dynamic_cast<audiovisualization*>(player->ViewAt(i));
      if (other != nullptr && other != this) other->HideCursors(g);
    }
  return InvalidateCaches();
}

kresult audiovisualization::SetActive(gui* g, bool on) { return on ? ActivateView(g) : HideCursors(g); }

kresult audiovisualization::OnSelect(gui* g, bool selected) { return SetActive(g, selected); }

bool audiovisualization::IsCurrentView() {
  gadget* current = player != nullptr ? player->GetCurrentView() : nullptr;
  gadget* view = current != nullptr ? current->FindAncestorOfClass("audiovisualization", true) : nullptr;
  return view == this;
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult audiovisualization::ApplyColours(document_audiopeek* doc) {
  if (doc == nullptr) doc = GetPeakDocument();
  if (doc == nullptr) return K_FAIL;
  doc->frame_colour = color_frame;
  doc->wave_fg = wave_fg;
  doc->wave_bg = wave_bg;
  doc->wave_fg_selected = wave_fg_selected;
  doc->wave_bg_selected = wave_bg_selected;
  doc->wave_position_narrow = wave_position_narrow;
  doc->wave_position_wide = wave_position_wide;
  for (argb& c : panel_colours) c = color_frame;
  return K_OK;
}

kresult audiovisualization::FillPanel(gui* g, const char* member, argb colour) {
  auto* panel = dynamic_cast<canvas*>(GetMember(member));
  if (panel == nullptr || GetPeakDocument() == nullptr) return K_FAIL;
  // The lock is declared before BeginDraw fills it and lives to the end of the method, so it
  // covers the use of the image. No image is not an error: there is just nothing to paint.
  scopedlock lock;
  pixelimage* img = panel->BeginDraw(&lock, g);
  if (img != nullptr) img->Fill(&colour);
  return K_OK;
}

kresult audiovisualization::DrawInfoTop(gui* g) { return FillPanel(g, "InfoTop", panel_colours[0]); }
kresult audiovisualization::DrawInfoBottom(gui* g) { return FillPanel(g, "InfoBot", panel_colours[1]); }
kresult audiovisualization::DrawMarginRight(gui* g) { return FillPanel(g, "MarginRight", panel_colours[3]); }

kresult audiovisualization::DrawMarginLeft(gui* g) {
  document_audiopeek* doc = GetPeakDocument();
  mmstreamio* reader = player != nullptr ? player->GetAudioReader() : nullptr;
  auto* panel = dynamic_cast<canvas*>(GetMember("MarginLeft"));
  if (doc == nullptr || reader == nullptr || panel == nullptr) return K_FAIL;
  scopedlock lock;
  pixelimage* img = panel->BeginDraw(&lock, g);
  if (img == nullptr) return K_OK;
  // While the position stands still the key stays equal and the panel is not painted again; during
  // playback the new position changes it, so the bars follow the sound.
  const band_key key{img->width, img->height, Position(), g != nullptr ? g->GetPressed() : nullptr};
  // The redraw pass paints into a blank area: there the levels are drawn whatever was drawn before.
  if (key == band_cache && !(g != nullptr && g->InPaintPass())) return K_OK;
  band_cache = key;
  img->Fill(&panel_colours[2]);
  // The bars wait until the analysis is complete; before that the margin is just filled with its
  // colour.
  if (ShowLeftOn() && doc->Progress() >= 1.0) doc->DrawBandLevels(reader, img, Position());
  return K_OK;
}

kresult audiovisualization::DrawCanvas(gui* g) {
  document_audiopeek* doc = GetPeakDocument();
  mmstreamio* reader = player != nullptr ? player->GetAudioReader() : nullptr;
  auto* area = dynamic_cast<canvas*>(GetMember("Canvas"));
  if (doc == nullptr || reader == nullptr) {
    if (area != nullptr) area->DrawBackground(g);
    return K_FAIL;
  }
  scopedlock lock;
  pixelimage* img = area != nullptr ? area->BeginDraw(&lock, g) : nullptr;
  // The range must be worked out before the key is built, because the key contains it. It is also
  // needed without an image, since PlaceCursor below uses it.
  ComputeView();
  if (img != nullptr) {
    const int64_t d = Duration();
    int64_t ss = SelectionStart(), se = SelectionEnd();
    if (ss == 0 && se == d) ss = se = 0;
    // The truncated progress serves as a marker for finished work. At 0.4 the key holds 0, which
    // differs from 0.4, so the waveform is drawn again; at 1.0 both are 1 and the stored drawing
    // can stand.
    const canvas_key key{std::trunc(doc->Progress()), img->width, img->height, view_start, view_end, ss, se,
                         g != nullptr ? g->GetPressed() : nullptr};
    // While an analysis runs the stored progress never matches, so the progress display keeps moving.
    if (!(key == canvas_cache) || key.progress != doc->Progress() || (g != nullptr && g->InPaintPass())) {
      canvas_cache = key;
      position_column = -1;
      doc->DrawWaveform(reader, img, view_start, view_end, Position(), ss, se, &position_column, nullptr);
      ++waveform_draws;
      PlaceCursor(g);
      if (g != nullptr) area->Invalidate(g);
      return K_OK;
    }
  }
  // When the waveform is unchanged, just the cursor sprite is moved. The play position is
  // therefore left out of the key, and playback in a fully visible file needs no new waveform.
  PlaceCursor(g);
  return K_OK;
}

kresult audiovisualization::Refresh(gui* g) {
  // A changed path resets the zoom once, so a new file starts fully visible. This happens before
  // the test for a peak document, so it is not lost while that document is still absent.
  if (strcmp(path.GetText(), shown_path.GetText()) != 0) {
    zoom = 1.0;
    ComputeView();
    shown_path.SetText(path.GetText());
  }
  if (GetPeakDocument() == nullptr) return K_FAIL;
  DrawInfoTop(g);
  DrawMarginLeft(g);
  DrawCanvas(g);
  DrawMarginRight(g);
  DrawInfoBottom(g);
  return K_OK;
}

kresult audiovisualization::Draw(gui* g) {
  auto draw = [&](const char* name) {
    if (auto* child = dynamic_cast<gadget*>(GetMember(name))) child->Draw(g);
  };
  for (const char* name : {"LeftSwitch", "Beginning", "Left"}) draw(name);
  bool opening = false;
  {
    // The lock covers reading the player's state and setting the labels, and is released before
    // the remaining children and the waveform are drawn.
    scopedlock hold(player != nullptr ? player->GetLock() : nullptr);
    mmstreamio* reader = player != nullptr ? player->GetAudioReader() : nullptr;
    // A reader that exists but is not yet open also counts as opening. The labels then show 0 and
    // the method returns before Refresh, so no waveform is drawn from an unready reader.
    opening = player != nullptr && (player->IsOpening() || (reader != nullptr && !reader->IsOpenForReading()));
    const int64_t left = player != nullptr && !opening ? view_start : 0;
    const int64_t span = player != nullptr && !opening ? view_end - view_start : 0;
    const int64_t right = player != nullptr && !opening ? view_end : 0;
    const struct {
      const char* name;
      int64_t t;
    } ticks[] = {{"TicksLeft", left}, {"TickPos", span}, {"TicksRight", right}};
    for (const auto& t : ticks)
      if (auto* s = dynamic_cast<tickstring*>(GetMember(t.name))) s->SetTime(t.t);
  }
  for (const char* name : {"Toolbar", "Right", "End", "RightSwitch"}) draw(name);
  if (opening) return K_OK;
  return Refresh(g);
}

// Ticks ask for a repaint only while the player is active, so an idle view costs no drawing.
kresult audiovisualization::OnTick(gui* g, guievent_record*) {
  if (player != nullptr && player->IsActive()) return Invalidate(g);
  return K_OK;
}

// ---- attach and layout --------------------------------------------------------------------------------

kresult audiovisualization::OnAttach(gui* g) {
  RemoveAllChildren();
  sprite* pos = SpriteMember("SpritePos");
  sprite* sel = SpriteMember("SpriteSel");
  if (pos == nullptr || sel == nullptr) return K_FAIL;
  if (g != nullptr) {
    g->CollectSprites(pos);
    g->CollectSprites(sel);
  }
  auto add = [&](gadget* parent, const char* name) -> gadget* {
    gadget* child = GetChildGadget(name);
    if (child == nullptr || parent->AddChild(g, child, name) != K_OK) return nullptr;
    NameChild(child, name);
    return child;
  };
  for (const char* name : {"InfoTop", "MarginLeft", "Canvas", "MarginRight", "InfoBot", "LeftSwitch", "Beginning",
                           "Left", "Toolbar"})
    if (add(this, name) == nullptr) return K_FAIL;
  auto* toolbar = dynamic_cast<gadget*>(GetMember("Toolbar"));
  for (const char* name : {"TicksLeft", "TickPos", "TicksRight"})
    if (toolbar == nullptr || add(toolbar, name) == nullptr) return K_FAIL;
  for (const char* name : {"Right", "End", "RightSwitch"})
    if (add(this, name) == nullptr) return K_FAIL;
  for (const button_face& b : kButtons) {
    auto* face = dynamic_cast<button*>(GetMember(b.name));
    if (face == nullptr) return K_FAIL;
    face->SetPeer(this);
    face->SetPattern(b.pattern);
  }
  return K_OK;
}

// Space is cut off the work rectangle from the outside in, and the canvas gets the rest. For 800 x
// 400 with text height 16, both switches off and a toolbar needing no more than 16, the canvas is
// 8..792 by 8..376. The min and max calls make children of a small area empty instead of turning
// their edges round.
kresult audiovisualization::Layout(gui* g) {
  if (GetPeakDocument() != nullptr) ApplyColours(nullptr);
  a_class* cls = GetClass();
  for (const char* name : {"Left", "Right", "LeftSwitch", "RightSwitch", "Beginning", "End", "TicksLeft", "TickPos",
                           "TicksRight"}) {
    auto* child = dynamic_cast<gadget*>(GetMember(name));
    object* text = cls != nullptr ? cls->GetText(name) : nullptr;
    if (child != nullptr && text != nullptr && text->HasText()) child->SetHelpText(text->GetText());
  }
  int32_t h = 0;
  if (!GetTextHeight(g, &h) || h < 1) h = 16;
  gfxrect area;
  GetRect(&area);
  auto place = [&](const char* name, gfxrect r) {
    if (auto* child = dynamic_cast<gadget*>(GetMember(name))) {
      child->SetRect(&r);
      child->Layout(g);
    }
  };
  const int32_t left = 0, top = 0, right = area.right - area.left, bottom = area.bottom - area.top;
  gfxrect work{left, top, right, bottom};
  place("InfoTop", gfxrect{work.left, work.top, work.right, std::min(work.bottom, work.top + h / 2)});
  work.top = std::min(work.bottom, work.top + h / 2);
  int32_t bar = h;
  if (auto* toolbar = dynamic_cast<gadget*>(GetMember("Toolbar"))) {
    int32_t need = 0;
    if (toolbar->GetNeededHeight(g, &need) && need > h) bar = need;
  }
  bar = std::min(bar, work.bottom - work.top);
  gfxrect strip{work.left, work.bottom - bar, work.right, work.bottom};
  work.bottom = strip.top;
  int32_t x0 = strip.left, x1 = strip.right;
  for (const char* name : {"LeftSwitch", "Beginning", "Left"}) {
    place(name, gfxrect{x0, strip.top, std::min(x1, x0 + bar), strip.bottom});
    x0 = std::min(x1, x0 + bar);
  }
  // This group is placed from the right edge inwards, so on screen the order is Right, End,
  // RightSwitch. Each button is a square of the bar height, and the toolbar takes what lies
  // between the two groups.
  for (const char* name : {"RightSwitch", "End", "Right"}) {
    place(name, gfxrect{std::max(x0, x1 - bar), strip.top, x1, strip.bottom});
    x1 = std::max(x0, x1 - bar);
  }
  place("Toolbar", gfxrect{x0, strip.top, x1, strip.bottom});
  place("InfoBot", gfxrect{work.left, std::max(work.top, work.bottom - h / 2), work.right, work.bottom});
  work.bottom = std::max(work.top, work.bottom - h / 2);
  const int32_t ml = ShowLeftOn() ? 32 : h / 2, mr = ShowRightOn() ? 32 : h / 2;
  place("MarginLeft", gfxrect{work.left, work.top, std::min(work.right, work.left + ml), work.bottom});
  work.left = std::min(work.right, work.left + ml);
  place("MarginRight", gfxrect{std::max(work.left, work.right - mr), work.top, work.right, work.bottom});
  work.right = std::max(work.left, work.right - mr);
  place("Canvas", work);
  // Mouse positions and cursor sprites are related to the canvas through this area, so its screen
  // rectangle is preferred; the local rectangle serves when there is none.
  gfxrect screen{};
  auto* area_canvas = dynamic_cast<gadget*>(GetMember("Canvas"));
  if (area_canvas != nullptr && area_canvas->GetScreenRect(&screen) == K_OK)
    SetCanvasArea(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
  else
    SetCanvasArea(work.left, work.top, work.right - work.left, work.bottom - work.top);
  // The cursor height comes from SetCanvasArea, so this must follow it. The caches are spoiled
  // last, because a moved canvas can keep its size and so its key.
  MakeCursorImages(canvas_height);
  InvalidateCaches();
  return K_OK;
}

// ---- style --------------------------------------------------------------------------------------------

kresult audiovisualization::AppendStyleHelp(kstring* out) {
  if (out == nullptr) return K_BADARG;
  for (const char* key : kStyleKeys) {
    out->Append(key);
    out->Append("<i>=rrggbbaa</i> ");
  }
  return base::AppendStyleHelp(out);
}

// The targets are paired with kStyleKeys by index, so both lists must change together. A missing
// or empty value keeps the present colour. Only the view's fields are set here; Layout passes them
// on to the peak document through ApplyColours.
kresult audiovisualization::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  argb* targets[7] = {&color_frame,      &wave_fg,              &wave_bg,           &wave_fg_selected,
                      &wave_bg_selected, &wave_position_narrow, &wave_position_wide};
  if (source != nullptr)
    for (int32_t i = 0; i < 7; ++i) {
      knamedvalue* v = source->Find(kStyleKeys[i]);
      if (v != nullptr && v->GetValue()->HasText()) *targets[i] = parse_colour(v->GetValue()->GetText());
    }
  return base::ApplyStyle(folder, source, keys);
}

// ---- registration -------------------------------------------------------------------------------------

object* audiovisualization_factory() { return new (std::nothrow) audiovisualization(); }

// The names in this table are the ones the rest of the code passes to GetMember, so a renamed
// entry must be changed there too. The base class is registered before "av_audio", which names it
// as its parent and uses the same factory.
kresult register_audiovisualization_class() {
  a_class* c = register_class("audiovisualization", "gadget", audiovisualization_factory);
  if (c == nullptr) return K_FAIL;
  struct member {
    const char* cls;
    const char* name;
    const char* help;
    bool is_static;
  } members[] = {
      {"canvas", "Canvas", nullptr, false},
      {"canvas", "InfoTop", nullptr, false},
      {"canvas", "InfoBot", nullptr, false},
      {"canvas", "MarginLeft", nullptr, false},
      {"canvas", "MarginRight", nullptr, false},
      {"statusbar", "Toolbar", nullptr, false},
      {"tickstring", "TicksLeft", "lowest visible timeindex", false},
      {"tickstring", "TickPos", "duration of visible portion", false},
      {"tickstring", "TicksRight", "highest visible sampletime", false},
      {"button", "Left", "look a bit to the left", false},
      {"button", "Right", "to the rite we looketh", false},
      {"button", "Beginning", "start of crime", false},
      {"button", "End", "end of devastation", false},
      {"bool", "ShowLeft", nullptr, true},
      {"button", "LeftSwitch", "Turn Frequency Display Off/On", false},
      {"bool", "ShowRight", nullptr, true},
      {"button", "RightSwitch", "Turn Right Side Display Off/On", false},
      {"sprite", "SpritePos", nullptr, false},
      {"sprite", "SpriteSel", nullptr, false},
  };
  for (const member& m : members) {
    c->AddProperty(m.cls, m.name, 0, nullptr, m.is_static, false, false);
    // Layout reads these class texts back by member name and sets them as the help texts of the
    // buttons and time labels.
    if (m.help != nullptr) c->SetText(m.name, m.help);
  }
  c->SetText("translation", "audio visualization");
  if (register_class("av_audio", "audiovisualization", audiovisualization_factory) == nullptr) return K_FAIL;
  return K_OK;
}
