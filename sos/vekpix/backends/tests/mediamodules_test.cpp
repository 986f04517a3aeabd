// Tests of the Ogg Vorbis, still image, image sequence and GIF media modules, through the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/media/gifvideo.h"
#include "sos/vekpix/media/oggio.h"
#include "sos/vekpix/media/vidimagio.h"
#include "sos/vekpix/media/vidimgseq.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/tests/imagetestutil.h"
#include "tests/support/testsupport.h"

namespace {

// Makes short clips with ffmpeg, opens them with the media modules and compares samples, pixels
// and durations with ffmpeg's own decoding or with fixed values. Modules come from the registry,
// which collects them in an ownedarray, or are built on the stack. Either way the order is open,
// then read or query, then close, after which the checked getters give null or 0. The tests share
// one output folder, so a later step may read a file that an earlier one left there.
std::string dir() { return qx7test::output_dir("mediamodules"); }

// Runs with -y so files from an earlier run are overwritten without a prompt. A failure is
// recorded with the tool's error text, and the code is returned so that callers can stop with
// ASSERT_EQ.
int ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string err;
  const int rc = qx7test::run_tool(argv, nullptr, &err);
  EXPECT_EQ(rc, 0) << err;
  return rc;
}

// The size is checked first, so a short or failed decode gives false before the pixel comparison
// reads the buffer. A 40x30 picture needs 40 * 30 * 4 = 4800 bytes.
bool same_pixels(const pixelimage* img, const std::string& bgra) {
  return bgra.size() == static_cast<size_t>(img->width) * img->height * 4 && imagetest::same_pixels(img, bgra.data());
}

// Frames are written to standard output one after another, so only a single-picture file gives
// data that same_pixels can accept.
std::string decoded_bgra(const std::string& path) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", "-"}, &out), 0);
  return out;
}

TEST(OggModule, ReadsWhatFfmpegDecodes) {
  const std::string path = dir() + "/tone.ogg";
  // The right channel is a quarter of the left, so swapped or duplicated channels would show up in
  // the comparison.
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=44100:d=1.5,aeval=val(0)|0.25*val(0):c=stereo", "-c:a",
                    "libvorbis", path}),
            0);
  std::string probe;
  ASSERT_EQ(qx7test::run_tool({"ffprobe", "-v", "error", "-show_entries", "stream=channels,sample_rate", "-of",
                               "default=nw=1", path},
                              &probe),
            0);
  EXPECT_NE(probe.find("channels=2"), std::string::npos);
  EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos);
  std::string pcm;
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &pcm), 0);
  // One stereo frame of 16-bit samples takes 4 bytes. 1.5 s at 44100 Hz is about 66150 frames, so
  // the bound of 60000 stops an almost empty decode from passing.
  const size_t n = pcm.size() / 4;
  ASSERT_GT(n, 60000u);

  ownedarray owner;
  mmstreamio* m = create_media_reader(&owner, path.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_STREQ(m->GetClassName(), "oggio");
  ASSERT_EQ(m->OpenAudio(path.c_str()), 0);
  EXPECT_EQ(m->AudioChannels(), 2);
  EXPECT_EQ(m->AudioSampleRate(), 44100);
  // This module offers sequential reading only, so both forms of random access give null.
  EXPECT_EQ(m->SampleAccess(), nullptr);
  EXPECT_EQ(m->GetSampleFrameAt(0), nullptr);
  // libvorbis and ffmpeg's own decoder round differently by at most a step.
  size_t i = 0, off = 0;
  std::vector<int32_t> first;
  for (int32_t* f = m->NextSampleFrame(); f != nullptr; f = m->NextSampleFrame(), ++i) {
    if (i < 100) first.push_back(f[0]);
    // Surplus frames are still counted, so the check on i catches them, but they are not compared
    // because that would read past the end of pcm.
    if (i >= n) continue;
    const int16_t* e = reinterpret_cast<const int16_t*>(pcm.data()) + 2 * i;
    // Counts frames where either channel differs by more than 2, so a bad stream gives one total
    // instead of thousands of failures.
    off += std::abs(sample_to_s16(f[0]) - e[0]) > 2 || std::abs(sample_to_s16(f[1]) - e[1]) > 2;
  }
  EXPECT_EQ(i, n);
  EXPECT_EQ(off, 0u);
  // After reading part of the stream, Rewind starts again at the first sample with no old values.
  m->Rewind();
  // Moves well past the 100 remembered samples, so the second Rewind has to come back from the
  // middle of the stream.
  for (int k = 0; k < 1000; ++k) ASSERT_NE(m->NextSampleFrame(), nullptr);
  m->Rewind();
  for (size_t k = 0; k < first.size(); ++k) {
    int32_t* f = m->NextSampleFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f[0], first[k]) << k;
  }
  // Close returns 1 here, whereas the image and GIF modules below return 0.
  EXPECT_EQ(m->Close(), 1);
  EXPECT_EQ(m->AudioChannels(), 0);
}

TEST(OggModule, DamagedStreams) {
  const std::string good = dir() + "/damage.ogg";
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "sine=r=22050:d=1", "-c:a", "libvorbis", good}), 0);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(good, &bytes));
  std::string noisy = bytes;
  // Damage starts two thirds of the way in, leaving the headers and the early audio intact, so a
  // stream that opens still has something to play.
  for (size_t i = bytes.size() * 2 / 3; i < noisy.size(); i += 50) noisy[i] = static_cast<char>(noisy[i] ^ 0x77);
  struct damaged {
    const char* name;
    std::string bytes;
    int opens;  // 0 no, 1 yes, 2 either (vorbisfile checks the last page of a file it can seek in)
  };
  const std::vector<damaged> table = {
      {"garbage", std::string(4000, '\x42'), 0},
      {"empty", "", 0},
      {"header only", bytes.substr(0, 60), 0},
      {"cut", bytes.substr(0, bytes.size() / 2), 2},
      {"noisy", noisy, 2},
  };
  for (const damaged& d : table) {
    SCOPED_TRACE(d.name);
    const std::string path = dir() + "/damaged.ogg";
    ASSERT_TRUE(qx7test::write_file(path, d.bytes));
    // A new module for each row keeps state from one damaged stream out of the next.
    oggio m;
    const bool opened = m.OpenAudio(path.c_str()) == 0;
    if (d.opens != 2) {
      ASSERT_EQ(opened, d.opens == 1);
    }
    if (!opened) continue;
    // The cap of ten million frames ends the loop even if a damaged stream never reports its end.
    int64_t n = 0;
    while (m.NextSampleFrame() != nullptr && n < 10000000) ++n;
    EXPECT_GT(n, 0);
    // One second at 22050 Hz is 22050 frames; the extra 4096 leaves room for surplus samples at
    // the end.
    EXPECT_LT(n, 22050 + 4096);
  }
  oggio m;
  EXPECT_EQ(m.OpenAudio((dir() + "/missing.ogg").c_str()), 1);
}

TEST(StillImageModule, OnePictureAtEveryTime) {
  const std::string path = dir() + "/still.png";
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=40x30", "-frames:v", "1", path}), 0);
  ownedarray owner;
  mmstreamio* m = create_media_reader(&owner, path.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_STREQ(m->GetClassName(), "vidimagio");
  ASSERT_EQ(m->OpenVideo(path.c_str()), 0);
  EXPECT_TRUE(m->HasVideo());
  // Times are in microseconds: 30 s by default, with limits of 1 s and one hour.
  EXPECT_EQ(m->Duration(), 30000000);
  EXPECT_EQ(m->MinimumDuration(), 1000000);
  EXPECT_EQ(m->MaximumDuration(), 3600000000LL);
  EXPECT_DOUBLE_EQ(m->FramesPerSecond(), 0.1);
  const std::string expect = decoded_bgra(path);
  pixelimage* first = m->GetVideoFrame(0, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(same_pixels(first, expect));
  // The same pointer is expected at every time, even a negative one, so the picture belongs to the
  // module and is not decoded again for each call.
  EXPECT_EQ(m->GetVideoFrame(29000000, nullptr), first);
  EXPECT_EQ(m->GetVideoFrame(-7, nullptr), first);
  dynstring d;
  EXPECT_EQ(m->Describe(&d), 0);
  EXPECT_EQ(std::string(d.GetText()), "File Name: " + path + " 40x30\n");
  EXPECT_EQ(m->Close(), 0);
  EXPECT_EQ(m->GetVideoFrame(0, nullptr), nullptr);
  EXPECT_EQ(m->Duration(), 0);
  // A file that is no image fails to open.
  const std::string bad = dir() + "/bad.png";
  // The PNG signature is intact, so the open must fail on what follows it. The module was closed
  // above and is used again here.
  ASSERT_TRUE(qx7test::write_file(bad, "\x89PNG\r\n\x1a\n not really"));
  EXPECT_EQ(m->OpenVideo(bad.c_str()), 1);
  EXPECT_FALSE(m->HasVideo());
}

// Ten frames as PNG files (frame1 … frame10, natural order) in a folder of their own.
std::string make_sequence(const std::string& name, const char* ext) {
  // The folder is emptied first, because frames left by an earlier run would be counted in the
  // sequence.
  const std::string folder = dir() + "/" + name;
  (void)qx7test::run_tool({"rm", "-rf", folder});
  (void)qx7test::run_tool({"mkdir", "-p", folder + "/sub"});
  // One second at 10 frames per second gives ten files. The numbers have no leading zeros, so
  // plain text order would put frame10 before frame2.
  EXPECT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:d=1", "-start_number", "1",
                    folder + "/frame%d" + ext}),
            0);
  // The last one lies in a direct sub-folder, still in order by name.
  (void)qx7test::run_tool({"mv", folder + "/frame10" + ext, folder + "/sub/frame10" + ext});
  return folder;
}

// Adds the section header itself, so callers pass only the key lines.
std::string write_ini(const std::string& folder, const std::string& name, const std::string& body) {
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(qx7test::write_file(path, "[sequence]\n" + body));
  return path;
}

TEST(ImageSequenceModule, FramesDurationsAndDefaults) {
  const std::string folder = make_sequence("seq", ".png");
  // The spaces around *.png are deliberate: the pattern must still match.
  const std::string ini = write_ini(folder, "clip.ini", "fps=10\nwidth=32\nheight=24\nselect= *.png \n");
  ownedarray owner;
  mmstreamio* m = create_media_reader(&owner, ini.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_STREQ(m->GetClassName(), "vidimgseq");
  ASSERT_EQ(m->OpenVideo(ini.c_str()), 0);
  EXPECT_DOUBLE_EQ(m->FramesPerSecond(), 10.0);
  // Ten frames at 100000 microseconds make 1000000; the module reports one frame time more.
  EXPECT_EQ(m->Duration(), 1100000);
  dynstring digest;
  const std::string tenth = decoded_bgra(folder + "/sub/frame10.png");
  // 950000 / 100000 gives index 9, the tenth frame. 5000000 lies past the end and must stay on
  // that frame.
  for (int64_t t : {950000, 5000000}) {
    pixelimage* f = m->GetVideoFrame(t, &digest);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same_pixels(f, tenth)) << t;
    // The digest holds the zero-based frame index as text.
    EXPECT_STREQ(digest.GetText(), "9");
  }
  pixelimage* f = m->GetVideoFrame(120000, &digest);
  EXPECT_STREQ(digest.GetText(), "1");
  EXPECT_TRUE(same_pixels(f, decoded_bgra(folder + "/frame2.png")));

  // A frame whose file cannot be read is cleared to the description's size, not left showing the last.
  ASSERT_TRUE(qx7test::write_file(folder + "/frame3.png", "broken"));
  // 250000 falls in index 2, which is frame3.png. The file was broken after the open, so it is
  // still listed and fails only when loaded.
  f = m->GetVideoFrame(250000, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 32);
  EXPECT_EQ(f->height, 24);
  bool all_clear = true;
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) all_clear = all_clear && f->Row(y)[x] == 0;
  EXPECT_TRUE(all_clear);
  dynstring d;
  EXPECT_EQ(m->Describe(&d), 0);
  EXPECT_STREQ(d.GetText(), "File Name:  32x24\n");

  // Out-of-range values take their defaults; without "select" the sequence is "*.jpg".
  const std::string jpgs = make_sequence("seqjpg", ".jpg");
  const std::string defaults = write_ini(jpgs, "defaults.ini", "fps=0\nwidth=4\nheight=9000\n");
  vidimgseq s;
  ASSERT_EQ(s.OpenVideo(defaults.c_str()), 0);
  EXPECT_DOUBLE_EQ(s.FramesPerSecond(), 25.0);
  EXPECT_EQ(s.width, 720);
  EXPECT_EQ(s.height, 576);
  // The count of 10 includes the frame in the sub-folder.
  EXPECT_EQ(s.frame_total, 10);
  EXPECT_EQ(s.OpenVideo(write_ini(folder, "nojpg.ini", "fps=10\n").c_str()), 1);  // no .jpg there
  // An XML description is offered by the registry but never opens.
  const std::string xml = write_ini(folder, "clip.XML", "fps=10\nselect=*.png\n");
  // The upper-case extension also shows that the lookup ignores case.
  mmstreamio* x = create_media_reader(&owner, xml.c_str(), nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_STREQ(x->GetClassName(), "vidimgseq");
  EXPECT_EQ(x->OpenVideo(xml.c_str()), 1);
}

TEST(GifModule, LoadsButReportsNoVideo) {
  const std::string path = dir() + "/anim.gif";
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:d=1", path}), 0);
  ownedarray owner;
  mmstreamio* still = create_media_reader(&owner, path.c_str(), nullptr);
  ASSERT_NE(still, nullptr);
  EXPECT_STREQ(still->GetClassName(), "vidimagio");  // ".gif" reaches the still image module first
  // The module has to be asked for by name, which also makes the casts to gifvideo below valid.
  mmstreamio* m = create_media_reader(&owner, path.c_str(), "giflib");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->OpenVideo(path.c_str()), 0);
  // The file is loaded and held until Close, even though no video is reported.
  EXPECT_NE(static_cast<gifvideo*>(m)->gif, nullptr);
  EXPECT_FALSE(m->HasVideo());
  EXPECT_EQ(m->GetVideoFrame(0, nullptr), nullptr);
  EXPECT_EQ(m->Duration(), 0);
  EXPECT_EQ(m->Close(), 0);
  EXPECT_EQ(static_cast<gifvideo*>(m)->gif, nullptr);

  // Damaged GIFs: a bad frame, a cut file, garbage.
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  std::string bad_frame = bytes;
  const size_t second = bytes.find('\x2c', bytes.size() / 2);  // an image descriptor in the second half
  ASSERT_NE(second, std::string::npos);
  // In an image descriptor the flags are at offset 9, after the separator and four 16-bit fields.
  // 0x07 leaves the top bit clear, so no local colour table follows and offset 10 is the LZW code
  // size.
  bad_frame[second + 9] = '\x07';  // local colour table flags
  bad_frame[second + 10] = '\x0f';  // LZW minimum code size 15 (invalid)
  const std::vector<std::pair<const char*, std::string>> table = {
      {"bad frame", bad_frame}, {"cut", bytes.substr(0, bytes.size() * 2 / 3)}, {"garbage", std::string(300, 'G')}};
  for (const auto& [name, data] : table) {
    SCOPED_TRACE(name);
    const std::string p = dir() + "/damaged.gif";
    ASSERT_TRUE(qx7test::write_file(p, data));
    gifvideo g;
    (void)g.OpenVideo(p.c_str());
    EXPECT_FALSE(g.HasVideo());
    vidimagio v;
    // The still image module may accept or refuse a damaged file, but once it opens one it must
    // deliver a picture.
    if (v.OpenVideo(p.c_str()) == 0) {
      EXPECT_NE(v.GetVideoFrame(0, nullptr), nullptr);
    }
  }
  // damaged.gif still holds the last row of the table, the garbage one, so that row must stay last
  // for this check.
  gifvideo g;
  EXPECT_EQ(g.OpenVideo(std::string(dir() + "/damaged.gif").c_str()) == 0 ? 0 : 1, 1);
}

}  // namespace
