// document_audiopeek: the peak document of one media file (peaks at one or two resolutions and ten band
// levels per channel every 10 ms), its ".qx7peek" cache file beside the media file, and its drawings.
#include "plugin/showaudio/i_document_audiopeek.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kernel.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/band_analyser.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/open_aside.h"
#include "sos/vekpix/media/peak_level.h"
#include "sos/vekpix/media/reader_pool.h"
#include "sos/vekpix/media/sample_frame.h"

namespace {

constexpr int64_t kRate = 48000;

void yield_1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

uint8_t alpha_of(argb c) { return static_cast<uint8_t>(c >> 24); }

// The magnitude of a sample, the most negative one counting as the largest positive one.
int32_t magnitude(int32_t s) { return s == INT32_MIN ? INT32_MAX : (s < 0 ? -s : s); }

void blend_at(pixelimage* img, int32_t x, int32_t y, argb colour, int alpha) {
  blend_pixel_opaque(&colour, reinterpret_cast<uint8_t*>(img->Row(y) + x), alpha);
}

// Blends the rows [y0, y1) of the columns [x0, x1), each clipped to the image.
void blend_box(pixelimage* img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, argb colour, int alpha) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, img->width);
  y1 = std::min(y1, img->height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) blend_at(img, x, y, colour, alpha);
}

// A reader that gives its file's frames one after another at a rate of their own (the platform player
// and the AVI reader do), stepped through on the analysis's 48 kHz time base: frame n is the file's
// frame n × rate / 48,000, the one at or before n's time, as the WAV reader steps its own frames. So
// every frame lands at its time whatever the rate, and a sound gives the same peaks through any reader.
// A frame the reader does not give is none here either.
class frames_on_48k : public media_node {
 public:
  frames_on_48k(mmstreamio* reader, int64_t rate)
      : rate_(rate), channels_(std::clamp(reader->AudioChannels(), 1, SAMPLE_FRAME_CHANNELS)) {
    source = reader;
  }
  void Rewind() override {
    media_node::Rewind();
    next_ = read_ = 0;
    held_ = false;
  }
  int32_t* NextSampleFrame() override {
    const auto want = static_cast<int64_t>(static_cast<__int128>(next_++) * rate_ / kRate);
    if (read_ <= want) {
      const int32_t* f = nullptr;
      // The frames stepped over (above 48 kHz) are read and dropped: the reader goes in order.
      for (; read_ <= want; ++read_) f = source->NextSampleFrame();
      held_ = f != nullptr;
      if (held_) std::memcpy(current_sample.value, f, sizeof(int32_t) * static_cast<size_t>(channels_));
    }
    return held_ ? current_sample.value : nullptr;
  }

 private:
  int64_t rate_;
  int32_t channels_;
  int64_t next_ = 0, read_ = 0;  // the next frame handed out; the reader's frames read
  bool held_ = false;            // the reader gave the frame last read
};

}  // namespace

// ---- document_audiopeek -----------------------------------------------------------------------------

document_audiopeek::document_audiopeek() {
  for (int32_t c = 0; c < 16; ++c) {
    range_low[c] = 0;
    range_high[c] = 255;
  }
}

const char* document_audiopeek::GetDefaultExtension() { return PEAK_CACHE_EXTENSION; }

mmstreamio* document_audiopeek::GetSource() {
  const background_state s = BackgroundState();
  if (s == BACKGROUND_RUNNING || s == BACKGROUND_FAILED) return nullptr;
  return source_owner.GetCount() > 0 ? source : nullptr;
}

void document_audiopeek::CloseSource() {
  if (source != nullptr && source_owner.GetCount() > 0) source->Close();
  source_owner.Clear();
  source = nullptr;
  duration = 0;
  channels = 0;
  progress.store(0.0);
}

mmstreamio* document_audiopeek::OpenSource(const char* path, const std::atomic<bool>* abort) {
  if (GetSource() != nullptr) return source;
  if (path == nullptr || path[0] == 0) return nullptr;
  // A source is analysed at 48 kHz over its whole duration: a rate no audio of ours has makes a short
  // file claim hours (and a cache many times its size), and is refused whatever reader took it.
  auto playable = [](mmstreamio* m) { return m->AudioSampleRate() >= MEDIA_MIN_SAMPLE_RATE; };
  // Each open runs aside, given up on an abort: a file may take long to open, or never.
  auto aborted = [abort] { return abort != nullptr && abort->load(); };
  reader_open_fn first = [p = std::string(path)](ownedarray* o) -> mmstreamio* {
    mmstreamio* m = open_audio_file(o, p.c_str());
    return m != nullptr && m->SampleAccess() == m && m->OpenAudio(p.c_str()) == 0 ? m : nullptr;
  };
  mmstreamio* r = open_reader_aside(&source_owner, first, aborted);
  if (r != nullptr && r->HasAudio() && r->Duration() != 0 && r->AudioChannels() != 0 && playable(r)) {
    source = r;
    source_open = first;
    duration = r->Duration();
    channels = r->AudioChannels();
    return r;
  }
  CloseSource();
  if (aborted()) return nullptr;
  // The companion: the path with ".wav" appended (or the path itself when it is a WAV file already).
  std::string second = path;
  if (!ends_with_nocase(path, ".wav")) second += ".wav";
  reader_open_fn companion = [second](ownedarray* o) -> mmstreamio* {
    mmstreamio* m = create_media_reader(o, second.c_str(), nullptr);
    return m != nullptr && m->OpenAudio(second.c_str()) == 0 ? m : nullptr;
  };
  r = open_reader_aside(&source_owner, companion, aborted);
  if (r != nullptr && r->Duration() != 0 && r->AudioChannels() != 0 && playable(r)) {
    source = r;
    source_open = companion;
    duration = r->Duration();
    channels = r->AudioChannels();
    return r;
  }
  CloseSource();
  // A file the system refused (no descriptor left) is counted, for the program to say.
  if (!aborted()) (void)media_refusal_of(path);
  return nullptr;
}

bool document_audiopeek::CacheIsFresh(const char* media_file, const char* cache_path) {
  struct stat media {}, peaks {};
  if (::stat(media_file, &media) != 0 || ::lstat(cache_path, &peaks) != 0) return false;
  // A link or anything but a plain file in the cache's place is never read (it is replaced when written).
  if (!S_ISREG(peaks.st_mode)) return false;
  if (peaks.st_mtim.tv_sec < media.st_mtim.tv_sec ||
      (peaks.st_mtim.tv_sec == media.st_mtim.tv_sec && peaks.st_mtim.tv_nsec < media.st_mtim.tv_nsec))
    return false;
  // The layout follows from the media file's channels and duration: every peak section whole, and the
  // band records whole up to the last, which a writer may have left out (its step never closed).
  auto fits = [this](int64_t bytes) {
    int64_t level_bytes = 0;
    for (int32_t i = 0; i < cache.LevelCount(); ++i) level_bytes += cache.Level(i)->SizeBytes();
    const int64_t band = bytes - level_bytes;
    const int64_t record = static_cast<int64_t>(cache.Channels()) * 10, full = cache.BandDataSize();
    return record > 0 && band <= full && band >= full - record && band % record == 0;
  };
  const auto size = static_cast<int64_t>(peaks.st_size);
  if (fits(size)) return true;
  // Or the cache of a sound that ended before the length the file claims: cut after the band steps that
  // hold the sound, its size tells its length, and the cache is made ready for that length. A cache of
  // any other size is not this file's: it is analysed and written anew.
  const int64_t cut = peak_cache::CutLengthOfFile(channels, duration, size);
  return cut > 0 && cache.Init(channels, cut) == VX_OK && fits(size);
}

int64_t document_audiopeek::SoundEnd() {
  const int64_t frames = source != nullptr ? source->SoundFramesHeld() : -1;
  const int64_t rate = source != nullptr ? source->AudioSampleRate() : 0;
  return frames >= 0 && rate > 0 ? peak_muldiv_ceil(frames, 1000000, rate) : -1;
}

kresult document_audiopeek::Analyse(const std::atomic<bool>* abort) {
  // A pass over the claimed length gives way to one over the cut length as soon as the reader finds its
  // sound ending before the claim's last band step; that pass runs to its end.
  for (int64_t length = duration;;) {
    int64_t cut = 0;
    if (AnalysePass(abort, length, &cut) != K_OK) return K_FAIL;
    if (cut == 0) return K_OK;
    length = cut;
    if (cache.Init(channels, length) != VX_OK) return K_FAIL;
  }
}

kresult document_audiopeek::AnalysePass(const std::atomic<bool>* abort, int64_t length, int64_t* cut) {
  band_analyser analyser;
  // A reader that does not step through its file at 48 kHz itself is stepped so.
  const int64_t rate = source->NextSampleFrameRate();
  std::optional<frames_on_48k> stepped;
  if (rate >= MEDIA_MIN_SAMPLE_RATE && rate != kRate) stepped.emplace(source, rate);
  analyser.source = stepped ? static_cast<media_node*>(&*stepped) : source;
  analyser.SetLookAhead(true);
  analyser.Rewind();
  const int64_t total = peak_muldiv(length, kRate, 1000000);
  // The frames go to the levels in runs within one 10 ms step (480 frames); a step's first frame goes
  // alone, so that the band levels it closes hold exactly the frames up to it.
  constexpr int64_t kStepFrames = PEAK_BAND_STEP_US * kRate / 1000000;
  std::vector<int32_t> silence;
  for (int64_t i = 0; i < total;) {
    if (abort->load(std::memory_order_relaxed)) return K_FAIL;
    // The reader knows where its sound ends once its reading meets the file's end (the analyser reads a
    // block ahead), or from the start: a claim the sound falls short of is not read on in silence.
    if (const int64_t end = SoundEnd(); end >= 0) {
      *cut = peak_cache::CutLengthFor(end, length);
      if (*cut > 0) return K_OK;
    }
    const int64_t step_end = std::min(total, (i / kStepFrames + 1) * kStepFrames);
    for (int64_t want = i % kStepFrames == 0 ? 1 : step_end - i; want > 0;) {
      int32_t got = 0;
      const int32_t* frames = analyser.NextSampleFrames(static_cast<int32_t>(want), &got);
      if (frames == nullptr || got < 1) {
        // A frame the analyser does not give: silence in its place.
        silence.assign(static_cast<size_t>(channels), 0);
        frames = silence.data();
        got = 1;
      }
      cache.AddSampleFrames(i, got, kRate, frames, &analyser);
      i += got;
      want -= got;
    }
    progress.store(static_cast<double>(i) * 0.9 / static_cast<double>(total));
  }
  // The last bucket of every level and the last band step are kept too.
  cache.Finish(&analyser);
  return K_OK;
}

kresult document_audiopeek::OpenPeaks(const char* path, const std::atomic<bool>* abort) {
  CloseSource();
  if (path == nullptr || path[0] == 0) return K_BADARG;
  scopedlock hold(&lock);
  OpenSource(path, abort);
  if (cache.Init(channels, duration) != 0) {
    CloseSource();
    return K_FAIL;
  }
  for (int32_t c = 0; c < 16; ++c) {
    range_low[c] = 0;
    range_high[c] = 255;
  }
  const std::string cache_path = std::string(path) + PEAK_CACHE_EXTENSION;
  if (CacheIsFresh(path, cache_path.c_str()) && cache.LoadFile(cache_path.c_str()) == 0) {
    Complete();
    return K_OK;
  }
  if (abort == nullptr) return K_FAIL;
  // A failed load may have left part of a level behind: the analysis starts every table afresh.
  if (cache.Init(channels, duration) != 0) {
    CloseSource();
    return K_FAIL;
  }
  if (Analyse(abort) != K_OK) return K_FAIL;
  // Written to a temporary file that then replaces the cache (a link in its place is replaced, not
  // followed); a cache that cannot be written leaves the complete data in memory.
  (void)cache.SaveFile(cache_path.c_str());  // a cache that cannot be written leaves the data in memory
  Complete();
  return K_OK;
}

void document_audiopeek::ParkSource() {
  if (source == nullptr || !source_open) return;
  ownedarray taken;
  while (rootobject* o = source_owner.PopFirst()) (void)taken.PushOrDelete(o);
  if (mmstreamio* parked = adopt_pooled_reader(&source_owner, &taken, source, source_open)) {
    source = parked;
    return;
  }
  // Not parked: the source stays open as it was.
  while (rootobject* o = taken.PopFirst()) (void)source_owner.PushOrDelete(o);
}

void document_audiopeek::Complete() {
  ParkSource();
  // In the background the document answers as complete from here on: whoever sees the progress at 1 finds
  // the source there too.
  if (opening_on_worker) background.store(BACKGROUND_COMPLETE, std::memory_order_release);
  progress.store(1.0);
}

namespace {

std::atomic<uint64_t>& opens_ended() {
  static std::atomic<uint64_t> count{0};
  return count;
}

}  // namespace

uint64_t audio_peek_opens_ended() { return opens_ended().load(); }

// The opens in the background of every document: a queue of the documents whose bodies wait for a
// thread, served by at most kThreads threads. A thread is made when a body is queued and fewer run, and
// its loop ends as soon as the queue is empty: what the opens cost follows the opens under way, never
// the number of documents. A thread whose loop has ended is joined when its place is taken again or a
// document is stopped (the kernel's end stops every one), so no more than kThreads threads are ever
// made or kept. Only the threads touch a queued document's source; a cancel that takes one out of the
// queue ends its open itself.
struct document_audiopeek::open_queue {
  static constexpr int32_t kThreads = 2;

  std::mutex lock;
  std::condition_variable body_ended;
  std::deque<document_audiopeek*> waiting;
  // Per place: its thread, whether the thread's loop runs, the document whose body it runs (null
  // between bodies) and the thread's id while the loop runs.
  std::thread threads[kThreads];
  bool alive[kThreads] = {};
  document_audiopeek* running[kThreads] = {};
  std::thread::id thread_of[kThreads];

  static open_queue& Get() {
    static auto* q = new open_queue();  // never destroyed: a thread may end after the statics
    return *q;
  }

  // Queues the document's body, making a thread when fewer than kThreads loops run; false when none
  // runs and no thread could be made (the document is then not queued).
  bool Add(document_audiopeek* doc) {
    std::lock_guard<std::mutex> hold(lock);
    waiting.push_back(doc);
    for (int32_t t = 0; t < kThreads; ++t) {
      if (alive[t]) continue;
      // The place's former thread has left its loop and touches nothing more: it ends at once.
      if (threads[t].joinable()) threads[t].join();
      try {
        threads[t] = std::thread(&open_queue::Serve, this, t);
        alive[t] = true;
      } catch (const std::system_error&) {
      }
      break;
    }
    if (std::find(std::begin(alive), std::end(alive), true) != std::end(alive)) return true;
    waiting.pop_back();
    return false;
  }

  // Takes the document's body out of the queue: true when it waited there (it will not run).
  bool Withdraw(document_audiopeek* doc) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = std::find(waiting.begin(), waiting.end(), doc);
    if (it == waiting.end()) return false;
    waiting.erase(it);
    return true;
  }

  // Waits until no other thread runs the document's body (the body's own thread, which may destroy the
  // document from inside, does not wait for itself), then joins the threads whose loops have ended. A
  // body that does not end in time is reported and still waited for: it runs on the document.
  void WaitForBody(document_audiopeek* doc) {
    auto runs_elsewhere = [&] {
      for (int32_t t = 0; t < kThreads; ++t)
        if (running[t] == doc && thread_of[t] != std::this_thread::get_id()) return true;
      return false;
    };
    std::unique_lock<std::mutex> hold(lock);
    if (!body_ended.wait_for(hold, std::chrono::seconds(5), [&] { return !runs_elsewhere(); })) {
      diag_print("a peak document's open did not stop in time; it is waited for\n");
      body_ended.wait(hold, [&] { return !runs_elsewhere(); });
    }
    // Threads whose loops have ended are joined (never the caller's own, whose loop runs).
    for (int32_t t = 0; t < kThreads; ++t)
      if (!alive[t] && threads[t].joinable()) threads[t].join();
  }

  // A thread: the queued bodies, one after another, until none is left. The thread never touches a
  // document after its body has returned (the body may have let it go).
  void Serve(int32_t t) {
    notify_media_modules_thread_start();
    std::unique_lock<std::mutex> hold(lock);
    thread_of[t] = std::this_thread::get_id();
    while (!waiting.empty()) {
      document_audiopeek* doc = waiting.front();
      waiting.pop_front();
      running[t] = doc;
      hold.unlock();
      doc->RunBackgroundOpens();
      hold.lock();
      running[t] = nullptr;
      body_ended.notify_all();
    }
    alive[t] = false;
    thread_of[t] = std::thread::id();
  }
};

kresult document_audiopeek::OpenPeaksInBackground(const char* path, bool analyse) {
  if (path == nullptr || path[0] == 0) return K_BADARG;
  std::lock_guard<std::mutex> hold(request_lock);
  if (BackgroundState() == BACKGROUND_COMPLETE) return K_OK;
  // The open under way serves the request unless it was cancelled, or only loads a cache and now an
  // analysis is wanted (it is asked for after it then).
  const bool served = BackgroundState() == BACKGROUND_RUNNING && body_active && !asked && !cancel.load() &&
                      (running_analyse || !analyse);
  if (served) return K_STARTED;
  request_path = path;
  request_analyse = analyse || (asked && request_analyse);
  asked = true;
  cancel.store(false);
  background.store(BACKGROUND_RUNNING, std::memory_order_release);
  if (body_active) return K_STARTED;  // the body takes it up before it ends
  body_active = true;
  if (!open_queue::Get().Add(this)) {
    body_active = asked = false;
    background.store(BACKGROUND_FAILED, std::memory_order_release);
    return K_FAIL;
  }
  return K_STARTED;
}

void document_audiopeek::RunBackgroundOpens() {
  for (;;) {
    std::string path;
    bool analyse = false;
    {
      std::lock_guard<std::mutex> hold(request_lock);
      if (!asked) {
        body_active = false;
        return;
      }
      asked = false;
      path = request_path;
      analyse = running_analyse = request_analyse;
    }
    // An open cancelled before it began ends as one cancelled on its way.
    opening_on_worker = true;
    const kresult r = cancel.load() ? K_FAIL : OpenPeaks(path.c_str(), analyse ? &cancel : nullptr);
    opening_on_worker = false;
    // Without peaks the file is not held open: a failed or cancelled open leaves nothing behind.
    if (r != K_OK) CloseSource();
    {
      std::lock_guard<std::mutex> hold(request_lock);
      if (r == K_OK) asked = false;  // complete peaks answer whatever was asked meanwhile
      if (!asked) background.store(r == K_OK ? BACKGROUND_COMPLETE : BACKGROUND_FAILED, std::memory_order_release);
    }
    opens_ended().fetch_add(1);
  }
}

void document_audiopeek::EndWithdrawnOpen() {
  CloseSource();
  {
    std::lock_guard<std::mutex> hold(request_lock);
    // Asked again since the cancel: the body is queued anew.
    if (!asked || !open_queue::Get().Add(this)) {
      body_active = asked = false;
      background.store(BACKGROUND_FAILED, std::memory_order_release);
    }
  }
  opens_ended().fetch_add(1);
}

void document_audiopeek::CancelBackgroundOpen() {
  bool withdrawn = false;
  {
    std::lock_guard<std::mutex> hold(request_lock);
    cancel.store(true);
    // A body still waiting for a thread never runs: the open ends here, as the body would end it.
    if (body_active && open_queue::Get().Withdraw(this)) {
      withdrawn = true;
      asked = false;
    }
  }
  if (withdrawn) EndWithdrawnOpen();
}

void document_audiopeek::StopOwnThreads() {
  CancelBackgroundOpen();
  open_queue::Get().WaitForBody(this);
  base::StopOwnThreads();
}

document_audiopeek::~document_audiopeek() {
  CancelBackgroundOpen();
  open_queue::Get().WaitForBody(this);
  CloseSource();
}

void document_audiopeek::SetChannelRange(int32_t channel, uint8_t low, uint8_t high) {
  const int32_t c = channel < 0 ? 0 : channel > 15 ? 15 : channel;
  if (WorkerBusy()) return;  // the worker holds the lock; it sets every range back when it starts anyway
  scopedlock hold(&lock);
  range_high[c] = high;
  range_low[c] = std::min(low, high);
}

// ---- peaks ------------------------------------------------------------------------------------------

kresult document_audiopeek::GetPeaks(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf, int32_t len) {
  if (WorkerBusy()) return K_FAIL;  // never waits for the worker's analysis
  scopedlock hold(&lock);
  return PeaksOf(reader, start, end, buf, len);
}

kresult document_audiopeek::PeaksOf(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf, int32_t len) {
  auto part = [&](int64_t from, int64_t to, uint8_t* out, int64_t bytes) {
    if (bytes == 0) return K_OK;
    if (cache.GetPeaks(from, to, out, static_cast<int32_t>(bytes)) == VX_OK) return K_OK;
    return PeaksFromSamples(reader, from, to, out, static_cast<int32_t>(bytes));
  };
  const int64_t held = cache.Duration();
  const bool cut = progress.load() >= 1.0 && cache.LevelCount() > 0 && held < duration;
  if (!cut || end <= held) return part(start, end, buf, len);
  // The sound ended at held, before the length the file claims: the columns from there on are silence,
  // and the reader is not asked for them (it would read on through the claim's silence).
  const int32_t c = cache.Channels();
  if (buf == nullptr || len < 1 || c < 1 || len % c != 0 || start < 0 || start >= end) return K_FAIL;
  const int64_t n = len / c, span = end - start;
  // Column j covers [start + span × j / n, start + span × (j + 1) / n); the first m begin before held.
  auto column = [&](int64_t j) { return start + peak_muldiv(span, j, n); };
  const int64_t m = start >= held ? 0 : std::min(n, peak_muldiv_ceil(held - start, n, span));
  std::fill(buf + m * c, buf + len, uint8_t{0});
  if (m == 0) return K_OK;
  // The columns that end by held in one piece; one that reaches past it, over its part up to held.
  const int64_t whole = column(m) <= held ? m : m - 1;
  if (part(start, column(whole), buf, whole * c) != K_OK) return K_FAIL;
  return whole == m ? K_OK : part(column(whole), held, buf + whole * c, c);
}

kresult document_audiopeek::PeaksFromSamples(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf,
                                             int32_t len) {
  if (reader == nullptr || !reader->IsOpenForReading()) return K_FAIL;
  const int32_t c_count = reader->AudioChannels();
  const int64_t d = reader->Duration();
  const int32_t rate = reader->AudioSampleRate();
  if (c_count < 1 || c_count > 16 || d < 5 || rate < 400 || end - start < 5 || buf == nullptr || len < 1 ||
      start < 0 || start >= end || end > d || len % c_count != 0)
    return K_FAIL;
  const int64_t w = peak_muldiv(d, kRate, 1000000);
  const int64_t n = len / c_count;
  const int64_t s = peak_muldiv(w, start, d), e = peak_muldiv(w, end, d);
  if (e - s >= n) {
    for (int64_t j = 0; j < n; ++j) {
      const int64_t k0 = std::max<int64_t>(0, s + peak_muldiv(e - s, j, n));
      const int64_t k1 = std::min<int64_t>(w, s + peak_muldiv(e - s, j + 1, n));
      for (int32_t c = 0; c < c_count; ++c) magnitudes[c] = 0;
      for (int64_t k = k0; k < k1; ++k) {
        const int32_t* f = reader->GetSampleFrameAt(k * 1000000 / kRate);
        if (f == nullptr) continue;
        for (int32_t c = 0; c < c_count; ++c) magnitudes[c] = std::max(magnitudes[c], magnitude(f[c]));
      }
      for (int32_t c = 0; c < c_count; ++c) buf[j * c_count + c] = static_cast<uint8_t>(magnitudes[c] >> 23);
    }
  } else {
    for (int64_t i = 0; i < n; ++i) {
      const int32_t* f = reader->GetSampleFrameAt(start + peak_muldiv(end - start, i, n));
      for (int32_t c = 0; c < c_count; ++c)
        buf[i * c_count + c] = f != nullptr ? static_cast<uint8_t>(magnitude(f[c]) >> 23) : 0;
    }
  }
  yield_1ms();
  return K_OK;
}

// ---- drawing ----------------------------------------------------------------------------------------

kresult document_audiopeek::DrawProgress(pixelimage* img) {
  if (img == nullptr || img->pixels == nullptr || img->width < 1 || img->height < 1) return K_FAIL;
  const int32_t split = static_cast<int32_t>(std::clamp(img->width * progress.load(), 0.0, double(img->width)));
  for (int32_t y = 0; y < img->height; ++y) {
    argb* row = img->Row(y);
    std::fill(row, row + split, wave_fg);
    std::fill(row + split, row + img->width, wave_bg);
  }
  return K_OK;
}

kresult document_audiopeek::DrawWaveform(mmstreamio* reader, pixelimage* img, int64_t view_start, int64_t view_end,
                                         int64_t position, int64_t sel_start, int64_t sel_end,
                                         int32_t* position_column, const int64_t* second_position) {
  // A view never waits for an analysis under way.
  if (WorkerBusy() || progress.load() < 1.0) return DrawProgress(img);
  scopedlock hold(&lock);
  if (img == nullptr || img->pixels == nullptr || img->width <= 0 || img->height <= 0 || reader == nullptr ||
      reader->AudioChannels() < 1 || cache.LevelCount() < 1)
    return K_FAIL;
  const int64_t W = img->width, H = img->height;
  const int32_t C = std::min(reader->AudioChannels(), 16);
  const int64_t D = reader->Duration();
  const int64_t span = view_end - view_start;
  if (span <= 0) return K_FAIL;

  // Selection columns [x1, x2).
  int64_t x1 = 0, x2 = W;
  if (sel_start - view_start >= span || sel_end - view_start <= 0) {
    x1 = x2 = 0;
  } else {
    if (sel_start > view_start) x1 = peak_muldiv(W, sel_start - view_start, span);
    if (sel_end < view_end) x2 = peak_muldiv(W, sel_end - view_start, span);
  }
  const bool selected_any = x1 < x2;
  argb mid = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t fg = (wave_fg >> shift) & 0xFF, bg = (wave_bg >> shift) & 0xFF;
    mid |= ((fg * 127 + bg * 128) >> 8) << shift;
  }
  mid |= 0x7Fu << 24;

  img->Fill(&wave_bg);
  if (selected_any) blend_box(img, int32_t(x1), int32_t(x2), 0, int32_t(H), wave_bg_selected, alpha_of(wave_bg_selected));
  yield_1ms();

  // The columns that show the file: R = [rx0, rx1).
  int64_t rx0 = 0, rx1 = W;
  int64_t vs = view_start, ve = view_end;
  if (vs < 0) {
    rx0 = std::min<int64_t>(W, peak_muldiv(W, -vs, span));
    vs = 0;
  }
  if (ve > D) {
    const int64_t keep = ve - vs > 0 ? peak_muldiv(rx1 - rx0, std::max<int64_t>(0, D - vs), ve - vs) : 0;
    rx1 = rx0 + keep;
    ve = D;
  }
  const int64_t wr = rx1 - rx0;
  if (wr <= 0 || ve <= vs) return K_FAIL;
  const int64_t want = wr * C;
  if (want > INT32_MAX) return K_FAIL;
  if (peak_buffer_size < want) {
    peak_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(want)]);
    peak_buffer_size = peak_buffer ? want : 0;
    if (!peak_buffer) return K_FAIL;
  }
  uint8_t* peaks = peak_buffer.get();
  if (PeaksOf(reader, vs, ve, peaks, int32_t(want)) != K_OK) return K_FAIL;

  for (int64_t j = 0; j < wr; ++j) {
    const int64_t x = rx0 + j;
    const argb colour = x >= x1 && x < x2 ? wave_fg_selected : wave_fg;
    const int alpha = alpha_of(colour);
    for (int32_t k = 0; k < C; ++k) {
      const int64_t t = k * H / C, h = (k + 1) * H / C - t;
      const int64_t X = peaks[j * C + k] * h / 255;
      if (X > 0) {
        for (int64_t y = t + (h - X) / 2, n = 0; n < X; ++n, ++y)
          if (y >= 0 && y < H) blend_at(img, int32_t(x), int32_t(y), colour, alpha);
      } else if (t + h / 2 < H) {
        blend_at(img, int32_t(x), int32_t(t + h / 2), colour, alpha);
      }
    }
  }

  for (int32_t k = 0; k < C; ++k) {
    const int64_t t = k * H / C, h = (k + 1) * H / C - t;
    if (h <= 0) continue;
    blend_box(img, int32_t(rx0), int32_t(rx1), int32_t(t), int32_t(t + 1), frame_colour, alpha_of(frame_colour));
    blend_box(img, int32_t(rx0), int32_t(rx1), int32_t(t + h - 1), int32_t(t + h), frame_colour, alpha_of(frame_colour));
    const int32_t low = range_low[k], high = range_high[k];
    int32_t a = 0, b = 0;
    if (low == 0 && high == 255) {
      continue;
    } else if (low == 0) {
      a = high, b = 255;
    } else if (high == 255 || high == low) {
      a = low, b = 255;
    } else {
      a = low, b = high;
    }
    if (a == b) continue;
    const int64_t half = h / 2, centre = t + half, ya = a * half / 255, yb = b * half / 255;
    const int64_t up0 = centre - yb, up1 = std::max(centre - ya, up0 + 1);
    const int64_t dn0 = centre + ya, dn1 = std::max(centre + yb, dn0 + 1);
    blend_box(img, int32_t(rx0), int32_t(rx1), int32_t(up0), int32_t(up1), mid, 127);
    blend_box(img, int32_t(rx0), int32_t(rx1), int32_t(dn0), int32_t(dn1), mid, 127);
  }

  // The markers are placed in image columns over the whole view, so that a view reaching past either
  // end of the file keeps them under the right time.
  auto column_of = [&](int64_t at, int64_t* column) {
    if (at - view_start < 0 || at - view_start >= span) return false;
    *column = static_cast<int64_t>(static_cast<double>(W) * static_cast<double>(at - view_start) / static_cast<double>(span));
    return true;
  };
  auto marker = [&](int64_t p, int32_t before, int32_t after) {
    for (int64_t x = p - before; x <= p + after; ++x) {
      if (x < rx0 || x >= rx1) continue;
      const argb colour = x == p ? wave_position_narrow : wave_position_wide;
      blend_box(img, int32_t(x), int32_t(x + 1), 0, int32_t(H), colour, alpha_of(colour));
    }
  };
  int64_t p = 0;
  if (column_of(position, &p)) {
    if (position_column != nullptr)
      *position_column = static_cast<int32_t>(p);
    else
      marker(p, 16, 15);
  }
  int64_t q = 0;
  if (second_position != nullptr && *second_position != position && column_of(*second_position, &q)) {
    if (position_column != nullptr)
      *position_column = static_cast<int32_t>(q);
    else
      marker(q, 8, 7);
  }
  yield_1ms();
  return K_OK;
}

kresult document_audiopeek::DrawBandLevels(mmstreamio* reader, pixelimage* img, int64_t time) {
  if (WorkerBusy() || progress.load() < 1.0) {
    if (img == nullptr || img->pixels == nullptr) return K_FAIL;
    img->Fill(&wave_bg);
    return K_OK;
  }
  scopedlock hold(&lock);
  const uint8_t* bands = cache.BandLevelsAt(time);
  if (img == nullptr || img->pixels == nullptr || img->width <= 0 || img->height <= 0 || reader == nullptr ||
      reader->AudioChannels() < 1 || cache.LevelCount() < 1)
    return K_FAIL;
  const int32_t W = img->width, H = img->height;
  const int32_t C = std::min({reader->AudioChannels(), cache.Channels(), 16});
  if (H > W) {
    for (int32_t k = 0; k < C; ++k) {
      int32_t y0 = k * H / C + 1, y1 = (k + 1) * H / C - 1;
      if ((y1 - y0) % 10 == 0) {
        y0 += 5;
        y1 -= 5;
      }
      for (int32_t j = 0; j < 10; ++j) {
        intrect r(1, y0 + j * (y1 - y0) / 10 + 1, W - 1, y0 + (j + 1) * (y1 - y0) / 10 - 1);
        if (W - 1 <= 1 || r.y1 >= r.y2) return K_FAIL;
        int32_t L = (W - 2) * bands[k * 10 + j] / 255;
        if (L > 0) {
          L = std::min(16 * L, W - 2);
          r.x2 = 1 + L;
          for (int32_t y = std::max(r.y1, 0); y < std::min(r.y2, H); ++y) std::fill(img->Row(y) + r.x1, img->Row(y) + r.x2, wave_position_wide);
        }
        bars[k * 10 + j] = r;
      }
    }
  }
  yield_1ms();
  return K_OK;
}

// ---- free functions ---------------------------------------------------------------------------------

kresult time_to_x(int64_t start, int64_t end, int64_t t, int32_t width, int32_t* x) {
  if (t < start || t >= end) return K_FAIL;
  if (x != nullptr) {
    const double v = std::trunc(static_cast<double>(t - start) * width / static_cast<double>(end - start));
    *x = v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int32_t>(v) : INT32_MIN;
  }
  return K_OK;
}

namespace {

struct peak_entry {
  std::string path;  // resolved
  a_ref* ref;        // "pkfile", holds the document for the rest of the run
};

mutex& peak_list_lock() {
  static mutex* m = new mutex();
  return *m;
}

std::vector<peak_entry>& peak_list() {
  // Never destroyed: the documents stay until the program ends.
  static auto* list = new std::vector<peak_entry>();
  return *list;
}

}  // namespace

namespace {

// The document of the file, found in the list or made and appended by make (which opens it), attached to
// holder; null when the path names no regular file or the document cannot be made, opened or attached.
template <typename Make>
document_audiopeek* find_or_make_peaks(a_ref* holder, const char* media_path, Make make) {
  if (holder == nullptr || media_path == nullptr || media_path[0] == 0) return nullptr;
  struct stat st {};
  if (::stat(media_path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Two spellings of one file share a document; two files whose names differ only in case do not.
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(media_path, nullptr), ::free);
  if (!resolved) return nullptr;
  const std::string key = resolved.get();
  scopedlock hold(&peak_list_lock());
  for (const peak_entry& e : peak_list()) {
    if (e.path != key) continue;
    auto* doc = dynamic_cast<document_audiopeek*>(e.ref->member);
    if (doc == nullptr || holder->Attach(doc, nullptr) != K_OK) return nullptr;
    return doc;
  }
  auto* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (ref == nullptr) return nullptr;
  if (ref->Construct("document_audiopeek", "pkfile", 0, A_REF_HERE) != K_OK) {
    delete ref;
    return nullptr;
  }
  auto* doc = dynamic_cast<document_audiopeek*>(ref->member);
  if (doc == nullptr || !make(doc) || doc->media_path.SetText(media_path) != K_OK || doc->SetText(media_path) != K_OK ||
      holder->Attach(doc, nullptr) != K_OK) {
    ref->Release();
    delete ref;
    return nullptr;
  }
  peak_list().push_back(peak_entry{key, ref});
  return doc;
}

}  // namespace

document_audiopeek* open_audio_peek(a_ref* holder, const char* media_path, const std::atomic<bool>* abort) {
  return find_or_make_peaks(holder, media_path,
                            [&](document_audiopeek* doc) { return doc->OpenPeaks(media_path, abort) == K_OK; });
}

document_audiopeek* open_audio_peek_in_background(a_ref* holder, const char* media_path, bool analyse) {
  document_audiopeek* doc = find_or_make_peaks(holder, media_path, [](document_audiopeek*) { return true; });
  // A document found in the list whose peaks are not complete (its open failed or was cancelled) is
  // opened again, as a new one is.
  if (doc != nullptr && doc->OpenPeaksInBackground(media_path, analyse) == K_FAIL) {
    release_audio_peek(holder);
    return nullptr;
  }
  return doc;
}

void release_audio_peek(a_ref* holder) {
  if (holder == nullptr || !holder->IsAttached()) return;
  // The kernel's end deletes its objects in any order: a document it has deleted already is let go
  // without being touched (its open was stopped before the deletions began).
  if (kernel_deleted_object(holder->member)) {
    holder->Release();
    return;
  }
  auto* doc = dynamic_cast<document_audiopeek*>(holder->member);
  holder->Release();
  // The list keeps one reference to each of its documents for the rest of the run.
  if (doc != nullptr && doc->GetRefCount() <= 1) doc->CancelBackgroundOpen();
}

// ---- registration -----------------------------------------------------------------------------------

object* document_audiopeek_factory() { return new (std::nothrow) document_audiopeek(); }

kresult register_document_audiopeek_class() {
  a_class* c = register_class("document_audiopeek", "document_image", document_audiopeek_factory);
  if (c == nullptr) return K_FAIL;
  if (register_document_extension(PEAK_CACHE_EXTENSION, "document_audiopeek") != K_OK) return K_FAIL;
  return K_OK;
}
