// A project whose media folder was renamed: loading says which files are missing (how many and the
// first names, in the status line and on the progress page), and each clip of such a file says so on its
// strip and its properties page; a project that misses nothing takes the report down again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

namespace fs = std::filesystem;
using edtest::shown_status;
using tltest::kSecond;
using tltest::timeline_app;

std::string text_of(gadget* box) {
  kstring t;
  auto* s = dynamic_cast<stringbox*>(box);
  return s && s->GetText(&t) == K_OK ? t.GetText() : "<none>";
}

// The strip's name as the time line shows it.
std::string strip_name(editoritem* item) {
  viewedititem* strip = timeline_app::Strip(item);
  return strip ? text_of(strip->GetChildGadget("trackname")) : "<no strip>";
}

// The loaded project's clip whose media file has the base name, or null.
editoritem* clip_of(timeline_app& a, const std::string& base) {
  for (editoritem* item : edtest::child_items(a.editor()->GetProjectView()->GetProjectItem())) {
    kstring file;
    timevanda* obj = timeline_app::Item(item);
    if (obj && obj->GetMemberString("digfilename", &file, "") == K_OK && fs::path(file.GetText()).filename() == base)
      return item;
  }
  return nullptr;
}

TEST(MissingMedia, LoadingSaysWhichFilesAreMissingAndTheirClipsShowIt) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = tltest::fresh_folder("mmeditor_missing_media", "renamed");
  fs::create_directories(dir + "/media");
  fs::create_directories(dir + "/kept");
  fs::create_directories(dir + "/project");
  const std::string kept = tltest::media_clip(dir + "/kept/kept.avi", "green", 1);
  const std::string project = dir + "/project/film.qx7";
  const std::string whole = dir + "/project/whole.qx7";
  {
    // Four files in the media folder, one of them read by a picture clip and a sound clip, and one file
    // elsewhere; a project of the kept file alone as well.
    timeline_app a;
    ASSERT_NE(a.AddClip(a.top, "dig_video", kept, 0, kSecond), nullptr);
    ASSERT_EQ(write_project_file(whole.c_str(), timeline_app::Item(a.top)), K_OK);
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"}) {
      const std::string media = tltest::media_clip(dir + "/media/" + name, "red", 1, true);
      ASSERT_NE(a.AddClip(a.top, "dig_video", media, 0, kSecond), nullptr);
      if (std::string(name) == "a.avi") {
        ASSERT_NE(a.AddClip(a.top, "dig_audio", media, 0, kSecond), nullptr);
      }
    }
    ASSERT_EQ(write_project_file(project.c_str(), timeline_app::Item(a.top)), K_OK);
  }
  fs::rename(dir + "/media", dir + "/media-old");

  tptest::panel_app a;
  mmeditor* e = a.editor();
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(progress, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->LoadProject(project.c_str()), K_OK);
  }
  a.Refresh();
  // Each file once, the first three by name; the page names them as the project does.
  EXPECT_EQ(shown_status(e), "missing media files (4): \"a.avi\", \"b.avi\", \"c.avi\", ...; Request Completed \"" +
                                 project + "\"");
  EXPECT_EQ(text_of(progress->GetTitleBox()), "Request Completed \"" + project + "\"");
  EXPECT_EQ(text_of(progress->GetInfoBox()), "missing media files (4): \"" + dir + "/media/a.avi\", \"" + dir +
                                                 "/media/b.avi\", \"" + dir + "/media/c.avi\", ...");

  // The strips: the missing file's clip says so before its name, the kept one shows its name alone.
  editoritem* missing = clip_of(a, "b.avi");
  editoritem* found = clip_of(a, "kept.avi");
  ASSERT_NE(missing, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(strip_name(missing), "file missing: b.avi");
  EXPECT_EQ(strip_name(found), "kept.avi");

  // The properties page names the file as missing, and the kept one plainly.
  auto* props = dynamic_cast<TimevandaProps*>(e->GetTrackProps());
  ASSERT_NE(props, nullptr);
  a.MakeCurrent(missing);
  a.Show(props);
  EXPECT_EQ(text_of(props->Part("trackfilename")), "file missing: " + dir + "/media/b.avi");
  a.MakeCurrent(found);
  a.Show(props);
  EXPECT_EQ(text_of(props->Part("trackfilename")), kept);

  // A project that misses nothing: the status line says it is done, and the page's report goes.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->LoadProject(whole.c_str()), K_OK);
  }
  EXPECT_EQ(shown_status(e), "Request Completed \"" + whole + "\"");
  EXPECT_EQ(text_of(progress->GetTitleBox()), "");
  EXPECT_EQ(text_of(progress->GetInfoBox()), "");
}

}  // namespace
