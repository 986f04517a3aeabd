// A project's cost follows what is rendered, not the number of its clips: clips of one file hold no
// descriptor each and none of a reader's memory until they are rendered; a clip's item, strip and
// variables make only the objects they use; rendering many clips in turn keeps the open
// readers within the pool's limit and gives the frames as before; a file the system refuses (no
// descriptor left) is said on the status line and the editor goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/kobjlist.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/vekpix/media/reader_pool.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr ticks kSecond = 1000000;

std::string fresh_folder(const std::string& name) {
  const std::string dir = qx7test::output_dir("project_scale") + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The heap's bytes in use, the large blocks the allocator maps on their own included.
double heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The project's clips: picture clips of their files, each 2 s, one after the other from `first` on.
struct clips {
  edtest::editor_app& a;
  std::vector<std::unique_ptr<a_ref>> refs;
  explicit clips(edtest::editor_app& app) : a(app) {}
  editoritem* Add(const std::string& media, int at) {
    refs.push_back(std::make_unique<a_ref>(A_REF_HERE));
    a_ref* ref = refs.back().get();
    if (ref->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) return nullptr;
    auto* c = dynamic_cast<timevanda*>(ref->member);
    if (!c || c->SetMemberString("digfilename", media.c_str()) != K_OK || c->SetMemberLong("MixPoint", at * 2 * kSecond) != K_OK ||
        c->SetMemberLong("ContentLength", 2 * kSecond) != K_OK)
      return nullptr;
    scopedlock lock(&a.g->GuiLock());
    return a.editor()->GetProjectView()->GetProjectItem()->AddObject(a.g, c);
  }
};

// The peaks of the clip's file made (its analysis runs on a worker and allocates meanwhile).
bool peaks_done(editoritem* item) {
  auto* doc = item ? dynamic_cast<document_audiopeek*>(item->GetPeek()) : nullptr;
  return doc && poll_until([&] { return doc->BackgroundState() != document_audiopeek::BACKGROUND_RUNNING; }, 5ms, 60s);
}

// The root's frame rendered at t, as the preview renders it (the render lock held): its bytes.
std::string frame_at(mmeditor* e, ticks t) {
  scopedlock lock(&e->RenderLock());
  MediaMixer* root = e->GetProjectRoot();
  render_request request;
  root->RenderVideoFrame(&request, t, nullptr, nullptr);
  pixelimage* f = root->Frame();
  if (!f->pixels) return "";
  std::string bytes;
  for (int y = 0; y < f->height; y++) bytes.append(reinterpret_cast<const char*>(f->Row(y)), static_cast<size_t>(f->width) * 4);
  return bytes;
}

// Whether two colours are the same to the decoder's rounding (a few steps a channel).
bool near_colour(argb a, argb b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 4 || y - x > 4) return false;
  }
  return true;
}

argb middle_of(const std::string& bytes, int width, int height) {
  if (bytes.size() != static_cast<size_t>(width) * height * 4) return 0x12345678u;
  argb v = 0;
  std::memcpy(&v, bytes.data() + (static_cast<size_t>(height / 2) * width + width / 2) * 4, 4);
  return v;
}

// The pool's limit for a test, and the limit before afterwards.
struct pool_limit {
  int32_t former;
  explicit pool_limit(int32_t n) : former(set_pooled_reader_limit(n)) {}
  ~pool_limit() { set_pooled_reader_limit(former); }
};

TEST(ProjectScale, ClipsOfOneFileHoldNoDescriptorAndNoReaderMemoryUntilRendered) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("one_file");
  const std::string media = edtest::media_clip(dir + "/take.avi", "0x2080c0", 2, true);
  edtest::editor_app a;
  clips project(a);
  ASSERT_TRUE(peaks_done(project.Add(media, 0)));
  for (int i = 1; i < 40; i++) ASSERT_NE(project.Add(media, i), nullptr);
  // kMore clips of the file, then as many of a file that is not there (the same tree items, strips and
  // variables, without media): what a clip's media cost is the difference.
  constexpr int kMore = 200;
  const int fds = qx7test::open_descriptors();
  double heap = heap_in_use();
  for (int i = 40; i < 40 + kMore; i++) ASSERT_NE(project.Add(media, i), nullptr);
  const double with_media = (heap_in_use() - heap) / kMore;
  // No descriptor more for them (each clip held two of its file before).
  EXPECT_LE(qx7test::open_descriptors() - fds, 2);
  heap = heap_in_use();
  for (int i = 40 + kMore; i < 40 + 2 * kMore; i++) ASSERT_NE(project.Add(dir + "/gone.avi", i), nullptr);
  const double without_media = (heap_in_use() - heap) / kMore;
  // A clip's media take a few kilobytes until it is rendered (its readers took hundreds before).
  EXPECT_LT(with_media - without_media, 16 * 1024.0) << with_media << " bytes a clip, " << without_media << " without media";
  // Every clip knows its file without it open: its picture size, and its sound.
  timevanda* last = dynamic_cast<timevanda*>(project.refs[40 + kMore - 1]->member);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetMemberInt("Width", 0), 64);
  EXPECT_EQ(last->GetMemberInt("Height", 0), 48);
  EXPECT_TRUE(last->HasVideo());
  EXPECT_TRUE(last->HasAudio());
}

// A clip's tree item, strip and variables, laid out and drawn, make a couple of hundred kernel objects
// and a few hundred kilobytes: no unused strip in every tree item, no pictures, font handles or
// children's arrays in gadgets that show none, no 1 KiB block for every short text. (They were some
// 830 objects and 1.2 MB a clip, 2.5 GB for 2,000 clips.)
TEST(ProjectScale, AClipCostsOnlyTheObjectsItsItemStripAndVariablesUse) {
  const std::string dir = fresh_folder("clip_cost");
  edtest::editor_app a;
  clips project(a);
  for (int i = 0; i < 20; i++) ASSERT_NE(project.Add(dir + "/gone.avi", i), nullptr);
  auto objects = [] {
    kernel* k = get_kernel();
    scopedlock lock;
    k->objects.Lock(&lock);
    return k->objects.GetCount();
  };
  constexpr int kMore = 100;
  const int32_t before = objects();
  const double heap = heap_in_use();
  for (int i = 20; i < 20 + kMore; i++) ASSERT_NE(project.Add(dir + "/gone.avi", i), nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    (void)a.editor()->Layout(a.g);
    (void)a.editor()->Draw(a.g);
  }
  const double per_clip_objects = static_cast<double>(objects() - before) / kMore;
  const double per_clip_bytes = (heap_in_use() - heap) / kMore;
  EXPECT_LT(per_clip_objects, 300.0);
  EXPECT_LT(per_clip_bytes, 320 * 1024.0);
  std::printf("a clip: %.0f objects, %.0f KiB\n", per_clip_objects, per_clip_bytes / 1024);
}

// An open makes objects by the thousand and lets many go again (each loaded clip lets go of the parent
// link it was made with), each taken out of the kernel's list of every object: finding it there passes
// over none of the objects made before, so a clip costs the open the same steps in a project ten times
// the size. (Each clip of a project of 20,000 passed over some 280,000 objects.)
TEST(ProjectScale, OpeningTenTimesTheClipsPassesOverNoMoreListItemsAClip) {
  edtest::setup();
  const std::string dir = fresh_folder("open_steps");
  const int sizes[] = {50, 500};
  double per_clip[2] = {};
  for (int i = 0; i < 2; i++) {
    const std::string path = dir + "/clips" + std::to_string(sizes[i]) + ".qx7";
    {
      a_ref root(A_REF_HERE);
      ASSERT_EQ(root.Construct("MediaMixer", "root", 0, A_REF_HERE), K_OK);
      auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
      ASSERT_NE(children, nullptr);
      for (int c = 0; c < sizes[i]; c++) {
        a_ref clip(A_REF_HERE);
        ASSERT_EQ(clip.Construct("dig_video", "clip", 0, A_REF_HERE), K_OK);
        ASSERT_EQ(clip.member->SetMemberString("digfilename", (dir + "/gone.avi").c_str()), K_OK);
        ASSERT_EQ(clip.member->SetMemberLong("MixPoint", c * 2 * kSecond), K_OK);
        ASSERT_EQ(clip.member->SetMemberLong("ContentLength", 2 * kSecond), K_OK);
        ASSERT_EQ(children->AddObject(clip.member), K_OK);
      }
      ASSERT_EQ(write_project_file(path.c_str(), dynamic_cast<timevanda*>(root.member)), K_OK);
    }
    edtest::editor_app a;
    scopedlock lock(&a.g->GuiLock());
    const uint64_t passed = kobjlist::ItemsPassedOnThisThread();
    ASSERT_EQ(a.editor()->LoadProject(path.c_str()), K_OK);
    per_clip[i] = static_cast<double>(kobjlist::ItemsPassedOnThisThread() - passed) / sizes[i];
  }
  EXPECT_LE(per_clip[1], 1.5 * per_clip[0] + 4);
  std::printf("list items passed a clip: %.1f at %d clips, %.1f at %d\n", per_clip[0], sizes[0], per_clip[1], sizes[1]);
}

TEST(ProjectScale, RenderingClipsInTurnKeepsTheOpenReadersInThePoolAndTheFramesAsTheyWere) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("in_turn");
  const char* const colours[] = {"red", "lime", "blue"};
  std::vector<std::string> media;
  for (const char* c : colours) media.push_back(edtest::media_clip(dir + "/" + c + ".avi", c, 2));
  edtest::editor_app a;
  mmeditor* e = a.editor();
  const int fds = qx7test::open_descriptors();
  clips project(a);
  constexpr int kClips = 36;
  for (int i = 0; i < kClips; i++) ASSERT_NE(project.Add(media[static_cast<size_t>(i % 3)], i), nullptr);
  {
    scopedlock lock(&e->RenderLock());
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Width", 64), K_OK);
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Height", 48), K_OK);
  }
  // Every clip's middle second, first with readers enough for all, then in the other order with two.
  std::vector<std::string> wide;
  {
    pool_limit limit(64);
    for (int i = 0; i < kClips; i++) wide.push_back(frame_at(e, i * 2 * kSecond + kSecond));
  }
  const argb expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < kClips; i++)
    EXPECT_TRUE(near_colour(middle_of(wide[static_cast<size_t>(i)], 64, 48), expected[i % 3])) << i;
  pool_limit limit(2);
  int most = 0;
  for (int i = kClips - 1; i >= 0; i--) {
    EXPECT_EQ(frame_at(e, i * 2 * kSecond + kSecond), wide[static_cast<size_t>(i)]) << i;
    most = std::max(most, qx7test::open_descriptors() - fds);
    EXPECT_LE(pooled_readers_open(), 2);
  }
  // The two readers, the peak documents' files and what the editor itself holds: not one a clip.
  EXPECT_LE(most, 8);
}

TEST(ProjectScale, AFileTheSystemRefusesIsSaidOnTheStatusLineAndTheEditorGoesOn) {
#ifdef __SANITIZE_ADDRESS__
  // The undefined-behaviour sanitizer built with it looks at memory through a pipe of its own: with
  // every descriptor taken it reports the objects the code makes meanwhile as broken.
  GTEST_SKIP() << "the sanitizer's own checks need descriptors";
#endif
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("refused");
  const std::string media = edtest::media_clip(dir + "/take.avi", "lime", 2);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  clips project(a);
  {
    // Every descriptor below a lowered limit taken while the clip comes in: its file is refused.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(qx7test::open_descriptors() + 24);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int error = errno;
    editoritem* refused = project.Add(media, 0);
    for (int fd : taken) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(error, EMFILE);
    ASSERT_NE(refused, nullptr);  // the clip is in the project, showing nothing
  }
  // The editor's next tick says which file and why.
  a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
  const std::string status = edtest::shown_status(e);
  EXPECT_NE(status.find("take.avi"), std::string::npos) << status;
  EXPECT_NE(status.find("Too many open files"), std::string::npos) << status;
  // With descriptors to spare again the editor goes on: a clip of the same file shows.
  ASSERT_NE(project.Add(media, 1), nullptr);
  {
    scopedlock lock(&e->RenderLock());
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Width", 64), K_OK);
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Height", 48), K_OK);
  }
  EXPECT_TRUE(near_colour(middle_of(frame_at(e, 3 * kSecond), 64, 48), 0xFF00FF00u));
}

}  // namespace
