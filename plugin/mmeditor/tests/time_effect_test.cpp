// Time effects: the reversal's mapping with both bounds included, the fitting to the children, the
// host and sound rules, a size beyond the image limits, and exports of a reversed clip whose sound and
// frames come out in reverse order (left under build/test-output/time_effect/ beside their sources).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/effects/base/i_qx7timeeffect.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

using namespace extest;
constexpr const char* kSuite = "time_effect";

// An item made by class name and held by the test.
struct made {
  a_ref ref{A_REF_HERE};
  explicit made(const char* class_name) { EXPECT_EQ(ref.Construct(class_name, "item", 0, A_REF_HERE), K_OK); }
  timevanda* item() { return dynamic_cast<timevanda*>(ref.member); }
  template <class T>
  T* as() {
    return dynamic_cast<T*>(ref.member);
  }
};

void place(timevanda* t, ticks mix, ticks length) {
  EXPECT_EQ(t->SetMemberLong("MixPoint", mix), K_OK);
  EXPECT_EQ(t->SetMemberLong("ContentLength", length), K_OK);
}

TEST(TimeEffect, TheReversalMapsTheSpanBothBoundsIncluded) {
  register_classes();
  made root("MediaMixer"), reverse("tiff_reverse");
  ASSERT_TRUE(root.item() && reverse.item());
  ASSERT_EQ(root.item()->AddChild(reverse.item()), K_OK);
  place(reverse.item(), 10 * kSecond, 10 * kSecond);
  ASSERT_EQ(reverse.item()->PrepareTiming(), K_OK);
  auto* r = reverse.as<QX7TimeEffect>();
  const struct {
    ticks t, mapped;
  } cases[] = {{10 * kSecond, 20 * kSecond},          {12 * kSecond + kSecond / 2, 17 * kSecond + kSecond / 2},
               {20 * kSecond, 10 * kSecond},          {25 * kSecond, 25 * kSecond},
               {10 * kSecond - 1, 10 * kSecond - 1},  {20 * kSecond + 1, 20 * kSecond + 1}};
  for (const auto& c : cases) EXPECT_EQ(r->MapTime(c.t), c.mapped) << c.t;
  // The base maps every time to itself.
  made plain("QX7TimeEffect");
  EXPECT_EQ(plain.as<QX7TimeEffect>()->MapTime(12345), 12345);
}

TEST(TimeEffect, ItFitsToItsChildrenAndIsItsOwnHostWithSoundOnlyThroughAChild) {
  register_classes();
  made root("MediaMixer"), effect("QX7TimeEffect"), first("timevanda"), second("timevanda");
  timevanda* e = effect.item();
  ASSERT_TRUE(root.item() && e && first.item() && second.item());
  ASSERT_EQ(root.item()->AddChild(e), K_OK);
  // Without children: 10 seconds from content offset 0.
  place(e, 0, 3 * kSecond);
  ASSERT_EQ(e->SetMemberLong("ContentOffset", 5), K_OK);
  ASSERT_EQ(e->UpdateTiming(), K_OK);
  EXPECT_EQ(e->GetMemberLong("ContentLength", 0), 10 * kSecond);
  EXPECT_EQ(e->GetMemberLong("ContentOffset", -1), 0);
  // Children at 3 s (2 s long) and 6 s (1 s long): the effect moves to 3 s and lasts 4 s.
  ASSERT_EQ(e->AddChild(first.item()), K_OK);
  ASSERT_EQ(e->AddChild(second.item()), K_OK);
  place(first.item(), 3 * kSecond, 2 * kSecond);
  place(second.item(), 6 * kSecond, kSecond);
  ASSERT_EQ(e->UpdateTiming(), K_OK);
  EXPECT_EQ(e->GetMemberLong("MixPoint", -1), 3 * kSecond);
  EXPECT_EQ(e->GetMemberLong("ContentLength", -1), 4 * kSecond);
  EXPECT_EQ(first.item()->GetMemberLong("MixPoint", -1), 0);
  EXPECT_EQ(second.item()->GetMemberLong("MixPoint", -1), 3 * kSecond);
  // Its own host, no hosted effect; the standard variables of any item.
  EXPECT_FALSE(e->IsEffect());
  EXPECT_EQ(e->GetHostItem(), e);
  // Children without sound or picture: none for the effect either.
  EXPECT_FALSE(e->HasAudio());
  EXPECT_FALSE(e->HasVideo());
}

TEST(TimeEffect, AFrameBeyondTheImageLimitsRendersNothing) {
  register_classes();
  made effect("tiff_reverse"), child("timevanda");
  timevanda* e = effect.item();
  ASSERT_EQ(e->AddChild(child.item()), K_OK);
  render_request request;
  for (const auto& size : {std::pair<int32_t, int32_t>{0, 48}, {64, 0}, {1 << 20, 1 << 20}, {2147483647, 2}}) {
    ASSERT_EQ(e->SetMemberInt("Width", size.first), K_OK);
    ASSERT_EQ(e->SetMemberInt("Height", size.second), K_OK);
    EXPECT_EQ(e->RenderVideoFrame(&request, 0, nullptr, nullptr), nullptr) << size.first << "x" << size.second;
    EXPECT_FALSE(e->IsRendered());
  }
}

// The editor with a tiff_reverse under its root holding one clip of the file from 0.
struct reversed_project {
  export_editor x;
  a_ref clip_ref{A_REF_HERE};
  timevanda* reverse = nullptr;
  reversed_project(const char* clip_class, const std::string& path, ticks length) {
    scopedlock lock(&x.a.g->GuiLock());
    editoritem* top = x.e->GetProjectView()->GetProjectItem();
    editoritem* holder = top ? top->AddEffect(x.a.g, find_class("tiff_reverse")) : nullptr;
    EXPECT_NE(holder, nullptr);
    if (!holder) return;
    reverse = holder->GetItemObject();
    EXPECT_EQ(clip_ref.Construct(clip_class, "clip", 0, A_REF_HERE), K_OK);
    auto* c = dynamic_cast<timevanda*>(clip_ref.member);
    if (!c) return;
    EXPECT_EQ(c->SetMemberString("digfilename", path.c_str()), K_OK);
    EXPECT_EQ(c->SetMemberLong("ContentLength", length), K_OK);
    (void)(std::string(clip_class) == "dig_audio" ? c->SetMuteAudio(false) : c->SetMuteVideo(false));
    EXPECT_NE(holder->AddObject(x.a.g, c), nullptr);
    // Placed as the import page places a clip: from 0, its own length.
    c->SetMemberLong("MixPoint", 0);
    c->SetMemberLong("ContentLength", length);
    reverse->SetMemberLong("MixPoint", 0);
    reverse->UpdateTiming();
    x.e->GetProjectRoot()->UpdateTiming();
  }
};

TEST(TimeEffect, AReversedClipExportsItsSoundSampleForSampleBackwards) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  register_classes();
  const std::string dir = fresh_folder(kSuite, "audio");
  const std::string source = satest::python_wav(dir + "/source.wav", 4800);
  reversed_project p("dig_audio", source, kSecond / 10);
  ASSERT_NE(p.reverse, nullptr);
  EXPECT_TRUE(p.reverse->HasAudio());  // through its child
  EXPECT_EQ(p.reverse->GetMemberLong("ContentLength", -1), kSecond / 10);
  EXPECT_NE(p.reverse->FindTimedProperty("qx7_OutputOpacity"), nullptr);  // an item's own variables
  p.x.page->video = false;
  p.x.page->file = dir + "/reversed.wav";
  ASSERT_EQ(p.x.Export(), K_OK);
  const std::string compare =
      "import sys, wave\n"
      "a, b = wave.open(sys.argv[1]), wave.open(sys.argv[2])\n"
      "n, w = a.getnframes(), a.getnchannels() * a.getsampwidth()\n"
      "x, y = a.readframes(n), b.readframes(b.getnframes())\n"
      "rev = b''.join(y[i * w:(i + 1) * w] for i in range(b.getnframes() - 1, -1, -1))\n"
      "print(n, b.getnframes(), x == rev)\n";
  std::string said;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", compare, p.x.page->file, source}, &said), 0);
  EXPECT_EQ(said, "4800 4800 True\n");
}

TEST(TimeEffect, AReversedClipExportsItsFramesInReverseOrder) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_classes();
  const std::string dir = fresh_folder(kSuite, "video");
  // 25 frames of one colour each, far apart, with sound (as the editor's clips have).
  const std::string source = dir + "/source.avi";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                               "color=s=64x48:r=25:d=1,format=rgb24,geq=r='N*10':g='250-N*10':b='N*5'", "-f",
                               "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v",
                               "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", source}),
            0);
  reversed_project p("dig_video", source, kSecond);
  ASSERT_NE(p.reverse, nullptr);
  EXPECT_TRUE(p.reverse->HasVideo());
  // Project and effect at the clip's size: the clip fills both frames.
  for (timevanda* t : {static_cast<timevanda*>(p.x.e->GetProjectRoot()), p.reverse}) {
    ASSERT_EQ(t->SetMemberInt("Width", 64), K_OK);
    ASSERT_EQ(t->SetMemberInt("Height", 48), K_OK);
  }
  p.x.page->width = "64";
  p.x.page->height = "48";
  p.x.page->fps = "25";
  p.x.page->file = dir + "/reversed.avi";
  ASSERT_EQ(p.x.Export("mpng"), K_OK);
  auto frames = [](const std::string& path) {
    std::string raw;
    EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt",
                                 "rgb24", "-"},
                                &raw),
              0);
    std::vector<std::string> out;
    const size_t size = 64 * 48 * 3;
    for (size_t at = 0; at + size <= raw.size(); at += size) out.push_back(raw.substr(at, size));
    return out;
  };
  const std::vector<std::string> in = frames(source), out = frames(p.x.page->file);
  ASSERT_EQ(in.size(), 25u);
  ASSERT_EQ(out.size(), in.size());
  // The picture passes through JPEG twice, so each frame is matched to the source frame nearest to it:
  // the source's frames in reverse order, each clearly nearest.
  auto distance = [](const std::string& a, const std::string& b) {
    int64_t d = 0;
    for (size_t i = 0; i < a.size(); i++) d += std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]));
    return static_cast<double>(d) / static_cast<double>(a.size());
  };
  for (size_t k = 0; k < out.size(); k++) {
    size_t nearest = 0;
    for (size_t j = 1; j < in.size(); j++)
      if (distance(out[k], in[j]) < distance(out[k], in[nearest])) nearest = j;
    EXPECT_EQ(nearest, in.size() - 1 - k) << "frame " << k;
    EXPECT_LT(distance(out[k], in[nearest]), 8.0) << "frame " << k;
  }
}

}  // namespace
