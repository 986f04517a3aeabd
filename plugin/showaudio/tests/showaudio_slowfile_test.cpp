// The player and files that take long to open: a pipe named as a media file, whose writer comes late or
// never (no reader of ours takes a pipe's sound, so its file is refused once the writer has come). The
// GUI thread's tick and drawing go on while an open waits, a run's stop ends a run whose open waits,
// and the workers end within their deadline whatever open they wait in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "sos/vekpix/media/open_aside.h"

namespace {

using satest::player_screen;

bool open_waits() { return qx7test::threads_waiting_in_pipe_open() > 0; }

// The writer of a pipe: it comes when called, or after a deadline far above what anything waited for here
// takes, writes its bytes and leaves (the reader may leave first).
class late_writer {
 public:
  late_writer(const std::string& pipe, const std::string& bytes)
      : thread([this, pipe, bytes] {
          (void)satest::wait_for([this] { return called.load(); }, 30);
          came.store(true);
          (void)qx7test::write_to_pipe(pipe, bytes);
          done.store(true);
        }) {}
  ~late_writer() {
    Call();
    thread.join();
  }
  void Call() { called.store(true); }
  bool Came() const { return came.load(); }
  bool Done() const { return done.load(); }

 private:
  std::atomic<bool> called{false}, came{false}, done{false};
  std::thread thread;
};

// Lets every open of the pipe go on, again and again until it ends (a writer that comes and leaves at
// once: the open reads an empty file), so that no open outlives the test.
class releaser {
 public:
  explicit releaser(const std::string& pipe)
      : thread([this, pipe] {
          while (!stop.load()) {
            (void)qx7test::write_to_pipe(pipe, "");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~releaser() {
    stop.store(true);
    thread.join();
  }

 private:
  std::atomic<bool> stop{false};
  std::thread thread;
};

// A pipe of that name in a fresh folder of the test, with the bytes of a media file of the same kind.
struct late_file {
  std::string dir, pipe, bytes;
  late_file(const std::string& test, const char* name) {
    dir = digtest::folder("showaudio_slowfile", test);
    pipe = dir + "/" + name;
    const std::string file = dir + "/file" + std::strrchr(name, '.');
    // A fifth of a second: the pipe holds it whole, so its writer has left before the reader reads on.
    if (file.ends_with(".avi")) {
      satest::small_avi(file, 9600);
    } else {
      satest::python_wav(file, 9600);
    }
    EXPECT_TRUE(qx7test::read_file(file, &bytes));
    EXPECT_LT(bytes.size(), 65536u);
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  }
};

// The GUI thread's work while an open waits: ticks (the reader lock) and whole drawings (the views take
// the file lock).
void gui_work(player_screen& ps) {
  for (int i = 0; i < 3; i++) {
    ps.tick();
    (void)ps.p->Draw(ps.s.g);
  }
}

TEST(ShowAudioSlowFile, TheWindowGoesOnWhileTheFileWaitsForItsWriter) {
  late_file f("late_writer", "late.wav");
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const int64_t before = ps.p->OpenedCount();
  (void)ps.p->OpenFile(f.pipe.c_str());
  ASSERT_TRUE(satest::wait_for(open_waits, 60));
  late_writer writer(f.pipe, f.bytes);
  gui_work(ps);
  EXPECT_FALSE(writer.Came()) << "the GUI thread waited for the file's writer";
  writer.Call();
  // Taken once its writer has come, and refused.
  EXPECT_TRUE(satest::wait_for([&] { return ps.p->OpenedCount() > before; }, 60));
  EXPECT_EQ(ps.p->RefusedPath(), f.pipe);
}

// A run opens the file anew: here it has become a pipe since the player opened it. Neither the GUI
// thread nor the run's stop waits for that open.
TEST(ShowAudioSlowFile, ARunWhoseOpenWaitsLeavesTheWindowAndEndsOnStop) {
  late_file f("late_run", "late.wav");
  const std::string sound = f.dir + "/sound.wav";
  ASSERT_TRUE(qx7test::write_file(sound, f.bytes));
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  ASSERT_TRUE(ps.use_device(satest::test_device()));
  ASSERT_TRUE(ps.open(sound));
  ASSERT_TRUE(ps.p->HasAudio());
  ASSERT_TRUE(satest::wait_for([&] { return ps.p->AnalysedPath() == sound; }, 60));
  ASSERT_EQ(std::rename(f.pipe.c_str(), sound.c_str()), 0);
  ps.p->PlayPause();
  ASSERT_TRUE(satest::wait_for(open_waits, 60));
  std::optional<releaser> release;
  late_writer writer(sound, f.bytes);
  gui_work(ps);
  EXPECT_FALSE(writer.Came()) << "the GUI thread waited for the run's open";
  ps.p->Stop();
  EXPECT_TRUE(ps.wait_idle(60));
  EXPECT_FALSE(writer.Came()) << "the stop waited for the run's open";
  release.emplace(sound);
}

// An open that never returns lets the workers end within the detach's deadline: the open is given up,
// and freed by its own thread when it returns. The pipe's writer never comes, or comes once and leaves:
// the sound is refused and the picture's open then waits for good.
TEST(ShowAudioSlowFile, AnOpenThatNeverReturnsLetsTheWorkersEnd) {
  for (const char* name : {"never.wav", "once.avi"}) {
    SCOPED_TRACE(name);
    late_file f(std::string("stuck_") + (name[0] == 'n' ? "never" : "once"), name);
    std::optional<releaser> release;
    std::optional<late_writer> writer;
    const int32_t opens_before = opens_aside_running();
    player_screen ps;
    ASSERT_NE(ps.p, nullptr);
    (void)ps.p->OpenFile(f.pipe.c_str());
    ASSERT_TRUE(satest::wait_for(open_waits, 60));
    if (name[0] == 'o') {
      writer.emplace(f.pipe, f.bytes);
      writer->Call();
      ASSERT_TRUE(satest::wait_for([&] { return writer->Done(); }, 60));
      ASSERT_TRUE(satest::wait_for(open_waits, 60));
    }
    const kresult detached = ps.p->OnDetach(ps.s.g);  // the workers, 5 s at most
    const int32_t threads = ps.p->ThreadCount();
    release.emplace(f.pipe);
    EXPECT_EQ(detached, K_OK);
    EXPECT_EQ(threads, 0);
    // The open given up ends once it is let go on.
    EXPECT_TRUE(satest::wait_for([&] { return opens_aside_running() <= opens_before; }, 60));
  }
}

}  // namespace
