// timevanda: the item's media readers and its audio mix pass.
#include "kernel/i_timevanda.h"
#include "kernel/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"

mmstreamio* timevanda::GetAudioReader() { return audio_holder.GetCount() ? audio_reader : nullptr; }
mmstreamio* timevanda::GetLoopAudioReader() { return loop_holder.GetCount() ? loop_reader : nullptr; }
mmstreamio* timevanda::GetVideoReader() { return video_holder.GetCount() ? video_reader : nullptr; }

mmstreamio* timevanda::OpenAudioReader() { return GetAudioReader(); }
mmstreamio* timevanda::OpenLoopAudioReader() { return GetLoopAudioReader(); }
mmstreamio* timevanda::OpenVideoReader() { return GetVideoReader(); }

int32_t timevanda::GetMediaWidth(int32_t* out) {
  mmstreamio* r = GetVideoReader();
  const int v = r ? r->VideoWidth() : 0;
  if (!out || v <= 0) return K_FAIL;
  *out = v;
  return K_OK;
}

int32_t timevanda::GetMediaHeight(int32_t* out) {
  mmstreamio* r = GetVideoReader();
  const int v = r ? r->VideoHeight() : 0;
  if (!out || v <= 0) return K_FAIL;
  *out = v;
  return K_OK;
}

int32_t timevanda::GetMediaFrameRate(double* out) {
  mmstreamio* r = GetVideoReader();
  const double v = r ? r->FramesPerSecond() : 0;
  if (!out || !(v > 0)) return K_FAIL;
  *out = v;
  return K_OK;
}

int32_t timevanda::GetAudioChannels(int32_t* out) {
  mmstreamio* r = GetAudioReader();
  const int v = r ? r->AudioChannels() : 0;
  if (!out || v <= 0) return K_FAIL;
  *out = v;
  return K_OK;
}

int32_t timevanda::GetAudioSampleRate(int32_t* out) {
  mmstreamio* r = GetAudioReader();
  const int v = r ? r->AudioSampleRate() : 0;
  if (!out || v <= 0) return K_FAIL;
  *out = v;
  return K_OK;
}

bool timevanda::HasAudio() {
  tree_depth_guard guard;
  if (guard.TooDeep()) return false;
  void** refs = nullptr;
  int32_t n = 0;
  (void)ChildRefs(&refs, &n);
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
  (void)ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i]); child && child->HasVideo()) return true;
  return GetVideoReader() != nullptr;
}

int32_t timevanda::PrepareAudio(render_request*, int32_t) { return K_FAIL; }
int32_t* timevanda::GetAudioFrame(render_request*, ticks) { return nullptr; }
int32_t timevanda::PrepareChildAudio(render_request*, int32_t) { return K_FAIL; }
int32_t* timevanda::MixChildAudio(render_request*, ticks) { return nullptr; }
