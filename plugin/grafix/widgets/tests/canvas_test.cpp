// canvas: the drawing view over the screen under the gui's lock (clipped away: null and nothing
// queued), the rectangle drag tool on attach, buttons whose clicks stop at the canvas, and a dispatch
// on another thread that waits while a view holds the lock.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_canvas.h"

namespace {

using gtest_testgui::ev;

// A gadget that counts the buttons reaching its Input (a canvas's rectangle tool also hands it the
// finished drag, which is not counted).
class t_inputsink : public gadget {
 public:
  object* Input(object* input) override {
    if (input && input->IsType("button")) inputs++;
    return input;
  }
  int inputs = 0;
};

void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    return register_class("t_inputsink", "gadget", [] { return static_cast<object*>(new t_inputsink()); }) != nullptr;
  }();
  ASSERT_TRUE(done);
}

std::string rect_text(const gfxrect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Every rectangle queued since the last call, joined.
std::string queued(gui* g) {
  std::string s;
  gfxrect r;
  while (g->PopUpdateRect(&r) == K_OK) s += (s.empty() ? "" : " ") + rect_text(r);
  return s;
}

// A screen of 200 × 100 with a 100 × 60 panel at (20, 10) and a canvas in it.
struct canvas_screen {
  gtest_testgui::tscreen s{200, 100};
  gadget* panel = nullptr;
  canvas* c = nullptr;
  canvas_screen() {
    setup();
    panel = s.add(s.root, "panel", 20, 10, 100, 60);
    c = panel ? dynamic_cast<canvas*>(panel->CreateChild(s.g, "canvas", "canvas")) : nullptr;
    EXPECT_NE(c, nullptr);
    (void)queued(s.g);
  }
  void place(int32_t x, int32_t y, int32_t w, int32_t h) {
    (void)c->SetSize(w, h);
    (void)c->MoveTo(x, y);
  }
};

TEST(Canvas, RegistrationAndConstruction) {
  setup();
  a_class* c = find_class("canvas");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("gadget"));
  gtest_grafix::made m("canvas");
  auto* v = m.as<canvas>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetFlagWord() & (FBIT_BG_MASK | FBIT_DRAGGABLE), 0u);
  // Before any drawing the view is one pixel; without a gui or a lock there is nothing to draw into.
  int32_t w = 0, h = 0;
  EXPECT_TRUE(v->GetNeededWidth(nullptr, &w));
  EXPECT_TRUE(v->GetNeededHeight(nullptr, &h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  scopedlock lock;
  EXPECT_EQ(v->BeginDraw(&lock, nullptr), nullptr);
  EXPECT_EQ(lock.Held(), nullptr);
}

TEST(Canvas, BeginDrawGivesTheVisibleAreaOrNothing) {
  canvas_screen cs;
  struct place_case {
    const char* what;
    int32_t x, y, w, h;
    const char* view;  // "" for null
  } cases[] = {
      {"inside the panel", 10, 5, 30, 20, "30,15,60,35"},
      {"cut by the panel's right edge", 90, 50, 30, 20, "110,60,120,70"},
      {"right of the panel", 100, 0, 30, 20, ""},
      {"above the panel", 0, -30, 30, 20, ""},
      {"touching the panel's edge only", 100, 60, 10, 10, ""},
  };
  for (const place_case& p : cases) {
    cs.place(p.x, p.y, p.w, p.h);
    scopedlock lock;
    pixelimage* view = cs.c->BeginDraw(&lock, nullptr);
    EXPECT_EQ(lock.Held(), &cs.s.g->GuiLock()) << p.what;
    if (!*p.view) {
      EXPECT_EQ(view, nullptr) << p.what;
      continue;
    }
    ASSERT_NE(view, nullptr) << p.what;
    // Nothing is queued: what the view's writer paints reaches the window through the redraw pass.
    EXPECT_EQ(queued(cs.s.g), "") << p.what;
    gfxrect at;
    (void)cs.c->GetPixelRect(&at);
    EXPECT_EQ(std::to_string(at.left) + "," + std::to_string(at.top) + "," + std::to_string(at.right) + "," +
                  std::to_string(at.bottom),
              p.view)
        << p.what;
    // The view is the screen's own pixels over that area.
    pixelimage* screen = cs.s.g->GetImage();
    gfxrect r;
    (void)cs.c->GetPixelRect(&r);
    EXPECT_EQ(view->width, r.Width()) << p.what;
    EXPECT_EQ(view->height, r.Height()) << p.what;
    EXPECT_EQ(view->pixels, screen->Row(r.top) + r.left) << p.what;
    int32_t w = 0;
    EXPECT_TRUE(cs.c->GetNeededWidth(cs.s.g, &w));
    EXPECT_EQ(w, r.Width());
  }
  // A panel moved off the screen takes its canvas with it.
  cs.place(10, 5, 30, 20);
  (void)cs.panel->MoveTo(300, 10);
  scopedlock lock;
  EXPECT_EQ(cs.c->BeginDraw(&lock, nullptr), nullptr);
  // A null lock: nothing, and the gui's lock stays free.
  EXPECT_EQ(cs.c->BeginDraw(nullptr, cs.s.g), nullptr);
}

TEST(Canvas, DrawAndLayoutPaintNothingAndQueueNothing) {
  canvas_screen cs;
  cs.place(10, 5, 30, 20);
  const std::string before = cs.s.bytes();
  EXPECT_EQ(cs.c->Draw(cs.s.g), K_OK);
  EXPECT_EQ(queued(cs.s.g), "");
  EXPECT_EQ(cs.c->Layout(cs.s.g), K_OK);
  EXPECT_EQ(queued(cs.s.g), "");
  EXPECT_EQ(cs.s.bytes(), before);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(cs.c->GetNeededWidth(cs.s.g, &w));
  EXPECT_TRUE(cs.c->GetNeededHeight(cs.s.g, &h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  // The timer does nothing below a canvas.
  guievent_record tick(GE_TICK, 0, 0, 0);
  EXPECT_EQ(cs.c->OnTick(cs.s.g, &tick), K_OK);
  EXPECT_EQ(queued(cs.s.g), "");
}

TEST(Canvas, AttachMakesTheRectangleToolActive) {
  canvas_screen cs;
  dragtool* tool = cs.c->GetActiveDragTool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->IsType("dragtool_rect"));
  EXPECT_EQ(cs.c->OnAttach(cs.s.g), K_OK);
}

TEST(Canvas, AButtonInsideStopsAtTheCanvas) {
  setup();
  // The same button in a plain gadget and in a canvas, each inside a panel that counts its inputs.
  for (const char* holder : {"gadget", "canvas"}) {
    gtest_testgui::tscreen s{200, 100};
    auto* panel = dynamic_cast<t_inputsink*>(s.root->CreateChild(s.g, "t_inputsink", "panel"));
    ASSERT_NE(panel, nullptr);
    (void)panel->SetSize(200, 100);
    gadget* h = panel->CreateChild(s.g, holder, "holder");
    ASSERT_NE(h, nullptr);
    (void)h->SetSize(100, 60);
    (void)h->MoveTo(10, 10);
    gadget* b = h->CreateChild(s.g, "button", "b");
    ASSERT_NE(b, nullptr);
    (void)b->SetSize(40, 20);
    (void)b->MoveTo(10, 10);
    s.g->Play({ev(GE_MOUSE_DOWN, 30, 25), ev(GE_MOUSE_UP, 30, 25)});
    if (std::string(holder) == "gadget") {
      EXPECT_EQ(panel->inputs, 1) << "a plain gadget passes the click up";
    } else {
      EXPECT_EQ(panel->inputs, 0) << "the canvas keeps the click";
      EXPECT_EQ(dynamic_cast<canvas*>(h)->GetPressedButton(), b);
    }
  }
}

TEST(Canvas, ADispatchWaitsWhileAViewHoldsTheLock) {
  canvas_screen cs;
  cs.place(10, 5, 30, 20);
  std::atomic<bool> dispatched{false};
  std::thread other;
  {
    scopedlock lock;
    pixelimage* view = cs.c->BeginDraw(&lock, nullptr);
    ASSERT_NE(view, nullptr);
    other = std::thread([&] {
      guievent_record move(GE_MOUSE_MOVE, 50, 50, 0);
      (void)cs.s.g->HandleWindowEvent(&move);
      dispatched = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(dispatched.load()) << "the dispatch ran while the view was being written";
    view->Row(0)[0] = 0xFF123456u;
  }
  other.join();
  EXPECT_TRUE(dispatched.load());
  EXPECT_EQ(cs.s.g->GetImage()->Row(15)[30], 0xFF123456u);
}

}  // namespace
