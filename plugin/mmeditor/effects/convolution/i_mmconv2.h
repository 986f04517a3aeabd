// The module "mmconv2": the statistics-to-alpha filters (one colour channel's local mean, minimum or
// maximum over a cross-shaped neighbourhood becomes the frame's alpha, stretched to the full range), the
// local luma filters viff_brighten1 and viff_darken1, and the difference key viff_keydiff, which makes
// transparent what matches a background frame picked from the clip underneath.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_class.h"
#include "kernel/kresult.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "sos/vekpix/dynstring.h"

class dragtool;
class kclassloader;

// The module's base: mmconv_stat_radius, and a composition that keeps the source in the work image.
class mmconv2 : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The channel a statistics filter measures, and the statistic it takes.
enum class stat_channel : uint8_t { luma, chroma_u, chroma_v, red, green, blue, saturation };
enum class stat_kind : uint8_t { mean, minimum, maximum };

// i_viff_s2a_<C>_avg, _min and _max: one class for all 21.
class viff_s2a final : public mmconv2 {
 public:
  viff_s2a(stat_channel c, stat_kind k) : channel(c), kind(k) {}
  // The channel's statistic over the neighbourhood of each pixel into the pixel's alpha, then the alpha
  // stretched to 0..255; colours kept. Nothing changes on a frame narrower or lower than 4 pixels or
  // without a scratch image.
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  const stat_channel channel;
  const stat_kind kind;
};

// The luma about its neighbourhood's mean: brighten1 maps the neighbourhood's minimum to 0 and its mean
// to the level WhyValue where that is above the mean; darken1 maps the mean to the level and the maximum
// to 255 where the level is below the mean.
class viff_luma1 : public mmconv2 {
 public:
  explicit viff_luma1(bool brighten_it) : brighten(brighten_it) {}
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  const bool brighten;
};

// The difference key.
class viff_keydiff final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel: the base's tools and "framepick". The framepick tool (or its button): the background
  // becomes the parent's frame at its content time of t (viff_keydiff_frame). Else the base's tools.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  // Alpha 0 where the frame's Y, U and V are each within their tolerance of the background's; nothing
  // else changes. Nothing at all without a background of the frame's size.
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The background for viff_keydiff_frame: decoded from the parent's video reader and copied at once
  // when that time changed (or after a pick), else the one loaded before. K_OK with a background of at
  // least 8 × 8, K_FAIL otherwise.
  [[nodiscard]] kresult LoadBackgroundFrame();

  dragtool* framepick_tool = nullptr;
  pixelimage background;
  // The background as rgb_to_ayuv words, made once per load.
  pixelimage background_yuv;
  // The picked time the background was loaded for; -1 when none is (a pick sets it from the GUI thread).
  std::atomic<ticks> background_time{-1};

 private:
  dynstring digest;
};

// The module's entry in the program's module list: register_mmconv2_module.
a_class* mmconv2_module_entry(kclassloader* loader);
// Registers the module once: mmconv2_vars and mmconv_stat_radius, "mmconv2" (abstract, from
// "QX7VideoEffect"), viff_brighten1, viff_darken1, the seven groups i_viff_s2a_<C> (abstract) each with
// its three filters, and viff_keydiff (from viff_keyers) with its member viff_keydiff_frame. The record of
// "mmconv2", or null when the editor's module or its video effect base is not there; a later call returns
// what the first one did.
a_class* register_mmconv2_module();
