// MediaMixer: the project root and the mixing item.
#include "plugin/mmeditor/project/i_mediamixer.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"

kresult MediaMixer::RefreshTimedProperties() {
  if (base::RefreshTimedProperties() != K_OK) return K_FAIL;
  return EnsureFrameSize();
}

kresult MediaMixer::UpdateTiming() {
  // A mixer takes its length from its children's: a mixer below it is fitted first, or the parent
  // would keep the span its children had before the change (one change behind until the next fit).
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  if (ListChildren(&list, &items, &count, nullptr) == K_OK)
    for (int32_t i = 0; i < count; i++)
      if (auto* child = dynamic_cast<MediaMixer*>(items[i]); child && child != this) child->UpdateTiming();
  FitToChildren();
  return K_OK;
}

pixelimage* MediaMixer::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) {
  rendered = 0;
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  // The frame keeps its memory from one render to the next; a size the image limits refuse (or memory
  // that cannot be had) renders nothing, and the parent composites nothing for this mixer.
  if (frame.width != w || frame.height != h || !frame.pixels) {
    if (frame.Allocate(w, h) != VX_OK) return nullptr;
  }
  PrefetchVideo(t, false);  // the pictures of the clips are decoded while the frame is cleared
  const argb clear = black_alpha(0);
  frame.Fill(&clear);
  pixelimage* composed = RenderChildren(request, t, scratch, weights);
  if (composed) ApplyOpacity(request, t, &frame, "qx7_SourceOpacity");
  return composed;
}

kresult MediaMixer::PrepareAudio(render_request* request, int32_t channels) {
  return PrepareChildAudio(request, channels);
}

int32_t* MediaMixer::GetAudioFrame(render_request* request, ticks t) { return MixChildAudio(request, t); }

kresult MediaMixer::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out, uint8_t* sounded) {
  return MixChildAudioBlock(request, times, frames, out, sounded);
}

object* create_media_mixer() { return new (std::nothrow) MediaMixer(); }

kresult register_media_mixer_class() {
  a_class* c = register_class("MediaMixer", "timevanda", create_media_mixer);
  if (!c) return K_FAIL;
  c->SetText("translation", "mixer");
  return K_OK;
}
