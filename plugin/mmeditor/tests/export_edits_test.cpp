// The project changed while an export runs on the editor's worker: up, down and delete typed over the
// project tree, saving, the preview's refresh, a new, reloaded and loaded project, the track pages gone
// through and the size boxes typed in, round after round while a project of four blurred clips is
// exported. Edits wait for the frame in progress and change the
// frames after it; what the export holds stays, and the export's file is whole. An export (or a still
// image) whose file is one of the project's own media is refused before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <new>
#include <functional>
#include <string>
#include <vector>

#include "kernel/i_timevanda.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

using namespace extest;
using edtest::child_items;
using edtest::children_of;
using edtest::shown_status;
constexpr const char* kSuite = "export_edits";
// Twelve seconds of four blurred clips take minutes under a sanitizer: the wait for the export's end is
// a guard against a hang, not a measure.
constexpr std::chrono::seconds kSlowExport{480};

std::string export_text(const char* key) { return class_text(find_class("mmo_export"), key); }
std::string job_text(const char* key) { return class_text(find_class("mmprocess"), key); }

// The status line shows the text (once, or repeated with the editor's "again").
bool status_is(mmeditor* e, const std::string& text) {
  const std::string shown = shown_status(e);
  return shown == text || shown.rfind(text + " (", 0) == 0;
}

// An AVI writer for names ending in ".gated" that writes a frame only once the test allows it: the
// export then renders no further ahead than the steps its pipeline holds. A gate left shut opens by
// itself after a minute, so a failing test still ends.
class gated_avi : public aviio {
 public:
  static constexpr const char* kExtension = ".gated";
  // Once per process, with the kernel running and before the editor starts its threads or any clip
  // opens a reader (the registry is then read by no other thread): true when registered.
  static bool RegisterOnce() {
    static auto* prototype = new gated_avi();  // lives until exit, as the registry does
    static const bool registered = [] {
      init_media_modules();
      const bool ok = register_media_module(prototype) == VX_OK;
      build_media_extension_lists();
      return ok;
    }();
    EXPECT_TRUE(registered);
    return registered;
  }
  // The frames put so far; `more` frames after `from` may be put.
  static int64_t Put() { return put.load(); }
  static void Allow(int64_t from, int64_t more) {
    if (from == 0) put.store(0);
    allowed.store(from + more);
  }
  static void OpenWide() { allowed.store(INT64_MAX); }

  const char** WriteExtensions() override {
    static const char* list[] = {kExtension, nullptr};
    return list;
  }
  const char** ReadExtensions() override {
    static const char* list[] = {nullptr};
    return list;
  }
  mmstreamio* CreateInstance() override { return new (std::nothrow) gated_avi(); }
  kresult PutVideoFrame(pixelimage* image) override {
    Wait();
    return aviio::PutVideoFrame(image);
  }
  kresult PutEncodedVideoFrame(pixelimage* image) override {
    Wait();
    return aviio::PutEncodedVideoFrame(image);
  }

 private:
  static void Wait() {
    (void)poll_until([] { return put.load() < allowed.load(); }, 1ms, std::chrono::seconds(60));  // then on
    put++;
  }
  static inline std::atomic<int64_t> put{0};
  static inline std::atomic<int64_t> allowed{INT64_MAX};
};

bool has_child(timevanda* parent, timevanda* child) {
  for (timevanda* c : children_of(parent))
    if (c == child) return true;
  return false;
}

std::string bytes_of(const std::string& path) {
  std::string b;
  EXPECT_TRUE(qx7test::read_file(path, &b)) << path;
  return b;
}

// Four clips of three seconds one after the other, each with a blur on it, and the sound of two of them
// beside: the project of a 320 × 240 frame.
struct blurred_project {
  // Made before the editor, whose job thread reads the registry as it starts.
  const bool gate_registered = false;
  export_editor x;
  std::vector<std::string> files;
  std::vector<editoritem*> clips, blurs, sounds;
  // gated: exports may be written through gated_avi.
  explicit blurred_project(const std::string& dir, bool gated = false)
      : gate_registered(gated && gated_avi::RegisterOnce()) {
    MediaMixer* root = x.e->GetProjectRoot();
    EXPECT_EQ(root->SetMemberInt("Width", 320), K_OK);
    EXPECT_EQ(root->SetMemberInt("Height", 240), K_OK);
    for (int i = 0; i < 4; i++) {
      files.push_back(make_clip(dir + "/clip" + std::to_string(i) + ".avi", 320, 240, 3));
      clips.push_back(x.AddClip("dig_video", files.back(), 3 * kSecond, i * 3 * kSecond));
      scopedlock lock(&x.a.g->GuiLock());
      blurs.push_back(clips.back() ? clips.back()->AddEffect(x.a.g, find_class("viff_blurr")) : nullptr);
      EXPECT_NE(blurs.back(), nullptr);
    }
    for (int i : {0, 2}) sounds.push_back(x.AddClip("dig_audio", files[i], 3 * kSecond, i * 3 * kSecond));
    x.page->width = "320";
    x.page->height = "240";
    x.page->fps = "50";
    scopedlock lock(&x.a.g->GuiLock());
    x.e->GetListPages()->SelectView(x.a.g, x.e->GetProjectView());
  }

  // The pointer over the item's text, then the key let go there, through the screen's dispatcher.
  void KeyOver(editoritem* item, int32_t key) {
    x.a.Repaint();  // the tree laid out as it stands now
    gfxrect r;
    ASSERT_EQ(item->GetInfo()->GetScreenRect(&r), K_OK);
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    x.a.g->Play(gtest_testgui::ev(GE_MOUSE_MOVE, cx, cy));
    ASSERT_EQ(x.a.g->GetGadgetUnderMouse(), item->GetInfo());
    x.a.g->Play(gtest_testgui::ev(GE_KEYBOARD, cx, cy, key));
  }
  void Press(gadget* button) {
    scopedlock lock(&x.a.g->GuiLock());
    x.e->Input(button);
  }
  // The export runs and has well over a third of its frames before it: an edit made now is made while
  // it renders, not as it ends.
  bool Midway(int64_t frames) const {
    return x.e->IsJobRunning() && x.progress()->GetState() == job_channel::kRunning &&
           export_job()->GetFramesWritten() < frames * 6 / 10;
  }
};

// The frames and the sound of the file, as outside tools read them, are those the export wrote.
void expect_whole(const std::string& file) {
  const mmo_export* job = export_job();
  EXPECT_EQ(probe(file, "v:0", "nb_read_frames"), "nb_read_frames=" + std::to_string(job->GetFramesTotal()) + "\n");
  EXPECT_EQ(job->GetFramesWritten(), job->GetFramesTotal());
  EXPECT_EQ(decode_errors(file), "");
}

TEST(ExportWhileEditing, EditsWaitForTheFrameAndWhatTheExportRendersStaysWhole) {
  if (!qx7test::have_tool("ffmpeg") || !qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "whole");
  blurred_project p(dir, true);
  export_editor& x = p.x;
  mmeditor* e = x.e;
  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  editoritem* top = e->GetProjectView()->GetProjectItem();
  MediaMixer* root = e->GetProjectRoot();
  // Twelve seconds at 100 frames a second: long enough for a round of edits on a busy machine.
  constexpr int64_t kWholeFrames = 1200;
  constexpr int64_t kFramesAnEdit = 3;
  x.page->fps = "100";
  const std::string saved = dir + "/during.qx7";
  {
    scopedlock lock(&x.a.g->GuiLock());
    ASSERT_EQ(bar->SetFileName(saved.c_str()), K_OK);
    ASSERT_EQ(e->SaveProject(x.a.g), K_OK);  // there is a project file to load during the export
  }

  // The whole project is exported. Each edit is typed while the export runs, one a tick, round after
  // round: moves change the project, deletes of what the export renders and a new or other project are
  // refused, a save writes the project, the preview is not rendered, the track pages show a clip and
  // the project's size boxes take no keys.
  track_pages_user user{x};
  auto make_current = [&](editoritem* item) {
    scopedlock lock(&x.a.g->GuiLock());
    e->SetCurrentItem(x.a.g, item);
  };
  const std::vector<std::function<void(int)>> edits = {
      [&](int k) { p.KeyOver(p.clips[k % 4], GE_KB_UP); },
      [&](int k) {
        p.KeyOver(p.clips[k % 4], GE_KB_DEL);
        EXPECT_TRUE(status_is(e, job_text("busy_item"))) << shown_status(e);
      },
      [&](int k) {
        p.KeyOver(p.blurs[k % 4], GE_KB_DEL);
        EXPECT_TRUE(status_is(e, job_text("busy_item"))) << shown_status(e);
      },
      [&](int k) {
        p.KeyOver(p.sounds[k % 2], GE_KB_DEL);
        EXPECT_TRUE(status_is(e, job_text("busy_item"))) << shown_status(e);
      },
      [&](int k) { p.KeyOver(p.clips[(k + 1) % 4], GE_KB_DOWN); },
      [&](int) {
        p.Press(bar->GetSaveButton());
        EXPECT_TRUE(status_is(e, std::string(mmeditor_text("done")) + " \"" + saved + "\"")) << shown_status(e);
      },
      [&](int) {
        const int64_t renders = e->GetRenderCount();
        p.Press(e->GetRefreshButton());
        x.a.Repaint();
        EXPECT_EQ(e->GetRenderCount(), renders);
      },
      [&](int) {
        p.Press(bar->GetNewButton());
        // The line stays while the export goes on reporting its frames.
        for (int tick = 0; tick < 3; tick++) {
          EXPECT_TRUE(status_is(e, job_text("busy_project"))) << shown_status(e);
          x.Tick();
        }
        x.a.Repaint();
        x.a.g->WriteShownPng(kSuite, "refused.png");
      },
      [&](int) {
        p.Press(bar->GetReloadButton());
        EXPECT_TRUE(status_is(e, job_text("busy_project"))) << shown_status(e);
      },
      [&](int) {
        scopedlock lock(&x.a.g->GuiLock());
        EXPECT_EQ(e->LoadProject(saved.c_str()), K_FAIL);
        EXPECT_TRUE(status_is(e, job_text("busy_project"))) << shown_status(e);
      },
      [&](int k) {
        make_current(p.clips[k % 4]);
        user.VisitEveryPage();
      },
      [&](int) {
        make_current(top);
        user.TypeInSizeBoxes("71");
        EXPECT_EQ(user.SizeShown(), "320x240");
        EXPECT_EQ(root->GetMemberInt("Width", 0), 320);
        EXPECT_EQ(root->GetMemberInt("Height", 0), 240);
      },
  };
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    x.page->file = dir + "/whole" + std::to_string(run) + gated_avi::kExtension;
    size_t done_while_running = 0, step = 0;
    // Through the first round the export writes a few frames an edit, so the round is made while it runs
    // however the machine shares its cores between the GUI thread and the worker; then it runs freely.
    gated_avi::Allow(0, kFramesAnEdit);
    ASSERT_EQ(x.Export("mjpg",
                       [&] {
                         if (!p.Midway(kWholeFrames)) return;
                         if (step < edits.size()) gated_avi::Allow(gated_avi::Put(), kFramesAnEdit);
                         edits[step % edits.size()](static_cast<int>(step / edits.size()));
                         step++;
                         if (p.Midway(kWholeFrames)) done_while_running = step;
                         if (step == edits.size()) gated_avi::OpenWide();
                       },
                       kSlowExport),
              K_OK);
    gated_avi::OpenWide();
    EXPECT_EQ(x.Info(), export_text("done_good"));
    EXPECT_GE(done_while_running, edits.size()) << "the export ended before one round of edits";
    expect_whole(x.page->file);
    EXPECT_EQ(export_job()->GetFramesTotal(), kWholeFrames);
    // The project is the one the export began with, every item in it.
    EXPECT_EQ(e->GetProjectRoot(), root);
    EXPECT_EQ(child_items(top).size(), 6u);
    for (size_t i = 0; i < 4; i++) {
      EXPECT_TRUE(has_child(root, p.clips[i]->GetItemObject()));
      EXPECT_TRUE(has_child(p.clips[i]->GetItemObject(), p.blurs[i]->GetItemObject()));
    }
  }
  // The file saved during the export is a whole project: it loads, with its six clips, once no job runs.
  {
    scopedlock lock(&x.a.g->GuiLock());
    ASSERT_EQ(e->LoadProject(saved.c_str()), K_OK);
  }
  EXPECT_NE(e->GetProjectRoot(), root);
  EXPECT_EQ(children_of(e->GetProjectRoot()).size(), 6u);
}

TEST(ExportWhileEditing, ItemsBesideTheExportedOneMayGoWhileItRuns) {
  if (!qx7test::have_tool("ffmpeg") || !qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "beside");
  blurred_project p(dir);
  export_editor& x = p.x;
  mmeditor* e = x.e;
  MediaMixer* root = e->GetProjectRoot();
  // The second clip with its blur is exported; the items beside it are deleted meanwhile, the clip and
  // its blur are not.
  x.page->strip = export_editor::StripOf(p.clips[1]);
  x.page->file = dir + "/one.avi";
  std::vector<editoritem*> beside = {p.clips[3], p.sounds[1], p.clips[0], p.sounds[0]};
  std::vector<timevanda*> gone;
  size_t step = 0;
  ASSERT_EQ(x.Export("mjpg",
                     [&] {
                       // Once, in one tick begun well before the export's end (three seconds at 50
                       // frames a second): the refused deletes first, then the items beside, so a slow
                       // screen (a sanitizer's) does not let the export end between two ticks.
                       if (step == beside.size() || !p.Midway(150)) return;
                       for (editoritem* held : {p.clips[1], p.blurs[1]}) {
                         p.KeyOver(held, GE_KB_DEL);
                         EXPECT_TRUE(status_is(e, job_text("busy_item"))) << shown_status(e);
                       }
                       p.KeyOver(p.clips[1], GE_KB_UP);
                       for (; step < beside.size(); step++) {
                         timevanda* obj = beside[step]->GetItemObject();
                         p.KeyOver(beside[step], GE_KB_DEL);
                         EXPECT_FALSE(has_child(root, obj));
                         gone.push_back(obj);
                       }
                     },
                     kSlowExport),
            K_OK);
  EXPECT_EQ(x.Info(), export_text("done_good"));
  EXPECT_EQ(step, beside.size()) << "the export ended before the deletes";
  expect_whole(x.page->file);
  EXPECT_EQ(export_job()->GetFramesTotal(), 150);
  std::vector<timevanda*> left = children_of(root);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(has_child(root, p.clips[1]->GetItemObject()));
  EXPECT_TRUE(has_child(p.clips[1]->GetItemObject(), p.blurs[1]->GetItemObject()));
}

TEST(ExportOntoItsSource, IsRefusedBeforeAnythingIsWrittenWithTheClipNamed) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "onto");
  fs::create_directories(dir + "/sub");
  blurred_project p(dir);
  export_editor& x = p.x;
  ASSERT_EQ(symlink((dir + "/clip2.avi").c_str(), (dir + "/linked.avi").c_str()), 0);
  ASSERT_EQ(link((dir + "/clip3.avi").c_str(), (dir + "/hard.avi").c_str()), 0);
  std::vector<std::string> before;
  for (const std::string& f : p.files) before.push_back(bytes_of(f));
  const struct {
    const char* name;
    std::string file;
    int exported;  // the clip exported (-1: the whole project)
    std::string clip;
  } cases[] = {
      {"the clip's own file", p.files[0], 0, "clip0.avi"},
      {"through ..", dir + "/sub/../clip1.avi", -1, "clip1.avi"},
      {"another clip's file", p.files[3], 1, "clip3.avi"},
      {"a link to it", dir + "/linked.avi", 0, "clip2.avi"},
      {"a second name of it", dir + "/hard.avi", 2, "clip3.avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    x.page->file = c.file;
    x.page->strip = export_editor::StripOf(c.exported < 0 ? x.e->GetProjectView()->GetProjectItem() : p.clips[c.exported]);
    ASSERT_EQ(x.Export("mjpg"), K_OK);
    EXPECT_EQ(x.Info(), export_text("err_ontoclip") + " \"" + c.clip + "\": \"" + c.file + "\"");
    EXPECT_EQ(x.progress()->GetResult(), 1);
    for (size_t i = 0; i < p.files.size(); i++) EXPECT_EQ(bytes_of(p.files[i]), before[i]) << p.files[i];
    EXPECT_EQ(temp_files_of(c.file), 0);
  }
  // The sound file used instead of the mix is read by the export too.
  const std::string master = dir + "/master.wav";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                               "sine=frequency=220:sample_rate=48000:duration=1", "-c:a", "pcm_s16le", master}),
            0);
  const std::string master_bytes = bytes_of(master);
  x.page->strip = export_editor::StripOf(p.clips[0]);
  x.page->audio_master = master;
  x.page->file = master;
  ASSERT_EQ(x.Export("mjpg"), K_OK);
  EXPECT_EQ(x.Info(), export_text("err_ontomaster") + " \"" + master + "\"");
  EXPECT_EQ(bytes_of(master), master_bytes);
  // A still image onto the file a clip shows is refused the same way.
  const std::string picture = dir + "/picture.png";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=32x24:d=1",
                               "-frames:v", "1", picture}),
            0);
  const std::string picture_bytes = bytes_of(picture);
  editoritem* still = x.AddClip("dig_video", picture, kSecond);
  ASSERT_NE(still, nullptr);
  x.page->audio_master.clear();
  x.page->strip = export_editor::StripOf(p.clips[0]);
  x.page->file = picture;
  {
    scopedlock lock(&x.a.g->GuiLock());
    EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_OK);
  }
  EXPECT_EQ(shown_status(x.e), export_text("err_ontoclip") + " \"picture.png\": \"" + picture + "\"");
  EXPECT_EQ(bytes_of(picture), picture_bytes);
  // Beside them, a new name is written.
  x.page->file = dir + "/fresh.avi";
  ASSERT_EQ(x.Export("mjpg"), K_OK);
  EXPECT_EQ(x.Info(), export_text("done_good"));
  EXPECT_TRUE(fs::is_regular_file(x.page->file));
}

}  // namespace
