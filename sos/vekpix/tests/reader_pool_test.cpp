// The pooled readers: stand-ins of one file share what the file is and open it only to read; the pool
// keeps its limit of open readers, closing the least recently used, never one a call, a picture asked
// ahead or a hold is using; what a stand-in hands out is its own copy; only regular files open; a file
// the system refuses is counted with its reason; threads reading through stand-ins at once.
#include "sos/vekpix/media/reader_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/ptrarray.h"
#include "tests/support/testsupport.h"

namespace {

std::atomic<int> g_opens{0}, g_open_now{0};

// A reader of a test file: it holds the file open (one descriptor) from its open to its close; its
// picture at time t is 4 × 2 pixels of the value t, its sample frame at t two channels of t and -t. A
// picture asked ahead is made when it is taken or settled.
class file_reader : public mmstreamio {
 public:
  ~file_reader() override { file_reader::Close(); }
  const char* GetClassName() const override { return "file_reader"; }
  kresult OpenVideo(const char* p) override {
    Close();
    fd_ = ::open(p, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return VX_FAIL;
    g_opens++;
    g_open_now++;
    path.SetText(p);
    state = 2;
    return VX_OK;
  }
  kresult Close() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      g_open_now--;
    }
    state = 0;
    return VX_FAIL;
  }
  bool HasVideo() override { return fd_ >= 0; }
  bool HasAudio() override { return fd_ >= 0; }
  bool IsOpenForReading() override { return fd_ >= 0; }
  int VideoWidth() override { return 4; }
  int VideoHeight() override { return 2; }
  double FramesPerSecond() override { return 25; }
  int AudioChannels() override { return 2; }
  int AudioSampleRate() override { return 48000; }
  int64_t Duration() override { return 8000000; }
  mmstreamio* SampleAccess() override { return this; }
  pixelimage* GetVideoFrame(int64_t t, dynstring*) override { return Make(t, &frame); }
  pixelimage* VideoFrameInto(int64_t t, dynstring*, pixelimage* into) override {
    if (ahead_into_ == into && ahead_time_ == t) {
      ahead_into_ = nullptr;
      takes_ahead++;
    }
    return Make(t, into);
  }
  void PrefetchVideoFrame(int64_t t, pixelimage* into) override {
    ahead_into_ = into;
    ahead_time_ = t;
  }
  void SettleVideo() override {
    if (ahead_into_ != nullptr) Make(ahead_time_, ahead_into_);
    ahead_into_ = nullptr;
  }
  int32_t* GetSampleFrameAt(int64_t t) override {
    if (fd_ < 0) return nullptr;
    values_[0] = static_cast<int32_t>(t);
    values_[1] = static_cast<int32_t>(-t);
    return values_;
  }
  int takes_ahead = 0;

 private:
  pixelimage* Make(int64_t t, pixelimage* into) {
    if (fd_ < 0 || into == nullptr || into->Allocate(4, 2) != VX_OK) return nullptr;
    const argb v = static_cast<argb>(t);
    into->Fill(&v);
    return into;
  }
  int fd_ = -1;
  pixelimage* ahead_into_ = nullptr;
  int64_t ahead_time_ = 0;
  int32_t values_[2] = {};
};

reader_open_fn opener(const std::string& path) {
  return [path](ownedarray* o) -> mmstreamio* {
    auto* r = new file_reader();
    if (o->Push(r) != VX_OK) {
      delete r;
      return nullptr;
    }
    return r->OpenVideo(path.c_str()) == VX_OK ? r : nullptr;
  };
}

std::string test_file(const std::string& name) {
  const std::string path = qx7test::output_dir("reader_pool") + "/" + name;
  EXPECT_TRUE(qx7test::write_file(path, "media " + name));
  return path;
}

argb first_pixel(pixelimage* p) { return p != nullptr ? p->Row(0)[0] : 0xDEADBEEF; }

// The pool's limit for a test, and the limit before afterwards.
struct limit_guard {
  int32_t former;
  explicit limit_guard(int32_t n) : former(set_pooled_reader_limit(n)) {}
  ~limit_guard() { set_pooled_reader_limit(former); }
};

TEST(ReaderPool, StandInsOfOneFileShareWhatItIsAndOpenItOnlyToRead) {
  const std::string file = test_file("shared.avi");
  const int fds = qx7test::open_descriptors(), opens = g_opens.load();
  {
    ownedarray clips;
    std::vector<mmstreamio*> readers;
    for (int i = 0; i < 500; i++) readers.push_back(open_pooled_reader(&clips, file.c_str(), "test-shared", opener(file)));
    for (mmstreamio* r : readers) ASSERT_NE(r, nullptr);
    // One open found what the file is; it answers for all 500 without a descriptor each.
    EXPECT_EQ(g_opens.load() - opens, 1);
    EXPECT_LE(qx7test::open_descriptors() - fds, 1);
    EXPECT_LE(pooled_readers_open(), pooled_reader_limit());
    mmstreamio* r = readers[250];
    EXPECT_STREQ(r->GetClassName(), "file_reader");
    EXPECT_STREQ(r->path.GetText(), file.c_str());
    EXPECT_EQ(r->VideoWidth(), 4);
    EXPECT_EQ(r->VideoHeight(), 2);
    EXPECT_EQ(r->FramesPerSecond(), 25);
    EXPECT_EQ(r->Duration(), 8000000);
    EXPECT_EQ(r->AudioChannels(), 2);
    EXPECT_EQ(r->AudioSampleRate(), 48000);
    EXPECT_TRUE(r->HasVideo());
    EXPECT_TRUE(r->IsOpenForReading());
    EXPECT_EQ(r->SampleAccess(), r);
    EXPECT_EQ(g_opens.load() - opens, 1);
    // A read opens the file for that stand-in.
    EXPECT_EQ(first_pixel(r->GetVideoFrame(77, nullptr)), 77u);
    EXPECT_EQ(g_opens.load() - opens, 2);
  }
  // The stand-ins gone, their readers are closed.
  EXPECT_EQ(qx7test::open_descriptors(), fds);
}

TEST(ReaderPool, ReadsKeepTheLimitClosingTheLeastRecentlyUsedReader) {
  limit_guard limit(3);
  std::vector<std::string> files;
  for (int i = 0; i < 8; i++) files.push_back(test_file("lru" + std::to_string(i) + ".avi"));
  const int fds = qx7test::open_descriptors();
  ownedarray clips;
  std::vector<mmstreamio*> readers;
  for (const std::string& f : files) readers.push_back(open_pooled_reader(&clips, f.c_str(), "test-lru", opener(f)));
  for (int round = 0; round < 3; round++) {
    for (size_t i = 0; i < readers.size(); i++) {
      pixelimage into;
      const int64_t t = static_cast<int64_t>(round * 100 + i);
      ASSERT_EQ(first_pixel(readers[i]->VideoFrameInto(t, nullptr, &into)), static_cast<argb>(t));
      EXPECT_LE(pooled_readers_open(), 3);
      EXPECT_LE(qx7test::open_descriptors() - fds, 3);
    }
  }
  // The three read last stay open: reading them again opens nothing; the first one opens again.
  const int opens = g_opens.load();
  for (size_t i = 5; i < 8; i++) EXPECT_NE(readers[i]->GetSampleFrameAt(5), nullptr);
  EXPECT_EQ(g_opens.load(), opens);
  const int32_t* f = readers[0]->GetSampleFrameAt(9);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 9);
  EXPECT_EQ(f[1], -9);
  EXPECT_EQ(g_opens.load(), opens + 1);
}

TEST(ReaderPool, AReaderAPictureWasAskedOfAheadStaysOpenUntilItIsTaken) {
  limit_guard limit(1);
  const std::string a_file = test_file("ahead_a.avi"), b_file = test_file("ahead_b.avi");
  ownedarray clips;
  mmstreamio* a = open_pooled_reader(&clips, a_file.c_str(), "test-ahead", opener(a_file));
  mmstreamio* b = open_pooled_reader(&clips, b_file.c_str(), "test-ahead", opener(b_file));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  pixelimage a_frame, b_frame;
  a->PrefetchVideoFrame(40, &a_frame);
  const int opens = g_opens.load();
  // b reads meanwhile (its reader opens for the read and closes after it, the limit being one): a's
  // reader is not closed for it.
  EXPECT_EQ(first_pixel(b->VideoFrameInto(80, nullptr, &b_frame)), 80u);
  EXPECT_EQ(first_pixel(b->VideoFrameInto(81, nullptr, &b_frame)), 81u);
  EXPECT_EQ(pooled_readers_open(), 1);
  // a's picture comes from the reader it was asked of, never opened again.
  EXPECT_EQ(first_pixel(a->VideoFrameInto(40, nullptr, &a_frame)), 40u);
  EXPECT_EQ(g_opens.load(), opens + 2);  // b's, twice
  EXPECT_EQ(pooled_readers_open(), 1);
  // A picture asked ahead and settled instead of taken lands in its image too.
  b->PrefetchVideoFrame(120, &b_frame);
  b->SettleVideo();
  EXPECT_EQ(first_pixel(&b_frame), 120u);
  EXPECT_EQ(pooled_readers_open(), 1);
}

TEST(ReaderPool, AHeldReaderStaysOpenForItsReadsAndGivesItsOwnFrames) {
  limit_guard limit(1);
  const std::string a_file = test_file("hold_a.avi"), b_file = test_file("hold_b.avi");
  ownedarray clips;
  mmstreamio* a = open_pooled_reader(&clips, a_file.c_str(), "test-hold", opener(a_file));
  mmstreamio* b = open_pooled_reader(&clips, b_file.c_str(), "test-hold", opener(b_file));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  int opens = 0;
  {
    pooled_hold hold(a);
    pooled_hold nested(a);
    opens = g_opens.load();
    const int32_t* first = a->GetSampleFrameAt(1);
    // b reads in between (its reader opens and closes again): a's stays open for the hold.
    ASSERT_NE(b->GetSampleFrameAt(2), nullptr);
    const int32_t* second = a->GetSampleFrameAt(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, first);  // the reader's own frame, read again
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(g_opens.load(), opens + 1);  // b's
  }
  // The hold over, a's reader goes for the next other read.
  ASSERT_NE(b->GetSampleFrameAt(4), nullptr);
  EXPECT_EQ(pooled_readers_open(), 1);
  EXPECT_EQ(a->GetSampleFrameAt(5)[0], 5);
  EXPECT_EQ(g_opens.load(), opens + 3);
  // A reader that is no stand-in, or none: nothing is held.
  file_reader plain;
  pooled_hold nothing(&plain), none(nullptr);
}

TEST(ReaderPool, PicturesAndSamplesAreTheStandInsOwnCopies) {
  limit_guard limit(1);
  const std::string a_file = test_file("copy_a.avi"), b_file = test_file("copy_b.avi");
  ownedarray clips;
  mmstreamio* a = open_pooled_reader(&clips, a_file.c_str(), "test-copy", opener(a_file));
  mmstreamio* b = open_pooled_reader(&clips, b_file.c_str(), "test-copy", opener(b_file));
  pixelimage* picture = a->GetVideoFrame(7, nullptr);
  const int32_t* sample = a->GetSampleFrameAt(11);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(sample, nullptr);
  // b's reads close a's reader (the limit is one): what a handed out stays as it was.
  ASSERT_NE(b->GetVideoFrame(8, nullptr), nullptr);
  ASSERT_NE(b->GetSampleFrameAt(12), nullptr);
  EXPECT_EQ(first_pixel(picture), 7u);
  EXPECT_EQ(picture->width, 4);
  EXPECT_EQ(sample[0], 11);
  EXPECT_EQ(sample[1], -11);
  EXPECT_EQ(sample[2], 0);  // past the file's channels
}

TEST(ReaderPool, OnlyRegularFilesOpen) {
  const std::string dir = qx7test::output_dir("reader_pool");
  const std::string fifo = dir + "/pipe.avi";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ownedarray clips;
  const int opens = g_opens.load();
  EXPECT_EQ(open_pooled_reader(&clips, fifo.c_str(), "test-regular", opener(fifo)), nullptr);
  EXPECT_EQ(open_pooled_reader(&clips, dir.c_str(), "test-regular", opener(dir)), nullptr);
  EXPECT_EQ(open_pooled_reader(&clips, (dir + "/none.avi").c_str(), "test-regular", opener(dir + "/none.avi")), nullptr);
  EXPECT_EQ(g_opens.load(), opens);
  // A file replaced by a FIFO once its stand-in's reader was closed: the read gives nothing, at once
  // (opening the FIFO would wait for a writer).
  limit_guard limit(1);
  const std::string file = test_file("becomes_pipe.avi"), other = test_file("other.avi");
  mmstreamio* r = open_pooled_reader(&clips, file.c_str(), "test-regular", opener(file));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(open_pooled_reader(&clips, other.c_str(), "test-regular", opener(other)), nullptr);
  ASSERT_EQ(pooled_readers_open(), 1);  // the other's: r's was closed for it
  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(r->GetVideoFrame(1, nullptr), nullptr);
  EXPECT_EQ(r->GetSampleFrameAt(1), nullptr);
  ::unlink(file.c_str());
  ::unlink(fifo.c_str());
}

TEST(ReaderPool, AFileTheSystemRefusesIsNoReaderAndIsCountedWithItsReason) {
#ifdef __SANITIZE_ADDRESS__
  // The undefined-behaviour sanitizer built with it looks at memory through a pipe of its own: with
  // every descriptor taken it reports the objects the code makes meanwhile as broken.
  GTEST_SKIP() << "the sanitizer's own checks need descriptors";
#endif
  const std::string file = test_file("refused.avi");
  ownedarray clips;
  const uint64_t before = last_media_refusal().count;
  {
    // Every descriptor below a lowered limit taken: the next open is refused.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> taken;
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(qx7test::open_descriptors() + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int error = errno;
    mmstreamio* r = open_pooled_reader(&clips, file.c_str(), "test-refused", opener(file));
    for (int fd : taken) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(error, EMFILE);
    EXPECT_EQ(r, nullptr);
  }
  const media_refusal refused = last_media_refusal();
  EXPECT_EQ(refused.count, before + 1);
  EXPECT_EQ(refused.path, file);
  EXPECT_EQ(refused.error, EMFILE);
  // Refused is not remembered as unreadable: with descriptors to spare it opens.
  mmstreamio* r = open_pooled_reader(&clips, file.c_str(), "test-refused", opener(file));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(first_pixel(r->GetVideoFrame(3, nullptr)), 3u);
  EXPECT_FALSE(note_media_refusal(file.c_str(), ENOENT));  // not the system's refusal
  EXPECT_EQ(last_media_refusal().count, before + 1);
}

TEST(ReaderPool, ThreadsReadThroughTheirOwnStandInsAtOnce) {
  limit_guard limit(2);
  std::vector<std::string> files;
  for (int i = 0; i < 6; i++) files.push_back(test_file("threads" + std::to_string(i) + ".avi"));
  ownedarray clips;
  std::vector<mmstreamio*> readers;
  for (const std::string& f : files) readers.push_back(open_pooled_reader(&clips, f.c_str(), "test-threads", opener(f)));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (size_t k = 0; k < readers.size(); k++) {
    threads.emplace_back([&, k] {
      mmstreamio* r = readers[k];
      pixelimage into;
      for (int i = 0; i < 300; i++) {
        const int64_t t = static_cast<int64_t>(k * 1000 + i);
        if (i % 3 == 0) r->PrefetchVideoFrame(t, &into);
        if (first_pixel(r->VideoFrameInto(t, nullptr, &into)) != static_cast<argb>(t)) wrong++;
        const int32_t* f = r->GetSampleFrameAt(t);
        if (f == nullptr || f[0] != static_cast<int32_t>(t)) wrong++;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(pooled_readers_open(), 2);
}

}  // namespace
