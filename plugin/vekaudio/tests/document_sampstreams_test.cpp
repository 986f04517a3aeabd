// Tests of the sample-stream files: the written layout, reading back in every depth, the block cache,
// outside readers of the sample data, and damaged files.
#include "plugin/vekaudio/document_sampstreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "tests/support/testsupport.h"

namespace {

// Writes sample-stream files with computed samples and checks both the raw bytes and what the
// document reads back from them. write_file fills the document's current frame and writes it frame
// by frame, then closes; the same document can afterwards open the path for reading. Closing
// matters, since a file does not open until its writer has been closed. For damaged input the
// tests build the bytes themselves with image and fmt and open them from a memory stream, so each
// row can break one rule of the layout.
std::string out_path(const std::string& name) { return qx7test::output_dir("sampstreams") + "/" + name; }

// A document made by class name, as scripts make it.
struct doc_ref {
  a_ref ref{A_REF_HERE};
  doc_ref() {
    static const bool registered = [] {
      ktest::the_kernel();
      return register_vekaudio_module(nullptr) != nullptr;
    }();
    EXPECT_TRUE(registered);
    EXPECT_EQ(ref.Construct("document_sampstreams", "d", 0, A_REF_HERE), 0);
  }
  ~doc_ref() { (void)ref.Release(); }
  // Casts on each use, so calls read as if doc_ref were the document. If construction failed the
  // result is null.
  document_sampstreams* operator->() { return dynamic_cast<document_sampstreams*>(ref.member); }
};

// The 16-bit value of channel c of frame i; frame 0 of channel 0 is the most negative.
int16_t ramp16(int i, int c) { return i == 0 && c == 0 ? int16_t(-32768) : static_cast<int16_t>(i * 37 + c * 1000); }

kresult write_file(doc_ref& d, const std::string& path, int channels, int rate, int bits, int frames,
                   int32_t (*value)(int i, int c)) {
  if (d->Create(path.c_str(), channels, rate, bits) != 0) return K_FAIL;
  for (int i = 0; i < frames; ++i) {
    // The writer takes its samples from current, so every channel must be set before
    // WriteSampleFrame. A failure returns K_FAIL at once and leaves the file unclosed; otherwise
    // the result is that of Close.
    for (int c = 0; c < channels; ++c) d->current.value[c] = value(i, c);
    if (d->WriteSampleFrame() != 0) return K_FAIL;
  }
  return d->Close();
}

// Puts the 16-bit value in the high half and leaves the low half 0. Reading gives a different
// 32-bit value, because the reader repeats the pattern in the low half: -32,768 is written as
// 0x80000000 and read as 0x80008000.
int32_t full16(int i, int c) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(ramp16(i, c))) << 16); }

// Reads n bytes as a little-endian number, starting from the highest byte: 80 BB 00 00 gives
// 0xBB80 = 48,000. The range is not checked, so the caller must first make sure that b is long
// enough.
uint64_t le(const std::string& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(SampleStreams, StereoSixteenBitLayoutAndReadBack) {
  doc_ref d;
  const std::string path = out_path("stereo16.vekwave");
  ASSERT_EQ(write_file(d, path, 2, 48000, 16, 1000, full16), 0);
  EXPECT_EQ(d->FramesWritten(), 1000);

  std::string b;
  ASSERT_TRUE(qx7test::read_file(path, &b));
  // The 44 bytes are three chunk heads of 12 (a 4-byte tag and an 8-byte size) plus the format
  // body of 8. The data is 1,000 frames * 2 channels * 2 bytes. The root size leaves out its own
  // head: 4,044 - 12 = 4,032.
  ASSERT_EQ(b.size(), 44u + 4000u);
  EXPECT_EQ(b.substr(0, 4), "vekA");
  EXPECT_EQ(le(b, 4, 8), 4032u);
  EXPECT_EQ(b.substr(12, 4), "vkiA");
  EXPECT_EQ(le(b, 16, 8), 8u);
  EXPECT_EQ(le(b, 24, 4), 48000u);
  EXPECT_EQ(le(b, 28, 2), 2u);
  EXPECT_EQ(le(b, 30, 2), 16u);
  EXPECT_EQ(b.substr(32, 4), "vkdt");
  EXPECT_EQ(le(b, 36, 8), 4000u);
  // Channel 1 of frame 999 starts at byte 44 + 3,996 + 2 = 4,042, the last two bytes of the file.
  EXPECT_EQ(static_cast<int16_t>(le(b, 44 + 4 * 999 + 2, 2)), ramp16(999, 1));

  ASSERT_EQ(d->OpenAudioFile(path.c_str()), 0);
  EXPECT_EQ(d->GetState(), DOCAUDIO_READING);
  EXPECT_EQ(d->GetOpenComplete(), 1.0);
  EXPECT_EQ(d->FrameCount(), 1000);
  // 1,000 / 48,000 s is 20,833.3 us, cut to whole microseconds.
  EXPECT_EQ(d->Duration(), 20833);
  EXPECT_EQ(d->SampleRate(), 48000);
  EXPECT_EQ(d->ChannelCount(), 2);
  int32_t* f = d->GetSampleFrame(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], -2147450880);  // both halves hold the pattern of -32,768
  f = d->GetSampleFrame(999);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], sample_from_s16(ramp16(999, 0)));
  EXPECT_EQ(f[1], sample_from_s16(ramp16(999, 1)));
  EXPECT_EQ(d->GetSampleFrame(1000), nullptr);
  EXPECT_EQ(d->GetSampleFrame(-1), nullptr);
  // Frame 999 starts at 20,812.5 us, so 20,812 still belongs to frame 998: the time is rounded
  // down to a frame, not to the nearest one. The frame found is also left in current, which the
  // next check reads.
  ASSERT_NE(d->GetSampleFrameAt(20812), nullptr);  // frame 998 lies at 20,791.6 us
  EXPECT_EQ(d->current.value[1], sample_from_s16(ramp16(998, 1)));
  EXPECT_EQ(d->Close(), 0);
  EXPECT_EQ(d->GetOpenComplete(), 0.0);

  // sox reads the sample data as 1,000 stereo 16-bit frames with the same values.
  if (!qx7test::have_tool("sox")) GTEST_SKIP() << "sox not installed";
  const std::string wav = out_path("stereo16_by_sox.wav");
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"sox", "-t", "raw", "-r", "48000", "-e", "signed-integer", "-b", "16", "-c", "2", "-L",
                               "-", wav},
                              &out, &err, b.substr(44)),
            0)
      << err;
  ASSERT_EQ(qx7test::run_tool({"soxi", "-s", wav}, &out, &err), 0) << err;
  EXPECT_EQ(std::stoi(out), 1000);
  std::string w;
  ASSERT_TRUE(qx7test::read_file(wav, &w));
  // Keeps the subtraction below from wrapping. Comparing the last 4,000 bytes avoids any
  // assumption about the length of the header sox writes.
  ASSERT_GE(w.size(), 4000u);
  EXPECT_EQ(w.substr(w.size() - 4000), b.substr(44));
}

// Gives values that use all 32 bits, so a lost low byte shows. The multiplication is unsigned
// because it overflows, and i * 16 + c + 1 differs for every frame and channel while c stays below
// 16.
int32_t wide(int i, int c) { return static_cast<int32_t>(0x9E3779B9u * static_cast<uint32_t>(i * 16 + c + 1)); }

TEST(SampleStreams, EveryDepthReadsBackItsTopBits) {
  struct depth {
    int bits;
    int shift;  // the bits the file keeps, from the top
  };
  for (const depth& t : {depth{8, 24}, depth{16, 16}, depth{32, 0}}) {
    doc_ref d;
    const std::string path = out_path("depth" + std::to_string(t.bits) + ".vekaudio");
    ASSERT_EQ(write_file(d, path, 3, 22050, t.bits, 5000, wide), 0) << t.bits;
    ASSERT_EQ(d->OpenAudioFile(path.c_str()), 0) << t.bits;
    EXPECT_EQ(d->FrameSize(), 3 * t.bits / 8);
    for (int i : {0, 1, 2757, 4999}) {
      int32_t* f = d->GetSampleFrame(i);
      ASSERT_NE(f, nullptr) << t.bits << " frame " << i;
      for (int c = 0; c < 3; ++c) {
        // Compares the bits the file can hold: the top 8, the top 16, or all 32 with a shift of 0.
        const uint32_t want = static_cast<uint32_t>(wide(i, c)) >> t.shift;
        EXPECT_EQ(static_cast<uint32_t>(f[c]) >> t.shift, want) << t.bits << " frame " << i << " channel " << c;
        if (t.bits == 8) {
          // The byte fills the whole value, as 16 bits fill both halves.
          EXPECT_EQ(static_cast<uint32_t>(f[c]), want * 0x01010101u);
        }
      }
    }
  }
}

TEST(SampleStreams, CreateRefusesWhatTheFormatCannotHold) {
  struct args {
    int channels, rate, bits;
  };
  // Covers channel counts of 0 and 17, rates of 399 and 256,001, and depths of 24 and 0, with the
  // other two arguments acceptable in each row.
  for (const args& a : {args{0, 48000, 16}, args{17, 48000, 16}, args{2, 399, 16}, args{2, 256001, 16},
                        args{2, 48000, 24}, args{2, 48000, 0}}) {
    doc_ref d;
    const std::string path = out_path("refused.vekwave");
    // Removes a file left by an earlier run or row, so that the check after Create speaks for this
    // call.
    std::remove(path.c_str());
    EXPECT_EQ(d->Create(path.c_str(), a.channels, a.rate, a.bits), 1) << a.channels << " " << a.rate << " " << a.bits;
    EXPECT_FALSE(std::filesystem::exists(path)) << "a refused Create wrote a file";
    EXPECT_EQ(d->WriteSampleFrame(), 1);
  }
  doc_ref d;
  EXPECT_EQ(d->Create("", 2, 48000, 16), 1);
  EXPECT_EQ(d->Create(out_path("no/such/folder.vekwave").c_str(), 2, 48000, 16), 1);
  EXPECT_EQ(d->GetState(), DOCAUDIO_CLOSED);
}

TEST(SampleStreams, QuarterSecondBlocksReadOnce) {
  doc_ref d;
  const std::string path = out_path("blocks.vekwave");
  ASSERT_EQ(write_file(d, path, 1, 48000, 16, 48000, full16), 0);
  ASSERT_EQ(d->OpenAudioFile(path.c_str()), 0);
  ASSERT_NE(d->GetSampleFrame(12000), nullptr);
  ASSERT_NE(d->GetSampleFrame(12001), nullptr);
  // A quarter second at 48,000 is 12,000 frames. Asking for frame 12,000 loads 12,000 up to but
  // not including 24,000, and the second request is answered from memory.
  EXPECT_EQ(d->BlockReads(), 1);
  EXPECT_EQ(d->cached_first, 12000);
  EXPECT_EQ(d->cached_end, 24000);
  for (int i = 12000; i < 24000; ++i) ASSERT_NE(d->GetSampleFrame(i), nullptr);
  EXPECT_EQ(d->BlockReads(), 1);
  ASSERT_NE(d->GetSampleFrame(24000), nullptr);
  EXPECT_EQ(d->BlockReads(), 2);
  // Frame 47,999 is in the last quarter, and the count of 48,000 bounds cached_end.
  ASSERT_NE(d->GetSampleFrame(47999), nullptr);  // the last block ends at the frame count
  EXPECT_EQ(d->cached_end, 48000);
  EXPECT_EQ(d->current.value[0], sample_from_s16(ramp16(47999, 0)));
}

// A file image: root tag, format body, data body, and an optional extra chunk before the format.
std::string image(const std::string& root, const std::string& format, const std::string& data, bool extra = false,
                  bool empty_data_chunk = false) {
  // A chunk is the tag, the body's size in 8 little-endian bytes, and the body without padding:
  // "note" with "hello" takes 4 + 8 + 5 = 17 bytes, so the chunk after it starts at an odd offset.
  auto chunk = [](const std::string& tag, const std::string& body) {
    std::string h = tag;
    for (int i = 0; i < 8; ++i) h += static_cast<char>((static_cast<uint64_t>(body.size()) >> (8 * i)) & 0xFF);
    return h + body;
  };
  // An empty format or data string leaves the whole chunk out. empty_data_chunk keeps a data chunk
  // of size 0 instead, which is a separate case for the reader.
  std::string inner = (extra ? chunk("note", "hello") : std::string()) + (format.empty() ? "" : chunk("vkiA", format)) +
                      (data.empty() && !empty_data_chunk ? "" : chunk("vkdt", data));
  return chunk(root, inner);
}

// Builds the 8-byte format body: rate in bytes 0 to 3, channels in 4 and 5, bits in 6 and 7, low
// byte first. A negative channel count is stored as its 16-bit pattern, so -2 becomes FE FF.
std::string fmt(uint32_t rate, int16_t channels, uint16_t bits) {
  std::string f(8, '\0');
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>(rate >> (8 * i));
  f[4] = static_cast<char>(channels), f[5] = static_cast<char>(static_cast<uint16_t>(channels) >> 8);
  f[6] = static_cast<char>(bits), f[7] = static_cast<char>(bits >> 8);
  return f;
}

TEST(SampleStreams, DamagedFilesAreRefused) {
  // 96 bytes divide evenly by the frame sizes of the good rows: 24 frames of 4 bytes, 2 of 48 and
  // 96 of 1. The short-data row keeps 47 bytes, one less than a 48-byte frame, and the cut row
  // keeps 100 of 140 bytes while its sizes still promise the full length.
  const std::string data(96, '\x01');
  struct row {
    const char* what;
    std::string bytes;
    int result;
    int frame_size;
  };
  const row rows[] = {
      {"good, with a chunk before the format", image("vekA", fmt(48000, 2, 16), data, true), 0, 4},
      {"12 channels of 32 bits", image("vekA", fmt(48000, 12, 32), data), 0, 48},
      {"longer format body", image("vekA", fmt(48000, 1, 8) + "xyz", data), 0, 1},
      {"wrong root tag", image("vekB", fmt(48000, 2, 16), data), 1, 0},
      {"no format", image("vekA", "", data), 1, 0},
      {"no data", image("vekA", fmt(48000, 2, 16), ""), 1, 0},
      {"empty data", image("vekA", fmt(48000, 2, 16), "", false, true), 1, 0},
      {"less than one frame", image("vekA", fmt(48000, 12, 32), data.substr(0, 47)), 1, 0},
      {"0 channels", image("vekA", fmt(48000, 0, 16), data), 1, 0},
      {"17 channels", image("vekA", fmt(48000, 17, 16), data), 1, 0},
      {"negative channels", image("vekA", fmt(48000, -2, 16), data), 1, 0},
      {"rate 399", image("vekA", fmt(399, 2, 16), data), 1, 0},
      {"rate 256,001", image("vekA", fmt(256001, 2, 16), data), 1, 0},
      {"24 bits", image("vekA", fmt(48000, 2, 24), data), 1, 0},
      {"short format body", image("vekA", fmt(48000, 2, 16).substr(0, 5), data), 1, 0},
      {"cut in the data", image("vekA", fmt(48000, 2, 16), data).substr(0, 100), 1, 0},
      {"empty input", "", 1, 0},
  };
  for (const row& r : rows) {
    doc_ref d;
    dynstring in;
    if (!r.bytes.empty()) {
      ASSERT_EQ(in.Write(r.bytes.data(), r.bytes.size(), nullptr), 0);
    }
    (void)in.Rewind();
    EXPECT_EQ(d->OpenAudioStream(&in), r.result) << r.what;
    if (r.result == 0) {
      EXPECT_EQ(d->FrameSize(), r.frame_size) << r.what;
      EXPECT_EQ(d->FrameCount64(), 96 / r.frame_size) << r.what;
      // Reading the last frame shows that the counted frames can really be reached.
      EXPECT_NE(d->GetSampleFrame(d->FrameCount64() - 1), nullptr) << r.what;
    } else {
      EXPECT_EQ(d->GetState(), DOCAUDIO_CLOSED) << r.what;
      EXPECT_EQ(d->GetSampleFrame(0), nullptr) << r.what;
    }
  }
}

TEST(SampleStreams, UnfinishedFileDoesNotOpen) {
  doc_ref writer;
  const std::string path = out_path("unfinished.vekwave");
  ASSERT_EQ(writer->Create(path.c_str(), 1, 8000, 16), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(writer->WriteSampleFrame(), 0);
  doc_ref reader;
  EXPECT_EQ(reader->OpenAudioFile(path.c_str()), 1);  // both sizes are still 0
  EXPECT_EQ(reader->GetOpenComplete(), 0.0);
  ASSERT_EQ(writer->Close(), 0);
  // The same reader opens the file once the writer has closed it, so a refused open does not spoil
  // a document for a later one.
  EXPECT_EQ(reader->OpenAudioFile(path.c_str()), 0);
  EXPECT_EQ(reader->FrameCount(), 100);
  EXPECT_EQ(reader->OpenAudioFile(""), 1);
}

}  // namespace
