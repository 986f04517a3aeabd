// A project's sound asked for in blocks: the mixers, a signal generator and a time effect holding clips
// give, block by block at sizes that do not fall on the frame steps, the frame loop's values, silent
// frames and peaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

using namespace extest;

// An item made by class name and held by the test, placed at mix for length.
struct made {
  a_ref ref{A_REF_HERE};
  made(const char* class_name, ticks mix, ticks length) {
    EXPECT_EQ(ref.Construct(class_name, "item", 0, A_REF_HERE), K_OK);
    if (!item()) return;
    EXPECT_EQ(item()->SetMemberLong("MixPoint", mix), K_OK);
    EXPECT_EQ(item()->SetMemberLong("ContentLength", length), K_OK);
    item()->SetMuteAudio(false);
  }
  timevanda* item() { return dynamic_cast<timevanda*>(ref.member); }
};

TEST(AudioBlock, AProjectTreeSoundsInBlocksAsFrameByFrame) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  register_classes();
  const std::string dir = fresh_folder("audio_block", "tree");
  const std::string wav = satest::python_wav(dir + "/source.wav", 48000);
  // root: a group (a clip with a key-framed volume, and a gradient generator over a clip), a reversal
  // of a clip that starts late, and a muted clip.
  made root("MediaMixer", 0, 0), group("MediaMixer", 0, 0), a("dig_audio", 0, kSecond),
      generator("viff_sggr_line", kSecond / 5, kSecond / 2), b("dig_audio", 0, kSecond / 2),
      reverse("tiff_reverse", 0, 0), c("dig_audio", kSecond / 3 + 7, kSecond / 2), muted("dig_audio", 0, kSecond);
  for (made* m : {&a, &b, &c, &muted}) {
    ASSERT_NE(m->item(), nullptr);
    ASSERT_EQ(m->item()->SetMemberString("digfilename", wav.c_str()), K_OK);
    ASSERT_EQ(m->item()->OpenMedia(), K_OK);
  }
  muted.item()->SetMuteAudio(true);
  ASSERT_NE(a.item()->GetOrCreateTimedProperty("qx7_SourceVolume"), nullptr);
  ASSERT_EQ(a.item()->SetKeyframe(0, "qx7_SourceVolume", 0.5), K_OK);
  ASSERT_EQ(a.item()->SetKeyframe(kSecond, "qx7_SourceVolume", 2.5), K_OK);
  ASSERT_EQ(generator.item()->AddChild(b.item()), K_OK);
  ASSERT_EQ(group.item()->AddChild(a.item()), K_OK);
  ASSERT_EQ(group.item()->AddChild(generator.item()), K_OK);
  ASSERT_EQ(reverse.item()->AddChild(c.item()), K_OK);
  for (made* m : {&group, &reverse, &muted}) ASSERT_EQ(root.item()->AddChild(m->item()), K_OK);
  for (made* m : {&group, &reverse, &root}) ASSERT_EQ(m->item()->UpdateTiming(), K_OK);
  ASSERT_TRUE(root.item()->HasAudio());

  // The export's sample times over the project and a little past its end.
  std::vector<ticks> times;
  for (int64_t n = 0; n < 48000 * 6 / 5; n++) times.push_back(n * kSecond / 48000 + 1);
  const std::vector<timevanda*> watched = {root.item(), group.item(), generator.item(), reverse.item(), a.item(),
                                           b.item(), c.item()};
  render_request request;
  const tvtest::audio_run want = tvtest::mix_frames(root.item(), &request, times, watched);
  ASSERT_TRUE(want.ok);
  for (int64_t p : want.peaks) EXPECT_GT(p, 0);  // every item sounds somewhere
  for (size_t block : {size_t{1}, size_t{7}, size_t{1919}, size_t{4800}, times.size()}) {
    EXPECT_TRUE(tvtest::mix_blocks(root.item(), &request, times, watched, block) == want) << block;
  }
}

}  // namespace
