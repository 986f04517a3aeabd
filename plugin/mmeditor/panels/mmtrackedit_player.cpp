// mmtrackedit: the playback worker. One thread per panel polls every 100 ms for a play request,
// renders up to 30 seconds of the bound item into the panel's play buffer and streams the buffer to
// the chosen audio device.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fifostream.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/reader_pool.h"
#include "sos/vekpix/mutex.h"

namespace {

constexpr int32_t kPollMilliseconds = 100;
// How often a full device stream or a drain is looked at.
constexpr std::chrono::milliseconds kRoomStep{5};
constexpr int64_t kProgressFrames = 4096;

}  // namespace

// Serialises the workers' start and the panels' binding (how it nests: project/project_locks.h).
mutex& trackedit_player_lock() {
  // Never destroyed: a worker may take it while the program ends.
  static mutex* lock = new mutex;
  return *lock;
}

int64_t time_to_sample_index(ticks t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * kPlayFramesPerSecond / 1000000);
}

void mmtrackedit::PlaybackLoop() {
  worker_busy.store(false);
  while (!worker_stop.load()) {
    if (play_request.load() > 0) {
      // Busy before the request is taken: from Play on, a request or a busy worker says a playback is
      // under way until it has ended.
      worker_busy.store(true);
      play_request.store(0);
      RenderAndPlay();
      job_item.Release();
      set_thread_priority(nullptr, 0);
      redraw_pending.store(true);
    }
    play_request.store(0);
    rendering.store(false);
    worker_busy.store(false);
    // Play and Stop wake it; so does the stop of the worker.
    if (!worker_stop.load() && play_request.load() <= 0) player_thread.Wait(worker::kUntilWoken);
  }
}

bool mmtrackedit::Fill(timevanda* item, mmstreamio* reader, ticks from, ticks to, bool* complete) {
  *complete = false;
  rendering.store(true);
  play_buffer.clear();
  if (play_request.load() != 0) return false;
  const int64_t s = time_to_sample_index(from), e = time_to_sample_index(to);
  // The tree is rendered by one pass at a time: preview, export or this filling.
  scopedlock tree(editor ? &editor->RenderLock() : nullptr);
  // A reader read here frame by frame stays open for the filling (reader_pool.h).
  pooled_hold hold(reader);
  render_request request;
  render_count.fetch_add(1);
  // The sound comes in blocks that end at the progress points: the item's as one block, a reader's
  // frame by frame; it ends before the first time that has none.
  constexpr int32_t kValues = static_cast<int32_t>(kPlayFrameBytes / sizeof(int32_t));
  const int32_t c = reader ? 0 : item->AudioBlockChannels();
  // A mono file sounds in both channels, as the clip's sound does in the mix.
  const bool mono = reader && reader->AudioChannels() == 1;
  std::vector<ticks> times(static_cast<size_t>(kProgressFrames));
  std::vector<int32_t> block(static_cast<size_t>(kProgressFrames) * static_cast<size_t>(std::max(c, kValues)));
  std::vector<uint8_t> sounded(static_cast<size_t>(kProgressFrames));
  int32_t frame[kValues] = {};
  int64_t i = s;
  while (i < e) {
    const int32_t n = static_cast<int32_t>(std::min(e, (i / kProgressFrames + 1) * kProgressFrames) - i);
    for (int32_t j = 0; j < n; j++)
      times[static_cast<size_t>(j)] = static_cast<ticks>(static_cast<__int128>(i + j) * 1000000 / kPlayFramesPerSecond) + 1;
    int32_t sounding = n;
    if (reader) {
      for (int32_t j = 0; j < n && sounding == n; j++) {
        const int32_t* f = reader->GetSampleFrameAt(times[static_cast<size_t>(j)]);
        int32_t* to = block.data() + static_cast<size_t>(j) * kValues;
        if (!f)
          sounding = j;
        else if (mono)
          std::fill_n(to, kValues, f[0]);
        else
          std::copy_n(f, kValues, to);
      }
    } else {
      item->GetAudioBlock(&request, times.data(), n, block.data(), sounded.data());
      sounding = static_cast<int32_t>(std::find(sounded.begin(), sounded.begin() + n, uint8_t{0}) - sounded.begin());
    }
    const int32_t stride = reader ? kValues : c;
    for (int32_t j = 0; j < sounding; j++) {
      const int32_t* f = block.data() + static_cast<size_t>(j) * stride;
      for (int32_t k = 0; k < kValues; k++) frame[k] = k < stride ? f[k] : 0;
      const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
      play_buffer.insert(play_buffer.end(), bytes, bytes + kPlayFrameBytes);
    }
    if (sounding < n) {
      if (play_buffer.empty()) return false;
      i += sounding;
      break;
    }
    if (i % kProgressFrames == 0) {
      if (play_request.load() != 0) return false;
      buffered_seconds.store(static_cast<double>(times[static_cast<size_t>(n - 1)] - from) / 1e6);
      os_sleep(1);
    }
    i += n;
    if (play_request.load() != 0) break;
  }
  *complete = i >= e;
  return true;
}

int32_t mmtrackedit::RenderAndPlay() {
  played_frames.store(0);
  VEES* line = GetSelectionStrip();
  if (!line) return 1;
  redraw_pending.store(true);
  worker_busy.store(true);
  render_request request;
  // The item stays alive for the whole job, whatever the gui does with the project meanwhile.
  timevanda* item = GetTrackItem();
  if (!item || job_item.Attach(item, "timevanda") != K_OK) return 1;
  // The sound is prepared and rendered in one hold of the render lock: the preparation keeps the
  // sounding items below this one, which an edit waiting meanwhile may only take out once the buffer is
  // full.
  scopedlock tree(editor ? &editor->RenderLock() : nullptr);
  if (item->PrepareAudio(&request, 2) != K_OK) return 1;
  try {
    play_buffer.reserve(static_cast<size_t>(kPlayBufferBytes));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  mmstreamio* reader = item->GetAudioReader();
  ticks from = request_from.load();
  ticks to = std::min(trackedit::saturating_add(from, kPlayMaximumSpan), request_view_end.load());
  if (from >= to) return 1;
  if (reader) {
    from = item->ToContentTime(from);
    to = item->ToContentTime(to);
  }
  if (!(item == cached_item && from == cached_from && to == cached_to)) {
    bool complete = false;
    if (!Fill(item, reader, from, to, &complete)) {
      rendering.store(false);
      return 1;
    }
    if (complete) {
      cached_item = item;
      cached_from = from;
      cached_to = to;
    }
  }
  tree.Release();
  rendering.store(false);
  play_request.store(0);
  set_thread_priority(nullptr, 1);

  audiodevice* device = device_choice ? device_choice->GetCurrentDevice() : nullptr;
  if (play_buffer.size() < static_cast<size_t>(kPlayFrameBytes) || !device) return 1;
  audio_stream_link link;
  fifostream* stream = link.Attach(device, 2, false);
  if (!stream) return 1;
  const size_t whole = play_buffer.size() / kPlayFrameBytes * kPlayFrameBytes;
  size_t at = 0;
  int64_t handed = 0;
  // The stream's ring is shared with the device's service thread, which reads it under the device's
  // playback lock: it is measured and filled under that lock too.
  mutex& shared = device->PlaybackLock();
  while (play_request.load() == 0 && at < whole) {
    uint64_t room = 0;
    {
      scopedlock hold(&shared);
      room = stream->GetFree() / kPlayFrameBytes * kPlayFrameBytes;
      if (room > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(room, whole - at));
        if (stream->PushUnchecked(play_buffer.data() + at, n) != K_OK) break;
        at += n;
        handed += static_cast<int64_t>(n) / kPlayFrameBytes;
      }
    }
    if (room == 0)
      poll_until([this] { return play_request.load() != 0; }, kRoomStep,
                       std::chrono::milliseconds(kPollMilliseconds));  // room or a request: looked at again
  }
  // The stream is let go once the device has taken what was handed to it (or at a stop), so the end
  // of the sound is not cut off.
  auto drained = [&] {
    scopedlock hold(&shared);
    return stream->GetFill() == 0;
  };
  poll_until([&] { return play_request.load() != 0 || worker_stop.load() || drained(); }, kRoomStep,
                   no_deadline);  // the device takes it, or a request or the stop ends the wait
  played_frames.store(handed);
  return at >= whole ? 0 : 1;
}

void mmtrackedit::EnablePlayback(bool on) {
  if (device_choice) device_choice->SetEnabled(on);
  if (play_toggle) {
    play_toggle->SetEnabled(on);
    play_toggle->SetState(!(on && !worker_busy.load()));
  }
  play_request.store(-1);
  if (!on)
    for (sprite* s : {sprite_pos, sprite_sel})
      if (s) s->active = false;
  StopAndWait();
}

void mmtrackedit::StopAndWait() {
  if (!worker_busy.load()) return;
  play_request.store(-1);
  player_thread.Wake();
  poll_until([this] { return !worker_busy.load() || !player_thread.IsRunning(); }, kRoomStep, no_deadline);
}

kresult mmtrackedit::Play() {
  VEES* line = GetSelectionStrip();
  if (!line || !GetTrackItem() || worker_busy.load() || !worker_started.load()) return K_FAIL;
  request_from.store(line->GetCurrentTime());
  request_view_end.store(view_end);
  play_request.store(1);
  player_thread.Wake();
  // The status line says where the sound goes: the device, and its file when it plays into one.
  if (audiodevice* device = device_choice ? device_choice->GetCurrentDevice() : nullptr; device && editor) {
    object* name = device->GetMember("Name");
    const std::string words = std::string("playing on \"") + (name && name->HasText() ? name->GetText() : "") + "\"";
    kstring line_text;
    playback_status_line(device, words.c_str(), &line_text);
    editor->SetStatus(line_text.GetText());
    play_status.SetText(line_text.GetText());
    play_status_shown = true;
  }
  return K_OK;
}

void mmtrackedit::Stop() {
  play_request.store(-1);
  player_thread.Wake();
}

void mmtrackedit::StopWorker() {
  worker_stop.store(true);
  play_request.store(-1);
  player_thread.Stop(std::chrono::milliseconds(30000));
  worker_started.store(false);
  worker_busy.store(false);
}
