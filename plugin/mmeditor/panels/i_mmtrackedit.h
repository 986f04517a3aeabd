// mmtrackedit: the track editor page. It shows the sound of the current track as a waveform (from the
// item's peak document) with the editor's current time and selection, a tool bar to play and stop, to
// select, zoom and mark, to set the item's loop end and loop blend, and to copy the peaks of the
// selection as an envelope onto the selection strip's envelope clipboard; the time bar sits below.
//
// Playback: each panel owns one worker thread. A play request renders up to 30 seconds of the bound
// item from the current time (to the view's end) into the panel's play buffer, under the editor's
// render lock, then streams it to the device chosen in the panel's device choice. The worker holds a
// counted reference to the item for the whole job; binding another item stops the worker and waits for
// it first; the worker stops and is joined when the panel is detached. A repeated play of the same item
// and span plays the buffer again without rendering.
//
// GUI thread for everything but the worker; handlers mark damage and the redraw pass paints. Flags
// shared with the worker are atomic.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/panels/trackedit_math.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/osthread.h"

class choice;
class choice_audiodevice;
class document_audiopeek;
class mmstreamio;
class sprite;
class stringbox;
class toggle;

// The play buffer's frames: two signed 32-bit full-scale samples, channel 0 then 1.
constexpr int64_t kPlayFrameBytes = 8;
constexpr ticks kPlayMaximumSpan = 30000000;
constexpr int64_t kPlayFramesPerSecond = 48000;
constexpr int64_t kPlayBufferBytes = 30 * kPlayFramesPerSecond * kPlayFrameBytes;

// t × 48,000 / 1,000,000 in 64 bits, truncating.
int64_t time_to_sample_index(ticks t);

class mmtrackedit : public trackpanel {
 public:
  using base = trackpanel;
  mmtrackedit() = default;
  ~mmtrackedit() override;

  // The tool bar's parts and the waveform's rectangle tool (swallowed while a job runs).
  object* Input(object* sender) override;
  // The panel, its parts and its worker: K_OK; K_FAIL when a part is missing or the worker cannot start.
  kresult OnAttach(gui* g) override;
  // The worker stopped and joined, then the panel's detach.
  kresult OnDetach(gui* g) override;
  // The worker stopped and joined: before the panel is deleted, and when the kernel stops, so that no
  // fill or play runs over the project (or into the device) while the kernel's end deletes the objects.
  // The next attach starts it again.
  void StopOwnThreads() override;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  // Wheel zoom and the keys (see the class comment of the tool bar); the rest to the panel.
  kresult OnEvent(gui* g, guievent_record* event) override;
  kresult OnTick(gui* g, guievent_record* event) override;
  // Under the player lock, after the worker has stopped: binds the strip and shows the whole content.
  // K_OK; K_FAIL (unbound, playback off) for no strip or an item without length.
  kresult BindItem(viewedititem* strip) override;

  // ---- view
  kresult ZoomBy(double f);
  kresult ZoomIn();
  kresult ZoomOut();
  kresult ShowAll();
  kresult ZoomToSelection();
  kresult UpdateView();
  ticks XToTime(int32_t x);
  kresult YToChannelLevel(int32_t y, int32_t* channel, uint8_t* level, uint8_t full);

  // ---- selection and marks
  kresult SetSelection(ticks a, ticks b);
  kresult SetSelectionStart(ticks t);
  kresult SetSelectionEnd(ticks t);
  kresult SelectAll();
  kresult SetSnapPoint();
  kresult GoToSnapPoint();
  kresult SetLoopEnd();
  kresult ToggleLoop();
  kresult ShowLoopBlend();
  kresult ApplyLoopBlend();
  kresult CutAtCurrent();

  // ---- envelope copy
  double GetEnvelopeRate();
  bool CanCopyEnvelope();
  kresult CopyEnvelope(uint64_t channel_mask);

  // ---- playback
  // The device choice and the play toggle enabled or not; any job stopped and waited for.
  void EnablePlayback(bool on);
  // A play of the current time to the view's end (K_FAIL while the worker is busy or disabled), and a
  // stop of whatever runs.
  kresult Play();
  void Stop();
  // Stops the worker thread and joins it (a panel without a worker: nothing).
  void StopWorker();
  bool IsPlaying() const { return worker_busy.load() && !rendering.load(); }
  bool IsWorkerBusy() const { return worker_busy.load(); }
  bool IsRendering() const { return rendering.load(); }
  int64_t RenderCount() const { return render_count.load(); }
  // The frames the last job handed to the device.
  int64_t PlayedFrames() const { return played_frames.load(); }
  double GetBufferedSeconds() const { return buffered_seconds.load(); }
  const std::vector<uint8_t>& PlayBuffer() const { return play_buffer; }

  // ---- drawing
  kresult PlaceSprites();
  void SizeSprites(int32_t height);
  kresult DrawWaveform();

  // ---- state the tests read
  ticks GetContentStart() const { return content_start; }
  ticks GetContentEnd() const { return content_end; }
  ticks GetViewStart() const { return view_start; }
  ticks GetViewEnd() const { return view_end; }
  double GetZoom() const { return zoom; }
  void SetZoom(double z) { zoom = z; }
  document_audiopeek* GetPeek() const { return audio_peek; }
  const gfxrect& GetWaveRect() const { return wave_rect; }
  gfxpoint GetWaveOrigin() const { return wave_origin; }
  gadget* GetWaveform() const { return waveform; }
  gadget* GetPart(const char* key) const;
  toggle* GetPlayToggle() const { return play_toggle; }
  choice_audiodevice* GetDeviceChoice() const { return device_choice; }
  stringbox* GetLoopBlendBox() const { return loop_blend_box; }
  choice* GetRateChoice() const { return rate_choice; }
  toggle* GetLoopToggle() const { return loop_toggle; }
  gadget* GetTrackTimeBar() const { return GetTrackTime(); }

 private:
  void PlaybackLoop();
  int32_t RenderAndPlay();
  // The filling of [from, to) (content or root time as the reader needs); false for a stop seen at a
  // progress step or no frame at all (nothing is to be played).
  bool Fill(timevanda* item, mmstreamio* reader, ticks from, ticks to, bool* complete);
  void StopAndWait();
  sprite* MemberSprite(const char* name);
  bool JobBlocked() const;
  // The editor hears of a zoom of this view (view_change::zoom).
  void ZoomChanged();

  // Worker shared state.
  std::atomic<bool> redraw_pending{false};
  std::atomic<bool> worker_busy{false};
  std::atomic<bool> rendering{false};
  std::atomic<int32_t> play_request{0};
  std::atomic<bool> worker_started{false};
  std::atomic<bool> worker_stop{false};
  std::atomic<double> buffered_seconds{0};
  std::atomic<int64_t> render_count{0};
  std::atomic<int64_t> played_frames{0};
  // What a start request plays: the current time and the view's end when it was made.
  std::atomic<ticks> request_from{0};
  std::atomic<ticks> request_view_end{0};
  worker player_thread;  // sleeps until a play request or a stop wakes it
  a_ref job_item{A_REF_HERE};  // the item of the running job
  std::vector<uint8_t> play_buffer;
  // What the play buffer holds: set only by a complete filling, cleared by binding.
  timevanda* cached_item = nullptr;
  ticks cached_from = 0, cached_to = 0;

  sprite* sprite_pos = nullptr;
  sprite* sprite_sel = nullptr;
  bool rebind = false;
  bool last_shown_play = true;
  // The status line a play put up (where the sound goes), until the playback has ended and a tick has
  // said so in its place.
  kstring play_status;
  bool play_status_shown = false;
  std::vector<uint8_t> peak_buffer;
  document_audiopeek* audio_peek = nullptr;
  gfxpoint wave_origin;
  gfxrect wave_rect;
  ticks content_start = 0, content_end = 0;
  ticks view_start = 0, view_end = 0;
  double zoom = 1.0;

  gadget* toolbar = nullptr;
  toggle* play_toggle = nullptr;
  stringbox* bufsecs = nullptr;
  choice_audiodevice* device_choice = nullptr;
  struct keyed {
    const char* key;
    gadget* part;
  };
  keyed buttons[12] = {};
  part_commands toolbar_parts;  // every toolbar part with what its press does
  toggle* loop_toggle = nullptr;
  stringbox* loop_blend_box = nullptr;
  gadget* loop_blend_set = nullptr;
  gadget* env_left = nullptr;
  gadget* env_all = nullptr;
  gadget* env_right = nullptr;
  choice* rate_choice = nullptr;
  gadget* waveform = nullptr;
};

object* mmtrackedit_factory();
// "mmtrackedit" from "trackpanel" with the members "SpritePos" and "SpriteSel": K_OK or K_FAIL.
kresult register_mmtrackedit_class();
