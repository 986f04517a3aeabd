// The audio player in a real window: the FLTK back-end under a private Xvfb (1280 × 1024, no window
// manager) runs an application whose content is the player. Keys typed with xdotool act on it, and the
// window's pixels equal what the test back-end presents for the same application with the same file
// (the waveform view's cursor sprites left out, see Differences).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "sos/ktext/kresult.h"
#include "tests/support/xvfb_suite.h"

namespace {

using namespace std::chrono_literals;
using gtest_testgui::ev;

constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;

// An application whose whole content is the player.
class t_playerapp : public guiapp {
 public:
  kresult OnAttach(gui* g) override {
    (void)guiapp::OnAttach(g);
    player = dynamic_cast<showaudio*>(CreateChild(g, "showaudio", "player"));
    return player ? K_OK : K_FAIL;
  }
  kresult Layout(gui* g) override {
    if (!player) return K_FAIL;
    gfxrect r;
    (void)GetRect(&r);
    r = gfxrect{0, 0, r.right - r.left, r.bottom - r.top};
    (void)player->SetRect(&r);
    return player->Layout(g);
  }
  showaudio* player = nullptr;
};

void register_once() {
  static bool done = [] {
    satest::setup();
    return window_tests_without_tooltips() && register_guifltk_class() &&
           register_class("t_playerapp", "guiapp", [] { return static_cast<object*>(new t_playerapp()); });
  }();
  ASSERT_TRUE(done);
}

struct app_screen : backend_app<t_playerapp> {
  void make(const char* cls) { backend_app::make("t_playerapp", cls); }
  // The file opened, shown (a tick applied it) and analysed.
  bool ready(const std::string& wav) {
    return app->player && app->player->OpenedCount() > 0 && app->player->AppliedCount() == app->player->OpenedCount() &&
           app->player->AnalysedPath() == wav && !app->player->IsBusy();
  }
};

class ShowAudioWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("import")) GTEST_SKIP() << "xdotool, import missing";
    register_once();
    wav_ = satest::python_wav(digtest::folder("showaudio_window", "files") + "/four.wav", 4 * 48000);
    d_.make("guifltk");
  }
  void TearDown() override { Close(); }

  unsigned long WindowId() { return backend_window_id(d_.g); }

  void Open() {
    d_.Open(display_, kWidth, kHeight);
    if (HasFatalFailure()) return;
    {
      scopedlock lock(&d_.g->GuiLock());
      ASSERT_NE(d_.app->player, nullptr);
      (void)d_.app->player->OpenFile(wav_.c_str());
    }
    ASSERT_TRUE(poll_until(
        [&] {
          scopedlock lock(&d_.g->GuiLock());
          return d_.ready(wav_);
        },
        10ms, 20s));
  }

  void Close() {
    d_.Close(true, [this] {
      if (d_.app->player) (void)d_.app->player->OnDetach(d_.g);
    });
  }

  // The window's pixels against the test back-end's presentation of the same application with the same
  // file and selection: the count of differing pixels.
  int Differences(int64_t sel_start, int64_t sel_end) {
    app_screen ref;
    ref.make("testgui");
    auto* tg = dynamic_cast<testgui*>(ref.g);
    if (!tg) return -1;
    EXPECT_EQ(gtest_testgui::run_with_first_event(tg, ev(GE_UI_DIMS, kWidth, kHeight)), K_OK);
    {
      scopedlock lock(&tg->GuiLock());
      (void)ref.app->player->OpenFile(wav_.c_str());
    }
    EXPECT_TRUE(poll_until([&] { return ref.app->player->OpenedCount() > 0 && !ref.app->player->IsOpening(); }, 10ms, 20s));
    tg->Play(ev(GE_TICK, 0, 0));
    EXPECT_TRUE(poll_until([&] { return ref.ready(wav_); }, 10ms, 20s));
    {
      scopedlock lock(&tg->GuiLock());
      (void)ref.app->player->SetSelection(sel_start, sel_end);
    }
    EXPECT_TRUE(poll_until([&] { return ref.app->player->Command() == SA_CMD_NONE; }, 10ms, 5s));
    tg->Play(std::vector<guievent_record>{ev(GE_TICK, 0, 0), ev(GE_UI_DIMS, kWidth, kHeight), ev(GE_TICK, 0, 0)});
    // The window shows a full repaint of its tree, presented.
    EXPECT_TRUE(repaint_and_settle(d_.g));
    std::string rgb;
    EXPECT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb));
    // The waveform view's two cursor sprites follow the pointer's last dispatch, not the player: their
    // places (on either screen) are left out.
    // Each screen's dispatch moves its sprites: they are read under that screen's lock.
    std::vector<gfxrect> cursors;
    for (app_screen* screen : {&d_, &ref}) {
      scopedlock lock(&screen->g->GuiLock());
      for (const char* name : {"SpritePos", "SpriteSel"}) {
        gadget* view = screen->app->player->GetMainView();
        auto* sp = view ? dynamic_cast<sprite*>(view->GetMember(name)) : nullptr;
        if (!sp) continue;
        const int32_t w = sp->Width(), h = sp->Height();
        cursors.push_back(gfxrect{sp->draw_point.x - w, sp->draw_point.y - h, sp->draw_point.x + w, sp->draw_point.y + h});
      }
    }
    int differ = rgb.size() == static_cast<size_t>(kWidth) * kHeight * 3 ? 0 : -1;
    const pixelimage& shown = tg->Shown();
    for (int32_t y = 0; differ >= 0 && y < kHeight; y++)
      for (int32_t x = 0; x < kWidth; x++) {
        bool cursor = false;
        for (const gfxrect& c : cursors) cursor = cursor || c.Contains(x, y);
        if (cursor) continue;
        const argb p = shown.Row(y)[x];
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
        if (static_cast<uint8_t>(rgb[at]) != ((p >> 16) & 0xFF) || static_cast<uint8_t>(rgb[at + 1]) != ((p >> 8) & 0xFF) ||
            static_cast<uint8_t>(rgb[at + 2]) != (p & 0xFF))
          differ++;
      }
    if (differ != 0) {
      (void)tg->WriteShownPng("showaudio_window", "expected.png");
      const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
      (void)qx7test::write_file(qx7test::output_dir("showaudio_window") + "/window.ppm", header + rgb);
    }
    {
      scopedlock lock(&tg->GuiLock());
      (void)ref.app->player->OnDetach(tg);
      (void)tg->Stop();
      tg->ClearHoverList();
      tg->ClearRedrawList();
    }
    return differ;
  }

  std::string wav_;
  app_screen d_;
};

TEST_F(ShowAudioWindow, KeysActAndTheWindowShowsWhatTheTestBackEndPresents) {
  Open();
  showaudio* p = d_.app->player;
  // Without a window manager the keyboard follows the pointer: over the window's middle.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "640", "400"}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "a"}), 0);
  EXPECT_TRUE(poll_until([&] { return p->SelectionActive(); }, 10ms, 5s));
  EXPECT_EQ(p->GetSelectionStart(), 0);
  EXPECT_EQ(p->GetSelectionEnd(), p->Duration() - 1);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "F5"}), 0);
  EXPECT_TRUE(poll_until([&] { return p->GetSelectionEnd() == p->Duration(); }, 10ms, 5s));
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  EXPECT_EQ(Differences(p->GetSelectionStart(), p->GetSelectionEnd()), 0);
  scopedlock lock(&d_.g->GuiLock());
  EXPECT_EQ(d_.g->PaintViolations(), 0) << d_.g->FirstPaintViolation();
}

}  // namespace
