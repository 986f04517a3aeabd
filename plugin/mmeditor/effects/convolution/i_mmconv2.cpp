// The statistics-to-alpha filters, the local luma filters, the difference key and the module "mmconv2".
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"

#include <algorithm>
#include <new>
#include <string>

#include "kernel/a_modules.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

namespace {

// Pixels converted at a time on the stack (the key compares a row piece by piece).
constexpr size_t kPiece = 256;

// f(frame row, scratch row, width) over every row of both images (of one size), in bands.
template <class F>
void for_row_pairs(pixelimage* frame, const pixelimage* scratch, F&& f) {
  // The frame's size governs both images; the second one must be at least as large.
  const size_t w = static_cast<size_t>(frame->width);
  renderbands::ForPixelRows(frame->height, frame->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) f(frame->Row(y), scratch->Row(y), w);
  });
}

}  // namespace

namespace {

using fx::shared;
using S = fx::stat_params;
using K = fx::keydiff::params;

// The module's own variable class, under its group mmconv2_vars.
constexpr fx::param<S> kRadius = fx::number<S>("mmconv_stat_radius", 0, 1, 0.1, &S::radius);
constexpr fx::param<S> kStat[] = {kRadius};
// The radius entry is shared with kStat, so both filter kinds declare the same variable with the
// same range.
constexpr fx::param<S> kLuma[] = {kRadius, shared<S>("WhyValue", &S::level)};
constexpr fx::param<K> kKeyDiff[] = {shared<K>("WhyTolerance", &K::why), shared<K>("YouTolerance", &K::you),
                                     shared<K>("VeeTolerance", &K::vee)};

}  // namespace

namespace fx {

table<stat_params> stat_group::Table() const { return kStat; }
table<stat_params> s2a::Table() const { return kStat; }
table<stat_params> luma1::Table() const { return kLuma; }
table<keydiff::params> keydiff::Table() const { return kKeyDiff; }

// ---- statistics to alpha ---------------------------------------------------------------------------

kresult s2a::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch) return K_FAIL;
  const double radius = p.radius;
  // Starts as a failure, so a channel that matches no case is refused instead of reading a mask
  // that was never made.
  int32_t r = 1;
  switch (channel) {
    case stat_channel::luma: r = work->MaskFromLuma(scratch, radius); break;
    case stat_channel::chroma_u: r = work->MaskFromChromaU(scratch, radius); break;
    case stat_channel::chroma_v: r = work->MaskFromChromaV(scratch, radius); break;
    case stat_channel::red: r = work->MaskFromRed(scratch, radius); break;
    case stat_channel::green: r = work->MaskFromGreen(scratch, radius); break;
    case stat_channel::blue: r = work->MaskFromBlue(scratch, radius); break;
    case stat_channel::saturation: r = work->MaskFromChroma(scratch, radius); break;
  }
  if (r != 0) return K_FAIL;  // below 4 × 4, or no room for the mask
  // The statistics sit in the mask's colour bytes: the mean in blue, the maximum in green, the minimum
  // in red.
  const int shift = kind == stat_kind::mean ? 0 : kind == stat_kind::maximum ? 8 : 16;
  // Only the alpha byte is replaced. With the maximum chosen (shift 8), mask word 0x00205030 and
  // pixel 0xFF123456 give 0x50123456.
  for_row_pairs(work, scratch, [shift](argb* d, const argb* sr, size_t n) {
    for (size_t i = 0; i < n; i++) d[i] = (d[i] & 0x00FFFFFFu) | (sr[i] >> shift & 0xFF) << 24;
  });
  // Works on the alpha byte, at bit 24, and has to wait until every row holds its new alpha.
  effect_rows::stretch_channel(work, 24);
  return K_OK;
}

// ---- local luma ------------------------------------------------------------------------------------

kresult luma1::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch) return K_FAIL;
  const double radius = p.radius;
  // Signed and wide, because the differences below can be negative and are multiplied before they
  // are divided.
  const int64_t h = channel_of(p.level);
  // The statistics are complete in the scratch image before any pixel changes, so rewriting the
  // frame in place does not influence the neighbours' results.
  if (work->MaskFromLuma(scratch, radius) != 0) return K_FAIL;
  const bool up = brighten;
  for_row_pairs(work, scratch, [h, up](argb* d, const argb* sr, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const int64_t mean = sr[i] & 0xFF, lo = sr[i] >> 16 & 0xFF, hi = sr[i] >> 8 & 0xFF;
      // brighten1: the minimum goes to 0 and the mean to h; darken1: the mean to h and the maximum to 255.
      if (up ? (h <= mean || mean == lo) : (h >= mean || mean == hi)) continue;
      // Past the test above the divisor cannot be zero: the minimum is below the mean when
      // brightening, the maximum above it when darkening.
      const ayuv w = argb_to_ayuv(d[i]);
      const int64_t y = w >> 16 & 0xFF;
      // Brightening with mean 100, minimum 50 and h = 150 sends luma 50 to 0, 100 to 150 and 120
      // to 210; 140 would give 270. Darkening with mean 150, maximum 200 and h = 100 sends 200 to
      // 255, 150 to 100 and 120 to 7; 100 would give -55. Hence the clamp in the next step, which
      // also passes the pixel's chroma and alpha through.
      const int64_t y2 = up ? h - (y - mean) * h / (lo - mean) : h + (y - mean) * (255 - h) / (hi - mean);
      d[i] = ayuv_to_rgb(static_cast<int>(std::clamp<int64_t>(y2, 0, 255)), static_cast<int>(w & 0xFF),
                         static_cast<int>(w >> 8 & 0xFF), static_cast<int>(d[i] >> 24));
    }
  });
  return K_OK;
}

// ---- the difference key ----------------------------------------------------------------------------

kresult keydiff::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  const pixelimage* background = s.background;
  // Rows are compared pixel by pixel at the same position, so a missing background or one of
  // another size leaves the frame untouched.
  if (!background || background->width != work->width || background->height != work->height) return K_FAIL;
  const int32_t l = static_cast<int32_t>(channel_of(p.why));
  const int32_t m = static_cast<int32_t>(channel_of(p.you));
  const int32_t g = static_cast<int32_t>(channel_of(p.vee));
  // The tolerance is inclusive: 120 against 100 passes with 20 and fails with 19, and 0 demands
  // equal bytes.
  auto near = [](argb a, argb b, int shift, int32_t tolerance) {
    const int32_t d = static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF);
    return (d < 0 ? -d : d) <= tolerance;
  };
  for_row_pairs(work, background, [&](argb* d, const argb* bg, size_t n) {
    // The frame is converted in this buffer, not in place, so its own colours survive. The
    // background rows are used as they are and must already hold AYUV words.
    argb yuv[kPiece];
    for (size_t from = 0; from < n; from += kPiece) {
      // The last piece may be shorter: 600 pixels go as 256, 256 and 88.
      const size_t k = std::min(kPiece, n - from);
      std::copy(d + from, d + from + k, yuv);
      pixelrows::best::rgb_to_ayuv_row(yuv, k);
      for (size_t i = 0; i < k; i++) {
        const argb f = yuv[i], b = bg[from + i];
        // Luma sits at bit 16, with the other two components at bits 0 and 8. All three must be
        // within their tolerances; then the pixel becomes fully transparent and keeps its colour
        // bits.
        if (near(f, b, 16, l) && near(f, b, 0, m) && near(f, b, 8, g)) d[from + i] &= 0x00FFFFFFu;
      }
    }
  });
  return K_OK;
}

}  // namespace fx

kresult keydiff_background::LoadBackgroundFrame() {
  const int64_t v = GetMemberLong("viff_keydiff_frame", -1);
  // A negative time, which is also the default when the member yields nothing, means that no
  // background has been chosen.
  if (v < 0) return K_FAIL;
  const ticks loaded = background_time.load();
  // The same time with a usable picture is answered from the stored copy, without asking the
  // reader again.
  if (loaded >= 0 && loaded == v && background.width >= 8 && background.height >= 8) return K_OK;
  timevanda* parent = GetTimeParent();
  mmstreamio* reader = parent ? parent->GetVideoReader() : nullptr;
  if (!reader) return K_FAIL;
  // The reader's frame is its own buffer, which its next read overwrites: it is copied at once, and
  // nothing of the parent's frame is touched.
  const pixelimage* got = reader->GetVideoFrame(v, &digest);
  // Failing here leaves the earlier background and its time in place, as nothing has been
  // overwritten yet.
  if (!got || got->width < 8 || got->height < 8) return K_FAIL;
  if (got->CopyTo(&background) != VX_OK || background.CopyTo(&background_yuv) != VX_OK) {
    // One of the images may already have been replaced, so the old time no longer describes them;
    // -1 forces a reload on the next call.
    background_time.store(-1);
    return K_FAIL;
  }
  effect_rows::for_each_row(&background_yuv, [](argb* row, size_t n) { pixelrows::best::rgb_to_ayuv_row(row, n); });
  // Recorded last, when both the RGB copy and its AYUV form are complete. Set any earlier, it
  // would let the quick return above vouch for an unconverted image.
  background_time.store(v);
  return K_OK;
}

// ---- the module ------------------------------------------------------------------------------------

namespace {

template <stat_channel C, stat_kind K>
object* make_s2a() {
  return new (std::nothrow) viff_s2a(fx::s2a{C, K});
}

template <bool Brighten>
object* make_luma1() {
  return new (std::nothrow) viff_luma1(fx::luma1{Brighten});
}

struct s2a_group {
  const char* name;
  kfactory avg, min, max;
};

template <stat_channel C>
constexpr s2a_group group(const char* name) {
  // Filled by position: the order must follow the struct's avg, min, max, or the class names would
  // be tied to the wrong statistic.
  return {name, make_s2a<C, stat_kind::mean>, make_s2a<C, stat_kind::minimum>, make_s2a<C, stat_kind::maximum>};
}

constexpr s2a_group kGroups[] = {
    group<stat_channel::luma>("i_viff_s2a_Y"),     group<stat_channel::chroma_u>("i_viff_s2a_U"),
    group<stat_channel::chroma_v>("i_viff_s2a_V"), group<stat_channel::red>("i_viff_s2a_R"),
    group<stat_channel::green>("i_viff_s2a_G"),    group<stat_channel::blue>("i_viff_s2a_B"),
    group<stat_channel::saturation>("i_viff_s2a_S"),
};

a_class* register_once() {
  // Nothing is registered without the editor's video effect base.
  if (!module_prerequisite("mmeditor") || !find_class("QX7VideoEffect")) return nullptr;
  register_ranged_float_class("mmconv2_vars", 0, 0, 0, "VEGenericVars");
  // Name, range and default come from the parameter entry itself, so the variable class and the
  // tables cannot drift apart. Its parent, mmconv2_vars, has to be registered first.
  register_ranged_float_class(kRadius.name, kRadius.minimum, kRadius.maximum, kRadius.dflt, "mmconv2_vars");
  a_class* root = register_effect_group("mmconv2", "QX7VideoEffect", effect_factory<mmconv2>);
  if (!root) return nullptr;
  register_effect_leaf("viff_brighten1", "mmconv2", make_luma1<true>);
  register_effect_leaf("viff_darken1", "mmconv2", make_luma1<false>);
  for (const s2a_group& g : kGroups) {
    // The group class is itself creatable and gives the mean filter, the same as its _avg member.
    // A group that fails is passed over with its three members, and the others go on.
    if (!register_effect_group(g.name, "mmconv2", g.avg)) continue;
    const std::string n = g.name;
    register_effect_leaf((n + "_avg").c_str(), g.name, g.avg);
    register_effect_leaf((n + "_min").c_str(), g.name, g.min);
    register_effect_leaf((n + "_max").c_str(), g.name, g.max);
  }
  // The key belongs to viff_keyers, not to this module's root, and its failure does not change the
  // module's result.
  if (a_class* key = register_effect_leaf("viff_keydiff", "viff_keyers", effect_factory<viff_keydiff>)) {
    // The property that LoadBackgroundFrame reads is added only if no declaration is found, so it
    // is not declared twice.
    if (!key->FindDeclaration("viff_keydiff_frame", true))
      key->AddProperty("vekticks", "viff_keydiff_frame", 0, nullptr, false, false, false);
    key->SetText("framepick", "select current frame as background");
  }
  return root;
}

}  // namespace

a_class* register_mmconv2_module() {
  // The static local runs the registration once, even with several threads calling. A nullptr is
  // remembered too: later calls do not try again.
  static a_class* const record = register_once();
  return record;
}

// The loader argument is not used; entering this way or by a direct call yields the same record.
a_class* mmconv2_module_entry(kclassloader*) { return register_mmconv2_module(); }
