// Tests of the export's encoding and writing behind its rendering: frames encoded several at once and
// written in the order of the steps give the bytes of one thread writing step after step, for codecs
// that encode apart and for those that encode as they write; a failed write stops the run.
#include "plugin/mmeditor/jobs/export_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sos/vekpix/media/aviio.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kW = 96, kH = 64;

// Frame k: a pattern that changes with k; the sound of step j: values that change with j and the sample.
void paint(pixelimage* f, int k) {
  for (int y = 0; y < f->height; y++)
    for (int x = 0; x < f->width; x++)
      f->Row(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 7 + k * 13) & 255) << 16 |
                     static_cast<uint32_t>((y * 5 + k * 3) & 255) << 8 | static_cast<uint32_t>((x ^ y ^ k) & 255);
}
void sound(int32_t* values, int64_t count, int j) {
  for (int64_t i = 0; i < count; i++)
    for (int c = 0; c < export_pipeline::kFrameValues; c++)
      values[i * export_pipeline::kFrameValues + c] = static_cast<int32_t>((j * 1000 + i * 7 + c) * 65536);
}

// The steps of a run: at 5 frames a second some steps have no frame (a frame every second or third step).
struct step_plan {
  bool frame;
  int64_t count;
};
std::vector<step_plan> plan() {
  std::vector<step_plan> steps;
  for (int j = 0; j < 40; j++) steps.push_back({j % 3 != 1, 1600 + (j % 4) * 100});
  return steps;
}

aviio* open_writer(aviio* w, const std::string& path, const char* codec) {
  w->SetCodec(codec);
  w->properties.Set("JPEGQuality", "90");
  return w->Create(path.c_str(), 2, 48000, 16, kW, kH, 5) == VX_OK ? w : nullptr;
}

// One thread, step after step: each frame written at the next frame step, before that step's sound.
std::string write_in_turn(const std::string& path, const char* codec) {
  aviio w;
  if (!open_writer(&w, path, codec)) return "";
  pixelimage frames[2];
  for (pixelimage& f : frames) EXPECT_EQ(f.Allocate(kW, kH), VX_OK);
  std::vector<int32_t> values(4000 * export_pipeline::kFrameValues);
  pixelimage* held = nullptr;
  int k = 0;
  for (int j = 0; const step_plan& s : plan()) {
    if (s.frame) {
      pixelimage* f = held == &frames[0] ? &frames[1] : &frames[0];
      paint(f, k++);
      if (held) {
        EXPECT_EQ(w.PutVideoFrame(held), VX_OK);
      }
      held = f;
    }
    sound(values.data(), s.count, j++);
    for (int64_t i = 0; i < s.count; i++) EXPECT_EQ(w.WriteSampleFrame(values.data() + i * export_pipeline::kFrameValues), VX_OK);
  }
  if (held) {
    EXPECT_EQ(w.PutVideoFrame(held), VX_OK);
  }
  EXPECT_EQ(w.Close(), VX_OK);
  std::string bytes;
  EXPECT_TRUE(qx7test::read_file(path, &bytes));
  return bytes;
}

std::string write_through_pipeline(const std::string& path, const char* codec, int encoders, int64_t* frames) {
  aviio w;
  if (!open_writer(&w, path, codec)) return "";
  {
    export_pipeline p(&w, encoders, kW, kH, 4000);
    EXPECT_EQ(p.Start(), K_OK);
    int k = 0;
    for (int j = 0; const step_plan& s : plan()) {
      export_pipeline::step* step = p.Next();
      EXPECT_NE(step, nullptr);
      if (!step) return "";
      if (s.frame) paint(&step->frame, k++);
      sound(step->samples.data(), s.count, j++);
      p.Hand(step, s.frame, s.count);
    }
    EXPECT_TRUE(p.Finish());
    *frames = p.FramesWritten();
    EXPECT_EQ(p.SamplesWritten(), [] {
      int64_t n = 0;
      for (const step_plan& s : plan()) n += s.count;
      return n;
    }());
  }
  EXPECT_EQ(w.Close(), VX_OK);
  std::string bytes;
  EXPECT_TRUE(qx7test::read_file(path, &bytes));
  return bytes;
}

TEST(ExportPipeline, SeveralFramesAtOnceWriteTheBytesOfOneThread) {
  const std::string dir = qx7test::output_dir("export_pipeline");
  int frames_planned = 0;
  for (const step_plan& s : plan()) frames_planned += s.frame;
  // JPEG and PNG encode apart; planar YUV encodes as it writes.
  for (const char* codec : {"mjpg", "mpng", "mvjp", "iyuv"}) {
    SCOPED_TRACE(codec);
    const std::string expected = write_in_turn(dir + "/in_turn_" + codec + ".avi", codec);
    ASSERT_FALSE(expected.empty());
    for (int encoders : {1, 3}) {
      int64_t frames = 0;
      const std::string got =
          write_through_pipeline(dir + "/pipeline_" + codec + std::to_string(encoders) + ".avi", codec, encoders, &frames);
      EXPECT_EQ(frames, frames_planned);
      // The same bytes but for the time of writing that closes the INFO list.
      const size_t date = expected.rfind("ICRD");
      ASSERT_NE(date, std::string::npos);
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got.compare(0, date + 8, expected, 0, date + 8) == 0) << encoders << " encoders: the files differ";
    }
  }
}

// A writer whose writes fail after a few frames: the run is told at its next step, Finish reports it,
// and nothing waits for ever.
class failing_writer : public mmstreamio {
 public:
  bool EncodesApart() override { return true; }
  kresult EncodeVideoFrame(pixelimage* image) override { return image->encoded.SetText("frame"); }
  kresult PutEncodedVideoFrame(pixelimage*) override { return ++frames > 3 ? VX_FAIL : VX_OK; }
  kresult WriteSampleFrame(const int32_t*) override { return VX_OK; }
  int frames = 0;
};

TEST(ExportPipeline, AFailedWriteStopsTheRun) {
  failing_writer w;
  export_pipeline p(&w, 2, kW, kH, 100);
  ASSERT_EQ(p.Start(), K_OK);
  int handed = 0;
  for (int j = 0; j < 200; j++) {
    export_pipeline::step* step = p.Next();
    if (!step) break;
    p.Hand(step, true, 10);
    handed++;
  }
  EXPECT_LT(handed, 200);
  EXPECT_FALSE(p.Finish());
  EXPECT_EQ(p.FramesWritten(), 3);
}

}  // namespace
