// The plain effect of every effect class that changes its parent's frame, by class name: what the pixel
// tests run without the kernel (the generators make frames of their own and are tested with it). Both
// test programs of the effects take this one source.
#include <cstring>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/bmfilter/i_viff_alphamod.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphashape.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_dither.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_fields.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/container/i_viff_shapecont.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/convolution/i_viff_convolution.h"
#include "plugin/mmeditor/effects/patterns/i_viff_pattrms.h"
#include "plugin/mmeditor/effects/patterns/i_viff_pattwarp.h"
#include "plugin/mmeditor/effects/patterns/i_viff_rep.h"
#include "plugin/mmeditor/effects/patterns/i_viff_replin.h"
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pxch.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"

namespace fxtest {

namespace {

// Wraps one effect object as a table entry and serves both spellings used in the list below. With
// the object passed, Fx is deduced from it, as in plain("viff_box", fx::box{false}). With only a
// name, Fx has to be written out, because a default argument takes no part in deduction, and {}
// then builds the effect, as in plain<fx::wipe>("viff_am_wipe"). So an effect that needs
// constructor arguments can't use the short form. The name is the kernel's class name, which need
// not resemble the C++ type.
template <class Fx>
plain_effect plain(const char* name, Fx fx = {}) {
  // The plain_effect constructor drops the static type here: it captures a copy of the effect in
  // each of its two closures and reads the row names from the effect's Table() once, so later
  // calls need no Fx. The effect must therefore be copyable, and Table() must be callable on a
  // const object. The name is kept as a bare pointer, not copied, so it has to outlive the entry;
  // the string literals passed below do. A name built in a temporary string would dangle.
  return plain_effect(name, std::move(fx));
}

// Every effect class that changes its parent's frame (the generators make frames of their own).
const std::vector<plain_effect>& plain_effects() {
  using side = fx::wipe_edge::side;
  using spread = fx::rep::spread;
  namespace pf = pf_dumb_rows;
  namespace pc = pxch_rows;
  namespace cr = container_rows;
  // Built once, on the first call, and never changed afterwards, so the address of an entry stays
  // good for the rest of the run. Each name must match the kernel's class name exactly and appear
  // once, since a lookup stops at the first match. PlainEffects.EveryEffectClassHasItsPlainEffect
  // fails when a class it can make, generators aside, has no entry here, or when the row names
  // differ in content or order. It doesn't compare constructor arguments, so the flags and enum
  // values that tell entries of one type apart, such as the four colour_keyer ones, need care of
  // their own.
  static const std::vector<plain_effect> effects = {
      // The pixel filters.
      plain<fx::adjrgb>("viff_adjrgb"),
      plain<fx::adjyuv>("viff_adjyuv"),
      plain<fx::adjhsl>("viff_adjhsl"),
      plain<fx::tintrgb>("viff_tintrgb"),
      plain<fx::quantrgba>("viff_quantrgba"),
      plain<fx::quantyuva>("viff_quantyuva"),
      plain<fx::rotplane<8, 0>>("viff_rotred"),
      plain<fx::rotplane<0, 16>>("viff_rotgreen"),
      plain<fx::rotplane<16, 8>>("viff_rotblue"),
      plain<fx::rotyuv>("viff_rotyuv"),
      plain<fx::saturate>("viff_saturate"),
      plain("viff_keyrgb", fx::colour_keyer(false, false)),
      plain("viff_kezrgb", fx::colour_keyer(true, false)),
      plain("viff_keyyuv", fx::colour_keyer(false, true)),
      plain("viff_kezyuv", fx::colour_keyer(true, true)),
      plain<fx::a2rgbgrad>("viff_a2rgbgrad"),
      plain<fx::row_pass<pf::invert_alpha>>("viff_pf_dumb"),
      plain<fx::row_pass<effect_rows::grey_row>>("viff_desaturate"),
      plain<fx::row_pass<pf::negate_rgb>>("viff_negrgb"),
      plain<fx::row_pass<effect_rows::negate_luma_row>>("viff_negyuv"),
      plain<fx::row_pass<pf::quantize_444>>("viff_quantize12bit"),
      plain<fx::row_pass<pf::quantize_332>>("viff_quantize8bit332"),
      plain<fx::row_pass<pf::quantize_222>>("viff_quantize8bit2222"),
      plain<fx::row_pass<pc::negate_alpha>>("viff_pxch_na"),
      plain<fx::row_pass<pc::negate_red>>("viff_pxch_nr"),
      plain<fx::row_pass<pc::negate_green>>("viff_pxch_ng"),
      plain<fx::row_pass<pc::negate_blue>>("viff_pxch_nb"),
      plain<fx::row_pass<pc::negate_luma, effect_rows::kYuvCost>>("viff_pxch_ny"),
      plain<fx::row_pass<pc::negate_hue, effect_rows::kYuvCost>>("viff_pxch_nh"),
      plain<fx::row_pass<pc::negate_saturation, effect_rows::kYuvCost>>("viff_pxch_ns"),
      plain<fx::row_pass<pc::luma_to_alpha, effect_rows::kYuvCost>>("viff_y2alpha"),
      plain<fx::row_pass<pc::u_to_alpha, effect_rows::kYuvCost>>("viff_u2alpha"),
      plain<fx::row_pass<pc::v_to_alpha, effect_rows::kYuvCost>>("viff_v2alpha"),
      plain<fx::row_pass<pc::saturation_to_alpha, effect_rows::kYuvCost>>("viff_s2alpha"),
      plain<fx::row_pass<pc::red_to_alpha>>("viff_r2alpha"),
      plain<fx::row_pass<pc::green_to_alpha>>("viff_g2alpha"),
      plain<fx::row_pass<pc::blue_to_alpha>>("viff_b2alpha"),
      plain<fx::row_pass<pc::alpha_to_red>>("viff_alpha2r"),
      plain<fx::row_pass<pc::alpha_to_green>>("viff_alpha2g"),
      plain<fx::row_pass<pc::alpha_to_blue>>("viff_alpha2b"),
      plain<fx::row_pass<pc::alpha_to_grey>>("viff_alpha2rgb"),
      plain<fx::row_pass<pc::swap_alpha_red>>("viff_swapanr"),
      plain<fx::row_pass<pc::swap_alpha_green>>("viff_swapang"),
      plain<fx::row_pass<pc::swap_alpha_blue>>("viff_swapanb"),
      plain<fx::stretch_channel<24>>("viff_pxch_xa"),
      plain<fx::stretch_channel<16>>("viff_pxch_xr"),
      plain<fx::stretch_channel<8>>("viff_pxch_xg"),
      plain<fx::stretch_channel<0>>("viff_pxch_xb"),
      plain<fx::stretch_luma>("viff_pxch_xy"),
      plain<fx::channel_scale_group>("i_viff_pxch_mul"),
      plain<fx::channel_scale<24>>("viff_pxch_ma"),
      plain<fx::channel_scale<16>>("viff_pxch_mr"),
      plain<fx::channel_scale<8>>("viff_pxch_mg"),
      plain<fx::channel_scale<0>>("viff_pxch_mb"),
      plain<fx::luma_scale>("viff_pxch_my"),
      // The convolutions.
      plain("viff_blurr", fx::matrix(matrix_filter::blur_colour)),
      plain("viff_blura", fx::matrix(matrix_filter::blur_alpha)),
      plain("viff_blurr_chroma", fx::matrix(matrix_filter::blur_chroma)),
      plain("viff_edge", fx::matrix(matrix_filter::edge_grey)),
      plain("viff_edga", fx::matrix(matrix_filter::edge_alpha)),
      plain<fx::keysmoothe>("viff_keysmoothe"),
      // The containers.
      plain("viff_box", fx::box{false}),
      plain("viff_boxi", fx::box{true}),
      plain("viff_oval", fx::oval{false}),
      plain("viff_ovali", fx::oval{true}),
      plain("viff_policonti", fx::polygon_container{false}),
      plain("viff_policonto", fx::polygon_container{true}),
      plain("viff_shape_circle", fx::shape_container{shape_kind::circle, false}),
      plain("viff_shape_circli", fx::shape_container{shape_kind::circle, true}),
      plain("viff_shape_recti", fx::shape_container{shape_kind::rectangle, false}),
      plain("viff_shape_recto", fx::shape_container{shape_kind::rectangle, true}),
      plain("viff_shape_elli", fx::shape_container{shape_kind::ellipse, false}),
      plain("viff_shape_ello", fx::shape_container{shape_kind::ellipse, true}),
      plain("viff_shape_rlini", fx::shape_container{shape_kind::line, false}),
      plain("viff_shape_rlino", fx::shape_container{shape_kind::line, true}),
      plain<fx::pixel_mode<cr::take_alpha>>("viff_calpha"),
      plain<fx::pixel_mode<cr::take_colours>>("viff_calphi"),
      plain<fx::pixel_mode<cr::smaller_alpha>>("viff_calphl"),
      plain<fx::pixel_mode<cr::larger_alpha>>("viff_calphm"),
      plain<fx::pixel_mode<cr::by_source_alpha>>("viff_destblend"),
      plain<fx::pixel_mode<cr::by_inverse_source_alpha>>("viff_destbleni"),
      plain<fx::conmix>("viff_conmix"),
      plain<fx::copaq>("viff_copaq"),
      // The bitmap filters.
      plain<fx::alphamod>("viff_alphamod"),
      plain<fx::wipe>("viff_am_wipe"),
      plain("viff_am_elli", fx::wipe_ellipse{false}),
      plain("viff_am_ello", fx::wipe_ellipse{true}),
      plain("viff_am_lr", fx::wipe_edge{side::left}),
      plain("viff_am_tb", fx::wipe_edge{side::top}),
      plain("viff_am_rl", fx::wipe_edge{side::right}),
      plain("viff_am_bt", fx::wipe_edge{side::bottom}),
      plain("viff_am_cirgro", fx::wipe_circle{false}),
      plain("viff_am_cirshr", fx::wipe_circle{true}),
      plain<fx::dither<0xFFF0F0F0u>>("viff_dither12bit"),
      plain<fx::dither<0xFFE0E0C0u>>("viff_dither8bit332"),
      plain<fx::dither<0xC0C0C0C0u>>("viff_dither8bit2222"),
      plain("viff_dist_circ1", fx::distort(distortion::circ1)),
      plain("viff_dist_circ2", fx::distort(distortion::circ2)),
      plain("viff_dist_mouth1", fx::distort(distortion::mouth1)),
      plain("viff_dist_mouth2", fx::distort(distortion::mouth2)),
      plain("viff_dist_mouth3", fx::distort(distortion::mouth3)),
      plain("viff_dist_mouth4", fx::distort(distortion::mouth4)),
      plain("viff_dist_place1", fx::distort(distortion::place1)),
      plain("viff_dist_quad1", fx::distort(distortion::quad1)),
      plain<fx::remperspect>("viff_remperspect"),
      plain("viff_shalpha_circle", fx::shape_mask{shape_kind::circle, false}),
      plain("viff_shalpha_circli", fx::shape_mask{shape_kind::circle, true}),
      plain("viff_shalpha_recti", fx::shape_mask{shape_kind::rectangle, false}),
      plain("viff_shalpha_recto", fx::shape_mask{shape_kind::rectangle, true}),
      plain("viff_shalpha_elli", fx::shape_mask{shape_kind::ellipse, false}),
      plain("viff_shalpha_ello", fx::shape_mask{shape_kind::ellipse, true}),
      plain("viff_shalpha_rlini", fx::shape_mask{shape_kind::line, false}),
      plain("viff_shalpha_rlino", fx::shape_mask{shape_kind::line, true}),
      plain("viff_polialph", fx::polygon_mask{false}),
      plain("viff_polialpo", fx::polygon_mask{true}),
      plain<fx::flip<true>>("viff_l2r"),
      plain<fx::flip<false>>("viff_t2b"),
      plain<fx::effrms>("viff_effrms"),
      plain<fx::rotfwd>("viff_rotfwd"),
      plain<fx::alphagrad>("viff_alphagrad"),
      plain<fx::field<true>>("viff_even"),
      plain<fx::field<false>>("viff_odd"),
      // The statistics filters and the difference key.
      plain<fx::stat_group>("mmconv2"),
      plain("viff_brighten1", fx::luma1{true}),
      plain("viff_darken1", fx::luma1{false}),
      plain("i_viff_s2a_Y_avg", fx::s2a{stat_channel::luma, stat_kind::mean}),
      plain("i_viff_s2a_Y_min", fx::s2a{stat_channel::luma, stat_kind::minimum}),
      plain("i_viff_s2a_Y_max", fx::s2a{stat_channel::luma, stat_kind::maximum}),
      plain("i_viff_s2a_U_avg", fx::s2a{stat_channel::chroma_u, stat_kind::mean}),
      plain("i_viff_s2a_U_min", fx::s2a{stat_channel::chroma_u, stat_kind::minimum}),
      plain("i_viff_s2a_U_max", fx::s2a{stat_channel::chroma_u, stat_kind::maximum}),
      plain("i_viff_s2a_V_avg", fx::s2a{stat_channel::chroma_v, stat_kind::mean}),
      plain("i_viff_s2a_V_min", fx::s2a{stat_channel::chroma_v, stat_kind::minimum}),
      plain("i_viff_s2a_V_max", fx::s2a{stat_channel::chroma_v, stat_kind::maximum}),
      plain("i_viff_s2a_R_avg", fx::s2a{stat_channel::red, stat_kind::mean}),
      plain("i_viff_s2a_R_min", fx::s2a{stat_channel::red, stat_kind::minimum}),
      plain("i_viff_s2a_R_max", fx::s2a{stat_channel::red, stat_kind::maximum}),
      plain("i_viff_s2a_G_avg", fx::s2a{stat_channel::green, stat_kind::mean}),
      plain("i_viff_s2a_G_min", fx::s2a{stat_channel::green, stat_kind::minimum}),
      plain("i_viff_s2a_G_max", fx::s2a{stat_channel::green, stat_kind::maximum}),
      plain("i_viff_s2a_B_avg", fx::s2a{stat_channel::blue, stat_kind::mean}),
      plain("i_viff_s2a_B_min", fx::s2a{stat_channel::blue, stat_kind::minimum}),
      plain("i_viff_s2a_B_max", fx::s2a{stat_channel::blue, stat_kind::maximum}),
      plain("i_viff_s2a_S_avg", fx::s2a{stat_channel::saturation, stat_kind::mean}),
      plain("i_viff_s2a_S_min", fx::s2a{stat_channel::saturation, stat_kind::minimum}),
      plain("i_viff_s2a_S_max", fx::s2a{stat_channel::saturation, stat_kind::maximum}),
      plain<fx::keydiff>("viff_keydiff"),
      // The pattern effects.
      plain("viff_repv", fx::rep(true, false, spread::crop)),
      plain("viff_reph", fx::rep(false, true, spread::crop)),
      plain("viff_rep", fx::rep(true, true, spread::crop)),
      plain("viff_reprec", fx::rep(true, true, spread::tile)),
      plain("viff_repscale", fx::rep(true, true, spread::scale)),
      plain<fx::replin>("viff_replin"),
      plain("viff_pattslant", fx::pattwarp(pattern_warp::slant)),
      plain("viff_pattwave", fx::pattwarp(pattern_warp::wave)),
      plain("viff_pattrepe", fx::pattwarp(pattern_warp::repe)),
      plain("viff_reppfronts", fx::reppfronts{false}),
      plain("viff_reppoints", fx::reppfronts{true}),
      plain<fx::pattrms>("viff_pattrms"),
  };
  // Handed out by reference because plain_of returns pointers into this vector; returning a copy
  // would leave them pointing at destroyed entries. Tests share the entries, and sharing carries
  // no values over: Run is const and fills a new params object from the table's defaults each
  // time, then sets the caller's values in it. A value given to "viff_box" in one run is thus back
  // at its default in the next, unless it is given again.
  return effects;
}

}  // namespace

// Searches the list from the front and compares whole names, case included. Looking up "viff_rep"
// passes over "viff_repv" and "viff_reph", which stand before it, and stops at the exact entry.
// The linear scan costs at most one comparison per entry, and the first call also builds the list.
// class_name must not be null, as strcmp reads it. The result points into the shared list: the
// caller doesn't own it, mustn't delete it, and may keep it for as long as the tests run.
const plain_effect* plain_of(const char* class_name) {
  for (const plain_effect& e : plain_effects())
    if (std::strcmp(e.Name(), class_name) == 0) return &e;
  // ADD_FAILURE marks the running test as failed but lets execution go on, so the return below is
  // still reached. The fatal form, FAIL(), contains a plain return and wouldn't compile in a
  // function that returns a pointer. Reporting here puts the misspelled or unlisted name itself in
  // the test output, while a caller such as the plain_project constructor, which only stores the
  // result, adds no message of its own.
  ADD_FAILURE() << "no plain effect " << class_name;
  // Callers have to cope with null. The kernel comparison test stops on it with ASSERT_NE, and
  // plain_project stores it in its effects and checks it only in render, which returns null on
  // reaching it. With the classes {"viff_negrgb", "no_such"}, the first effect still runs over the
  // frame before render gives up at the second, so the frame then holds a half-finished result. In
  // plain_project::child the null render ends the function before children is set.
  return nullptr;
}

}  // namespace fxtest

