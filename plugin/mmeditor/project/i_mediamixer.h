// MediaMixer: the root of every project and the item that groups clips below it. A time-line item
// without media of its own: its picture is its children composited over transparent black at its own
// frame size, its length spans its children, and its sound is theirs mixed.
#pragma once
#include <cstdint>

#include "kernel/i_timevanda.h"
#include "sos/ktext/kresult.h"

class MediaMixer : public timevanda {
 public:
  using base = timevanda;
  MediaMixer() = default;
  ~MediaMixer() override = default;

  // The item's refresh, then a frame size below 8 becomes the default size: K_OK, or K_FAIL when the refresh
  // fails.
  kresult RefreshTimedProperties() override;
  // The length spans the children (one second without any); a root starts at 0.
  kresult UpdateTiming() override;
  // The frame at root time t: "Width" × "Height" of transparent black with the children active at t
  // composited into it and the mixer's own opacity applied. The children's composite (null when none
  // drew); null when the frame cannot be had (a size beyond the image limits included).
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // Only the children's sound.
  kresult PrepareAudio(render_request* request, int32_t channels) override;
  int32_t* GetAudioFrame(render_request* request, ticks t) override;
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;
};

object* create_media_mixer();
// "MediaMixer" from "timevanda": K_OK, or K_FAIL when it cannot be registered.
kresult register_media_mixer_class();
