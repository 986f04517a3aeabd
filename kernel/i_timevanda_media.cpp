// timevanda: the item's media readers and its audio mix pass.
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/i_amix.h"
#include "kernel/i_float.h"
#include "kernel/render_request.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/reader_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

mmstreamio* timevanda::GetAudioReader() { return audio_holder.GetCount() ? audio_reader : nullptr; }
mmstreamio* timevanda::GetLoopAudioReader() { return loop_holder.GetCount() ? loop_reader : nullptr; }
mmstreamio* timevanda::GetVideoReader() { return video_holder.GetCount() ? video_reader : nullptr; }

namespace {

// A reader's figure handed out when it is positive (a reader without the stream answers 0): 0, else 1.
template <typename T>
kresult give_positive(T* out, T v) {
  if (!out || !(v > 0)) return K_FAIL;
  *out = v;
  return K_OK;
}

// The item's readers are stand-ins (sos/vekpix/media/reader_pool.h): what the file is, shared by every
// item of the same file, answers at once; the file itself is opened by a read, through the pool that
// keeps few readers open. So an item holds no descriptor of its file and none of a reader's buffers
// until it is rendered or played.

// Opens the audio of the item's media into holder: a reader with sample access, else the sound file
// of the same name plus ".wav".
mmstreamio* open_audio_into(const char* path, ownedarray* holder) {
  if (path == nullptr || path[0] == 0) return nullptr;
  holder->Clear();
  std::string companion = path;
  if (!ends_with_nocase(path, ".wav")) companion += ".wav";
  return open_pooled_reader(holder, path, "audio", [p = std::string(path), sound = companion](ownedarray* o) -> mmstreamio* {
    if (mmstreamio* m = open_audio_file(o, p.c_str())) {
      // The lookup may leave other instances in the array: keep the open one only.
      for (uint64_t i = o->GetCount(); i-- > 0;)
        if (o->At(i) != m) o->Delete(o->At(i));
      return m;
    }
    o->Clear();
    mmstreamio* m = create_media_reader(o, sound.c_str(), nullptr);
    if (m != nullptr && m->OpenAudio(sound.c_str()) == 0) return m;
    return nullptr;
  }, companion != path ? companion.c_str() : nullptr);
}

int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

mmstreamio* timevanda::OpenAudioReader() {
  if (audio_holder.GetCount() && audio_reader) return audio_reader;
  audio_reader = open_audio_into(GetMediaPath(), &audio_holder);
  return audio_reader;
}

mmstreamio* timevanda::OpenLoopAudioReader() {
  if (loop_holder.GetCount() && loop_reader) return loop_reader;
  loop_reader = open_audio_into(GetMediaPath(), &loop_holder);
  return loop_reader;
}

mmstreamio* timevanda::OpenVideoReader() {
  if (video_holder.GetCount() && video_reader) return video_reader;
  video_reader = nullptr;
  const char* path = GetMediaPath();
  if (path == nullptr || path[0] == 0) return nullptr;
  video_holder.Clear();
  video_reader = open_pooled_reader(&video_holder, path, "video", [p = std::string(path)](ownedarray* o) -> mmstreamio* {
    mmstreamio* m = create_media_reader(o, p.c_str(), nullptr);
    return m != nullptr && m->OpenVideo(p.c_str()) == 0 ? m : nullptr;
  });
  if (video_reader == nullptr) video_holder.Clear();
  return video_reader;
}

int32_t timevanda::GetMediaWidth(int32_t* out) {
  mmstreamio* r = GetVideoReader();
  return give_positive(out, r ? r->VideoWidth() : 0);
}

int32_t timevanda::GetMediaHeight(int32_t* out) {
  mmstreamio* r = GetVideoReader();
  return give_positive(out, r ? r->VideoHeight() : 0);
}

int32_t timevanda::GetMediaFrameRate(double* out) {
  mmstreamio* r = GetVideoReader();
  return give_positive(out, r ? r->FramesPerSecond() : 0.0);
}

int32_t timevanda::GetAudioChannels(int32_t* out) {
  mmstreamio* r = GetAudioReader();
  return give_positive(out, r ? r->AudioChannels() : 0);
}

int32_t timevanda::GetAudioSampleRate(int32_t* out) {
  mmstreamio* r = GetAudioReader();
  return give_positive(out, r ? r->AudioSampleRate() : 0);
}

bool timevanda::HasAudio() {
  tree_depth_guard guard;
  if (guard.TooDeep()) return false;
  void** refs = nullptr;
  int32_t n = 0;
  ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i]); child && child->HasAudio()) return true;
  mmstreamio* r = GetAudioReader();
  return r && r->SampleAccess();
}

bool timevanda::HasVideo() {
  tree_depth_guard guard;
  if (guard.TooDeep()) return false;
  void** refs = nullptr;
  int32_t n = 0;
  ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i]); child && child->HasVideo()) return true;
  return GetVideoReader() != nullptr;
}

kresult timevanda::PrepareAudio(render_request* request, int32_t channels) {
  audio_children.Clear();
  volume_property = nullptr;
  volume_keys = nullptr;
  volume_value = nullptr;
  peak = 0;
  audio_source = nullptr;
  audible = audible_range::anywhere;
  if (channels < 1 || channels > 15 || IsAudioMuted()) return K_FAIL;
  channel_count = channels;
  if (PrepareChildAudio(request, channels) == K_OK) {
    // GetAudioFrame answers within the span only, mixing the children there.
    audible = audible_range::span;
    return PrepareTiming();
  }
  GetMemberCache(nullptr);
  audio_source = GetAudioReader();
  if (!audio_source) return K_FAIL;
  if (GetMemberInt("tsflags", 0) & TS_ISLOOP) OpenLoopAudioReader();
  audible = audible_range::span;
  return PrepareTiming();
}

kresult timevanda::PrepareChildAudio(render_request* request, int32_t channels) {
  // An item met again inside its own preparation (a loop closed by a script editing TimeChildren; the
  // tree's own calls refuse one) is left out there: its list, being made further up, stays as it is.
  thread_local std::vector<const timevanda*> preparing;
  if (std::find(preparing.begin(), preparing.end(), this) != preparing.end()) return K_FAIL;
  preparing.push_back(this);
  struct done_preparing {
    ~done_preparing() { preparing.pop_back(); }
  } done;
  audio_children.Clear();
  volume_property = nullptr;
  volume_keys = nullptr;
  volume_value = nullptr;
  peak = 0;
  // The children's mix at the times it is asked for sounds where one of them does.
  audible = audible_range::children;
  if (channels < 1 || channels > 15 || IsAudioMuted()) return K_FAIL;
  channel_count = channels;
  for (int64_t& a : accumulators) a = 0;
  tree_depth_guard guard;
  if (guard.TooDeep()) return K_FAIL;
  void** refs = nullptr;
  int32_t n = 0;
  ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++) {
    // Children are always prepared for two channels.
    timevanda* child = ChildOf(refs[i]);
    if (child && child->PrepareAudio(request, 2) == K_OK) audio_children.AddLast(kslot(child));
  }
  if (audio_children.GetCount() == 0) return K_FAIL;
  return PrepareTiming();
}

int32_t* timevanda::GetAudioFrame(render_request* request, ticks t) {
  if (t < absolute_start || t > absolute_end) return nullptr;
  if (audio_children.GetCount() > 0) return MixChildAudio(request, t);
  if (!audio_source) return nullptr;
  const int32_t n = AudioBlockChannels();
  int32_t have = audio_source->AudioChannels();
  if (have < 0) have = 0;
  if (have > n) have = n;
  return SourceFrame(request, t, have, GetLoopAudioReader(), audio_frame) ? audio_frame : nullptr;
}

bool timevanda::SourceFrame(render_request* request, ticks t, int32_t have, mmstreamio* loop, int32_t* into) {
  const ticks c = t + content_shift;
  ticks m = MediaTimeAt(c);
  const bool mapped = MapLoopTime(&m);
  // The reader's frame is only read: the item works on its own copy, so a source frame delivered twice
  // (a 44.1 kHz file mixed at 48 kHz) is never scaled twice. A mono source sounds in every channel of
  // the block; with more channels, those the reader lacks are silent.
  const int32_t n = AudioBlockChannels();
  auto channel = [](const int32_t* frame, int32_t count, int32_t i) {
    return count == 1 ? frame[0] : i < count ? frame[i] : 0;
  };
  if (mapped && crossfade && loop) {
    const int32_t* f = audio_source->GetSampleFrameAt(m);
    const int32_t* g = loop->GetSampleFrameAt(partner_time);
    if (!f || !g) return false;
    int32_t have_loop = loop->AudioChannels();
    if (have_loop > have) have_loop = have;
    const double w = crossfade_weight;
    for (int32_t i = 0; i < n; i++) {
      const double fv = channel(f, have, i), gv = channel(g, have_loop, i);
      const double v = std::trunc(gv * (1 - w) + fv * w);
      into[i] = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
    }
  } else {
    const int32_t* f = audio_source->GetSampleFrameAt(m);
    for (int32_t i = 0; i < n; i++) into[i] = f ? channel(f, have, i) : 0;
  }
  ApplyVolume(request, c, into);
  return true;
}

int32_t* timevanda::MixChildAudio(render_request* request, ticks t) {
  amix* mixer = request ? request->GetMixer() : nullptr;
  if (!mixer || audio_children.GetCount() == 0) return nullptr;
  // A loop closed by a script editing TimeChildren ends here instead of running without end.
  tree_depth_guard guard;
  if (guard.TooDeep()) return nullptr;
  const int32_t n = AudioBlockChannels();
  for (int32_t i = 0; i < n; i++) {
    audio_frame[i] = 0;
    accumulators[i] = 0;
  }
  for (timevanda* child : kitems<timevanda>(audio_children)) {
    if (const int32_t* s = child->GetAudioFrame(request, t))
      mixer->AddSamples(t, this, accumulators, n, child, s, child->channel_count);
  }
  for (int32_t i = 0; i < n; i++) {
    if (magnitude(accumulators[i]) > peak) peak = magnitude(accumulators[i]);
    audio_frame[i] = clamp32(accumulators[i]);
  }
  ApplyVolume(request, t + content_shift, audio_frame);
  return audio_frame;
}

namespace {

// Where a block's frames are silent: zeros, and 0 in sounded.
void silence_block(int32_t* out, uint8_t* sounded, int32_t frames, int32_t channels) {
  std::fill_n(out, static_cast<size_t>(frames) * static_cast<size_t>(channels), 0);
  if (sounded) std::fill_n(sounded, frames, uint8_t{0});
}

// Frame j of a block from a frame-at-a-time answer: its values, or zeros (and 0 in sounded) for none.
void put_frame(const int32_t* f, int32_t j, int32_t channels, int32_t* out, uint8_t* sounded) {
  int32_t* to = out + static_cast<size_t>(j) * static_cast<size_t>(channels);
  if (f)
    std::copy_n(f, channels, to);
  else
    std::fill_n(to, channels, 0);
  if (sounded) sounded[j] = f ? 1 : 0;
}

bool bad_block(const ticks* times, int32_t frames, const int32_t* out) {
  return frames < 0 || (frames > 0 && (!times || !out));
}

}  // namespace

kresult timevanda::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                                 uint8_t* sounded) {
  if (bad_block(times, frames, out)) return K_BADARG;
  const int32_t n = AudioBlockChannels();
  for (int32_t j = 0; j < frames; j++) {
    put_frame(GetAudioFrame(request, times[j]), j, n, out, sounded);
  }
  return K_OK;
}

kresult timevanda::ItemAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                                  uint8_t* sounded) {
  if (bad_block(times, frames, out)) return K_BADARG;
  const int32_t n = AudioBlockChannels();
  const bool mix = audio_children.GetCount() > 0;
  // A block that never meets the span is silent without a look at the readers: holding one opens its
  // file, and a project of many clips asks each of them for every block.
  const auto in_span = [this](ticks t) { return t >= absolute_start && t <= absolute_end; };
  if ((!mix && !audio_source) || std::none_of(times, times + frames, in_span)) {
    silence_block(out, sounded, frames, n);
    return K_OK;
  }
  int32_t have = 0;
  mmstreamio* loop = nullptr;
  if (!mix) {
    have = audio_source->AudioChannels();
    if (have < 0) have = 0;
    if (have > n) have = n;
    loop = GetLoopAudioReader();
  }
  // The files stay open for the block: its samples are read without the pool's counting at each.
  pooled_hold hold_source(mix ? nullptr : audio_source), hold_loop(loop);
  // Runs of times within the span, each mixed or read as one; the times outside are silent.
  int32_t j = 0;
  while (j < frames) {
    int32_t e = j;
    while (e < frames && in_span(times[e])) e++;
    if (e > j) {
      int32_t* to = out + static_cast<size_t>(j) * n;
      if (mix) {
        MixChildAudioBlock(request, times + j, e - j, to, sounded ? sounded + j : nullptr);
      } else {
        for (int32_t k = j; k < e; k++, to += n) {
          const bool ok = SourceFrame(request, times[k], have, loop, to);
          if (!ok) std::fill_n(to, n, 0);
          if (sounded) sounded[k] = ok ? 1 : 0;
        }
      }
      j = e;
    }
    while (e < frames && !in_span(times[e])) e++;
    silence_block(out + static_cast<size_t>(j) * n, sounded ? sounded + j : nullptr, e - j, n);
    j = e;
  }
  return K_OK;
}

kresult timevanda::MixChildAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                                      uint8_t* sounded) {
  if (bad_block(times, frames, out)) return K_BADARG;
  amix* mixer = request ? request->GetMixer() : nullptr;
  const int32_t n = AudioBlockChannels();
  tree_depth_guard guard;  // a loop closed by a script ends here, silent
  if (!mixer || audio_children.GetCount() == 0 || guard.TooDeep()) {
    silence_block(out, sounded, frames, n);
    return K_OK;
  }
  if (mixer != &request->accumulator) {
    // A mixer of the request's own sees every call the frame loop makes, in the same order.
    for (int32_t j = 0; j < frames; j++) {
      put_frame(MixChildAudio(request, times[j]), j, n, out, sounded);
    }
    return K_OK;
  }
  // The built-in mixer adds each child's values to the sums: child by child over the block gives the
  // sums of the frame loop (a child that gives no frame adds nothing, as its zeros do here, and a child
  // silent at all of the block's times is not asked at all).
  const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(n);
  if (block_sums.size() < values) block_sums.resize(values);
  std::fill_n(block_sums.begin(), values, int64_t{0});
  int64_t* sums = block_sums.data();
  const auto [first, last] = std::minmax_element(times, times + frames);
  for (timevanda* child : kitems<timevanda>(audio_children)) {
    if (frames == 0 || !child->AudibleWithin(*first, *last)) continue;
    const int32_t cn = child->AudioBlockChannels();
    const int32_t m = cn < n ? cn : n;
    const size_t child_values = static_cast<size_t>(frames) * static_cast<size_t>(cn);
    if (block_values.size() < child_values) block_values.resize(child_values);
    int32_t* v = block_values.data();
    if (child->GetAudioBlock(request, times, frames, v, nullptr) != K_OK || m <= 0) continue;
    for (int32_t j = 0; j < frames; j++)
      for (int32_t i = 0; i < m; i++) sums[static_cast<size_t>(j) * n + i] += v[static_cast<size_t>(j) * cn + i];
  }
  for (int32_t j = 0; j < frames; j++) {
    const int64_t* a = sums + static_cast<size_t>(j) * n;
    int32_t* to = out + static_cast<size_t>(j) * n;
    for (int32_t i = 0; i < n; i++) {
      if (magnitude(a[i]) > peak) peak = magnitude(a[i]);
      to[i] = clamp32(a[i]);
    }
    ApplyVolume(request, times[j] + content_shift, to);
  }
  if (sounded) std::fill_n(sounded, frames, uint8_t{1});
  return K_OK;
}

bool timevanda::AudibleWithin(ticks first, ticks last) {
  switch (audible) {
    case audible_range::span:
      return absolute_start <= last && absolute_end >= first;
    case audible_range::children: {
      tree_depth_guard guard;  // a loop closed by a script: asked, and silent by its own guard
      if (guard.TooDeep()) return true;
      for (timevanda* child : kitems<timevanda>(audio_children))
        if (child->AudibleWithin(first, last)) return true;
      return false;
    }
    case audible_range::anywhere:
      break;
  }
  return true;
}

void timevanda::ApplyVolume(render_request*, ticks t, int32_t* values) {
  const int32_t n = channel_count < 16 ? channel_count : 16;
  if (volume_value && volume_keys) {
    const double v = volume_value->PeekValueAt(t);
    for (int32_t i = 0; i < n; i++) {
      const double x = std::trunc(static_cast<double>(values[i]) * v);
      values[i] = x >= 2147483647.0 ? INT32_MAX : x <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(x);
      if (magnitude(values[i]) > peak) peak = magnitude(values[i]);
    }
    return;
  }
  for (int32_t i = 0; i < n; i++)
    if (magnitude(values[i]) > peak) peak = magnitude(values[i]);
}
