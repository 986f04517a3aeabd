// The module "mmconv2": the statistics-to-alpha filters (one colour channel's local mean, minimum or
// maximum over a cross-shaped neighbourhood becomes the frame's alpha, stretched to the full range), the
// local luma filters viff_brighten1 and viff_darken1, and the difference key viff_keydiff, which makes
// transparent what matches a background frame picked from the clip underneath (its "framepick" tool is
// the panels').
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"

class kclassloader;

// The channel a statistics filter measures, and the statistic it takes.
enum class stat_channel : uint8_t { luma, chroma_u, chroma_v, red, green, blue, saturation };
enum class stat_kind : uint8_t { mean, minimum, maximum };

namespace fx {

// mmconv_stat_radius (and the luma filters' level, WhyValue).
struct stat_params {
  double radius, level;
};

// The module's own instance: the crop variables and mmconv_stat_radius; the frame stays as it is, and
// the composition keeps the source in the work image (as for every member).
struct stat_group {
  using params = stat_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::keep_source;
  table<params> Table() const;
};

// i_viff_s2a_<C>_avg, _min and _max: the channel's statistic over the neighbourhood of each pixel into
// the pixel's alpha, then the alpha stretched to 0..255; colours kept. Nothing changes on a frame
// narrower or lower than 4 pixels or without a scratch image.
struct s2a {
  using params = stat_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::keep_source;
  stat_channel channel;
  stat_kind kind;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The luma about its neighbourhood's mean: brighten1 maps the neighbourhood's minimum to 0 and its mean
// to the level WhyValue where that is above the mean; darken1 maps the mean to the level and the maximum
// to 255 where the level is below the mean.
struct luma1 {
  using params = stat_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::keep_source;
  bool brighten;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The difference key: alpha 0 where the frame's Y, U and V are each within their tolerance of the
// background's; nothing else changes. Nothing at all without a background of the frame's size.
struct keydiff {
  struct params {
    double why, you, vee;
  };
  struct scratch : frame_scratch {
    const pixelimage* background = nullptr;  // the background as rgb_to_ayuv words, lent each frame
  };
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

}  // namespace fx

// The background of the difference key: a frame of the clip underneath, picked at a time of its own.
class keydiff_background : public plain_video_effect {
 public:
  using base = plain_video_effect;
  // The background for viff_keydiff_frame: decoded from the parent's video reader and copied at once
  // when that time changed (or after a pick), else the one loaded before. K_OK with a background of at
  // least 8 × 8, K_FAIL otherwise.
  kresult LoadBackgroundFrame();
  // The background, loaded, for the frame (none when it cannot be had).
  void LendTo(fx::keydiff::scratch& s) { s.background = LoadBackgroundFrame() == K_OK ? &background_yuv : nullptr; }

  pixelimage background;
  // The background as rgb_to_ayuv words, made once per load.
  pixelimage background_yuv;
  // The picked time the background was loaded for; -1 when none is (a pick sets it from the GUI thread).
  std::atomic<ticks> background_time{-1};

 private:
  dynstring digest;
};

using mmconv2 = effect_class<fx::stat_group, QX7VideoEffect>;
using viff_s2a = effect_class<fx::s2a, QX7VideoEffect>;
using viff_luma1 = effect_class<fx::luma1, QX7VideoEffect>;
using viff_keydiff = effect_class<fx::keydiff, keydiff_background>;

// The module's entry in the program's module list: register_mmconv2_module.
a_class* mmconv2_module_entry(kclassloader* loader);
// Registers the module once: mmconv2_vars and mmconv_stat_radius, "mmconv2" (abstract, from
// "QX7VideoEffect"), viff_brighten1, viff_darken1, the seven groups i_viff_s2a_<C> (abstract) each with
// its three filters, and viff_keydiff (from viff_keyers) with its member viff_keydiff_frame. The record of
// "mmconv2", or null when the editor's module or its video effect base is not there; a later call returns
// what the first one did.
a_class* register_mmconv2_module();
