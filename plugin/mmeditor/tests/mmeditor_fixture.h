// Shared set-up of the editor's suites: the kernel with every module the editor builds on and the
// editor's own, and the editor application run by a test back-end screen.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/klist.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/winfont.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/app/i_qx7.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "tests/support/testsupport.h"

namespace edtest {

// The classes, once: the audio views' set-up (graphics, digs, audio), the class viewer, the editor's
// module and its application class.
inline void setup() {
  static bool done = [] {
    satest::setup();
    // The program registers the dig classes before the graphical ones; here grafix came first, so its
    // picture clip class is registered again now that its base exists.
    register_dig_video_class();
    gadclsview_module_init(nullptr);
    register_mmeditor_module(nullptr);
    return register_qx7_class() == K_OK && find_class("mmeditor") != nullptr;
  }();
  ASSERT_TRUE(done);
}

// The application attached to a screen of the class and nothing more: the tree as the attach left it.
// The classes are those set up before unless asked for.
struct attached_app {
  a_ref screen_ref{A_REF_HERE};
  a_ref app_ref{A_REF_HERE};
  testgui* g = nullptr;
  qx7* app = nullptr;
  int32_t attached = -1;
  explicit attached_app(const char* screen_class, bool set_up = true) {
    if (set_up) setup();
    EXPECT_EQ(screen_ref.Construct(screen_class, "screen", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(app_ref.Construct("qx7", "qx7", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(screen_ref.member);
    app = dynamic_cast<qx7*>(app_ref.member);
    if (!g || !app) return;
    EXPECT_EQ(g->AllocatePixels(800, 600), K_OK);
    EXPECT_EQ(g->SetApplication(app), K_OK);
    app->Resize(800, 600);
    attached = app->OnAttach(g);
  }
  ~attached_app() {
    if (app) app->RemoveAllChildren();
    if (g) {
      g->ClearHoverList();
      g->ClearRedrawList();
    }
  }
};

// The editor's application on a test back-end screen of w × h, started as a window's run starts it
// (attached, skinned, laid out by a first size event). The destructor stops the screen.
struct editor_app : gtest_testgui::running_app<qx7> {
  editor_app(int32_t w = 960, int32_t h = 768) {
    setup();
    Start("qx7", w, h);
  }
  mmeditor* editor() const { return app ? app->GetEditor() : nullptr; }
  // Lays out the whole tree and paints it as a full repaint does (through the redraw pass, which
  // clears what it paints: a tree drawn straight onto the screen keeps whatever its see-through parts
  // leave uncovered), and presents it.
  void Repaint() {
    scopedlock lock(&g->GuiLock());
    g->RelayoutApplication();
    g->RemoveSprites();
    g->DrawRedrawList();
    g->PlaceSprites();
    g->FlushChanged();
    g->InvalidateAll();
    g->QueueDirtyRect();
    g->Present();
  }
};

// A small AVI of one colour (PNG frames, so its pixels come back exactly), with a sine tone when asked;
// made by ffmpeg.
inline std::string media_clip(const std::string& path, const char* colour, double seconds, bool with_audio = false) {
  std::vector<std::string> argv = {"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                   std::string("color=c=") + colour + ":s=64x48:r=10:d=" + std::to_string(seconds)};
  if (with_audio)
    for (const std::string& a : {std::string("-f"), std::string("lavfi"), std::string("-i"),
                                 "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds)})
      argv.push_back(a);
  for (const char* a : {"-c:v", "png"}) argv.push_back(a);
  if (with_audio)
    for (const char* a : {"-c:a", "pcm_s16le"}) argv.push_back(a);
  argv.push_back(path);
  EXPECT_EQ(qx7test::run_tool(argv), 0) << path;
  return path;
}

// The editor's classes with the program's font modules, so that the font list of a test back-end is
// the program's (a test that compares a window with the test back-end needs both).
inline void setup_with_program_fonts() {
  static const bool fonts = [] {
    setup();
    winfont_module_entry(nullptr);
    ftfont_module_entry(nullptr);
    return true;
  }();
  ASSERT_TRUE(fonts);
}

// The desktop's opener replaced by a script that writes each argument it gets on a line of its own.
struct recorded_opener {
  qx7test::env_guard env;
  std::string record;
  explicit recorded_opener(const std::string& name) {
    const std::string dir = qx7test::output_dir("mmeditor") + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    record = dir + "/opened.txt";
    const std::string script = dir + "/opener.sh";
    EXPECT_TRUE(qx7test::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + record + "'\n"));
    EXPECT_EQ(chmod(script.c_str(), 0755), 0);
    env.set("QX7_OPENER", script.c_str());
  }
  // The lines written once there are n of them (within 5 seconds), else what there is.
  std::vector<std::string> Lines(size_t n) {
    std::vector<std::string> lines;
    poll_until(
        [&] {
          std::string text;
          lines.clear();
          if (!qx7test::read_file(record, &text)) return n == 0;
          size_t at = 0;
          for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
          return lines.size() >= n;
        },
        std::chrono::milliseconds(5), std::chrono::seconds(5));
    return lines;
  }
};

// The text of the editor's status line ("<none>" without one).
inline std::string shown_status(mmeditor* e) {
  kstring text;
  return e->GetStatusText() && e->GetStatusText()->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

// The objects among a time-line item's children, in order (null for an element that is none).
inline std::vector<timevanda*> children_of(timevanda* item) {
  std::vector<timevanda*> out;
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  if (item && item->ListChildren(&list, &items, &count, nullptr) == K_OK)
    for (int32_t i = 0; i < count; i++) out.push_back(dynamic_cast<timevanda*>(items[i]));
  return out;
}

// The items under a tree item, in order (none for a leaf).
inline std::vector<editoritem*> child_items(editoritem* item) {
  std::vector<editoritem*> out;
  if (item && item->GetChildItems(&out) != K_OK) out.clear();
  return out;
}

// The top-level chunks of a kernel chunk body: tag and body, walked without the kernel's reader
// (4-character tag, 32-bit little-endian length, body, a pad byte after an odd length).
struct raw_chunk {
  std::string tag;
  std::string body;
};
// False when a chunk runs past the end.
inline bool walk_chunks(const std::string& bytes, std::vector<raw_chunk>* out) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint32_t n = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
    if (bytes.size() - at - 8 < n) return false;
    out->push_back(raw_chunk{bytes.substr(at, 4), bytes.substr(at + 8, n)});
    at += 8 + n + (n & 1);
  }
  return true;
}

}  // namespace edtest
