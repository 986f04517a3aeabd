// Time effects: items that hold other items and play them at a remapped time. QX7TimeEffect maps every
// time to itself and behaves like a small mixer (its span fitted to its children, its picture their
// composite, its sound their mix); tiff_reverse plays its span backwards, picture and sound alike. A
// time effect is its own host item, never an effect hosted by its parent.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "sos/ktext/kresult.h"

class QX7TimeEffect : public QX7Effect {
 public:
  using base = QX7Effect;
  QX7TimeEffect() = default;
  ~QX7TimeEffect() override = default;

  // The span fitted to the children (10 s at offset 0 without any); the children keep their places
  // on the root time line.
  kresult UpdateTiming() override;
  // Only through a child.
  bool HasAudio() override;
  bool HasVideo() override;
  // The standard variables of every time-line item.
  kresult DeclareTimeVariables() override;
  bool IsEffect() override;
  // The children composited at MapTime(t) into a "Width" × "Height" frame of transparent black, the
  // item's opacity applied; null when the frame cannot be had or no child drew.
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  kresult PrepareAudio(render_request* request, int32_t channels) override;
  // The children's mix at MapTime(t).
  int32_t* GetAudioFrame(render_request* request, ticks t) override;
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;

  // The root time at which the children play for root time t: t itself here.
  virtual ticks MapTime(ticks t);
};

class tiff_reverse : public QX7TimeEffect {
 public:
  ~tiff_reverse() override = default;
  // Within the item's span [start, end] (both included) start + end - t; t elsewhere.
  ticks MapTime(ticks t) override;
};

object* qx7timeeffect_factory();
object* tiff_reverse_factory();
// "QX7TimeEffect" from "QX7Effect", then "tiff_reverse" from it: K_OK, or K_FAIL when one cannot be
// registered.
kresult register_time_effect_classes();
