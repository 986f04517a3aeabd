// showimages: browsing a folder of PNG and JPEG pictures with a corrupt one in the middle (status texts,
// both ends, the corrupt file dropped), quarter turns with their crop mapping, crop drags and clamps,
// the four zoom formats, marking and unmarking digs, cycling them with their turns, the idle dig show
// driven by a test clock, quarter turns of any rotation a dig file holds, and a tick that never waits
// while the loader decodes.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "kernel/kprofile.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/pictures/i_export_dig.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kpoll.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;

void setup() {
  static bool done = [] {
    digtest::setup();
    gtest_testgui::register_classes();
    return find_class("showimages") != nullptr && find_class("showcanvas") != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A w × h picture with distinct pixels, saved through the image filters (".png" or ".jpg").
std::string picture(const std::string& dir, const std::string& name, int32_t w, int32_t h) {
  gtest_grafix::made_bitmap b(w, h);
  pixelimage* img = b.get()->GetImage();
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      img->Row(y)[x] = 0xFF000000u | static_cast<argb>((x * 3) & 0xFF) << 16 | static_cast<argb>((y * 5) & 0xFF) << 8 |
                       static_cast<argb>((x ^ y) & 0xFF);
  const std::string path = dir + "/" + name;
  EXPECT_EQ(b.get()->Save(path.c_str(), nullptr), K_OK) << name;
  return path;
}

// The test clock of the deadlines (microseconds).
std::atomic<int64_t> fake_now{1'000'000};
int64_t fake_clock() { return fake_now.load(); }

// A browser filling a test screen.
struct browser_screen {
  bool ready = [] {
    setup();
    return true;
  }();
  gtest_testgui::tscreen s{640, 480};
  showimages* view = nullptr;
  browser_screen() {
    view = dynamic_cast<showimages*>(s.root->CreateChild(s.g, "showimages", "browser"));
    EXPECT_NE(view, nullptr);
    if (!view) return;
    view->SetClock(&fake_clock);
    (void)view->SetSize(640, 480);
    (void)view->Layout(s.g);
  }
  ~browser_screen() {
    if (view) (void)view->SetCommand(SHOW_CMD_NONE);
  }
  std::string info(const char* part) {
    auto* box = dynamic_cast<stringbox*>(view->GetChildGadget(part));
    kstring t;
    if (!box || box->GetText(&t) != K_OK) return "<none>";
    return t.GetText();
  }
  std::string crop() {
    const intrect c = view->GetCrop();
    return std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," + std::to_string(c.y2);
  }
  void relayout() {
    (void)view->Layout(s.g);
    guievent_record tick(GE_TICK, 0, 0, 0);
    (void)view->OnTick(s.g, &tick);
  }
  bool enabled(const char* part) {
    gadget* p = view->GetChildGadget(part);
    return p && p->IsEnabled();
  }
};

// a.png 80 × 60, b.jpg 60 × 40, c.png corrupt, d.png 50 × 70 (and a text file that is no picture).
std::string folder_of_pictures(const std::string& name) {
  const std::string dir = digtest::folder("showimages", name);
  (void)picture(dir, "a.png", 80, 60);
  (void)picture(dir, "B.jpg", 60, 40);
  EXPECT_TRUE(qx7test::write_file(dir + "/c.png", std::string("\x89PNG\r\n\x1a\nbroken", 14)));
  (void)picture(dir, "d.png", 50, 70);
  EXPECT_TRUE(qx7test::write_file(dir + "/notes.txt", "not a picture"));
  return dir;
}

TEST(ShowImages, BrowsesTheFolderSkippingTheCorruptPicture) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = folder_of_pictures("browse");
  EXPECT_FALSE(b.view->OpenPath((dir + "/B.jpg").c_str()));
  b.relayout();
  EXPECT_EQ(b.info("InfoLeft"), "2/4 B.jpg");
  EXPECT_EQ(b.view->GetFileCount(), 4);
  EXPECT_TRUE(b.view->IsPicturePageShown());
  // Stepping: a failing file is dropped and the next at its place shown; the count drops.
  struct step_case {
    int32_t delta;
    const char* left;
  } steps[] = {{1, "3/3 d.png; c.png cannot be read as a picture"},
               {1, "3/3 d.png"}, {-999999, "1/3 a.png"}, {-1, "1/3 a.png"}, {999999, "3/3 d.png"}};
  for (const step_case& c : steps) {
    (void)b.view->Step(c.delta);
    b.relayout();
    EXPECT_EQ(b.info("InfoLeft"), c.left) << c.delta;
  }
  EXPECT_FALSE(fs::exists(dir + "/c.png.vekdig"));
  // Buttons at the last picture.
  ASSERT_EQ(b.view->DrawParts(b.s.g, false, true, false), K_OK);
  EXPECT_TRUE(b.enabled("First"));
  EXPECT_FALSE(b.enabled("Next"));
  EXPECT_FALSE(b.enabled("NextDig"));
  // A path that is neither folder nor file changes nothing.
  EXPECT_TRUE(b.view->OpenPath((dir + "/missing.png").c_str()));
  EXPECT_EQ(b.view->GetCurrentName(), "d.png");
  // A folder without pictures: nothing shown, navigation off, InfoLeft empty.
  const std::string empty = digtest::folder("showimages", "no_pictures");
  ASSERT_TRUE(qx7test::write_file(empty + "/x.txt", "x"));
  EXPECT_FALSE(b.view->OpenPath(empty.c_str()));
  EXPECT_EQ(b.view->ReloadFolder(), K_FAIL);
  b.relayout();
  ASSERT_EQ(b.view->DrawParts(b.s.g, false, true, false), K_OK);
  EXPECT_EQ(b.info("InfoLeft"), "");
  for (const char* part : {"First", "Previous", "Next", "Last", "PlayPause", "Dig", "NextDig"})
    EXPECT_FALSE(b.enabled(part)) << part;
  EXPECT_TRUE(b.enabled("InfoLeft"));
}

TEST(ShowImages, ToolbarPressesRunTheirParts) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = digtest::folder("showimages", "toolbar");
  (void)picture(dir, "a.png", 80, 60);
  (void)picture(dir, "B.jpg", 60, 40);
  (void)picture(dir, "d.png", 50, 70);
  EXPECT_FALSE(b.view->OpenPath((dir + "/a.png").c_str()));
  struct press_case {
    const char* part;
    const char* left;
    int32_t rotation;
  } presses[] = {{"Next", "2/3 B.jpg", 0},  {"Last", "3/3 d.png", 0},     {"Previous", "2/3 B.jpg", 0},
                 {"First", "1/3 a.png", 0}, {"Clock", "1/3 a.png", 1},    {"Counter", "1/3 a.png", 0},
                 {"Counter", "1/3 a.png", 3}};
  for (const press_case& c : presses) {
    gadget* part = b.view->GetChildGadget(c.part);
    ASSERT_NE(part, nullptr) << c.part;
    EXPECT_EQ(b.view->Input(part), part) << c.part;
    b.relayout();
    EXPECT_EQ(b.info("InfoLeft"), c.left) << c.part;
    EXPECT_EQ(b.view->GetRotation(), c.rotation) << c.part;
  }
  // An object that is none of the parts is not taken for one.
  gadget* info = b.view->GetChildGadget("InfoLeft");
  ASSERT_NE(info, nullptr);
  (void)b.view->Input(info);
  b.relayout();
  EXPECT_EQ(b.info("InfoLeft"), "1/3 a.png");
}

TEST(ShowImages, TurnsCropsAndZoomTexts) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = folder_of_pictures("turns");
  EXPECT_FALSE(b.view->OpenPath((dir + "/a.png").c_str()));
  ASSERT_EQ(b.view->SetCrop(10, 5, 50, 25), K_OK);
  const std::string first = image_bytes(b.view->GetShownBitmap()->GetImage());
  // Clockwise with W 80, H 60: (x1, y1, x2, y2) -> (H - y2, x1, H - y1, x2).
  ASSERT_EQ(b.view->RotateClockwise(), K_OK);
  EXPECT_EQ(b.crop(), "35,10,55,50");
  EXPECT_EQ(b.view->GetShownBitmap()->Width(), 60);
  ASSERT_EQ(b.view->RotateCounterClockwise(), K_OK);
  EXPECT_EQ(b.crop(), "10,5,50,25");
  EXPECT_EQ(image_bytes(b.view->GetShownBitmap()->GetImage()), first);
  for (int i = 0; i < 4; i++) ASSERT_EQ(b.view->RotateClockwise(), K_OK);
  EXPECT_EQ(b.crop(), "10,5,50,25");
  EXPECT_EQ(b.view->GetRotation(), 0);
  EXPECT_EQ(image_bytes(b.view->GetShownBitmap()->GetImage()), first);
  // Clamps: the whole picture.
  ASSERT_EQ(b.view->SetCrop(-5, -5, 1000000, 1000000), K_OK);
  EXPECT_EQ(b.crop(), "0,0,80,60");
  // A drag over the picture page crops; a click without movement gives the whole picture back.
  b.relayout();
  gfxrect page;
  ASSERT_EQ(b.view->GetCanvas()->GetScreenRect(&page), K_OK);
  ASSERT_GT(page.Width(), 80);
  b.view->Viewport().SetZoomMode(3);  // zoom 1: view and picture pixels agree up to the centring
  const int32_t ox = page.left + (page.Width() - 80) / 2, oy = page.top + (page.Height() - 60) / 2;
  b.s.g->Play({ev(GE_MOUSE_MOVE, ox + 20, oy + 10), ev(GE_MOUSE_DOWN, ox + 20, oy + 10, 1),
               ev(GE_MOUSE_MOVE, ox + 60, oy + 40), ev(GE_MOUSE_UP, ox + 60, oy + 40, 1)});
  EXPECT_EQ(b.crop(), "20,10,60,40");
  b.s.g->Play({ev(GE_MOUSE_MOVE, ox + 30, oy + 30), ev(GE_MOUSE_DOWN, ox + 30, oy + 30, 1),
               ev(GE_MOUSE_UP, ox + 30, oy + 30, 1)});
  EXPECT_EQ(b.crop(), "0,0,80,60");
  // 'r' turns counter-clockwise.
  b.s.g->Play({ev(GE_ASCII_CHAR, ox + 30, oy + 30, 'r')});
  EXPECT_EQ(b.view->GetRotation(), 3);
  // The zoom texts.
  struct zoom_case {
    double zoom;
    const char* right;
  } zooms[] = {{2.5, "250% 60/80"}, {0.5, "50.0% 60/80"}, {0.05, "5.00% 60/80"}, {0.005, "0.500% 60/80"}};
  for (const zoom_case& z : zooms) {
    b.view->Viewport().SetZoom(z.zoom);
    b.view->UpdateInfo();
    EXPECT_EQ(b.info("InfoRight"), z.right) << z.zoom;
  }
}

// A picture past the pixel budget of a shown picture is refused from its header (its pixels are never
// held) and the status bar says why, as it does for a file that is no picture, until the next step.
TEST(ShowImages, ARefusedPictureIsNamedWithItsReason) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = digtest::folder("showimages", "refused");
  (void)picture(dir, "a.png", 40, 30);
  // The header of a 16384 x 16384 BMP, its pixels missing.
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[2] = 54;  // the file's size
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[19] = 0x40;
  bmp[23] = 0x40;
  bmp[26] = 1;
  bmp[28] = 24;
  ASSERT_TRUE(qx7test::write_file(dir + "/huge.bmp", bmp));
  ASSERT_TRUE(qx7test::write_file(dir + "/junk.png", "no picture at all"));
  struct refusal_case {
    const char* opened;
    const char* left;
  } cases[] = {{"huge.bmp", "1/2 a.png; huge.bmp has more pixels than can be shown (8192 x 8192)"},
               {"junk.png", "1/2 a.png; junk.png cannot be read as a picture"},
               {"a.png", "1/3 a.png"}};
  for (const refusal_case& c : cases) {
    EXPECT_FALSE(b.view->OpenPath((dir + "/" + c.opened).c_str())) << c.opened;
    b.relayout();
    EXPECT_EQ(b.info("InfoLeft"), c.left) << c.opened;
    EXPECT_EQ(b.view->GetCurrentName(), "a.png") << c.opened;
  }
  // The next step puts its own refusal in the place of the last.
  EXPECT_FALSE(b.view->OpenPath((dir + "/junk.png").c_str()));
  (void)b.view->Step(1);
  b.relayout();
  EXPECT_EQ(b.info("InfoLeft"), "1/1 a.png; huge.bmp has more pixels than can be shown (8192 x 8192)");
  (void)b.view->Step(0);
  b.relayout();
  EXPECT_EQ(b.info("InfoLeft"), "1/1 a.png");
}

// A dig file's rotation may be anything a double holds: no angle or an infinite one turns nothing, and
// angles beyond any integer keep the count their exact value gives.
TEST(ShowImages, QuarterTurnsOfAnyRotation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct turn_case {
    double degrees;
    int32_t turns;
  } cases[] = {{0, 0},     {45, 0},   {-90, 1},  {90, 3},      {180, 2},     {-450, 1},   {359.9, 1},
               {nan, 0},   {inf, 0},  {-inf, 0}, {1e308, 1},   {-1e308, 3},  {9.3e18, 3}, {-9.3e18, 1},
               {std::numeric_limits<double>::max(), 3}};
  for (const turn_case& c : cases) EXPECT_EQ(quarter_turns_of(c.degrees), c.turns) << c.degrees;
}

TEST(ShowImages, MarksDigsCyclesThemAndShowsThemWhenIdle) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = folder_of_pictures("digs");
  EXPECT_FALSE(b.view->OpenPath((dir + "/a.png").c_str()));
  b.relayout();
  // Marking writes the dig document beside the picture, with the crop and the turn.
  ASSERT_EQ(b.view->SetCrop(10, 10, 40, 30), K_OK);
  ASSERT_EQ(b.view->ToggleDig(), K_OK);
  EXPECT_TRUE(fs::exists(dir + "/a.png.vekdig"));
  EXPECT_TRUE(b.view->UpdateDigState());
  ASSERT_EQ(b.view->RotateClockwise(), K_OK);
  ASSERT_EQ(b.view->SetCrop(5, 5, 25, 45), K_OK);
  ASSERT_EQ(b.view->ToggleDig(), K_OK);
  {
    digtest::entry probe("dig_video");
    a_ref doc_ref{A_REF_HERE};
    document_dig* doc = open_dig_document(&doc_ref, (dir + "/a.png").c_str());
    ASSERT_NE(doc, nullptr);
    klist entries;
    object** items = nullptr;
    ASSERT_EQ(doc->ListEntries(&entries, &items, nullptr), 2);
    auto* second = dynamic_cast<dig_video*>(items[1]);
    ASSERT_NE(second, nullptr);
    gfxrect r;
    ASSERT_EQ(second->GetRect(&r), K_OK);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 45);
    EXPECT_EQ(second->GetMemberFloat("Rotation", 0), -90.0);
  }
  // The export page got the selection.
  ASSERT_NE(b.view->GetExportPage(), nullptr);
  EXPECT_NE(b.view->GetExportPage()->GetEntry(), nullptr);
  // NextDig cycles, turning the picture as each dig was marked.
  ASSERT_EQ(b.view->NextDig(), K_OK);
  EXPECT_EQ(b.crop(), "10,10,40,30");
  EXPECT_EQ(b.view->GetRotation(), 0);
  ASSERT_EQ(b.view->NextDig(), K_OK);
  EXPECT_EQ(b.crop(), "5,5,25,45");
  EXPECT_EQ(b.view->GetRotation(), 1);
  // Marking again removes it and gives the whole picture back.
  EXPECT_TRUE(b.view->UpdateDigState());
  ASSERT_EQ(b.view->ToggleDig(), K_OK);
  EXPECT_EQ(b.crop(), "0,0,60,80");
  ASSERT_EQ(b.view->SetCrop(5, 5, 25, 45), K_OK);
  EXPECT_FALSE(b.view->UpdateDigState());
  // A dig of another picture, then the idle show: past the idle deadline it shows the folder's digs.
  EXPECT_FALSE(b.view->OpenPath((dir + "/d.png").c_str()));
  ASSERT_EQ(b.view->SetCrop(1, 2, 30, 40), K_OK);
  ASSERT_EQ(b.view->ToggleDig(), K_OK);
  ASSERT_EQ(b.view->Step(-999999), K_OK);
  EXPECT_EQ(b.crop(), "0,0,80,60");
  b.relayout();
  fake_now += showimages::kIdleMicros + 1'000'000;
  ASSERT_TRUE(poll_until([&] { return b.view->GetShowState() == SHOW_RUNNING; }, 10ms, 10s));
  // The show begins with the dig of the picture shown; each dig stays a little over five seconds.
  ASSERT_TRUE(poll_until([&] { return b.crop() == "10,10,40,30"; }, 10ms, 10s));
  EXPECT_EQ(b.view->GetCurrentName(), "a.png");
  fake_now += showimages::kSlideMicros + 1;
  ASSERT_TRUE(poll_until([&] { return b.view->GetCurrentName() == "d.png"; }, 10ms, 10s));
  EXPECT_EQ(b.crop(), "1,2,30,40");
  fake_now += showimages::kSlideMicros + 1;
  ASSERT_TRUE(poll_until([&] { return b.view->GetCurrentName() == "a.png"; }, 10ms, 10s));
  // Any input stops it.
  b.s.g->Play({ev(GE_KEYBOARD, 10, 10, GE_KB_END)});
  EXPECT_EQ(b.view->GetShowState(), SHOW_IDLE);
  EXPECT_EQ(b.view->GetCurrentName(), "d.png");
  fake_now += showimages::kSlideMicros * 3;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(b.view->GetCurrentName(), "d.png");
  EXPECT_EQ(b.crop(), "0,0,50,70");
}

// The loader parked right after decoding; the GUI thread ticks meanwhile.
std::atomic<int> parked{0};
std::atomic<bool> release_loader{false};
void park(showimages*) {
  parked.store(1);
  while (!release_loader.load()) std::this_thread::sleep_for(1ms);
}

TEST(ShowImages, ATickNeverWaitsWhileTheLoaderDecodes) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = digtest::folder("showimages", "big");
  (void)picture(dir, "big.jpg", 6000, 4000);
  (void)picture(dir, "small.png", 40, 30);
  EXPECT_FALSE(b.view->OpenPath((dir + "/small.png").c_str()));
  // A dig of the big picture, marked from a second browser so that this one stays on the small one.
  {
    browser_screen other;
    EXPECT_FALSE(other.view->OpenPath((dir + "/big.jpg").c_str()));
    ASSERT_EQ(other.view->SetCrop(100, 100, 3000, 2000), K_OK);
    ASSERT_EQ(other.view->ToggleDig(), K_OK);
  }
  b.relayout();
  parked.store(0);
  release_loader.store(false);
  b.view->SetDecodedHook(&park);
  b.view->SetCommand(SHOW_CMD_START);
  ASSERT_TRUE(poll_until([] { return parked.load() == 1; }, 5ms, 60s));
  // The 6000 × 4000 picture is decoded and held by the loader: ticks and drawing go on.
  std::atomic<bool> ticked{false};
  std::thread gui_thread([&] {
    scopedlock hold(&b.s.g->GuiLock());
    guievent_record tick(GE_TICK, 0, 0, 0);
    (void)b.view->OnTick(b.s.g, &tick);
    (void)b.view->Draw(b.s.g);
    ticked.store(true);
  });
  EXPECT_TRUE(poll_until([&] { return ticked.load(); }, 5ms, 10s));
  release_loader.store(true);
  gui_thread.join();
  ASSERT_TRUE(poll_until([&] { return b.view->GetCurrentName() == "big.jpg"; }, 5ms, 20s));
  EXPECT_EQ(b.crop(), "100,100,3000,2000");
  b.view->SetDecodedHook(nullptr);
  b.view->StopShow();
}

// The browser detached (its window goes) stops and joins its loader, so it is never destroyed while the
// loader calls it; attached again, it starts a new one.
TEST(ShowImages, DetachJoinsTheLoaderAndAttachStartsANewOne) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(b.view->IsLoaderRunning()) << i;
    ASSERT_EQ(b.view->OnDetach(b.s.g), K_OK);
    EXPECT_FALSE(b.view->IsLoaderRunning()) << i;
    ASSERT_EQ(b.view->OnAttach(b.s.g), K_OK);
  }
  EXPECT_TRUE(b.view->IsLoaderRunning());
}

// The browser is named for styles: a section addressed by that name reaches it, wherever it is placed
// and whatever its own name.
TEST(ShowImages, ASectionAddressedByTheBrowsersStyleNameReachesIt) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  EXPECT_STREQ(b.view->GetStyleName(), "showimages");
  kstring text("[gadget.showimages]\nbackground-color=12345678\n");
  ASSERT_EQ(text.Rewind(), K_OK);
  kprofile sheet;
  ASSERT_EQ(sheet.Parse(&text), K_OK);
  knamedlist keys;
  ASSERT_EQ(b.view->ApplyStyleSheet("/nonexistent", &sheet, &keys), K_OK);
  argb bg = 0;
  (void)b.view->GetBackgroundColor(&bg);
  EXPECT_EQ(bg, 0x78123456u);
}

// The view selector is drawn and focused as part of the browser (the browser is its redraw root): a
// change of the selector redraws the whole browser, whose tool bar follows the page shown, and keys
// typed over its tabs reach the browser.
TEST(ShowImages, TheSelectorIsPartOfTheBrowserForRedrawAndKeys) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = folder_of_pictures("selector_keys");
  EXPECT_FALSE(b.view->OpenPath((dir + "/a.png").c_str()));
  b.relayout();
  auto* vs = dynamic_cast<viewselect*>(b.view->GetChildGadget("Viewselect"));
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->GetRedrawRoot(b.s.g), b.view);
  auto listed = [&](gadget* g) {
    for (gadget* entry : kitems<gadget>(b.s.g->RedrawList()))
      if (entry == g) return true;
    return false;
  };
  b.s.g->ClearRedrawList();
  ASSERT_EQ(vs->Invalidate(b.s.g), K_OK);
  EXPECT_TRUE(listed(b.view));
  EXPECT_FALSE(listed(vs));
  ASSERT_EQ(b.view->DrawParts(b.s.g, false, true, false), K_OK);
  ASSERT_TRUE(b.enabled("Next"));
  // A click in the middle of a page's tab: where it went, or x = -1 without the tab.
  auto click = [&](const char* page) {
    gadget* tab = vs->GetTabs() ? vs->GetTabs()->FindChild(page) : nullptr;
    gfxrect r;
    if (!tab || tab->GetScreenRect(&r) != K_OK) return intpoint(-1, -1);
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    b.s.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
    return intpoint(x, y);
  };
  // The folder page: stepping has no picture page to show on, the turns stay.
  ASSERT_GE(click("folderview").x, 0);
  EXPECT_FALSE(b.view->IsPicturePageShown());
  EXPECT_FALSE(b.enabled("Next"));
  EXPECT_TRUE(b.enabled("Clock"));
  // Back on the picture page, with the pointer on its tab, Page Down steps to the next picture.
  const intpoint at = click("ShowCanvas");
  ASSERT_GE(at.x, 0);
  EXPECT_TRUE(b.view->IsPicturePageShown());
  EXPECT_TRUE(b.enabled("Next"));
  EXPECT_EQ(b.view->GetCurrentName(), "a.png");
  b.s.g->Play(ev(GE_KEYBOARD, at.x, at.y, GE_KB_PAGEDOWN));
  EXPECT_EQ(b.view->GetCurrentName(), "B.jpg");
}

// On the monotonic clock an idle loader sleeps until the five-minute idle deadline; the play key ('.')
// wakes it, and the show starts at once.
TEST(ShowImages, ThePlayKeyWakesTheSleepingLoader) {
  browser_screen b;
  ASSERT_NE(b.view, nullptr);
  const std::string dir = folder_of_pictures("wake");
  EXPECT_FALSE(b.view->OpenPath((dir + "/a.png").c_str()));
  b.relayout();
  ASSERT_EQ(b.view->SetCrop(10, 10, 40, 30), K_OK);
  ASSERT_EQ(b.view->ToggleDig(), K_OK);
  b.view->SetClock(nullptr);  // the monotonic clock: nothing else wakes the loader for five minutes
  b.relayout();
  std::this_thread::sleep_for(200ms);  // the loader is asleep again
  EXPECT_EQ(b.view->GetShowState(), SHOW_IDLE);
  gfxrect page;
  ASSERT_EQ(b.view->GetCanvas()->GetScreenRect(&page), K_OK);
  const int32_t x = (page.left + page.right) / 2, y = (page.top + page.bottom) / 2;
  b.s.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_ASCII_CHAR, x, y, '.')});
  EXPECT_TRUE(poll_until([&] { return b.view->GetShowState() == SHOW_RUNNING; }, 5ms, 3s));
  b.view->StopShow();
  b.view->SetClock(&fake_clock);
}

}  // namespace
