// The statistics-to-alpha filters, the local luma filters and the difference key: the module's classes,
// the filters' cases, the same bytes on one thread and on four, and the key over an MJPEG AVI.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/project_file.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/renderbands.h"
#include "tests/support/testsupport.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
using fxtest::setup;

std::string dir() { return qx7test::output_dir("statistics_filters"); }

// The 21 filters with the channel each measures.
struct s2a_row {
  std::string name;
  std::function<int(argb)> channel;
  int stat;  // 0 mean, 1 minimum, 2 maximum
};
std::vector<s2a_row> all_filters() {
  const std::pair<const char*, std::function<int(argb)>> channels[] = {
      {"Y", luma_of},
      {"U", chroma_u_of},
      {"V", chroma_v_of},
      {"R", [](argb c) { return static_cast<int>(c >> 16 & 0xFF); }},
      {"G", [](argb c) { return static_cast<int>(c >> 8 & 0xFF); }},
      {"B", [](argb c) { return static_cast<int>(c & 0xFF); }},
      {"S", chroma_of},
  };
  std::vector<s2a_row> rows;
  for (const auto& [letter, f] : channels)
    for (int s = 0; s < 3; s++)
      rows.push_back({std::string("i_viff_s2a_") + letter + (s == 0 ? "_avg" : s == 1 ? "_min" : "_max"), f, s});
  return rows;
}

// The alpha stretch: with lo and hi the smallest and largest alpha, (a − lo) × 255 / (hi − lo), unless
// hi <= lo or the alpha spans 0..255 already.
void stretch_alpha(std::vector<int>* a) {
  const auto [lo, hi] = std::minmax_element(a->begin(), a->end());
  const int l = *lo, h = *hi;
  if (h <= l || (l == 0 && h == 255)) return;
  for (int& v : *a) v = std::min(255, (v - l) * 255 / (h - l));
}

// The frame an effect leaves: the clip's pixels with the alpha given.
std::string with_alpha(const pixelimage& in, const std::vector<int>& alpha) {
  pixelimage out;
  EXPECT_EQ(in.CopyTo(&out), VX_OK);
  for (int y = 0; y < in.height; y++)
    for (int x = 0; x < in.width; x++)
      out.Row(y)[x] = (in.Row(y)[x] & 0x00FFFFFFu) | static_cast<argb>(alpha[y * in.width + x]) << 24;
  return bytes_of(&out);
}

TEST(Mmconv2, ModulesRunOnceAndBuildTheirClassTrees) {
  setup();
  a_class* text = mmtext_module_entry(nullptr);
  a_class* stats = mmconv2_module_entry(nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(mmtext_module_entry(nullptr), text);
  EXPECT_EQ(register_mmtext_module(), text);
  EXPECT_EQ(mmconv2_module_entry(nullptr), stats);
  EXPECT_EQ(register_mmconv2_module(), stats);
  EXPECT_EQ(find_class("mmtext"), text);
  EXPECT_EQ(find_class("mmconv2"), stats);
  const char* groups[][2] = {{"mmtext", "viff_sg_text"},     {"mmconv2", "QX7VideoEffect"}, {"i_viff_s2a_Y", "mmconv2"},
                             {"i_viff_s2a_U", "mmconv2"},    {"i_viff_s2a_V", "mmconv2"},   {"i_viff_s2a_R", "mmconv2"},
                             {"i_viff_s2a_G", "mmconv2"},    {"i_viff_s2a_B", "mmconv2"},   {"i_viff_s2a_S", "mmconv2"}};
  for (const auto& g : groups) {
    a_class* c = find_class(g[0]);
    ASSERT_NE(c, nullptr) << g[0];
    EXPECT_TRUE(c->is_abstract) << g[0];
    EXPECT_STREQ(c->GetParent()->GetName(), g[1]) << g[0];
  }
  std::vector<std::pair<std::string, std::string>> leaves = {
      {"viff_mmt_credits", "mmtext"}, {"viff_mmt_ticker", "mmtext"},           {"viff_sgtx_digitime", "viff_sg_text"},
      {"viff_sgtx_string", "viff_sg_text"}, {"viff_sggr_line", "viff_signalgen"}, {"viff_brighten1", "mmconv2"},
      {"viff_darken1", "mmconv2"},    {"viff_keydiff", "viff_keyers"}};
  for (const s2a_row& r : all_filters()) leaves.push_back({r.name, r.name.substr(0, 12)});
  for (const auto& [name, parent] : leaves) {
    a_class* c = find_class(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_FALSE(c->is_abstract) << name;
    EXPECT_EQ(c->GetParent()->GetName(), parent) << name;
    a_ref made(A_REF_HERE);
    EXPECT_EQ(made.Construct(name.c_str(), "x", 0, A_REF_HERE), K_OK) << name;
  }
  fxtest::expect_range("mmconv_stat_radius", 0, 1, 0.1);
  fxtest::expect_range("mmt_position", 0, 1, 0.5);
  fxtest::expect_range("mmt_space", 0, 10, 0.1);
  fxtest::expect_range("sgtx_fontsize", 6, 256, 24);
  // A new key starts with the clip's frame at content time 0 as its background.
  picture_project pp(16, 16, {"viff_keydiff"});
  EXPECT_EQ(pp.p.LastEffect()->GetMemberLong("viff_keydiff_frame", -1), 0);
}

TEST(StatisticsFilters, AtRadiusZeroTheChannelItselfBecomesTheStretchedAlpha) {
  for (const s2a_row& r : all_filters()) {
    picture_project pp(64, 48, {r.name.c_str()}, 7);
    pp.set("mmconv_stat_radius", 0);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr) << r.name;
    std::vector<int> alpha;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) alpha.push_back(r.channel(pp.picture.Row(y)[x]));
    stretch_alpha(&alpha);
    EXPECT_EQ(bytes_of(out), with_alpha(pp.picture, alpha)) << r.name;
  }
}

TEST(StatisticsFilters, AtRadiusOneTheWholeRowAndColumnCount) {
  // On 100 × 50 the arm is trunc(1 × 100) = 100 pixels: every row and column segment is whole.
  for (const s2a_row& r : all_filters()) {
    if (r.stat == 0) continue;  // minimum and maximum: over the row and the column together
    picture_project pp(100, 50, {r.name.c_str()}, 11);
    pp.set("mmconv_stat_radius", 1);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr) << r.name;
    std::vector<int> alpha;
    for (int y = 0; y < 50; y++)
      for (int x = 0; x < 100; x++) {
        int lo = 255, hi = 0;
        for (int i = 0; i < 100; i++) {
          lo = std::min(lo, r.channel(pp.picture.Row(y)[i]));
          hi = std::max(hi, r.channel(pp.picture.Row(y)[i]));
        }
        for (int i = 0; i < 50; i++) {
          lo = std::min(lo, r.channel(pp.picture.Row(i)[x]));
          hi = std::max(hi, r.channel(pp.picture.Row(i)[x]));
        }
        alpha.push_back(r.stat == 1 ? lo : hi);
      }
    stretch_alpha(&alpha);
    EXPECT_EQ(bytes_of(out), with_alpha(pp.picture, alpha)) << r.name;
  }
}

TEST(StatisticsFilters, AUniformChannelGivesOneAlphaAndTheStretchFollowsItsRange) {
  pixelimage img;
  fxtest::solid(&img, 40, 30, 0);
  fxtest::fill_pattern(&img, 5);
  // Red 77 everywhere: every statistic is 77, and one value is not stretched.
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) img.Row(y)[x] = (img.Row(y)[x] & 0xFF00FFFFu) | 77u << 16;
  for (const char* name : {"i_viff_s2a_R_avg", "i_viff_s2a_R_min", "i_viff_s2a_R_max"}) {
    picture_project pp(img, {name});
    pp.set("mmconv_stat_radius", 0.3);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bytes_of(out), with_alpha(img, std::vector<int>(40 * 30, 77))) << name;
  }
  // Red from 10 to 200: stretched so that 10 becomes 0 and 200 becomes 255; from 0 to 255: kept.
  for (int top : {200, 255}) {
    const int bottom = top == 255 ? 0 : 10;
    std::vector<int> alpha;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) {
        const int red = bottom + (x + 40 * y) % (top - bottom + 1);
        img.Row(y)[x] = (img.Row(y)[x] & 0xFF00FFFFu) | static_cast<argb>(red) << 16;
        alpha.push_back(top == 255 ? red : (red - 10) * 255 / 190);
      }
    picture_project pp(img, {"i_viff_s2a_R_avg"});
    pp.set("mmconv_stat_radius", 0);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bytes_of(out), with_alpha(img, alpha)) << top;
  }
}

TEST(StatisticsFilters, FramesNarrowerOrLowerThanFourPixelsPassUnchanged) {
  setup();
  std::vector<std::string> names = {"viff_brighten1", "viff_darken1"};
  for (const s2a_row& r : all_filters()) names.push_back(r.name);
  for (const std::string& name : names) {
    a_ref made(A_REF_HERE);
    ASSERT_EQ(made.Construct(name.c_str(), "x", 0, A_REF_HERE), K_OK) << name;
    auto* e = dynamic_cast<QX7VideoEffect*>(made.member);
    ASSERT_NE(e, nullptr) << name;
    e->DeclareTimeVariables();
    e->SetKeyframe(0, "WhyValue", 0.9);
    for (auto [w, h] : {std::pair{3, 100}, std::pair{100, 3}}) {
      pixelimage img, scratch;
      fxtest::solid(&img, w, h, 0);
      fxtest::fill_pattern(&img, 9);
      const std::string before = bytes_of(&img);
      EXPECT_EQ(e->ProcessFrame(&img, 0, &scratch, nullptr), K_FAIL) << name;
      EXPECT_EQ(bytes_of(&img), before) << name << " " << w << "x" << h;
      EXPECT_EQ(e->ProcessFrame(&img, 0, nullptr, nullptr), K_FAIL) << name;  // and no scratch image
    }
  }
}

// An 8 × 8 grey frame whose pixel (0, 0) has row 0 and column 0 of the lumas given (the rest 60), so
// that at radius 1 its neighbourhood is exactly those.
pixelimage* grey_cross(pixelimage* img, const int (&lumas)[8]) {
  auto grey_of = [](int luma) {
    for (uint32_t v = 0; v < 256; v++)
      if (luma_of(0xFF000000u | v * 0x010101u) == luma) return 0xFF000000u | v * 0x010101u;
    ADD_FAILURE() << "no grey of luma " << luma;
    return 0u;
  };
  fxtest::solid(img, 8, 8, grey_of(60));
  for (int i = 0; i < 8; i++) img->Row(0)[i] = img->Row(i)[0] = grey_of(lumas[i]);
  return img;
}

TEST(LumaFilters, BrightenAndDarkenMoveTheNeighbourhoodsMeanToTheLevel) {
  const struct {
    const char* effect;
    int lumas[8];  // row 0 and column 0; (0, 0) first
    double level;
    int luma_out;
  } rows[] = {
      // Mean 60, minimum 20, luma 40, h = 128: 128 − (40 − 60) × 128 / (20 − 60) = 64.
      {"viff_brighten1", {40, 20, 60, 60, 80, 80, 70, 70}, 128.5 / 255, 64},
      // Mean 60, maximum 100, luma 80, h = 30: 30 + (80 − 60) × 225 / (100 − 60) = 142.
      {"viff_darken1", {80, 100, 40, 40, 60, 60, 50, 50}, 30.5 / 255, 142},
  };
  for (const auto& r : rows) {
    pixelimage img;
    picture_project pp(*grey_cross(&img, r.lumas), {r.effect});
    pp.set("mmconv_stat_radius", 1);
    pp.set("WhyValue", r.level);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    const ayuv w = argb_to_ayuv(img.Row(0)[0]);
    EXPECT_EQ(out->Row(0)[0], ayuv_to_rgb(r.luma_out, w & 0xFF, w >> 8 & 0xFF, 255)) << r.effect;
  }
  // At their limits neither filter changes anything: h is never above (below) the mean.
  for (auto [effect, level] : {std::pair{"viff_brighten1", 0.0}, std::pair{"viff_darken1", 1.0}}) {
    picture_project pp(80, 60, {effect}, 13);
    pp.set("WhyValue", level);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bytes_of(out), bytes_of(&pp.picture)) << effect;
  }
}

TEST(Mmconv2, TheSameBytesOnOneThreadAndOnFour) {
  std::vector<std::string> names = {"viff_brighten1", "viff_darken1", "viff_keydiff"};
  for (const s2a_row& r : all_filters()) names.push_back(r.name);
  pixelimage background;
  fxtest::solid(&background, 640, 480, 0);
  fxtest::fill_pattern(&background, 21);
  for (const std::string& name : names) {
    std::string got[2];
    for (int i = 0; i < 2; i++) {
      // The key's background is a noisy version of the picture: some pixels within the tolerances.
      pixelimage picture;
      ASSERT_EQ(background.CopyTo(&picture), VX_OK);
      for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 3) picture.Row(y)[x] ^= 0x00030103u;
      picture_project pp(picture, {name.c_str()});
      QX7VideoEffect* e = pp.p.LastEffect();
      if (e->FindTimedProperty("mmconv_stat_radius")) pp.set("mmconv_stat_radius", 0.05);
      if (e->FindTimedProperty("WhyValue")) pp.set("WhyValue", name == "viff_darken1" ? 0.3 : 0.7);
      if (e->FindTimedProperty("WhyTolerance")) pp.set("WhyTolerance", 0.05);
      renderbands::SetThreads(i == 0 ? 1 : 4);
      pixelimage* out = pp.render();
      renderbands::SetThreads(0);
      ASSERT_NE(out, nullptr) << name;
      got[i] = bytes_of(out);
    }
    EXPECT_EQ(got[0], got[1]) << name;
  }
}

// ---- the difference key -----------------------------------------------------------------------------

// An MJPEG AVI of ffmpeg's test picture: 64 × 48, 10 frames a second, 2 seconds.
std::string testsrc_avi() {
  // Each test is a process of its own and several run at once: each writes its own copy and renames it
  // over the name, so that no reader sees a file half written by another.
  const std::string path = dir() + "/testsrc.avi";
  static const bool made = [&] {
    const std::string mine = path + "." + std::to_string(::getpid()) + ".avi";
    return qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2",
                              "-c:v", "mjpeg", "-q:v", "3", mine}) == 0 &&
           std::rename(mine.c_str(), path.c_str()) == 0;
  }();
  EXPECT_TRUE(made) << "ffmpeg could not make " << path;
  return path;
}

// The AVI reader, counting the frames asked of it.
class counting_avi : public aviio {
 public:
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override {
    calls++;
    return aviio::GetVideoFrame(time_us, digest);
  }
  int calls = 0;
};

// A frame of the AVI decoded on its own.
void decoded(const std::string& path, ticks t, pixelimage* out) {
  aviio reader;
  ASSERT_EQ(reader.OpenVideo(path.c_str()), VX_OK);
  pixelimage* f = reader.GetVideoFrame(t, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->CopyTo(out), VX_OK);
}

struct keyed_clip {
  fxtest::made_panel panel;  // before the project: the kernel is up
  fxharness::project p;
  counting_avi* reader = nullptr;
  viff_keydiff* key = nullptr;
  std::string error;
  explicit keyed_clip(const std::string& path) {
    if (!qx7test::have_tool("ffmpeg")) return;
    reader = new counting_avi();
    EXPECT_EQ(reader->OpenVideo(path.c_str()), VX_OK);
    EXPECT_EQ(p.OpenReader(reader, reader->Duration(), &error), K_OK) << error;
    EXPECT_EQ(p.AddEffect("viff_keydiff", &error), K_OK) << error;
    key = dynamic_cast<viff_keydiff*>(p.LastEffect());
    EXPECT_NE(key, nullptr);
  }
  void set(const char* name, double v) { EXPECT_EQ(p.Set(name, v, 0, &error), K_OK) << error; }
};

bool all_transparent(const pixelimage* img) {
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++)
      if (img->Row(y)[x] >> 24) return false;
  return true;
}

TEST(DifferenceKey, ANewKeyTakesTheClipsFirstFrameAndDecodesItOnlyWhenThePickChanges) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
  keyed_clip k(testsrc_avi());
  ASSERT_NE(k.key, nullptr);
  for (const char* tolerance : {"WhyTolerance", "YouTolerance", "VeeTolerance"}) k.set(tolerance, 0);
  pixelimage* out = k.p.Render(0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(all_transparent(out));  // the frame at content time 0 is its own background
  EXPECT_EQ(k.reader->calls, 2);      // the clip's frame and the background
  for (ticks t : {200000, 400000, 600000, 800000}) {
    out = k.p.Render(t, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(all_transparent(out)) << t;
  }
  EXPECT_EQ(k.reader->calls, 6);  // the background was not decoded again
  ASSERT_EQ(k.key->SetMemberLong("viff_keydiff_frame", 800000), K_OK);
  out = k.p.Render(800000, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(all_transparent(out));
  EXPECT_EQ(k.reader->calls, 8);
  // A negative time chooses no background: nothing is keyed and nothing decoded for it.
  ASSERT_EQ(k.key->SetMemberLong("viff_keydiff_frame", -5), K_OK);
  out = k.p.Render(800000, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(all_transparent(out));
  EXPECT_EQ(k.reader->calls, 9);
}

TEST(DifferenceKey, KeysAgainstTheCopiedBackgroundAndLeavesEveryColourOfTheFrame) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
  const std::string path = testsrc_avi();
  keyed_clip k(path);
  ASSERT_NE(k.key, nullptr);
  k.set("WhyTolerance", 0.05);
  k.set("YouTolerance", 0.02);
  k.set("VeeTolerance", 0.02);
  ASSERT_NE(k.p.Render(0, 0), nullptr);  // the background is loaded here
  // A later frame is decoded by the same reader; the key still holds the frame at 0.
  pixelimage* out = k.p.Render(1000000, 0);
  ASSERT_NE(out, nullptr);
  pixelimage first, now;
  decoded(path, 0, &first);
  decoded(path, 1000000, &now);
  std::vector<int> alpha;
  int keyed = 0;
  for (int y = 0; y < now.height; y++)
    for (int x = 0; x < now.width; x++) {
      const ayuv a = argb_to_ayuv(now.Row(y)[x]), b = argb_to_ayuv(first.Row(y)[x]);
      auto near = [&](int shift, int tolerance) { return std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= tolerance; };
      const bool match = near(16, 12) && near(0, 5) && near(8, 5);
      keyed += match;
      alpha.push_back(match ? 0 : static_cast<int>(now.Row(y)[x] >> 24));
    }
  EXPECT_GT(keyed, 0);
  EXPECT_LT(keyed, now.width * now.height);
  EXPECT_EQ(bytes_of(out), with_alpha(now, alpha));
}

// A reader whose frames before half a second are 32 × 24 and later ones 64 × 48.
class two_size_reader : public mmstreamio {
 public:
  pixelimage* GetVideoFrame(int64_t t, dynstring*) override {
    fxtest::solid(&frame, t < 500000 ? 32 : 64, t < 500000 ? 24 : 48, 0xFF405060u);
    return &frame;
  }
  int VideoWidth() override { return 64; }
  int VideoHeight() override { return 48; }
};

TEST(DifferenceKey, ABackgroundOfAnotherSizeKeysNothing) {
  setup();
  fxharness::project p;
  std::string error;
  ASSERT_EQ(p.OpenReader(new two_size_reader(), 2000000, &error), K_OK) << error;
  ASSERT_EQ(p.AddEffect("viff_keydiff", &error), K_OK) << error;
  pixelimage* out = p.Render(1000000, 0);  // the same colour, but the background is 32 × 24
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(10)[10], 0xFF405060u);
  EXPECT_EQ(dynamic_cast<viff_keydiff*>(p.LastEffect())->background.width, 32);
}

TEST(DifferenceKey, FramepickTakesTheParentsContentTimeAndTheChoiceIsSavedWithTheProject) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
  keyed_clip k(testsrc_avi());
  ASSERT_NE(k.key, nullptr);
  for (const char* tolerance : {"WhyTolerance", "YouTolerance", "VeeTolerance"}) k.set(tolerance, 0);
  ASSERT_EQ(k.p.Clip()->SetMemberLong("ContentOffset", 300000), K_OK);
  ASSERT_EQ(k.key->HandleTool(0, k.panel.panel), K_OK);
  ASSERT_NE(k.key->own_tools[0], nullptr);
  EXPECT_EQ(k.panel.panel->Tool("viff_keydiff_dragtool_framepick"), k.key->own_tools[0]);
  ASSERT_EQ(k.key->HandleTool(1000000, k.key->own_tools[0]), K_OK);
  const ticks picked = k.p.Clip()->ToContentTime(1000000);
  EXPECT_EQ(picked, 1300000);
  EXPECT_EQ(k.key->GetMemberLong("viff_keydiff_frame", -1), picked);
  pixelimage* out = k.p.Render(1000000, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(all_transparent(out));
  // Picking the same time again loads the background again (through the button as well).
  const int calls = k.reader->calls;
  fxtest::chooser_setup s;
  ASSERT_EQ(k.key->HandleTool(1000000, s.button(k.key->own_tools[0])), K_OK);
  ASSERT_NE(k.p.Render(1000000, 0), nullptr);
  EXPECT_EQ(k.reader->calls, calls + 2);

  // Saved and loaded with its project.
  setup();
  register_media_mixer_class();
  ASSERT_NE(find_class("MediaMixer"), nullptr);
  a_ref mixer(A_REF_HERE);
  ASSERT_EQ(mixer.Construct("MediaMixer", "project", 0, A_REF_HERE), K_OK);
  auto* root = dynamic_cast<timevanda*>(mixer.member);
  a_ref effect(A_REF_HERE);
  ASSERT_EQ(effect.Construct("viff_keydiff", "key", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(root->AddChild(dynamic_cast<timevanda*>(effect.member)), K_OK);
  ASSERT_EQ(effect.member->SetMemberLong("viff_keydiff_frame", picked), K_OK);
  const std::string file = dir() + "/keyed.qx7";
  ASSERT_EQ(write_project_file(file.c_str(), root), K_OK);
  a_ref loaded(A_REF_HERE);
  ASSERT_EQ(read_project_file(file.c_str(), &loaded), K_OK);
  auto* back = dynamic_cast<timevanda*>(loaded.member);
  ASSERT_NE(back, nullptr);
  object** items = nullptr;
  int32_t n = 0;
  klist children;
  ASSERT_EQ(back->ListChildren(&children, &items, &n, nullptr), K_OK);
  ASSERT_EQ(n, 1);
  ASSERT_TRUE(items[0]->IsType("viff_keydiff"));
  EXPECT_EQ(items[0]->GetMemberLong("viff_keydiff_frame", -1), 1300000);
}

}  // namespace
