// The program qx7fx with the alpha masks, shapes and polygons: a wipe keyed from −1 to +1 moves its
// edge as its position interpolates, and values no panel would give render.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fxharness/tests/qx7fx_run.h"

namespace {

// Runs the qx7fx program on alpha mask, shape and polygon effects. The wipe test writes an opaque
// input, renders it at several times and compares each result with the input pixel by pixel, while
// the second test looks only at the exit status. The folder name has to differ from the one in
// qx7fx_test.cpp: both write input_96x64.png, here opaque and there with transparent rows.
std::string dir() { return qx7test::output_dir("qx7fx_masks"); }

int qx7fx(std::vector<std::string> args, std::string* err) {
  std::string out;
  return qx7fx_run::run(std::move(args), &out, err);
}

// A w × h opaque input whose every pixel differs, written once.
std::string input_png(int w, int h) { return qx7fx_run::input_png(dir(), w, h, 4242, true); }

using qx7fx_run::rgba_of;

TEST(Qx7fxMasks, AKeyedWipeMovesItsEdgeWithTheInterpolatedPosition) {
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  const int w = 96, h = 8;
  const std::string in = input_png(w, h), before = rgba_of(in);
  // −1 at 0 s, +1 at 2 s: p = −1 + t / 1 s, and the columns x ≤ trunc(−1 + 98 × (p + 1) / 2) are opaque.
  const struct {
    long t;
    // Number of opaque columns, counted from the left. At 250000 the position is −0.75, so −1 + 98
    // × 0.125 = 11.25 truncates to 11 and columns 0 to 11 make 12. The row at 3000000 lies past
    // the last key and expects the same picture as at 2000000.
    int opaque;
  } rows[] = {{0, 0}, {250000, 12}, {500000, 24}, {1000000, 49}, {1500000, 73}, {2000000, 96}, {3000000, 96}};
  for (const auto& r : rows) {
    const std::string out = dir() + "/lr_" + std::to_string(r.t) + ".png";
    std::string err;
    ASSERT_EQ(qx7fx({"--effect", "viff_am_lr", "--set", "wipe_position=-1@0", "--set", "wipe_position=1@2000000",
                     "--time", std::to_string(r.t), in, out},
                    &err),
              0)
        << err;
    const std::string after = rgba_of(out);
    // rgba_of gives an empty string when the conversion fails, so the size has to hold before the
    // loop indexes into it.
    ASSERT_EQ(after.size(), size_t{w} * h * 4);
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const size_t at = (size_t(y) * w + x) * 4;
        wrong += after.compare(at, 3, before, at, 3) != 0;  // colours kept
        wrong += static_cast<unsigned char>(after[at + 3]) != (x < r.opaque ? 255 : 0);
      }
    EXPECT_EQ(wrong, 0) << "at " << r.t;
  }
}

// Needs no ImageMagick, since no picture is read back; a run passes when it exits with 0.
TEST(Qx7fxMasks, UndefinedAndHugeValuesRender) {
  const std::string in = input_png(96, 64);
  const std::vector<std::pair<const char*, std::vector<const char*>>> chain = {
      {"viff_am_lr", {"wipe_position", "qx7_SourceCropLeft"}},
      {"viff_am_bt", {"wipe_position"}},
      {"viff_am_cirgro", {"wipe_position"}},
      {"viff_am_cirshr", {"wipe_position"}},
      {"viff_am_elli", {"wipe_position", "focus0_x", "focus1_y", "qx7_gradient_size"}},
      {"viff_am_ello", {"focus0_y", "focus1_x"}},
      {"viff_am_wipe", {"wipe_position", "wipe_angle", "wipe_smoothing"}},
      {"viff_shalpha_circle", {"VECircCentreX", "VECircRadius", "qx7_gradient_size"}},
      {"viff_shalpha_ello", {"focus0_x", "focal_distadd", "qx7_gradient_size"}},
      {"viff_shalpha_recti", {"qx7_rect_left", "qx7_rect_bottom", "qx7_gradient_size"}},
      {"viff_shalpha_rlino", {"VEPoint0X", "VEPoint1Y", "VECircRadius"}},
      {"viff_shape_circli", {"VECircCentreY", "VECircRadius"}},
      {"viff_shape_recto", {"qx7_rect_right", "qx7_gradient_size"}},
      {"viff_oval", {"qx7_SourceCropLeft", "qx7_SourceCropBottom"}},
      {"viff_ovali", {"qx7_SourceCropRight"}},
  };
  for (const char* v : {"nan", "-nan", "inf", "-inf", "1e308", "-1e308", "4294967296"}) {
    std::vector<std::string> args;
    for (const auto& [effect, variables] : chain) {
      args.insert(args.end(), {"--effect", effect});
      for (const char* name : variables) args.insert(args.end(), {"--set", std::string(name) + "=" + v});
    }
    // The polygons take their corners from --point, so they can't go through the table of
    // variables above.
    for (const char* polygon : {"viff_polialph", "viff_policonto"}) {
      args.insert(args.end(), {"--effect", polygon});
      // The value stands once as an x and once as a y, beside one finite point.
      for (const std::string& p : {std::string(v) + ",3,0", std::string("40,") + v + ",0", std::string("-9,60,0")})
        args.insert(args.end(), {"--point", p});
    }
    args.insert(args.end(), {"--quality", "0.3", in, dir() + "/hostile.png"});
    std::string err;
    EXPECT_EQ(qx7fx(args, &err), 0) << v << ": " << err;
  }
}

}  // namespace
