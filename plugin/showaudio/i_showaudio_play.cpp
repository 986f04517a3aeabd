// showaudio playback: the command word, the player loop that pulls frames from the file and pushes them
// into a playback stream of the chosen device, looping of a selection, position tracking, and the
// start and end of the two workers.
#include <algorithm>
#include <chrono>

#include "kernel/kernel.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fifostream.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/open_aside.h"
#include "sos/vekpix/media/peak_level.h"

namespace {

using steady = std::chrono::steady_clock;

int64_t elapsed_us(steady::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - since).count();
}

// Frames between two readings of the device's queue while frames are gathered (100 ms of sound): the
// device's lock is taken rarely, and the position is as fresh as the screen shows it.
constexpr int64_t kPositionFrames = 4800;
// How often the player looks for its parts while it has none.
constexpr std::chrono::milliseconds kPartsStep{100};
// How often the GUI thread looks whether a worker has answered.
constexpr std::chrono::milliseconds kAnswerStep{10};

}  // namespace

// ---- commands -----------------------------------------------------------------------------------------

void showaudio::SeekTo(int64_t t) {
  const int64_t d = Duration();
  seek_target.store(t > d ? d : t);
  SetCommand(SA_CMD_SEEK);
}

void showaudio::PlayPause() {
  if (IsPlaying()) {
    SetCommand(SA_CMD_PAUSE);
    resume.store(false);
  } else {
    SetCommand(SA_CMD_PLAY);
  }
}

void showaudio::Stop() {
  if (IsPlaying()) {
    SetCommand(SA_CMD_STOP);
    resume.store(false);
  } else {
    SeekTo(sel_start.load());
  }
}

void showaudio::GoToSelectionStart(gui* g) {
  RefreshView(g);
  SeekTo(sel_start.load());
}

void showaudio::GoToSelectionEnd() { SeekTo(sel_end.load()); }

void showaudio::GoToEnd() { SeekTo(Duration()); }

bool showaudio::StopAndWait() {
  if (IsPlaying()) resume.store(true);
  if (playing.load() != 0) {
    SetCommand(SA_CMD_STOP);
    if (!poll_until([this] { return playing.load() == 0; }, kAnswerStep, std::chrono::seconds(5))) return true;
  }
  poll_until(
      [this] {
        abort_flag.store(true);
        return !busy.load();
      },
      kAnswerStep, no_deadline);  // an analysis looks at the abort flag once a frame
  opener.Wake();                  // an analysis cut short is taken up again
  return resume.load();
}

void showaudio::Exit(gui* g) {
  if (g) g->Stop();
  if (kernel* k = get_kernel()) {
    k->SetExitStatus(0);
    k->Stop();
  }
  StopWorkers(5000);
}

// ---- queries ------------------------------------------------------------------------------------------

int64_t showaudio::GetPosition() { return slider_drag.load() != 0 ? SliderTime() : position.load(); }

int64_t showaudio::GetSelectionStart() { return sel_active.load() ? sel_start.load() : 0; }

int64_t showaudio::GetSelectionEnd() { return sel_active.load() ? sel_end.load() : Duration(); }

void showaudio::ReadSlider() {
  if (!timeline) return;
  slider_total.store(timeline->GetHorizontalTotal());
  slider_page.store(timeline->GetHorizontalPage());
  slider_position.store(timeline->GetHorizontalPosition());
}

int64_t showaudio::SliderTime() {
  const int64_t span = static_cast<int64_t>(slider_total.load()) - slider_page.load();
  if (span <= 0) return 0;
  // In 128 bits: a length a header claims (years) times the slider's steps passes 64.
  return peak_muldiv(Duration(), slider_position.load(), span);
}

void showaudio::SetSliderTime(int64_t t) {
  if (!timeline) return;
  const int32_t total = timeline->GetHorizontalTotal(), page = timeline->GetHorizontalPage();
  const int64_t d = Duration();
  const int64_t span = std::max<int64_t>(static_cast<int64_t>(total) - page, 0);
  const int64_t x = d == 0 ? 0 : std::clamp<int64_t>(peak_muldiv(span, t, d), 0, span);
  timeline->SetHorizontalRange(total, page, static_cast<int32_t>(x));
  ReadSlider();
}

// ---- the player thread --------------------------------------------------------------------------------

bool showaudio::StopWanted() {
  if (stop_request.load()) return true;
  kernel* k = get_kernel();
  return k && k->IsStopping();
}

bool showaudio::ApplySeek() {
  if (command.load() != SA_CMD_SEEK) return false;
  playing.store(0);
  command.store(SA_CMD_NONE);
  slider_drag.store(0);
  position.store(std::clamp<int64_t>(seek_target.load(), 0, Duration()));
  return true;
}

void showaudio::SetCommand(int32_t c) {
  command.store(c);
  player.Wake();
}

void showaudio::PlayerLoop() {
  while (!StopWanted()) {
    // A command, the stop request or the kernel's stop wakes it; a command left from before is taken.
    const int32_t c = command.load();
    if (c != SA_CMD_PLAY && c != SA_CMD_SEEK) player.Wait(worker::kUntilWoken);
    if (StopWanted()) break;
    if (!playpause_part || !stop_part) {
      player.Wait(kPartsStep);  // the parts come with the attach
      continue;
    }
    if (command.load() != SA_CMD_PLAY) {
      ApplySeek();
      continue;
    }
    playing.store(1);
    command.store(SA_CMD_NONE);
    stopped_at.store(PlayAudio());
    looping.store(false);
    playing.store(0);
    SeekTo(stopped_at.load());
  }
}

uint64_t showaudio::FreeRoom(audiodevice* device, fifostream* stream) {
  scopedlock hold(&device->PlaybackLock());
  lock_takes.fetch_add(1);
  return stream->GetFree();
}

uint64_t showaudio::Queued(audiodevice* device, fifostream* stream) {
  scopedlock hold(&device->PlaybackLock());
  lock_takes.fetch_add(1);
  return stream->GetFill();
}

void showaudio::UpdatePosition(audiodevice* device, fifostream* stream, bool read_queue) {
  if (read_queue) {
    scopedlock hold(&device->PlaybackLock());
    lock_takes.fetch_add(1);
    pending_us = device->PendingPlayTime(stream);  // microseconds
  }
  // Once per frame: a plain store is enough for the views that read it at their own pace.
  position.store(std::clamp<int64_t>(sample_time - pending_us, 0, Duration()), std::memory_order_release);
}

bool showaudio::WaitForRoom(audiodevice* device, fifostream* stream, uint64_t needed) {
  uint64_t room = FreeRoom(device, stream);
  if (room >= needed) return false;
  // A device that takes samples faster than real time frees room within a millisecond or two: it is
  // looked at every 100 µs for 2 ms, then the wait starts at 1 ms and doubles up to a tenth of a second,
  // which a device playing in real time needs.
  auto wanted = [&] { return command.load() == SA_CMD_STOP || StopWanted(); };
  if (poll_until([&] { return wanted() || FreeRoom(device, stream) >= needed; }, std::chrono::microseconds(100),
                 std::chrono::milliseconds(2)))
    return wanted();
  steady::time_point progress = steady::now();
  int32_t delay = 1;
  while (true) {
    player.Wait(std::chrono::milliseconds(delay));  // a command ends it early
    delay = std::min(delay * 2, 100);
    if (command.load() == SA_CMD_STOP || StopWanted()) return true;
    UpdatePosition(device, stream, true);
    const uint64_t now_room = FreeRoom(device, stream);
    if (now_room >= needed) return false;
    if (now_room > room) {
      room = now_room;
      progress = steady::now();
    } else if (elapsed_us(progress) >= stall_timeout_us) {
      return true;  // the device takes nothing any more
    }
  }
}

bool showaudio::PushSamples(audiodevice* device, fifostream* stream) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  uint64_t left = samples.size() * 4, done = 0;
  while (left > 0) {
    uint64_t n;
    {
      scopedlock hold(&device->PlaybackLock());
      lock_takes.fetch_add(1);
      n = std::min<uint64_t>(left, stream->GetFree() / 8 * 8);
      if (n > 0 && stream->Write(bytes + done, n, nullptr) != 0) n = 0;
    }
    done += n;
    left -= n;
    if (left > 0 && WaitForRoom(device, stream, std::min<uint64_t>(left, 8))) return false;
  }
  samples.clear();
  return true;
}

bool showaudio::WaitForDrain(audiodevice* device, fifostream* stream) {
  uint64_t fill = Queued(device, stream);
  steady::time_point progress = steady::now();
  while (fill > 0) {
    player.Wait(std::chrono::milliseconds(10));  // a command ends it early
    const int32_t c = command.load();
    if (c == SA_CMD_STOP || c == SA_CMD_PAUSE || StopWanted()) return true;
    UpdatePosition(device, stream, true);
    const uint64_t now_fill = Queued(device, stream);
    if (now_fill < fill) {
      fill = now_fill;
      progress = steady::now();
    } else if (elapsed_us(progress) >= stall_timeout_us) {
      return true;
    }
  }
  return false;
}

bool showaudio::AdvanceSample() {
  sample_counter++;
  sample_time = SamplesToTime(sample_counter);
  const int64_t d = Duration();
  const bool active = sel_active.load(std::memory_order_acquire);
  range_start = active ? sel_start.load(std::memory_order_acquire) : 0;
  range_end = active ? sel_end.load(std::memory_order_acquire) : d;
  range_start_index = TimeToSample(range_start);
  range_end_index = TimeToSample(range_end);
  range_length = range_end - range_start;
  if ((range_start != 0 || range_end != d) && range_length >= 0 && range_length > 999999 &&
      range_start_index <= sample_counter && sample_counter <= range_end_index) {
    if (sample_counter == range_end_index) {
      sample_counter = range_start_index;
      sample_time = SamplesToTime(range_start_index);
    }
    SetLooping(true);
    return true;
  }
  SetLooping(false);
  return false;
}

int64_t showaudio::PlayAudio() {
  looping.store(false);
  const int64_t p = GetPosition();
  // The run reads the file through a reader of its own: the views read the shared one meanwhile. It
  // opens with no lock held (the GUI thread's tick takes the reader lock, and a file may take long to
  // open), and a stop or a pause gives the open up.
  bool shared_open = false;
  {
    scopedlock hold(&reader_lock);  // the shared reader is not freed meanwhile
    mmstreamio* shared = GetAudioReader();
    shared_open = shared && shared->IsOpenForReading();
  }
  ownedarray own_holder;
  mmstreamio* reader = nullptr;
  if (shared_open)
    reader = open_reader_aside(
        &own_holder, [path = MediaPath()](ownedarray* o) { return open_audio_file(o, path.c_str()); },
        [this] {
          const int32_t c = command.load();
          return StopWanted() || c == SA_CMD_STOP || c == SA_CMD_PAUSE;
        });
  choice_audiodevice* chooser = GetDeviceChooser();
  audiodevice* device = chooser ? chooser->GetCurrentDevice() : nullptr;
  const int32_t channels = reader ? reader->AudioChannels() : 0;
  if (!reader || !device || device->IsStopping() || StopWanted() || !attached_gui.load() || channels < 1 ||
      !reader->GetSampleFrameAt(p))
    return p;
  output_rate = 48000;
  output_channels = 2;
  frame_bytes = 8;
  audio_stream_link link_to_device;  // detaches the stream (and what it still holds) on every exit
  fifostream* stream = link_to_device.Attach(device, 2, false);
  if (!stream) return p;
  uint64_t capacity;
  {
    scopedlock hold(&device->PlaybackLock());
    lock_takes.fetch_add(1);
    capacity = stream->GetCapacity();
  }
  const uint64_t flush = capacity / 2;
  samples.clear();
  samples.reserve(capacity / 4 + 2);
  pending_us = 0;
  range_start = GetSelectionStart();
  range_end = GetSelectionEnd();
  range_start_index = TimeToSample(range_start);
  range_end_index = TimeToSample(range_end);
  range_length = range_end - range_start;
  sample_time = position.load();
  sample_counter = TimeToSample(sample_time);
  const int64_t last = TimeToSample(Duration());
  bool played_out = false;  // the run reached the end of what it plays: the device may finish it
  while (!StopWanted()) {
    if (ApplySeek()) sample_counter = TimeToSample(position.load());
    sample_time = SamplesToTime(sample_counter) + 1;
    // Set once per frame while it holds already: stored only when it changes (the same for looping).
    if (playing.load(std::memory_order_relaxed) != 1) playing.store(1);
    if (sample_counter > last) {
      played_out = samples.empty() || PushSamples(device, stream);
      break;
    }
    if (samples.size() * 4 > flush) {
      if (!PushSamples(device, stream)) break;
      UpdatePosition(device, stream, true);
    }
    fetched_time.store(sample_time, std::memory_order_release);
    int32_t* frame = reader->GetSampleFrameAt(sample_time);
    if (!frame) {
      played_out = samples.empty() || PushSamples(device, stream);
      break;
    }
    if (command.load() == SA_CMD_PAUSE) return position.load();
    if (StopWanted() || command.load() == SA_CMD_STOP) break;
    samples.push_back(frame[0]);
    samples.push_back(channels > 1 ? frame[1] : frame[0]);  // a mono file plays on both outputs
    AdvanceSample();
    UpdatePosition(device, stream, sample_counter % kPositionFrames == 0);
    if (sample_counter > range_end_index && range_end - range_start < 1000000) {
      played_out = samples.empty() || PushSamples(device, stream);
      break;
    }
  }
  // A pause while the last samples play keeps the place, as a pause anywhere else does; the place counts
  // what is still queued from the start of that wait.
  if (played_out) {
    UpdatePosition(device, stream, true);
    if (WaitForDrain(device, stream) && command.load() == SA_CMD_PAUSE) return position.load();
  }
  return GetSelectionStart();
}

// ---- the workers --------------------------------------------------------------------------------------

void showaudio::StartWorkers() {
  attached_gui.store(GetGui());
  // Each worker is started on its own: one that still runs is not started twice (K_EXISTS).
  player.Start([this](std::stop_token) {
    set_thread_priority(nullptr, 3);
    PlayerLoop();
  });
  opener.Start([this](std::stop_token) { OpenerLoop(); });
}

bool showaudio::StopWorkers(int32_t ms) {
  stop_request.store(true);
  abort_flag.store(true);  // a running analysis ends too
  player.RequestStop();
  opener.RequestStop();
  auto ended = [this] { return ThreadCount() == 0; };
  if (!poll_until(ended, kAnswerStep, std::chrono::milliseconds(ms < 0 ? 10000 : ms))) {
    if (ms >= 0) return false;
    // Freeing the player under a running worker would corrupt memory: report it and wait on. Every
    // wait of the workers ends on the stop request, so this does not last.
    diag_eprintf("audio player: a worker has not ended after 10 s\n");
    poll_until(ended, kAnswerStep, no_deadline);
  }
  player.Stop();
  opener.Stop();
  return true;
}
