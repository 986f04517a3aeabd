// The translator application: through the test back-end, the class tree and the translation view side
// by side with a click on a class showing its texts, and the about page; then the program itself,
// "qx7 -app vektrans" under a private Xvfb (1280 × 1024, no window manager), where an xdotool click on
// the class "object" makes the window show what the test back-end presents after the same click.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/gadclsview/i_vektrans.h"
#include "plugin/gadclsview/tests/classview_fixture.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;

constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
const char* const kTitle = "vek gui translator v0.960";

// The texts of the tests' processes in the language the program uses without a locale.
void plain_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
}

// A translator application run by a test screen of w × h.
struct translator : gtest_testgui::running_app<vektrans> {
  translator(int32_t w, int32_t h, bool program_fonts = false) {
    plain_language();
    gtest_classview::setup();
    // The program's font module, so that the default font is the program's (a comparison with the
    // program's window needs both).
    if (program_fonts) (void)ftfont_module_entry(nullptr);
    Start("vektrans", w, h);
  }
  // The screen rectangle of the tree's root item's text.
  gfxrect root_text() {
    gfxrect r;
    classitem* root = app && app->GetClassView() ? app->GetClassView()->GetRootItem() : nullptr;
    if (root && root->GetInfo()) (void)root->GetInfo()->GetScreenRect(&r);
    return r;
  }
  void click_root() {
    const gfxrect r = root_text();
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  }
};

TEST(Translator, TheClassTreeAndTheTranslationViewSideBySideAndTheAboutPage) {
  translator t(640, 480);
  ASSERT_TRUE(t.app && t.g);
  EXPECT_STREQ(t.app->GetVersionText(), kTitle);
  viewselect* vs = t.app->GetViewSelect();
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->GetParentGadget(), t.app);
  ASSERT_NE(vs->GetCurrentView(), nullptr);
  EXPECT_STREQ(vs->GetCurrentView()->GetText(), "panes");
  auto* page = dynamic_cast<panes*>(t.app->GetPanes());
  ASSERT_NE(page, nullptr);
  classview* tree = t.app->GetClassView();
  viewtrans* trans = t.app->GetTransView();
  ASSERT_TRUE(tree && trans);
  EXPECT_STREQ(tree->GetText(), "classview");
  EXPECT_STREQ(trans->GetText(), "viewtrans");
  EXPECT_TRUE(tree->IsDescendantOf(page->GetFirstPane()));
  EXPECT_TRUE(trans->IsDescendantOf(page->GetSecondPane()));
  EXPECT_EQ(tree->GetMember("Peer"), trans);
  // Side by side: the tree on the left half, the translation view on the right.
  gfxrect left, right;
  ASSERT_EQ(tree->GetScreenRect(&left), K_OK);
  ASSERT_EQ(trans->GetScreenRect(&right), K_OK);
  EXPECT_LE(left.right, right.left);
  EXPECT_EQ(left.top, right.top);
  // The about page of the translator.
  vekout* about = t.app->GetAbout();
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(about->GetText(), "vekout");
  kstring prodnam;
  ASSERT_NE(about->GetDocument(), nullptr);
  ASSERT_EQ(about->GetDocument()->GetValue("prodnam", "value", &prodnam), K_OK);
  EXPECT_NE(std::string(prodnam.GetText()).find("vek GUI Translator"), std::string::npos) << prodnam.GetText();

  // A click on the class "object" shows its texts.
  EXPECT_TRUE(gtest_classview::token_rows(trans).empty());
  t.click_root();
  EXPECT_EQ(trans->GetShownClass(), find_class("object"));
  std::vector<std::string> rows = gtest_classview::token_rows(trans);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "N:class|S: |N:object|S: (|S:en|S: Translations)");
  EXPECT_EQ(rows[2], "S:translation");
  EXPECT_TRUE(tree->GetRootItem()->IsExpanded());
  (void)t.g->WriteShownPng("vektrans", "clicked.png");
}

// ---- the program under Xvfb ---------------------------------------------------------------------------

class TranslatorWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "xwininfo", "import"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
  }
};

// The pixels of the rectangle (window coordinates) in the window against the test back-end's
// presentation: the count of differing pixels, or -1 when the screenshot fails.
int differences(const std::string& display, const pixelimage& shown, const gfxrect& r) {
  std::string rgb;
  if (!qx7test::screenshot_rgb(display, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
      rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
    return -1;
  int differ = 0;
  for (int32_t y = 0; y < r.Height(); y++)
    for (int32_t x = 0; x < r.Width(); x++) {
      const argb p = shown.Row(r.top + y)[r.left + x];
      const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
      if (static_cast<uint8_t>(rgb[at]) != ((p >> 16) & 0xFF) || static_cast<uint8_t>(rgb[at + 1]) != ((p >> 8) & 0xFF) ||
          static_cast<uint8_t>(rgb[at + 2]) != (p & 0xFF))
        differ++;
    }
  return differ;
}

TEST_F(TranslatorWindow, AClickOnAClassShowsInTheWindowWhatTheTestBackEndPresents) {
  // What the test back-end presents after a click on the class "object" in a window of the size.
  translator t(kWidth, kHeight, true);
  ASSERT_TRUE(t.app && t.g);
  {
    // The look the program's first start gives the translator: its house sheet, painted with the click.
    scopedlock lock(&t.g->GuiLock());
    ASSERT_EQ(t.app->LoadSkin((qx7test::binary_dir() + "/skin/vektrans/house/default.ini").c_str()), K_OK);
    t.g->DamageAll();
  }
  const gfxrect root = t.root_text();
  ASSERT_TRUE(root.IsValid());
  t.click_root();
  ASSERT_EQ(t.app->GetTransView()->GetShownClass(), find_class("object"));
  // Compared: the page tabs along the top and the translation view. The tree differs by design (the
  // program's modules register classes that this test does not), and the pointer and its tooltip
  // rest over it.
  gfxrect tabs, trans;
  ASSERT_EQ(t.app->GetViewSelect()->GetTabs()->GetScreenRect(&tabs), K_OK);
  ASSERT_EQ(t.app->GetTransView()->GetScreenRect(&trans), K_OK);
  ASSERT_TRUE(tabs.IsValid() && trans.IsValid());

  const std::string home = qx7test::output_dir("vektrans") + "/window";
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "vektrans"});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, window, &info));
  ASSERT_EQ(info.x, kLeft);
  ASSERT_EQ(info.y, kTop);
  ASSERT_EQ(info.width, kWidth);
  ASSERT_EQ(info.height, kHeight);
  // Before the click the translation view is empty: the window does not show the clicked picture.
  std::this_thread::sleep_for(1s);
  EXPECT_GT(differences(display_, t.g->Shown(), trans), 0);
  const int32_t x = kLeft + (root.left + root.right) / 2, y = kTop + (root.top + root.bottom) / 2;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  int tab_diff = -1, trans_diff = -1;
  EXPECT_TRUE(poll_until(
      [&] {
        tab_diff = differences(display_, t.g->Shown(), tabs);
        trans_diff = differences(display_, t.g->Shown(), trans);
        return tab_diff == 0 && trans_diff == 0;
      },
      200ms, 15s))
      << "tabs " << tab_diff << ", translation view " << trans_diff << "\n"
      << p.Output();
  if (tab_diff != 0 || trans_diff != 0) {
    (void)t.g->WriteShownPng("vektrans", "expected.png");
    std::string rgb;
    if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb))
      (void)qx7test::write_file(qx7test::output_dir("vektrans") + "/window.ppm",
                                "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + rgb);
  }
}

}  // namespace

namespace {

TEST(ClassTreeInTheSideBar, AClickOnAClassShowsItInTheBrowserWithTheClassViews) {
  plain_language();
  gtest_classview::setup();
  a_ref app_ref(A_REF_HERE), screen_ref(A_REF_HERE);
  ASSERT_EQ(app_ref.Construct("guiapp", "guiapp", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
  auto* app = dynamic_cast<guiapp*>(app_ref.member);
  auto* g = dynamic_cast<testgui*>(screen_ref.member);
  ASSERT_TRUE(app && g);
  ASSERT_EQ(g->SetMember("GUIApp", app), K_OK);
  g->ShowMousePointer(false);
  ASSERT_EQ(gtest_testgui::run_with_first_event(g, ev(GE_UI_DIMS, 800, 600)), K_OK);
  auto* side = dynamic_cast<viewselect*>(app->GetChildGadget("SideBar"));
  auto* browser = dynamic_cast<objectview*>(app->GetChildGadget("Browser"));
  ASSERT_TRUE(side && browser);
  auto* tree = dynamic_cast<classview*>(side->SelectViewByName(g, "classview"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetMember("Peer"), browser);
  (void)app->Layout(g);
  (void)app->Draw(g);
  gtest_classview::click(g, tree->GetRootItem()->GetInfo());
  EXPECT_EQ(browser->GetShownObject(), find_class("object"));
  auto* views = dynamic_cast<viewselect*>(browser->FindChild("viewselect"));
  ASSERT_NE(views, nullptr);
  std::vector<std::string> names;
  for (gadget* v : gtest_classview::child_gadgets(views->GetViews())) names.push_back(v->GetText());
  EXPECT_EQ(names, (std::vector<std::string>{"viewobject", "viewclass", "viewtrans"}));
  auto* decl = dynamic_cast<viewclass*>(views->GetViews()->FindChild("viewclass"));
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->GetShownClass(), find_class("object"));
  std::vector<std::string> rows = gtest_classview::token_rows(decl);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "N:class|S: |N:object");  // no parent: the head without "extends"
  scopedlock lock(&g->GuiLock());
  (void)g->Stop();
  g->ClearHoverList();
  g->ClearRedrawList();
}

}  // namespace
