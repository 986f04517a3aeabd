// QX7EffectArgument: an item that carries extra animated values of its effect and shows nothing of its
// own; QX7EAPoint: one point of an effect's point list, animated in x, y and depth.
#pragma once
#include <cstdint>

#include "kernel/i_timevanda.h"
#include "kernel/knamedlist.h"
#include "kernel/kresult.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/realpoint.h"

// Registered abstract. It renders no picture and has no sound: under an effect it only holds values.
class QX7EffectArgument : public timevanda {
 public:
  using base = timevanda;
  bool HasAudio() override;
  bool HasVideo() override;
  [[nodiscard]] kresult EnsureFrameSize() override;
  [[nodiscard]] kresult DeclareTimeVariables() override;
  bool IsEffect() override;
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult PrepareAudio(render_request* request, int32_t channels) override;
  int32_t* GetAudioFrame(render_request* request, ticks t) override;

  knamedlist& VariableNames() { return variable_names; }

 protected:
  knamedlist variable_names;
};

class QX7EAPoint : public QX7EffectArgument {
 public:
  using base = QX7EffectArgument;
  // Creates "EAPointX", "EAPointY" and "EAPointZ" and lists their names.
  [[nodiscard]] kresult DeclareTimeVariables() override;

  // Reads the three at content time t into the cached position (x and y also truncated toward zero into
  // the cached integer point, given through point); with is_key, whether one of them has a key exactly
  // at t. The cached position.
  const realpoint* GetPointAt(ticks t, bool* is_key, const intpoint** point);
  // Keys the three at content time t: K_OK, or the first failure.
  [[nodiscard]] kresult SetPointAt(ticks t, double x, double y, double z);

  const realpoint& RealPoint() const { return real; }
  const intpoint& IntPoint() const { return whole; }
  bool KeyedAtLastRead() const { return keyed != 0; }
  // The integer point, which a preview may scale in place.
  intpoint& ScaledPoint() { return whole; }

 private:
  realpoint real;
  intpoint whole;
  uint8_t keyed = 0;
};

object* qx7eapoint_factory();
// "QX7EffectArgument" (abstract), then register_qx7_eapoint_class: K_OK, K_FAIL when the argument class
// cannot be registered.
[[nodiscard]] kresult register_qx7_effect_argument_class();
// The group "EAPoints", its members "EAPointX", "EAPointY", "EAPointZ" (-32000 to 32000, default 0),
// then "QX7EAPoint": K_OK or K_FAIL.
[[nodiscard]] kresult register_qx7_eapoint_class();
