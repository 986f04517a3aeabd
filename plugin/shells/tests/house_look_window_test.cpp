// Every application in its house look, in a real window of guiwin and guifltk under a private Xvfb:
// each page of every view selector is shown in turn, the window grabbed, and every text a user reads
// there (tab labels selected and not, button captions, labels and string boxes) stands out from its
// background at a contrast of at least 4.5 (WCAG 2), and every box to type in stands out from what
// surrounds it. The grabs stay in build/test-output/house_look/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_setup.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/shells/tests/shells_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;

// WCAG 2: relative luminance of an sRGB colour and the contrast ratio of two.
double luminance(uint8_t r, uint8_t g, uint8_t b) {
  auto lin = [](uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a >> 16, (a >> 8) & 0xFF, a & 0xFF), lb = luminance(b >> 16, (b >> 8) & 0xFF, b & 0xFF);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours of the grab inside the rectangle (or, with ring > 0, in a frame of that width around it)
// by how often each is found.
std::map<uint32_t, int> colours(const std::string& rgb, const gfxrect& r, int32_t ring = 0) {
  std::map<uint32_t, int> counts;
  for (int32_t y = std::max(r.top - ring, 0); y < std::min(r.bottom + ring, kHeight); y++)
    for (int32_t x = std::max(r.left - ring, 0); x < std::min(r.right + ring, kWidth); x++) {
      if (ring > 0 && r.Contains(x, y)) continue;
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
      counts[static_cast<uint32_t>(static_cast<uint8_t>(rgb[i])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(rgb[i + 1])) << 8 | static_cast<uint8_t>(rgb[i + 2])]++;
    }
  return counts;
}

uint32_t most_frequent(const std::map<uint32_t, int>& counts) {
  return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// The contrast of the text in a rectangle of the grab: the most frequent colour is the background, the
// text the colour (found at least twice, so that one stray edge pixel does not count) that stands out
// from it most. 1 for a rectangle of one colour: whatever it should show cannot be seen.
double text_contrast(const std::string& rgb, const gfxrect& r) {
  const std::map<uint32_t, int> counts = colours(rgb, r);
  if (counts.empty()) return 1;
  const uint32_t bg = most_frequent(counts);
  double best = 1;
  for (const auto& [colour, n] : counts)
    if (n >= 2) best = std::max(best, contrast(colour, bg));
  return best;
}

// The rectangle a user sees of the gadget: inside every ancestor's; empty when any of them is hidden.
gfxrect seen_rect(gadget* g) {
  gfxrect r;
  (void)g->GetScreenRect(&r);
  for (gadget* up = g; up && r.Width() > 0 && r.Height() > 0; up = up->GetParentGadget()) {
    if (!up->IsShown()) return gfxrect(0, 0, 0, 0);
    gfxrect a;
    (void)up->GetScreenRect(&a);
    r = gfxrect(std::max(r.left, a.left), std::max(r.top, a.top), std::min(r.right, a.right), std::min(r.bottom, a.bottom));
  }
  return r;
}

// True when nothing of the gadget is cut off by an ancestor.
bool fully_seen(gadget* g) {
  gfxrect own;
  (void)g->GetScreenRect(&own);
  const gfxrect seen = seen_rect(g);
  return own.Width() > 0 && own.Height() > 0 && seen.left == own.left && seen.top == own.top &&
         seen.right == own.right && seen.bottom == own.bottom;
}

// The text the gadget draws as text (a button's caption without a picture or pattern, a string box's
// content), or empty.
std::string drawn_text(gadget* g) {
  if (g->IsDisabled()) return std::string();  // a disabled control is drawn faint on purpose
  if (auto* b = dynamic_cast<button*>(g)) {
    auto* picture = dynamic_cast<bitmap*>(b->GetMember("BMForground"));
    if (b->GetPattern() != 0 || (picture && picture->HasPixels()) || !b->GetCaption()) return std::string();
    return b->GetCaption();
  }
  if (auto* s = dynamic_cast<stringbox*>(g)) {
    kstring shown;
    if (s->FormatShown(&shown) != K_OK) return std::string();
    (void)shown.Trim();
    return shown.GetText();
  }
  return std::string();
}

void register_once() {
  static bool done = [] {
    shelltest::setup();
    // Text in the program's faces, drawn by FreeType, as the program draws it.
    return register_ftfont_module() && window_tests_without_tooltips() && register_guiwin_class() && register_guifltk_class() &&
           register_setup_class() == K_OK && gadclsview_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

struct look_case {
  const char* app;
  const char* screen;
};

class HouseLookWindow : public qx7test::xvfb_suite<::testing::TestWithParam<look_case>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("import")) GTEST_SKIP() << "xdotool, import missing";
    register_once();
    a_.make(GetParam().app, GetParam().screen);
  }
  void TearDown() override { a_.Close(std::string(GetParam().screen) != "guiwin", [] {}); }

  // The texts of the shown page below a contrast of 4.5, one line each; the grab kept as a PNG.
  std::string LowContrast(const std::string& page) {
    std::string rgb;
    EXPECT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb));
    const std::string png =
        qx7test::output_dir("house_look") + "/" + GetParam().app + "_" + page + "_" + GetParam().screen + ".png";
    (void)qx7test::run_x_tool(display_, {"import", "-window", "root", "-crop",
                                         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
                                             std::to_string(kLeft) + "+" + std::to_string(kTop),
                                         "+repage", png});
    if (rgb.size() != static_cast<size_t>(kWidth) * kHeight * 3) return "no grab\n";
    std::string low;
    scopedlock lock(&a_.g->GuiLock());
    klist all;
    (void)a_.app->FindAllOfClass(&all, "gadget");
    for (gadget* g : kitems<gadget>(all)) {
      // A gadget cut off by its row or pane (a tab scrolled away) is read once it is brought in.
      if (!fully_seen(g)) continue;
      const gfxrect r = seen_rect(g);
      if (r.Width() < 4 || r.Height() < 4) continue;
      auto report = [&](const std::string& what, double c, double least) {
        if (c < least)
          low += page + ": " + what + " (" + g->GetClass()->GetName() + " " + g->GetText() + ") at " +
                 std::to_string(r.left) + "," + std::to_string(r.top) + ": " + std::to_string(c) + "\n";
      };
      // A box to type in must be seen before anything is typed: its face against what surrounds it at
      // the contrast asked of controls (3).
      if (dynamic_cast<stringbox*>(g) && !g->IsReadOnly() && !g->IsDisabled()) {
        const std::map<uint32_t, int> around = colours(rgb, r, 3);
        if (!around.empty()) report("the box", contrast(most_frequent(colours(rgb, r)), most_frequent(around)), 3);
      }
      const std::string text = drawn_text(g);
      if (!text.empty()) report("\"" + text + "\"", text_contrast(rgb, r), 4.5);
    }
    return low;
  }

  backend_app<guiapp> a_;
};

TEST_P(HouseLookWindow, EveryTextOnEveryPageIsReadable) {
  a_.Open(display_, kWidth, kHeight);
  {
    // The application's own house sheet, as its first start writes it as the default skin.
    scopedlock lock(&a_.g->GuiLock());
    const std::string sheet = qx7test::binary_dir() + "/skin/" + GetParam().app + "/house/default.ini";
    ASSERT_EQ(a_.app->LoadSkin(sheet.c_str()), K_OK);
  }
  ASSERT_TRUE(repaint_and_settle(a_.g));
  // A clock shows its time from its first tick on, which a busy machine may bring after the repaint:
  // the window is read once every clock has its time and that is shown.
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&a_.g->GuiLock());
        klist clocks;
        (void)a_.app->FindAllOfClass(&clocks, "systime");
        for (gadget* c : kitems<gadget>(clocks))
          if (drawn_text(c).empty()) return false;
        return true;
      },
      10ms, 10s));
  ASSERT_TRUE(settle_screen(a_.g));
  std::string low = LowContrast("start");
  // Every page of every view selector in turn: each tab is seen selected once and unselected otherwise.
  std::vector<std::pair<viewselect*, gadget*>> pages;
  {
    scopedlock lock(&a_.g->GuiLock());
    klist selectors;
    (void)a_.app->FindAllOfClass(&selectors, "viewselect");
    for (gadget* s : kitems<gadget>(selectors)) {
      auto* vs = dynamic_cast<viewselect*>(s);
      klist views;
      if (vs && vs->GetViews()) (void)vs->GetViews()->ListChildGadgets(&views);
      for (gadget* v : kitems<gadget>(views)) pages.emplace_back(vs, v);
    }
  }
  for (const auto& [vs, view] : pages) {
    // Chosen as a user chooses it: a click on its tab, then the pointer away from the window.
    std::string name;
    gfxrect tab, right;
    bool whole = false;
    // A tab scrolled out of the row is brought in by its arrow first.
    for (int scrolls = 0; scrolls < 12 && !whole; scrolls++) {
      if (scrolls > 0) {
        if (right.Width() <= 0) break;
        ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + (right.left + right.right) / 2),
                                                 std::to_string(kTop + (right.top + right.bottom) / 2), "click", "1",
                                                 "mousemove", "5", "5"}),
                  0);
        ASSERT_TRUE(settle_screen(a_.g));
      }
      scopedlock lock(&a_.g->GuiLock());
      name = view->GetText();
      auto* row = dynamic_cast<tabs*>(vs->GetTabs());
      gadget* t = row ? row->FindChild(name.c_str()) : nullptr;
      if (!t) break;  // a page without a tab is shown by its owner, not by the user
      tab = seen_rect(t);
      whole = fully_seen(t);
      right = row->GetRightPart() ? seen_rect(row->GetRightPart()) : gfxrect(0, 0, 0, 0);
    }
    if (!whole) continue;  // no tab, or its selector is on a page not shown now
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + (tab.left + tab.right) / 2),
                                             std::to_string(kTop + (tab.top + tab.bottom) / 2), "click", "1",
                                             "mousemove", "5", "5"}),
              0);
    // The page is chosen by the press; the release and the pointer leaving the window come after it,
    // and the tab is drawn as the user sees it only once the screen has taken them: nothing pressed
    // and nothing under the pointer.
    EXPECT_TRUE(poll_until(
        [&] {
          scopedlock lock(&a_.g->GuiLock());
          return vs->GetCurrentView() == view && a_.g->GetPressed() == nullptr && a_.g->HoverList().GetCount() == 0;
        },
        10ms, 10s))
        << name;
    ASSERT_TRUE(settle_screen(a_.g));
    low += LowContrast(name);
  }
  EXPECT_EQ(low, "");
  // The setup application shows its bands only; every other has pages.
  if (std::string(GetParam().app) != "setup") {
    EXPECT_GE(pages.size(), 2u);
  }
}

const look_case kLooks[] = {
    {"guiapp", "guiwin"},  {"guiapp", "guifltk"},  {"setup", "guiwin"},    {"setup", "guifltk"},
    {"kelvano", "guiwin"}, {"kelvano", "guifltk"}, {"durmela", "guiwin"},  {"durmela", "guifltk"},
    {"vektrans", "guiwin"}, {"vektrans", "guifltk"},
};

INSTANTIATE_TEST_SUITE_P(Applications, HouseLookWindow, ::testing::ValuesIn(kLooks),
                         [](const ::testing::TestParamInfo<look_case>& i) {
                           return std::string(i.param.app) + "_" + i.param.screen;
                         });

}  // namespace
