// A test back-end screen of w × h pixels filled with a pattern, with an application gadget of a given
// class, and a recording gadget that logs what the dispatcher gives it.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "plugin/grafix/tests/support/testgui.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"

namespace gtest_testgui {

// One delivered call: "E<type>:<value>@x,y" for OnEvent, "M<type>@x,y" for OnMouse, "T" for OnTick.
class t_rec : public gadget {
 public:
  kresult OnEvent(gui*, guievent_record* e) override {
    log->push_back(std::string(GetText()) + ":E" + std::to_string(e->type) + ":" + std::to_string(e->value) + "@" +
                   std::to_string(e->mouse.x) + "," + std::to_string(e->mouse.y));
    return takes_events ? K_OK : K_FAIL;
  }
  kresult OnMouse(gui*, guievent_record* e) override {
    log->push_back(std::string(GetText()) + ":M" + std::to_string(e->type) + "@" + std::to_string(e->mouse.x) +
                   "," + std::to_string(e->mouse.y));
    return moves_itself ? K_OK : K_FAIL;
  }
  kresult OnTick(gui*, guievent_record*) override {
    log->push_back(std::string(GetText()) + ":T");
    return K_OK;
  }
  std::vector<std::string> own_log;
  std::vector<std::string>* log = &own_log;
  bool takes_events = false;
  bool moves_itself = false;
};

// Keeps every object handed to its Input, in order (a peer standing in for a browser or a host).
class t_inbox : public gadget {
 public:
  object* Input(object* input) override {
    got.push_back(input);
    return input;
  }
  std::vector<object*> got;
};

inline void register_classes() {
  static bool done = [] {
    gtest_grafix::setup();
    const bool testgui_ok = register_testgui_class() == K_OK;
    const bool rec_ok = register_class("t_rec", "gadget", [] { return static_cast<object*>(new t_rec()); });
    const bool inbox_ok = register_class("t_inbox", "gadget", [] { return static_cast<object*>(new t_inbox()); });
    return testgui_ok && rec_ok && inbox_ok;
  }();
  EXPECT_TRUE(done);
}

struct tscreen {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  testgui* g = nullptr;
  t_rec* root = nullptr;
  std::vector<std::string> log;  // every recording gadget of the screen writes here

  tscreen(int32_t w = 200, int32_t h = 100) {
    register_classes();
    EXPECT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(root_ref.Construct("t_rec", "root", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(screen_ref.member);
    root = dynamic_cast<t_rec*>(root_ref.member);
    EXPECT_TRUE(g && root);
    root->log = &log;
    EXPECT_EQ(g->AllocatePixels(w, h), K_OK);
    fill_pattern();
    EXPECT_EQ(g->SetApplication(root), K_OK);
    (void)root->SetText("root");
    (void)root->Resize(w, h);
  }
  ~tscreen() {
    EXPECT_EQ(g->PaintViolations(), 0) << g->FirstPaintViolation();
    (void)root->RemoveAllChildren();
    g->ClearHoverList();
    g->ClearRedrawList();
  }
  // Opaque pixels that differ from their neighbours, so a misplaced restore shows.
  void fill_pattern() {
    pixelimage* img = g->GetImage();
    for (int32_t y = 0; y < img->height; y++)
      for (int32_t x = 0; x < img->width; x++)
        img->Row(y)[x] = 0xFF000000u | static_cast<argb>((x * 7) & 0xFF) << 16 |
                         static_cast<argb>((y * 5) & 0xFF) << 8 | static_cast<argb>((x ^ y) & 0xFF);
    // As a window's first paint: the whole screen shown.
    g->InvalidateAll();
    (void)g->QueueDirtyRect();
    (void)g->Present();
  }
  t_rec* add(gadget* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* c = dynamic_cast<t_rec*>(parent->CreateChild(g, "t_rec", name));
    EXPECT_NE(c, nullptr) << name;
    if (!c) return nullptr;
    c->log = &log;
    (void)c->SetSize(w, h);
    (void)c->MoveTo(x, y);
    return c;
  }
  std::string joined() {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
    log.clear();
    return s;
  }
  std::string bytes() { return image_bytes(g->GetImage()); }
};

// A point as "x,y", for comparisons.
inline std::string pt(const gfxpoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A gadget's rectangle at its position, in the parent's coordinates, as "l,t,r,b".
inline std::string placed(gadget* g) {
  gfxrect r;
  gfxpoint p;
  (void)g->GetRect(&r);
  (void)g->GetPosition(&p);
  return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.x + r.Width()) + "," +
         std::to_string(p.y + r.Height());
}

inline guievent_record ev(int32_t type, int32_t x, int32_t y, int32_t value = 0) {
  return guievent_record(type, x, y, value);
}

// The longest a test waits for a screen's window or a program's end: only a guard against a hang, so
// that a slow machine or a sanitizer never meets it.
inline constexpr std::chrono::minutes kHangGuard{5};

// Runs the screen's Run on a thread of its own and plays the first event once Run has opened the window,
// as a window loop sends it; Run's result. Run attaches the application and loads its skin before it
// opens the window, which takes a while on a loaded machine or under a sanitizer: the event is played
// only once the window is open (the dispatch would meet the attach half done), and not at all when Run
// ended without opening it.
inline kresult run_with_first_event(testgui* g, const guievent_record& first) {
  kresult result = K_FAIL;
  std::atomic<bool> ended{false};
  std::thread runner([&] {
    result = g->Run();
    ended.store(true);
  });
  const bool opened =
      poll_until([&] { return g->opened.load() > 0 || ended.load(); }, std::chrono::milliseconds(1), kHangGuard) &&
      g->opened.load() > 0;
  EXPECT_TRUE(opened) << "the screen's window was not opened";
  if (opened) g->Play(first);
  runner.join();
  return result;
}

// An application of a class run by a test screen, laid out by a size event of w × h as a window's
// first one; the pointer sprite is off. Callers register the classes, then Start. The destructor stops
// the screen.
template <class App>
struct running_app {
  a_ref app_ref{A_REF_HERE};
  a_ref screen_ref{A_REF_HERE};
  App* app = nullptr;
  testgui* g = nullptr;
  void Start(const char* app_class, int32_t w, int32_t h) {
    EXPECT_EQ(app_ref.Construct(app_class, app_class, 0, A_REF_HERE), K_OK);
    EXPECT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
    app = dynamic_cast<App*>(app_ref.member);
    g = dynamic_cast<testgui*>(screen_ref.member);
    if (!app || !g) return;
    EXPECT_EQ(g->SetMember("GUIApp", app), K_OK);
    g->ShowMousePointer(false);
    EXPECT_EQ(run_with_first_event(g, ev(GE_UI_DIMS, w, h)), K_OK);
  }
  ~running_app() {
    if (!g) return;
    EXPECT_EQ(g->PaintViolations(), 0) << g->FirstPaintViolation();
    scopedlock lock(&g->GuiLock());
    (void)g->Stop();
    g->ClearHoverList();
    g->ClearRedrawList();
  }
};

}  // namespace gtest_testgui
