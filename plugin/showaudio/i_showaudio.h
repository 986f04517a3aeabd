// showaudio: the audio player and range selector. It opens one media file at a time on its opener
// thread, analyses the sound into the peak document "AudioPeek", shows the file through its views in a
// view selector, plays it on the chosen audio device from its player thread, keeps a selection set by
// keys, buttons and the views, and marks selections as digs saved beside the file.
//
// Threads: the GUI thread runs every gadget operation, command and dig action; the opener thread opens
// files and analyses peaks; the player thread plays. A file opens on a thread of its own with no lock
// held (the file lock covers only what the open changes), and an open that waits is given up once it is
// not wanted (a stop, a pause, another file), so a file that takes long to open, or never, holds neither
// the screen nor the exit. Every word the threads share
// is atomic; the pending path is handed over under a lock of its own. What an opened file changes on
// the screen (boxes, views, digs) is applied by the GUI thread at its next tick.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/showaudio/i_audiovisualization.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/osthread.h"
#include "sos/vekpix/ptrarray.h"

class audiodevice;
class button;
class choice_audiodevice;
class dig;
class document_dig;
class fifostream;
class slider;
class viewselect;

// Playback commands (the command word).
enum : int32_t { SA_CMD_NONE = 0, SA_CMD_PLAY = 1, SA_CMD_STOP = 2, SA_CMD_PAUSE = 3, SA_CMD_SEEK = 4 };

class showaudio : public showdocument {
 public:
  using base = showdocument;
  showaudio();
  // Stops both workers (a bounded wait; see StopWorkers) before anything they use is freed.
  ~showaudio() override;
  // The same while the player is still whole: the workers call its slots, whose class the destructors
  // of a derived player change under them.
  void StopOwnThreads() override;

  object* Input(object* input) override;
  kresult OnSelect(gui* g, bool selected) override;
  kresult OnAttach(gui* g) override;
  // Stops the workers (5 s at most): K_FAIL on time-out (the children stay), else the gadget's detach.
  kresult OnDetach(gui* g) override;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;
  kresult OnTick(gui* g, guievent_record* event) override;
  // A document view opens the document's path (the browser hands every view its document): doc, or
  // null for no document.
  object* SetDocument(object* doc) override;
  // Nothing to rebuild: the player keeps its parts. K_OK.
  kresult BuildView(gui* g) override;

  // ---- file and state
  // Aborts a running analysis and makes path the pending path: K_OK.
  [[nodiscard]] kresult OpenFile(const char* path);
  bool IsMediaReady();
  // The shared readers, for the GUI thread and under reader_lock. A reader the opener replaces stays
  // alive until the GUI thread's next tick (FreeRetiredReaders), so a view that holds it while it draws
  // never reads freed memory.
  mmstreamio* GetAudioReader();
  mmstreamio* GetVideoReader();
  // Closes and frees the readers the opener let go of (GUI thread; the destructor after the workers).
  void FreeRetiredReaders();
  gadget* AddVisualization(gui* g, const char* class_name);

  // ---- selection
  kresult SetSelection(int64_t a, int64_t b);
  kresult SelectAll();
  kresult SetSelectionStart(int64_t t);
  kresult SetSelectionEnd(int64_t t);

  // ---- digs
  object* CurrentAudioDig();
  object* CurrentVideoDig();
  bool UpdateDigState();
  kresult Dig(gui* g);
  kresult Undig(gui* g);
  kresult ToggleDig(gui* g);
  kresult NextDig(gui* g);
  object* MakeAudioClip(a_ref* ref);
  object* MakeVideoClip(a_ref* ref);

  // ---- views and drawing
  kresult SelectDefaultView(gui* g);
  kresult RefreshView(gui* g);
  kresult TickView(gui* g, int32_t value);
  void DrawPart(gui* g, gadget* part, bool enabled);
  // Draws, as they stand, the tool bar's children that the player did not put there.
  void DrawPlacedTools(gui* g);
  void ShowFileInfo(const char* path);
  kresult UpdateSliderMarks(gui* g);

  // ---- playback commands (GUI thread; they only set words the player thread reads, and wake it)
  void SeekTo(int64_t t);
  void PlayPause();
  void Stop();
  void GoToSelectionStart(gui* g);
  void GoToSelectionEnd();
  void GoToEnd();
  // Stops playback (5 s at most) and a running analysis before another file is opened: the resume flag.
  bool StopAndWait();
  // Stops the gui, sets the kernel's stop flag and exit status 0, and ends the workers within a bound.
  void Exit(gui* g);

  // ---- queries (the surface's GetPosition(gfxpoint*) stays visible)
  using showdocument::GetPosition;
  int64_t GetPosition();
  int64_t GetSelectionStart();
  int64_t GetSelectionEnd();
  int64_t SliderTime();
  void SetSliderTime(int64_t t);
  static int64_t SamplesToTime(int64_t n) { return n * 1000000 / 48000; }
  static int64_t TimeToSample(int64_t t) { return t * 48000 / 1000000; }

  int64_t Duration() const { return duration.load(); }
  int64_t FetchedTime() const { return fetched_time.load(); }
  int32_t Command() const { return command.load(); }
  bool IsPlaying() const { return playing.load() != 0; }
  bool IsLooping() const { return looping.load(); }
  bool HasAudio() const { return has_audio.load(); }
  bool IsOpening() const { return opening.load(); }
  bool IsBusy() const { return busy.load(); }
  bool SelectionActive() const { return sel_active.load(); }
  int32_t ThreadCount() const { return (player.IsRunning() ? 1 : 0) + (opener.IsRunning() ? 1 : 0); }
  int32_t DigEntryCount() const { return dig_entries; }
  bool IsDug() const { return dug; }
  std::string MediaPath();
  std::string AnalysedPath();
  // The last file asked for when no module read it as sound or video; empty once a file opens.
  std::string RefusedPath();
  // Files opened by the opener thread so far (the GUI applies each at its next tick).
  int64_t OpenedCount() const { return open_generation.load(); }
  int64_t AppliedCount() const { return applied_generation; }
  // The parts.
  viewselect* GetViewSelect() const { return view_select; }
  gadget* GetMainView() const { return main_view; }
  choice_audiodevice* GetDeviceChooser();
  slider* GetTimeLine() const { return timeline; }
  audio_player_link* Link() { return &link; }
  int32_t ViewCount() const { return static_cast<int32_t>(views.size()); }
  gadget* ViewAt(int32_t i) const { return i >= 0 && i < ViewCount() ? views[i] : nullptr; }
  gadget* GetShownView();
  // How often the player thread took the device's lock (for the benchmark).
  int64_t LockTakes() const { return lock_takes.load(); }

  // Set by the import view's factory, never by this class.
  uint8_t import_mode = 0;
  // Shows the Exit button (set by the wave player).
  static std::atomic<bool> showaudio_exit_button;
  // How long a device may take no samples before a run gives up (microseconds).
  int64_t stall_timeout_us = 5000000;

  // The worker bodies (the argument is the player).
  static int32_t showaudio_player_thread(void* player);
  static int32_t showaudio_opener_thread(void* player);

 private:
  class player_link : public audio_player_link {
   public:
    explicit player_link(showaudio* p) : p(p) {}
    int64_t Duration() override;
    int64_t GetPosition() override;
    int64_t GetSelectionStart() override;
    int64_t GetSelectionEnd() override;
    mmstreamio* GetAudioReader() override;
    object* GetAudioPeek() override;
    mutex* GetLock() override;
    bool IsActive() override;
    bool IsOpening() override;
    bool IsLoopingSelection() override;
    int32_t ViewCount() override;
    gadget* ViewAt(int32_t index) override;
    gadget* GetCurrentView() override;
    void SeekTo(int64_t t) override;
    void SetSelection(int64_t a, int64_t b) override;
    void SelectAll() override;
    void SetSelectionStart(int64_t t) override;
    void SetSelectionEnd(int64_t t) override;
    kresult Invalidate(gui* g) override;
    mmstreamio* GetVideoReader() override;

   private:
    showaudio* p;
  };

  // Opening (opener thread).
  [[nodiscard]] kresult OpenPending();
  void OpenerLoop();
  [[nodiscard]] kresult LoadPeaks();
  // An open waited for is given up on a stop, or when another file waits to be opened.
  bool OpenGivenUp();
  bool OpenAudioReader(const char* path);
  void CloseAudioReader();
  bool OpenVideoReader(const char* path);
  // The video reader let go of (retired as the sound's is: freed at the GUI thread's next tick).
  void CloseVideoReader();
  // What an opened file changes on the screen (GUI thread).
  void ApplyOpened(gui* g);
  // Playback (player thread).
  void PlayerLoop();
  bool ApplySeek();
  int64_t PlayAudio();
  bool AdvanceSample();
  bool WaitForRoom(audiodevice* device, fifostream* stream, uint64_t needed);
  // Pushes the buffer, never more at once than the room the stream has: false when stopped first.
  bool PushSamples(audiodevice* device, fifostream* stream);
  // Position = sample time - what the device still has to play of the stream (read anew with
  // read_queue, else as last read).
  void UpdatePosition(audiodevice* device, fifostream* stream, bool read_queue);
  uint64_t FreeRoom(audiodevice* device, fifostream* stream);
  uint64_t Queued(audiodevice* device, fifostream* stream);
  // Waits until the device has played what the stream holds (or a stop, a stall): true when stopped.
  bool WaitForDrain(audiodevice* device, fifostream* stream);
  bool StopWanted();
  // A playback command for the player thread, which it wakes.
  void SetCommand(int32_t c);
  // Workers.
  void StartWorkers();
  // Sets the stop request (and abort) and waits up to ms for the workers: true when they ended.
  bool StopWorkers(int32_t ms);
  bool DigChecks(dig** d, object** entry);
  gadget* Part(const char* name);
  // A file of that length (none below 1) selected whole, nothing marked, the position at its start.
  void ShowWholeFile(int64_t length);
  void ShowTime(const char* part, int64_t t);
  void ShowText(const char* part, const char* text);
  // Copies the slider's range into the words the player thread reads.
  void ReadSlider();

  player_link link{this};
  // Parts.
  viewselect* view_select = nullptr;
  gadget* main_view = nullptr;
  gadget* openfile_view = nullptr;
  gadget* video_view = nullptr;
  gadget* picturedigs_view = nullptr;
  gadget* export_view = nullptr;
  gadget* export_child = nullptr;
  button* stop_part = nullptr;
  button* playpause_part = nullptr;
  slider* timeline = nullptr;
  gadget* knob = nullptr;
  gadget* import_buttons[6] = {};
  // What the player itself put in its tool bar (compared only): anything else there was placed by
  // whoever holds the player, and Draw draws it as it stands.
  std::vector<gadget*> own_tools;
  gadget* last_activated = nullptr;
  std::vector<gadget*> views;
  // File.
  std::mutex pending_lock;
  std::string pending;
  bool has_pending = false;
  std::mutex path_lock;  // the paths below
  std::string media_path, peak_path, analysed_path, failed_path;
  std::string refused_path;  // the last file asked for when no module could read it
  ownedarray audio_holder;   // the opener's; what it lets go of retires under reader_lock
  ownedarray retired_readers;  // under reader_lock: replaced readers the GUI thread frees
  std::atomic<mmstreamio*> audio_reader{nullptr};
  ownedarray video_holder;  // the opener's; what it lets go of retires under reader_lock
  std::atomic<mmstreamio*> video_reader{nullptr};
  std::atomic<int64_t> duration{0};
  std::atomic<bool> has_audio{false}, has_video{false}, opening{false}, resume{false}, busy{false};
  std::atomic<bool> abort_flag{false}, selected{false};
  std::atomic<int64_t> open_generation{0};
  int64_t applied_generation = 0;
  // Selection.
  std::atomic<int64_t> sel_start{0}, sel_end{0};
  std::atomic<bool> sel_active{false};
  // Digs.
  a_ref dig_document{A_REF_HERE};
  a_ref audio_dig{A_REF_HERE};
  a_ref video_dig{A_REF_HERE};
  int32_t dig_entries = 0;
  bool dug = false;
  // Locks.
  mutex file_lock;
  mutex reader_lock;
  int64_t last_activity = 0;
  // Playback words.
  std::atomic<int32_t> command{SA_CMD_NONE};
  std::atomic<int32_t> playing{0};
  std::atomic<int64_t> position{0}, seek_target{0}, fetched_time{0}, stopped_at{0};
  std::atomic<int32_t> slider_drag{0};
  std::atomic<int32_t> slider_total{1000}, slider_page{1}, slider_position{0};
  std::atomic<bool> looping{false};
  void SetLooping(bool on) {
    if (looping.load(std::memory_order_relaxed) != on) looping.store(on);
  }
  std::atomic<bool> stop_request{false};
  // Each sleeps until a command (player) or a file to open (opener) wakes it.
  worker player, opener;
  std::atomic<int64_t> lock_takes{0};
  int64_t pending_us = 0;
  // The player thread's run state.
  int64_t sample_counter = 0, sample_time = 0;
  int64_t range_start = 0, range_end = 0, range_start_index = 0, range_end_index = 0, range_length = 0;
  int32_t output_rate = 48000, output_channels = 2, frame_bytes = 8;
  std::vector<int32_t> samples;  // the sample buffer: frames gathered before a push
  std::atomic<gui*> attached_gui{nullptr};
};

object* showaudio_factory();
// "showaudio" from "showdocument" with its members and texts, the view of "document_audio": K_OK or K_FAIL.
kresult register_showaudio_class();
// create_member_object(ref, "dig_audio", name).
object* create_dig_audio_object(a_ref* ref, const char* name);
