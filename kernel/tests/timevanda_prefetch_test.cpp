// Tests of the pictures a render asks its clips' readers for ahead: every clip the track draws is asked
// at the content time it then renders (its span, offset and media time offset applied), into its own
// frame, before the first is drawn; hidden clips and clips outside their span are not asked; and
// nothing asked is left unsettled when the render returns.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"

namespace {

using namespace tvtest;

// A pattern reader that notes the pictures asked ahead and whether each was taken or settled.
class asking_reader : public pattern_reader {
 public:
  using pattern_reader::pattern_reader;
  void PrefetchVideoFrame(int64_t time_us, pixelimage* into) override {
    asked.push_back(time_us);
    pending = true;
    pending_into = into;
    pending_time = time_us;
  }
  pixelimage* VideoFrameInto(int64_t time_us, dynstring* digest, pixelimage* into) override {
    taken_as_asked = pending && pending_time == time_us && pending_into == into;
    pending = false;
    return mmstreamio::VideoFrameInto(time_us, digest, into);
  }
  void SettleVideo() override { pending = false; }
  std::vector<int64_t> asked;
  bool pending = false, taken_as_asked = false;
  int64_t pending_time = 0;
  pixelimage* pending_into = nullptr;
};

TEST(TimeVandaPrefetch, DrawnClipsAreAskedAheadAtTheirTimesAndNothingIsLeftPending) {
  setup();
  a_ref refs[5] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = make_item(&refs[0]);
  (void)root->SetMemberInt("Width", 64);
  (void)root->SetMemberInt("Height", 48);
  set_span(root, 0, 10000000);
  (void)root->SetMuteVideo(false);
  struct clip_case {
    int64_t mix, length, offset;
    double media_offset, opacity;
    bool drawn_at_3s;
  } cases[] = {
      {0, 10000000, 0, 0, 0, true},             // plain
      {1000000, 5000000, 250000, 0.5, 0, true},  // moved, cut and shifted in its media
      {0, 10000000, 0, 0, -1, false},            // hidden by its output opacity
      {5000000, 2000000, 0, 0, 0, false},        // not yet begun at 3 s
  };
  std::vector<asking_reader*> readers;
  for (int i = 0; i < 4; i++) {
    auto* clip = static_cast<test_clip*>(make_item(&refs[i + 1], "test_clip"));
    auto* r = new asking_reader(32, 24, static_cast<uint32_t>(i + 1));
    clip->reader = r;
    readers.push_back(r);
    (void)clip->SetMuteVideo(false);
    set_span(clip, cases[i].mix, cases[i].length, cases[i].offset);
    if (cases[i].media_offset != 0) set_var(clip, "qx7_MediaTimeOffset", cases[i].media_offset);
    if (cases[i].opacity != 0) set_var(clip, "qx7_OutputOpacity", cases[i].opacity);
    ASSERT_EQ(root->AddChild(clip), K_OK);
  }
  ASSERT_EQ(root->UpdateTiming(), K_OK);
  render_request request;
  pixelimage scratch;
  heapbuffer weights;
  const int64_t t = 3000000;
  ASSERT_NE(root->RenderVideoFrame(&request, t, &scratch, &weights), nullptr);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    asking_reader* r = readers[static_cast<size_t>(i)];
    EXPECT_FALSE(r->pending) << "settled by the end of the render";
    if (!cases[i].drawn_at_3s) {
      EXPECT_TRUE(r->asked.empty());
      continue;
    }
    ASSERT_FALSE(r->asked.empty());
    // Asked at the time it renders (its reader saw that time last) and taken as asked.
    EXPECT_EQ(r->asked.back(), r->last_time);
    EXPECT_TRUE(r->taken_as_asked);
  }
  EXPECT_EQ(readers[0]->last_time, t);
  EXPECT_EQ(readers[1]->last_time, t - 1000000 + 250000 + 500000);
}

}  // namespace
