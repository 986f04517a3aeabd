// Shared set-up of the export and job suites: an export page standing in for the editor's (plain fields
// behind the export_panel interface), clips made by ffmpeg, and a run of an export on the editor's
// worker with the GUI thread's part played by the test: ticks, and the answers to the prompts.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/tests/export_page_stub.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/tempfile.h"
#include "tests/support/testsupport.h"

namespace extest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using exstub::page_fields;
using exstub::register_test_export_page;
using exstub::t_export_page;

constexpr ticks kSecond = 1000000;

inline void register_classes() {
  static const bool done = [] {
    edtest::setup();
    return register_test_export_page();
  }();
  ASSERT_TRUE(done);
}

inline std::string fresh_folder(const std::string& suite, const std::string& name) {
  const std::string dir = qx7test::output_dir(suite) + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A clip of w × h at 25 fps (motion JPEG) with a 48 kHz stereo tone (16-bit PCM), made by ffmpeg.
inline std::string make_clip(const std::string& path, int w, int h, double seconds) {
  const std::string d = std::to_string(seconds);
  const std::vector<std::string> argv = {
      "ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
      "testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=25:d=" + d, "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=48000:duration=" + d, "-ac", "2", "-c:v", "mjpeg", "-q:v", "3", "-c:a",
      "pcm_s16le", path};
  EXPECT_EQ(qx7test::run_tool(argv), 0) << path;
  return path;
}

// The temporary files beside target that a write of target left: the names the program's rewrites give
// their temporary files (tempfile.h), for target's name alone. Never a count of every temporary name in
// the folder: a clip's peak cache is written beside its media file in the background, under a
// temporary name of its own, whenever the clip's analysis ends.
inline int temp_files_of(const std::string& target) {
  dynstring temp;
  if (temp_path_beside(target.c_str(), &temp) != VX_OK) {
    ADD_FAILURE() << "no temporary name for " << target;
    return -1;
  }
  const fs::path named(temp.GetText());
  const std::string name = named.filename().string();
  const std::string ours = name.substr(0, name.rfind(".tmp") + 4);  // up to the writer's own number
  int n = 0;
  for (const auto& e : fs::directory_iterator(named.has_parent_path() ? named.parent_path() : fs::path(".")))
    if (e.path().filename().string().rfind(ours, 0) == 0) n++;
  return n;
}

// The documents folder with its separator.
inline std::string documents() {
  kstring d;
  EXPECT_EQ(kernel_info_text(13, &d), K_OK);
  std::string s = d.GetText();
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The editor with the test page, the project's clips under its root.
struct export_editor {
  edtest::editor_app a{960, 768};
  mmeditor* e = nullptr;
  t_export_page* page = nullptr;
  a_ref page_ref{A_REF_HERE};
  std::vector<a_ref*> clip_refs;

  export_editor() {
    register_classes();
    e = a.editor();
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(page_ref.Construct("t_export_page", "page", 0, A_REF_HERE), K_OK);
    page = dynamic_cast<t_export_page*>(page_ref.member);
    if (page && e && e->GetProjectView()) page->strip = StripOf(e->GetProjectView()->GetProjectItem());
  }
  ~export_editor() {
    for (a_ref* r : clip_refs) delete r;
  }
  MMProgress* progress() const { return e ? dynamic_cast<MMProgress*>(e->GetProgress()) : nullptr; }
  job_channel& channel() const { return e->Jobs().Channel(); }

  // The time-line strip of a tree item.
  static viewedititem* StripOf(editoritem* item) { return item ? dynamic_cast<viewedititem*>(item->GetStrip()) : nullptr; }

  // A clip of the file under the project's root (class "dig_video" or "dig_audio"), lasting length: its
  // tree item.
  editoritem* AddClip(const char* class_name, const std::string& path, ticks length, ticks at = 0) {
    auto* ref = new a_ref(A_REF_HERE);
    clip_refs.push_back(ref);
    EXPECT_EQ(ref->Construct(class_name, "clip", 0, A_REF_HERE), K_OK);
    auto* c = dynamic_cast<timevanda*>(ref->member);
    if (!c) return nullptr;
    EXPECT_EQ(c->SetMemberString("digfilename", path.c_str()), K_OK);
    EXPECT_EQ(c->SetMemberLong("ContentLength", length), K_OK);
    // A sound clip heard and a picture clip seen, each as the import page makes it (the other part is left
    // as the class has it).
    (void)(std::string(class_name) == "dig_audio" ? c->SetMuteAudio(false) : c->SetMuteVideo(false));
    scopedlock lock(&a.g->GuiLock());
    editoritem* top = e->GetProjectView()->GetProjectItem();
    editoritem* added = top ? top->AddObject(a.g, c) : nullptr;
    EXPECT_NE(added, nullptr);
    if (added) e->PlaceAtCurrentTime(a.g, top, added);
    c->SetMemberLong("MixPoint", at);
    e->GetProjectRoot()->UpdateTiming();
    return added;
  }

  // One tick of the GUI thread.
  void Tick() { a.g->Play(ev(GE_TICK, 1, 1)); }

  // The prompt shown (codec choice or value) answered: the choice set to the codec when there is one,
  // then enter. False when no prompt is shown.
  bool Answer(const std::string& codec) {
    MMProgress* p = progress();
    if (!p || p->GetState() != job_channel::kPrompting || !channel().IsPromptShown()) return false;
    scopedlock lock(&a.g->GuiLock());
    klist found;
    if (!codec.empty() && p->GetUserRow() && p->GetUserRow()->FindAllOfClass(&found, "choice") > 0)
      kitem<choice>(found.Items()[0])->SetChoice(codec.c_str());
    p->Input(p->GetEnterButton());
    return true;
  }

  // Queues export_job from the page and plays the GUI thread until the job has ended and the end has
  // reached the page: K_OK, or the queuing's refusal. Every prompt is answered with the codec; before
  // each tick, step() may act (a cancel).
  kresult Export(const std::string& codec = "mjpg", std::function<void()> step = nullptr,
                 std::chrono::seconds limit = std::chrono::seconds(120)) {
    const int before = page->ended;
    kresult r = K_FAIL;
    {
      scopedlock lock(&a.g->GuiLock());
      r = queue_export(e, page, page);
    }
    if (r != K_OK) return r;
    const bool done = poll_until(
        [&] {
          if (step) step();
          Answer(codec);
          Tick();
          return page->ended > before;
        },
        5ms, limit);
    EXPECT_TRUE(done) << "the export did not end";
    return K_OK;
  }

  // Keeps the page's settings of a test case and puts them back when it ends.
  struct settings_guard {
    t_export_page* page;
    page_fields saved;
    explicit settings_guard(t_export_page* p) : page(p), saved(*p) {}
    ~settings_guard() { static_cast<page_fields&>(*page) = saved; }
  };

  std::string Info() const {
    kstring text;
    MMProgress* p = progress();
    if (!p || !p->GetInfoBox() || p->GetInfoBox()->GetText(&text) != K_OK) return "<none>";
    return text.GetText();
  }
};

// The track pages (their view names) in the order of their tabs.
inline const std::vector<std::string>& track_page_names() {
  static const std::vector<std::string> names = {"TimevandaProps", "SrcEffDest", "mmtrackedit", "mmtrackvars",
                                                 "TSTrackExport"};
  return names;
}

// What the user does on the track pages while an export runs, through the dispatcher as clicks and keys:
// each page selected by its tab and again by bringing the Tracks page to the front (from the project
// page) while it is the page shown; then on the properties page a click into the width box and the
// height box, and `typed` typed into each. While a job runs the pages bind and show the current item
// and change nothing of the project.
struct track_pages_user {
  export_editor& x;

  // A click in the middle of the part as the screen lays it out now (each click's dispatch lays out and
  // draws what it changed).
  void Click(gadget* at) {
    ASSERT_NE(at, nullptr);
    gfxrect r;
    ASSERT_EQ(at->GetScreenRect(&r), K_OK);
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    x.a.g->Play({ev(GE_MOUSE_MOVE, cx, cy), ev(GE_MOUSE_DOWN, cx, cy), ev(GE_MOUSE_UP, cx, cy)});
  }
  gadget* MainTab(const char* view) { return x.e->GetMainPages()->GetTabs()->FindChild(view); }
  gadget* TrackTab(const std::string& page) { return x.e->GetTrackPages()->GetTabs()->FindChild(page.c_str()); }

  void VisitEveryPage() {
    x.a.Repaint();
    for (const std::string& page : track_page_names()) {
      SCOPED_TRACE(page);
      Click(MainTab("mmtrack"));
      Click(TrackTab(page));
      EXPECT_EQ(x.e->GetTrackPages()->GetCurrentView(), x.e->GetTrackPages()->GetViews()->FindChild(page.c_str()));
      Click(MainTab("MMProject"));
      Click(MainTab("mmtrack"));
    }
  }
  void TypeInSizeBoxes(const std::string& typed) {
    x.a.Repaint();
    Click(MainTab("mmtrack"));
    Click(TrackTab("TimevandaProps"));
    x.a.Repaint();
    auto* props = dynamic_cast<TimevandaProps*>(x.e->GetTrackProps());
    ASSERT_NE(props, nullptr);
    for (const char* part : {"prjwbox", "prjhbox"}) {
      gadget* box = props->Part(part);
      Click(box);
      gfxrect r;
      ASSERT_EQ(box->GetScreenRect(&r), K_OK);
      for (char c : typed) x.a.g->Play(ev(GE_ASCII_CHAR, (r.left + r.right) / 2, (r.top + r.bottom) / 2, c));
    }
  }
  // The size boxes' texts, "width x height".
  std::string SizeShown() {
    auto* props = dynamic_cast<TimevandaProps*>(x.e->GetTrackProps());
    kstring w, h;
    auto* wbox = props ? dynamic_cast<stringbox*>(props->Part("prjwbox")) : nullptr;
    auto* hbox = props ? dynamic_cast<stringbox*>(props->Part("prjhbox")) : nullptr;
    if (!wbox || !hbox || wbox->GetText(&w) != K_OK || hbox->GetText(&h) != K_OK) return "<none>";
    return std::string(w.GetText()) + "x" + h.GetText();
  }
};

// ffprobe's answer for one stream entry of the file: "codec_name=…" lines and the like.
inline std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
  std::string out;
  qx7test::run_tool({"ffprobe", "-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                           "stream=" + entries, "-of", "default=noprint_wrappers=1", path},
                          &out);
  return out;
}

// What ffmpeg says while decoding the whole file: empty when it is sound.
inline std::string decode_errors(const std::string& path) {
  std::string err;
  qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}, nullptr, &err);
  return err;
}

}  // namespace extest
