// mmtrackedit: the track editor page (building, binding, view, selection and marks, envelope copy,
// input and drawing). The playback worker is in mmtrackedit_player.cpp.
#include "plugin/mmeditor/panels/i_mmtrackedit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/separator_button.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

// Set by register_mmtrackedit_class. PlaceSprites compares the panel's class with it, and OnTick
// reads the status text through it.
a_class* trackedit_record = nullptr;

constexpr int32_t kToolbarNumber = 1;
constexpr int32_t kPositionSpriteWidth = 16;
constexpr const char* kRates[] = {"1", "2", "5", "10", "15", "20", "25", "30"};
// The selection buttons: the selection strip's text keys, their styles and what a press does at the
// strip's current time.
constexpr struct {
  // The order of the entries is the order of the buttons on the toolbar, and OnAttach puts a
  // separator in front of "le". An entry added here also takes a slot in the member array buttons,
  // which must be large enough.
  const char* key;
  const char* style;
  void (*run)(mmtrackedit& panel, ticks now);
} kSelectionButtons[] = {
    {"a", "td_showall", [](mmtrackedit& p, ticks) { p.ShowAll(); }},
    {"d", "td_deselect", [](mmtrackedit& p, ticks) { p.SelectAll(); }},
    {"s", "td_selstart", [](mmtrackedit& p, ticks now) { p.SetSelectionStart(now); }},
    {"e", "td_selend", [](mmtrackedit& p, ticks now) { p.SetSelectionEnd(now); }},
    {"z", "td_zoomsel", [](mmtrackedit& p, ticks) { p.ZoomToSelection(); }},
    {"i", "td_zoomin", [](mmtrackedit& p, ticks) { p.ZoomIn(); }},
    {"o", "td_zoomout", [](mmtrackedit& p, ticks) { p.ZoomOut(); }},
    {"m", "td_mark", [](mmtrackedit& p, ticks) { p.SetSnapPoint(); }},
    {"t", "td_time", [](mmtrackedit& p, ticks) { p.GoToSnapPoint(); }},
    {"c", "td_cutpoint", [](mmtrackedit& p, ticks) { p.CutAtCurrent(); }},
    {"le", "td_loopend", [](mmtrackedit& p, ticks) { p.SetLoopEnd(); }},
};

// The selection strip's current time (0 without a strip).
ticks strip_time(trackpanel& panel) {
  VEES* line = panel.GetSelectionStrip();
  return line ? line->GetCurrentTime() : 0;
}

// Replaces the top byte and keeps the colour: 0x606060 with 100 becomes 0x64606060. The alpha must
// lie in 0 to 255.
argb with_alpha(argb c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

}  // namespace

mutex& trackedit_player_lock();

// The worker's thread runs on this object, so it has to end before the members go.
mmtrackedit::~mmtrackedit() { StopWorker(); }

void mmtrackedit::StopOwnThreads() {
  StopWorker();
  base::StopOwnThreads();
}

gadget* mmtrackedit::GetPart(const char* key) const {
  if (!key) return nullptr;
  // Slots that OnAttach has not filled have a null key and are passed over; an unknown key gives
  // null.
  for (const keyed& k : buttons)
    if (k.key && std::strcmp(k.key, key) == 0) return k.part;
  return nullptr;
}

bool mmtrackedit::JobBlocked() const { return JobRunning(); }

void mmtrackedit::ZoomChanged() {
  if (editor) editor->ViewChanged(GetGui(), view_change::zoom);
}

sprite* mmtrackedit::MemberSprite(const char* name) {
  object* m = GetMember(name);
  return m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

// ---- building -----------------------------------------------------------------------------------------

kresult mmtrackedit::OnAttach(gui* g) {
  // Builds the panel from the time bar through the toolbar to the waveform, then starts the worker
  // last, so that the thread finds the parts in place. Any part that cannot be made ends the
  // attach with K_FAIL.
  SetVertical(false);
  if (base::OnAttach(g) != K_OK || !g) return K_FAIL;
  sprite_pos = MemberSprite("SpritePos");
  sprite_sel = MemberSprite("SpriteSel");
  if (!sprite_pos || !sprite_sel || g->CollectSprites(sprite_pos) != K_OK || g->CollectSprites(sprite_sel) != K_OK)
    return K_FAIL;
  AddTrackTime(g);
  if (auto* bar = dynamic_cast<mmtracktime*>(GetTrackTime())) bar->SetEditorContext(editor);

  toolbar = AddRow(g, kToolbarNumber);
  if (!toolbar) return K_FAIL;
  toolbar->SetStyleName("tedit_toolbar");
  a_class* vees_class = find_class("VEES");
  a_class* editor_class = find_class("mmeditor");
  play_toggle = dynamic_cast<toggle*>(toolbar->CreateChild(g, "toggle", "tedit_playstop"));
  if (!play_toggle) return K_FAIL;
  play_toggle->SetPattern(pattern_pause);
  play_toggle->SetStyleName("tedit_playstop");
  play_toggle->SetPeer(this);
  toolbar_parts.Clear();
  // One button serves both ways: the worker's state at the moment of the press decides between
  // Stop and Play, not the toggle's own picture.
  toolbar_parts.Add(play_toggle, [this](gui*, object*) {
    if (worker_busy.load()) Stop();
    else Play();
    return true;
  });
  bufsecs = dynamic_cast<stringbox*>(toolbar->AddStringBox(g, "string", "bufsecs", "00.00", true));
  if (!bufsecs) return K_FAIL;
  bufsecs->SetStyleName("bufsecs");
  device_choice = dynamic_cast<choice_audiodevice*>(toolbar->CreateChild(g, "choice_audiodevice", "tedit_audev"));
  if (!device_choice) return K_FAIL;
  device_choice->SetStyleName("tedit_audev");
  device_choice->ListDevices(false);
  int32_t i = 0;
  for (const auto& b : kSelectionButtons) {
    if (std::strcmp(b.key, "le") == 0 && !add_separator_button(g, toolbar)) return K_FAIL;
    gadget* part = toolbar->AddButtonFor(g, vees_class, b.key);
    if (!part) return K_FAIL;
    part->SetStyleName(b.style);
    part->SetPeer(this);
    buttons[i++] = keyed{b.key, part};
    // run is copied into the handler because b lives only for this loop, while the handler is
    // called later. The strip's time is likewise read at the press and not here.
    toolbar_parts.Add(part, [this, run = b.run](gui*, object*) {
      run(*this, strip_time(*this));
      return true;
    });
  }
  loop_toggle = dynamic_cast<toggle*>(toolbar->AddToggleFor(g, vees_class, "ls"));
  if (!loop_toggle) return K_FAIL;
  loop_toggle->SetStyleName("td_loopswitch");
  loop_toggle->SetPeer(this);
  toolbar_parts.Add(loop_toggle, [this](gui*, object*) {
    ToggleLoop();
    return true;
  });
  loop_blend_box = dynamic_cast<stringbox*>(toolbar->AddStringBox(g, "string", "lb", "0", false));
  if (!loop_blend_box) return K_FAIL;
  loop_blend_box->SetStyleName("td_loopblend");
  kstring help;
  // The blend box is made as a plain "string" part, so its help text is fetched by hand from the
  // texts of "VEES".
  if (vees_class && vees_class->TextTable().Get("lb", &help) == K_OK && help.HasText())
    loop_blend_box->SetHelpText(help.GetText());
  loop_blend_set = toolbar->AddButtonFor(g, vees_class, "lbs");
  if (!loop_blend_set || !add_separator_button(g, toolbar)) return K_FAIL;
  loop_blend_set->SetStyleName("td_loopblendset");
  loop_blend_set->SetPeer(this);
  toolbar_parts.Add(loop_blend_set, [this](gui*, object*) {
    ApplyLoopBlend();
    return true;
  });
  // The envelope buttons copy the channels of their mask.
  const struct {
    const char* key;
    int32_t pattern;
    gadget** field;
    uint64_t channels;
  } envelope[] = {{"env_copy_left", pattern_left, &env_left, 1},
                  {"env_copy", pattern_left, &env_all, ~uint64_t{0}},
                  {"env_copy_rite", pattern_right, &env_right, 2}};
  // Bit n of the mask stands for channel n: 1 takes channel 0, 2 takes channel 1, and all bits set
  // takes whatever channels CopyEnvelope reads.
  for (const auto& e : envelope) {
    gadget* b = toolbar->AddButtonFor(g, editor_class, e.key);
    if (!b) return K_FAIL;
    if (auto* pb = dynamic_cast<button*>(b)) pb->SetPattern(e.pattern);
    // The style is the key with a prefix, so "env_copy" is drawn as "ttf_env_copy".
    b->SetStyleName((std::string("ttf_") + e.key).c_str());
    b->SetPeer(this);
    *e.field = b;
    toolbar_parts.Add(b, [this, mask = e.channels](gui* g, object*) {
      CopyEnvelope(mask);
      if (VEES* line = GetSelectionStrip()) line->Invalidate(g);  // its bar shows the clipboard at the next pass
      return true;
    });
  }
  rate_choice = dynamic_cast<choice*>(toolbar->CreateChild(g, "choice", "env_samprate"));
  if (!rate_choice) return K_FAIL;
  rate_choice->SetStyleName("env_samprate");
  rate_choice->ClearStrings();
  for (const char* r : kRates) rate_choice->AddString(r);
  rate_choice->RefreshStrings();
  rate_choice->SetChoice("30");
  rate_choice->SetHelpText(mmeditor_text("env_kfps"));
  // The choice shows its value in a part of its own, which needs the help text as well.
  if (gadget* shown = rate_choice->GetChoicePart()) shown->SetHelpText(mmeditor_text("env_kfps"));

  waveform = CreateChild(g, "gadget", "tedit_audio");
  if (!waveform) return K_FAIL;
  waveform->SetStyleName("tedit_audio");
  // A drag on the waveform comes back to Input as a "dragtool_rect" sender, because the panel is
  // made its peer here.
  waveform->UseDragTool("dragtool_rect");
  waveform->SetPeer(this);

  // The worker: started once; a worker that cannot start fails the attach.
  {
    // The test and the start happen under one lock, so two attaches cannot both find the worker
    // missing and start it twice.
    scopedlock lock(&trackedit_player_lock());
    if (!player_thread.IsRunning() && !worker_started.load()) {
      worker_stop.store(false);
      // The new thread needs the same lock to announce itself, so it waits until the attach leaves
      // this block. It drops the lock again before PlaybackLoop, which would otherwise hold it for
      // as long as it runs.
      const kresult started = player_thread.Start([this](std::stop_token) {
        {
          scopedlock hold(&trackedit_player_lock());
          if (worker_started.load()) return;
          worker_started.store(true);
        }
        PlaybackLoop();
      });
      if (started != K_OK) return K_FAIL;
    }
  }
  // The worker announces itself under the player lock, which is free again here.
  poll_until([this] { return worker_started.load() || !player_thread.IsRunning(); }, std::chrono::milliseconds(1),
                   no_deadline);
  return worker_started.load() ? K_OK : K_FAIL;
}

// ---- binding ------------------------------------------------------------------------------------------

kresult mmtrackedit::BindItem(viewedititem* strip) {
  scopedlock lock(&trackedit_player_lock());
  // Layout calls this on each pass, so an unchanged strip must return at once; going on would stop
  // the sound and reset the zoom. rebind overrides the shortcut when the same strip has changed
  // its extent. A null strip is never taken as unchanged and goes on to unbind.
  if (!rebind && strip && strip == GetItem()) return K_OK;
  // The worker lets go of the old item before anything changes.
  StopAndWait();
  audio_peek = nullptr;
  rebind = false;
  // Every failure below leaves through here, so a half-bound panel never keeps playback enabled or
  // an audio peek of the old item.
  auto unbind = [this] {
    EnablePlayback(false);
    base::BindItem(nullptr);
    audio_peek = nullptr;
    return K_FAIL;
  };
  if (!strip || base::BindItem(strip) != K_OK) return unbind();
  // The figures and the cached range belong to the previous item and would be wrong for the new
  // one.
  buffered_seconds.store(0);
  cached_item = nullptr;
  cached_from = cached_to = 0;
  audio_peek = dynamic_cast<document_audiopeek*>(GetAudioPeek());
  timevanda* item = GetTrackItem();
  ticks offset = 0, length = 0, start = 0;
  if (!item || item->GetTimeExtent(&offset, &length, &start) != K_OK) return unbind();
  // In spite of their names these are times on the strip's time line, comparable with its current
  // time and selection. Whatever goes to the audio must first pass through ToContentTime. A start
  // of 2000000 and a length of 5000000 give 2000000 to 7000000.
  content_start = start;
  content_end = trackedit::saturating_add(start, length);
  // An empty extent is refused, so a bound panel has a start below its end; the clamping in
  // SetSelection depends on that.
  if (content_start >= content_end) return unbind();
  view_start = content_start;
  view_end = content_end;
  zoom = 1.0;
  // Bit 0 of tsflags is the loop switch, here and in the loop methods below.
  if (loop_toggle) loop_toggle->SetState((item->GetMemberInt("tsflags", 0) & 1) != 0);
  ShowLoopBlend();
  EnablePlayback(true);
  return K_OK;
}

// ---- layout and view ----------------------------------------------------------------------------------

kresult mmtrackedit::Layout(gui* g) {
  if (JobBlocked()) return K_OK;
  // Binding comes first because the copy buttons, the view and the sprites below all depend on the
  // bound item. Its result is not needed: an unbound panel is still laid out.
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  gfxrect rect;
  GetRect(&rect);
  // The parts are placed relative to the panel, so its rectangle is moved to the origin. The time
  // bar and the toolbar then take their shares from it, and what is left becomes the waveform.
  rect = gfxrect(0, 0, rect.Width(), rect.Height());
  // The panel learns its editor after its attach; its time bar learns it here.
  if (auto* bar = dynamic_cast<mmtracktime*>(GetTrackTime())) bar->SetEditorContext(editor);
  LayoutTrackTime(g, &rect);
  if (play_toggle) play_toggle->SetState(IsPlaying());
  const bool can_copy = CanCopyEnvelope();
  for (gadget* b : {env_left, env_all, env_right})
    if (b) b->SetEnabled(can_copy);
  char text[64];
  std::snprintf(text, sizeof text, "%2.2f", buffered_seconds.load());
  if (bufsecs) bufsecs->SetBoxText(text);
  if (toolbar) {
    gfxrect row;
    carve_rect(&row, &rect, needed_height_or(toolbar, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
    toolbar->SetRect(&row);
    toolbar->Layout(g);
  }
  wave_rect = rect;
  if (waveform) {
    waveform->SetRect(&wave_rect);
    waveform->Layout(g);
    // Kept in gui coordinates, since drags arrive in them and sprites are drawn in them. XToTime,
    // YToChannelLevel and PlaceSprites all work from this point.
    wave_origin = get_gui_position(waveform);
  }
  // These three build on one another: the sprites need the new height, and PlaceSprites needs the
  // view that UpdateView sets.
  SizeSprites(wave_rect.Height());
  UpdateView();
  PlaceSprites();
  return K_OK;
}

void mmtrackedit::SizeSprites(int32_t h) {
  // Both are switched off first, so an early return below leaves no sprite of the old height on
  // show. PlaceSprites turns the position sprite on again.
  for (sprite* s : {sprite_pos, sprite_sel})
    if (s) s->active = false;
  if (h <= 0 || !sprite_pos || !sprite_sel) return;
  if (sprite_pos->AllocatePixels(kPositionSpriteWidth, h) != K_OK || sprite_sel->AllocatePixels(1, h) != K_OK) return;
  // The position sprite is a translucent grey band, 16 pixels wide, with an opaque black line in
  // column 8. Its hot spot is in that same column, so the line and not the band's edge marks the
  // time.
  const argb band = with_alpha(0x606060, 100), line = 0xFF000000u;
  pixelimage* p = sprite_pos->GetImage();
  p->Fill(&band);
  for (int32_t y = 0; y < p->height; y++) p->Row(y)[kPositionSpriteWidth / 2] = line;
  sprite_pos->SetHotSpot(kPositionSpriteWidth / 2, 0);
  sprite_sel->GetImage()->Fill(&line);
}

kresult mmtrackedit::UpdateView() {
  VEES* line = GetSelectionStrip();
  // The zoom is taken back from the result along with the range, so that the member agrees with
  // the view in use. Without a strip the content's start stands in for the current time.
  const trackedit::view v =
      trackedit::update_view(content_start, content_end, zoom, line ? line->GetCurrentTime() : content_start);
  zoom = v.zoom;
  view_start = v.start;
  view_end = v.end;
  return K_OK;
}

// A zoom of 1.0 shows the whole content and smaller values show less, so a factor above 1 zooms
// in: 1.0 by 2 gives 0.5. The visible range follows when UpdateView next runs.
kresult mmtrackedit::ZoomBy(double f) {
  zoom = zoom / f;
  // Written as a negation so that a NaN is caught too. At zoom 0.5 a factor of 0.25 would give
  // 2.0, which is held at 1.0.
  if (!(zoom <= 1.0)) zoom = 1.0;
  Invalidate(GetGui());
  return K_OK;
}

// A key press or button press moves four base steps at once, in either direction.
kresult mmtrackedit::ZoomIn() { return ZoomBy(std::pow(trackedit::kZoomInBase, 4)); }
kresult mmtrackedit::ZoomOut() { return ZoomBy(std::pow(trackedit::kZoomOutBase, 4)); }

kresult mmtrackedit::ShowAll() {
  zoom = 1.0;
  Invalidate(GetGui());
  ZoomChanged();
  return K_OK;
}

kresult mmtrackedit::ZoomToSelection() {
  zoom = 1.0;
  VEES* line = GetSelectionStrip();
  if (!line) return K_FAIL;
  const ticks s = line->GetSelectionStart(), e = line->GetSelectionEnd();
  if (s >= e) return K_FAIL;
  // The sum is formed in 128 bits, as two large times could overflow a tick value. A selection
  // from 2000000 to 6000000 puts the current time at 4000000, which UpdateView then uses to place
  // the view.
  line->SetCurrentTime(GetGui(), static_cast<ticks>((static_cast<__int128>(s) + e) / 2));
  zoom = trackedit::zoom_for_selection(s, e, content_start, content_end);
  Invalidate(GetGui());
  ZoomChanged();
  return K_OK;
}

// x is a gui coordinate, not one within the waveform; the result is a time on the strip's time
// line.
ticks mmtrackedit::XToTime(int32_t x) {
  return trackedit::x_to_time(x, wave_origin.x, wave_rect.Width(), view_start, view_end);
}

kresult mmtrackedit::YToChannelLevel(int32_t y, int32_t* channel, uint8_t* level, uint8_t full) {
  mmstreamio* source = audio_peek ? audio_peek->GetSource() : nullptr;
  // The channel count comes from the open source, so without one there is no way to divide the
  // height into channels.
  if (!source || !source->IsOpenForReading() || !channel || !level) return K_FAIL;
  return trackedit::y_to_channel_level(y, wave_origin.y, wave_rect.Height(), source->AudioChannels(), channel, level,
                                       full) == K_OK
             ? K_OK
             : K_FAIL;
}

// ---- selection and marks ------------------------------------------------------------------------------

kresult mmtrackedit::SetSelection(ticks a, ticks b) {
  gui* g = GetGui();
  VEES* line = GetSelectionStrip();
  if (!g || !line) return K_FAIL;
  // The ends may come in either order and may lie outside the content. With content from 0 to 10,
  // the ends 12 and 3 are clamped to 10 and 3 and then swapped to 3 and 10. A drag to the left
  // relies on this.
  a = std::clamp(a, content_start, content_end);
  b = std::clamp(b, content_start, content_end);
  if (b < a) std::swap(a, b);
  line->SetSelection(g, a, b);
  line->SetCurrentTime(g, line->GetSelectionStart());  // the time line tells the editor
  return K_OK;
}

// The other end stays where it is. A start set beyond the end swaps the two: with the end at 4 and
// t at 6, the selection runs from 4 to 6.
kresult mmtrackedit::SetSelectionStart(ticks t) {
  VEES* line = GetSelectionStrip();
  return line ? SetSelection(t, line->GetSelectionEnd()) : K_FAIL;
}

kresult mmtrackedit::SetSelectionEnd(ticks t) {
  VEES* line = GetSelectionStrip();
  return line ? SetSelection(line->GetSelectionStart(), t) : K_FAIL;
}

// Selecting exactly the whole content counts as having no selection: CanCopyEnvelope refuses it
// and DrawWaveform highlights nothing. That is why the "td_deselect" button calls this.
kresult mmtrackedit::SelectAll() { return SetSelection(content_start, content_end); }

kresult mmtrackedit::SetSnapPoint() {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  if (!item || !line) return K_FAIL;
  // The mark is stored in content time, while the strip works in root time; GoToSnapPoint converts
  // it back.
  return edit_member(editor, GetGui(), item, {"SnapPoint", item->ToContentTime(line->GetCurrentTime())});
}

kresult mmtrackedit::GoToSnapPoint() {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  if (!item || !line) return K_FAIL;
  line->SetCurrentTime(GetGui(), item->ToRootTime(item->GetMemberLong("SnapPoint", 0)));
  return K_OK;
}

kresult mmtrackedit::SetLoopEnd() {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  if (!item || !line) return K_FAIL;
  // The loop end turns looping on.
  const member_value loop_end[] = {{"LoopEndPoint", item->ToContentTime(line->GetCurrentTime())},
                                   {"tsflags", item->GetMemberInt("tsflags", 0) | 1, member_kind::int_member}};
  const kresult r = edit_members(editor, GetGui(), item, loop_end);
  if (r == K_OK && loop_toggle) loop_toggle->SetState(true);
  return r;
}

kresult mmtrackedit::ToggleLoop() {
  timevanda* item = GetTrackItem();
  if (!item) return K_FAIL;
  // Flips bit 0 alone and leaves the other flags as they are. The toggle then shows the value that
  // was written.
  const int32_t flags = item->GetMemberInt("tsflags", 0) ^ 1;
  const kresult r = edit_member(editor, GetGui(), item, {"tsflags", flags, member_kind::int_member});
  if (r == K_OK && loop_toggle) loop_toggle->SetState((flags & 1) != 0);
  return r;
}

kresult mmtrackedit::ShowLoopBlend() {
  timevanda* item = GetTrackItem();
  if (!item || !loop_blend_box) return K_FAIL;
  char text[64];
  // The item holds the blend in ticks, a million to the second, and the box shows seconds: 250000
  // appears as 0.25.
  std::snprintf(text, sizeof text, "%0.16g", static_cast<double>(item->GetMemberLong("LoopBlendTicks", 0)) / 1e6);
  loop_blend_box->SetBoxText(text);
  return K_OK;
}

kresult mmtrackedit::ApplyLoopBlend() {
  timevanda* item = GetTrackItem();
  if (!item || !loop_blend_box) return K_FAIL;
  kstring text;
  loop_blend_box->GetText(&text);
  return edit_member(editor, GetGui(), item,
                     {"LoopBlendTicks", text.HasText() ? trackedit::typed_seconds(text.GetText()) : 0});
}

kresult mmtrackedit::CutAtCurrent() {
  VEES* line = GetSelectionStrip();
  if (!line || line->TrimStartToMark(GetGui()) != K_OK) return K_FAIL;
  // The strip is still the same object after the cut, so BindItem would otherwise return early and
  // keep the old content range.
  rebind = true;
  return K_OK;
}

// ---- envelope copy ------------------------------------------------------------------------------------

double mmtrackedit::GetEnvelopeRate() {
  kstring text;
  if (rate_choice) rate_choice->GetChoice(&text);
  // A null text is handed on when nothing is chosen, leaving the default to envelope_rate.
  return trackedit::envelope_rate(text.HasText() ? text.GetText() : nullptr);
}

bool mmtrackedit::CanCopyEnvelope() {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  // Layout uses this to enable the copy buttons, and CopyEnvelope asks again, as the selection may
  // have changed since.
  if (!item || !audio_peek || !line || !item->GetAudioReader()) return false;
  const ticks s = line->GetSelectionStart(), e = line->GetSelectionEnd();
  return s < e && s >= 0 && !(s == content_start && e == content_end);
}

kresult mmtrackedit::CopyEnvelope(uint64_t mask) {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  mmstreamio* reader = item ? item->GetAudioReader() : nullptr;
  if (!item || !audio_peek || !line || !mask || !reader || !CanCopyEnvelope()) return K_FAIL;
  auto* clipboard = dynamic_cast<i_float*>(line->GetMember("EnvelopeClipBoard"));
  if (!clipboard) return K_FAIL;
  // The peaks are read in content time, but the keys further down are set from the selection's
  // start on the time line, so both forms are needed.
  const ticks from = item->ToContentTime(line->GetSelectionStart());
  const ticks to = item->ToContentTime(line->GetSelectionEnd());
  // The step is cut to whole ticks. At a rate of 30 it is 33333, so a selection of 1000000 ticks
  // gives 30 keys. A step of 0 leaves n at 0 and the copy is refused.
  const ticks step = static_cast<ticks>(1e6 / GetEnvelopeRate());
  const int64_t n = step > 0 ? (to - from) / step : 0;
  const int32_t c = reader->AudioChannels();
  if (n <= 0 || c <= 0) return K_FAIL;
  // GetPeaks takes an int32 count of bytes: a longer selection is refused before the buffer grows.
  if (n > INT32_MAX / c) return K_FAIL;
  // One byte for each channel of each step: 30 steps of 2 channels take 60 bytes. The buffer is
  // kept between calls and only grows.
  const int64_t bytes = n * c;
  try {
    if (static_cast<int64_t>(peak_buffer.size()) < bytes) peak_buffer.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return K_FAIL;
  }
  if (audio_peek->GetPeaks(reader, from, to, peak_buffer.data(), static_cast<int32_t>(bytes)) != K_OK) return K_FAIL;
  // The old keys are removed only after the peaks have been read, so a failed copy leaves the
  // clipboard as it was.
  clipboard->RemoveKeys(nullptr, nullptr);
  const ticks origin = line->GetSelectionStart();
  for (int64_t k = 0; k < n; k++) {
    double value = 0;
    // The bytes lie step by step with the channels side by side, so step 3 of channel 1 in a
    // stereo source is at index 7. The chosen channels are added, not averaged: 100 and 50 give
    // 150. The limit of 64 keeps the shift within the mask's width.
    for (int32_t ch = 0; ch < c && ch < 64; ch++)
      if (mask & (uint64_t{1} << ch)) value += peak_buffer[static_cast<size_t>(k * c + ch)];
    clipboard->SetKeyframe(origin + k * step, value);
  }
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

object* mmtrackedit::Input(object* sender) {
  // Returning the sender marks the input as dealt with, so nothing else acts on it during a job.
  // Otherwise a drag on the waveform is tried first, then the toolbar, and the base panel gets the
  // rest.
  if (JobBlocked()) return sender;
  gui* g = GetGui();
  if (!g || !sender) return base::Input(sender);
  VEES* line = GetSelectionStrip();
  if (auto* tool = dynamic_cast<dragtool*>(sender); tool && sender->IsType("dragtool_rect")) {
    if (!audio_peek) return sender;
    gfxrect r;
    if (tool->GetRect(&r, false) != K_OK) return sender;
    const bool shift = g->IsShiftDown(), alt = g->IsAltDown(), ctrl = g->IsCtrlDown();
    if (!shift && !alt && !ctrl) {
      // A rectangle without width is a plain click and moves the current time; with width it
      // becomes the selection.
      if (r.left == r.right) {
        if (line) line->SetCurrentTime(g, XToTime(r.left));  // the time line tells the editor, here and below
      } else {
        SetSelection(XToTime(r.left), XToTime(r.right));
      }
    } else if (shift) {
      int32_t c1 = 0, c2 = 0;
      uint8_t l1 = 0, l2 = 0;
      YToChannelLevel(r.top, &c1, &l1, 255);
      if (r.bottom > r.top) {
        YToChannelLevel(r.bottom, &c2, &l2, 255);
        // Within one channel the two edges span a range of levels, put in order because either may
        // be the larger. Across two channels each gets the single level that was hit in it.
        if (c1 == c2) {
          audio_peek->SetChannelRange(c1, std::min(l1, l2), std::max(l1, l2));
        } else {
          audio_peek->SetChannelRange(c1, l1, l1);
          audio_peek->SetChannelRange(c2, l2, l2);
        }
      } else {
        audio_peek->SetChannelRange(c1, l1, l1);
      }
      Invalidate(g);
    } else {
      Invalidate(g);
    }
    return sender;
  }
  if (toolbar_parts.Run(g, sender, nullptr)) return sender;
  return base::Input(sender);
}

kresult mmtrackedit::OnEvent(gui* g, guievent_record* e) {
  if (!e || JobBlocked()) return base::OnEvent(g, e);
  if (e->type == GE_MOUSEWHEEL) {
    double f = 1;
    if (trackedit::wheel_factor(e->value, &f)) ZoomBy(f);
    // The wheel is used up here even when it yields no factor, so it never reaches the base panel.
    return K_OK;
  }
  if (e->type != GE_KEYBOARD && e->type != GE_ASCII_CHAR) return base::OnEvent(g, e);
  VEES* line = GetSelectionStrip();
  const ticks now = line ? line->GetCurrentTime() : 0;
  // The first match wins, so the order matters where a key could satisfy two tests. Keys that
  // match none go on to the base panel.
  if (e->IsUp(g)) ZoomIn();
  else if (e->IsDown(g)) ZoomOut();
  else if (e->IsEscape(g)) ShowAll();
  else if (e->IsMarkStartKey(g)) SetSelectionStart(now);
  else if (e->IsMarkEndKey(g)) SetSelectionEnd(now);
  else if (e->IsKeyA(g)) SetSelection(content_start, content_end - 1);
  else if (e->IsKeyI(g) || e->IsPlus(g)) ZoomIn();
  else if (e->IsKeyO(g) || e->IsMinus(g)) ZoomOut();
  else return base::OnEvent(g, e);
  return K_OK;
}

kresult mmtrackedit::OnTick(gui* g, guievent_record* e) {
  (void)e;
  if (!g) return K_FAIL;
  // The worker only stores the number; the box is changed here, in the gui's own pass.
  if (worker_busy.load() && rendering.load() && bufsecs) {
    char text[64];
    std::snprintf(text, sizeof text, "%2.2f", buffered_seconds.load());
    bufsecs->SetBoxText(text);
    bufsecs->Invalidate(g);
  }
  // The line that says where the sound goes gives way once the playback has ended (or was stopped
  // before it began), unless another line has taken its place since.
  if (play_status_shown && !worker_busy.load() && play_request.load() <= 0) {
    play_status_shown = false;
    if (editor) editor->ReplaceStatus(play_status.GetText(), class_text(trackedit_record, "playended"));
  }
  const bool playing = IsPlaying();
  // Compared with the state last shown, so that the toggle is repainted on a change and not at
  // every tick.
  if (play_toggle && playing != last_shown_play) {
    last_shown_play = playing;
    play_toggle->SetState(playing);
    play_toggle->Invalidate(g);
  }
  // Without a bound audio item, an editor or the sprites the tick ends here, and a pending redraw
  // keeps its flag for a later one.
  if (PlaceSprites() != K_OK) return K_FAIL;
  auto* bar = dynamic_cast<mmtracktime*>(GetTrackTime());
  if (bar && bar->IsTimelineCaptured(g)) {
    // A drag of the time bar's knob stops the sound; the waveform is painted again at the next pass.
    // Only the waveform: a layout of the panel would put the knob back at the current time under the
    // user's pointer, and the release would then reach no knob.
    play_request.store(-1);
    // No layout runs during the drag, so the view has to be moved here for the waveform to follow
    // the knob.
    UpdateView();
    if (waveform)
      waveform->Invalidate(g);
    else
      Invalidate(g);
  } else if (redraw_pending.exchange(false)) {
    Invalidate(g);
  }
  if (bar) bar->SetEditorContext(editor);
  return K_OK;
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult mmtrackedit::PlaceSprites() {
  VEES* line = GetSelectionStrip();
  if (!audio_peek || !editor || !line || !sprite_pos || !sprite_sel) return K_FAIL;
  sprite_sel->active = false;
  // The test is for this exact class, so a panel registered under another class name shows no
  // position sprite through this method.
  if (GetClass() != trackedit_record || !IsShown()) {
    sprite_pos->active = false;
    return K_OK;
  }
  // A value left of any waveform, so a failed conversion falls under the same test as a time
  // outside the view and hides the sprite.
  int32_t x = -99999;
  const int32_t width = wave_rect.Width();
  if (time_to_x(view_start, view_end, line->GetCurrentTime(), width, &x) != K_OK) x = -99999;
  if (x >= 0 && x < width && sprite_pos->HasPixels()) {
    // x counts from the waveform's left edge and the origin makes it a gui coordinate. With the
    // origin at 40 and x at 100 the line stands at 140.
    sprite_pos->draw_point = gfxpoint(wave_origin.x + x, wave_origin.y);
    sprite_pos->active = true;
  } else {
    sprite_pos->active = false;
  }
  return K_OK;
}

kresult mmtrackedit::DrawWaveform() {
  gui* g = GetGui();
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  mmstreamio* source = audio_peek ? audio_peek->GetSource() : nullptr;
  pixelimage pixels;
  if (!waveform) return K_FAIL;
  // Without something to draw the plain background is painted, so no waveform of an earlier item
  // stays on the screen.
  if (!item || !source || !line || waveform->CopyPixels(&pixels) != K_OK || pixels.width < 1 || pixels.height < 1) {
    waveform->DrawBackground(g);
    return K_FAIL;
  }
  audio_peek->frame_colour = frame_colour;
  audio_peek->wave_fg = wave_colour;
  audio_peek->wave_bg = wave_background;
  audio_peek->wave_fg_selected = wave_selected_colour;
  audio_peek->wave_bg_selected = wave_selected_background;
  argb hl = 0, bhl = 0;
  GetHighlightColor(&hl);
  GetBackgroundHighlightColor(&bhl);
  audio_peek->wave_position_wide = with_alpha(hl, 255);
  audio_peek->wave_position_narrow = with_alpha(bhl, 64);
  const int32_t flags = item->GetMemberInt("tsflags", 0);
  // The marker shows the loop end while looping is on, and the snap point otherwise.
  const ticks marker = (flags & 1) ? item->GetMemberLong("LoopEndPoint", 0) : item->GetMemberLong("SnapPoint", 0);
  ticks s = line->GetSelectionStart(), e = line->GetSelectionEnd();
  if (s == content_start && e == content_end) {
    // The full selection is passed as an empty range at the content's start, so the waveform is
    // not painted as selected from end to end.
    s = e = item->ToContentTime(content_start);
  } else {
    s = item->ToContentTime(s);
    e = item->ToContentTime(e);
  }
  // Every time handed over here is in content time; the view is therefore converted like the
  // selection, while the stored marks already are.
  return audio_peek->DrawWaveform(source, &pixels, item->ToContentTime(view_start), item->ToContentTime(view_end),
                                  item->GetMemberLong("SnapPoint", 0), s, e, nullptr, &marker);
}

kresult mmtrackedit::Draw(gui* g) {
  if (JobBlocked() || IsNotDrawable(g)) return K_OK;
  if (GetTrackTime()) GetTrackTime()->Draw(g);
  if (toolbar) toolbar->Draw(g);
  // The result is not needed, as a failure has already painted the background where there is a
  // waveform part.
  DrawWaveform();
  return K_OK;
}

kresult mmtrackedit::OnDetach(gui* g) {
  // The worker is stopped before the base class detaches the parts, and the sprites are switched
  // off because they are drawn by the gui and not by this panel's Draw.
  StopWorker();
  for (sprite* s : {sprite_pos, sprite_sel})
    if (s) s->active = false;
  return base::OnDetach(g);
}

// ---- registration -------------------------------------------------------------------------------------

object* mmtrackedit_factory() { return new (std::nothrow) mmtrackedit(); }

kresult register_mmtrackedit_class() {
  a_class* c = register_class("mmtrackedit", "trackpanel", mmtrackedit_factory);
  if (!c) return K_FAIL;
  trackedit_record = c;
  // OnAttach fetches both sprites by these names and fails without them, so the names here and
  // there must agree.
  c->AddProperty("sprite", "SpritePos", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "SpriteSel", 0, nullptr, false, false, false);
  trackedit_player_lock();
  static const mmeditor_text_entry kTexts[] = {
      {"playended", "playback ended"},
  };
  return enter_class_texts(c, kTexts) == K_OK ? K_OK : K_FAIL;
}
