// The application gadget: window questions and version text, PNG images from memory, the side-bar view
// list and the help address, the plain desktop against a subclass, and the skin: its default file
// (made empty, never written through a link, never truncated), "-skin", a folder that cannot be made,
// and a skin by class applied at Run and again on Ctrl+F5 after the file changed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "kernel/k_options.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kpoll.h"

namespace {

namespace fs = std::filesystem;
using gtest_testgui::ev;
using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// A guiapp subclass of its own name, so each test has its own skin folder.
a_class* app_class(const char* name) {
  gtest_testgui::register_classes();
  if (a_class* c = find_class(name)) return c;
  return register_class(name, "guiapp", create_guiapp);
}

struct app_holder {
  a_ref ref{A_REF_HERE};
  explicit app_holder(const char* class_name) {
    EXPECT_NE(app_class(class_name), nullptr);
    EXPECT_EQ(ref.Construct(class_name, class_name, 0, A_REF_HERE), K_OK);
  }
  guiapp* get() { return dynamic_cast<guiapp*>(ref.member); }
  std::string default_skin() {
    kstring path;
    (void)get()->GetDefaultSkinPath(&path);
    return path.GetText();
  }
};

// The colour channels of a pixel, each within 2 of the expected (the background is blended in).
bool near(argb pixel, argb want) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

argb bg(gadget* g) {
  argb c = 0;
  (void)g->GetBackgroundColor(&c);
  return c;
}

TEST(GuiApp, WindowQuestionsVersionTextAndTitle) {
  app_holder a("guiapp");
  guiapp* app = a.get();
  ASSERT_NE(app, nullptr);
  const int32_t answers[] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 320, 240, 1};
  for (int32_t kind = 0; kind < 12; kind++) EXPECT_EQ(app->GetDefaultMetric(kind), answers[kind]) << kind;
  EXPECT_STREQ(app->GetText(), "guiapp");
  EXPECT_FALSE(app->TestFlags(FBIT_DRAGGABLE | FBIT_BG_RAISED | FBIT_BG_SUNKEN));
  EXPECT_STREQ(app->GetVersionText(), "vek gui v0.960");
  ASSERT_EQ(app->SetVersionText(""), K_OK);
  EXPECT_STREQ(app->GetVersionText(), "vek gui v0.960");

  gtest_grafix::made screen("testgui");
  auto* g = screen.as<gui>();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->GetMember("GUIApp")->IsType("guiapp"));
  EXPECT_EQ(app->SetVersionText("my editor 1.0"), K_OK);
  ASSERT_EQ(g->SetMember("GUIApp", app), K_OK);
  EXPECT_STREQ(g->GetWindowTitle(), "my editor 1.0");
}

TEST(GuiApp, ImagesFromMemoryArePngOrFail) {
  app_holder a("guiapp");
  gtest_grafix::made_bitmap picture(5, 3);
  for (int32_t y = 0; y < 3; y++)
    for (int32_t x = 0; x < 5; x++) picture.get()->GetImage()->Row(y)[x] = 0xFF000000u | static_cast<argb>(x * 40 + y);
  const std::string png = read_file(gtest_grafix::write_png(picture.get()->GetImage(), "guiapp_memory.png"));
  ASSERT_GT(png.size(), 8u);
  gtest_grafix::made target("gadget");
  auto* g = target.as<gadget>();
  const std::string text = "this is no picture at all";
  struct row {
    const char* name;
    gadget* gadget_arg;
    const char* member;
    const void* data;
    int32_t size;
    int32_t result;
  };
  const row rows[] = {
      {"a whole PNG", g, "BMForground", png.data(), static_cast<int32_t>(png.size()), K_OK},
      {"truncated", g, "BMBackground", png.data(), static_cast<int32_t>(png.size() / 2), K_FAIL},
      {"only the signature", g, "BMBackground", png.data(), 8, K_FAIL},
      {"not a PNG", g, "BMBackground", text.data(), static_cast<int32_t>(text.size()), K_FAIL},
      {"no data", g, "BMBackground", nullptr, 10, K_FAIL},
      {"no size", g, "BMBackground", png.data(), 0, K_FAIL},
      {"no member name", g, "", png.data(), static_cast<int32_t>(png.size()), K_FAIL},
      {"a member that is no bitmap", g, "Peer", png.data(), static_cast<int32_t>(png.size()), K_FAIL},
      {"no gadget", nullptr, "BMForground", png.data(), static_cast<int32_t>(png.size()), K_FAIL},
  };
  for (const row& r : rows)
    EXPECT_EQ(a.get()->LoadBitmapMemberFromMemory(r.gadget_arg, r.member, r.data, r.size), r.result) << r.name;
  auto* loaded = dynamic_cast<bitmap*>(g->GetMember("BMForground"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Width(), 5);
  EXPECT_EQ(loaded->GetImage()->Row(2)[4], 0xFF000000u | (4 * 40 + 2));
  // which 1 picks the second foreground image.
  EXPECT_EQ(a.get()->SetGadgetImageFromMemory(g, png.data(), static_cast<int32_t>(png.size()), 1), K_OK);
  EXPECT_EQ(dynamic_cast<bitmap*>(g->GetMember("BMForground1"))->Height(), 3);
}

TEST(GuiApp, SideBarViewsAndTheHelpSearchAddress) {
  app_holder a("guiapp");
  kobjlist views;
  const int32_t before = list_sidebar_views(&views);
  EXPECT_EQ(add_sidebar_view(nullptr), K_BADARG);
  EXPECT_EQ(add_sidebar_view(""), K_BADARG);
  EXPECT_EQ(add_sidebar_view("int"), K_BADARG);
  EXPECT_EQ(add_sidebar_view("no_such_class"), K_BADARG);
  EXPECT_EQ(list_sidebar_views(&views), before);
  EXPECT_EQ(add_sidebar_view("t_rec"), K_OK);
  EXPECT_EQ(add_sidebar_view("t_rec"), K_OK);  // replaced, not added twice
  ASSERT_EQ(list_sidebar_views(&views), before + 1);
  EXPECT_STREQ(static_cast<kstring*>(views.PeekLast())->GetText(), "t_rec");

  // The browser is never started: the opener is a program that does nothing.
  setenv("QX7_OPENER", "/bin/true", 1);
  EXPECT_EQ(get_help_search_url(), nullptr);
  EXPECT_EQ(open_help_search(nullptr, "anything"), K_FAIL);
  EXPECT_EQ(set_help_search_url(""), K_FAIL);
  EXPECT_EQ(set_help_search_url(nullptr), K_FAIL);
  ASSERT_EQ(set_help_search_url("  https://help.example/search?q=  "), K_OK);
  EXPECT_STREQ(get_help_search_url(), "https://help.example/search?q=");
  EXPECT_EQ(open_help_search(nullptr, "gadget+frame & more/\xC3\xBC\"x"), K_OK);
  EXPECT_STREQ(get_help_url(), "https://help.example/search?q=gadget%2Bframe+%26+more%2F%C3%BC%22x");
  EXPECT_EQ(open_help_search(nullptr, ""), K_OK);
  EXPECT_STREQ(get_help_url(), "https://help.example/search?q=");
}

TEST(GuiApp, APlainApplicationBuildsItsDesktopFromTheRegisteredPartsAndASubclassDoesNot) {
  for (const char* cls : {"guiapp", "t_app_sub"}) {
    SCOPED_TRACE(cls);
    app_holder a(cls);
    gtest_grafix::made screen("testgui");
    auto* g = screen.as<testgui>();
    ASSERT_EQ(g->SetMember("GUIApp", a.get()), K_OK);
    g->SetFirstEventWait(200);
    EXPECT_EQ(g->Run(), K_TIMEOUT);  // attached and skinned; no event comes
    const bool plain = std::string(cls) == "guiapp";
    EXPECT_EQ(a.get()->IsPlainGuiApp(), plain);
    gadget* task = a.get()->FindChild("TaskBar");
    EXPECT_EQ(task != nullptr, plain);
    if (task) {
      EXPECT_FALSE(task->IsDraggable());
      EXPECT_FALSE(task->IsHighlightable());
    }
    // The task bar's parts come as their classes are registered, never draggable.
    for (const auto& [part, cls_name] : {std::pair{"Start", "button"}, std::pair{"Systime", "systime"}}) {
      gadget* p = a.get()->FindChild(part);
      EXPECT_EQ(p != nullptr, plain && find_class(cls_name) != nullptr) << part;
      if (p) { EXPECT_FALSE(p->IsDraggable()) << part; }
    }
    // With every part's class registered the plain desktop is complete and lays itself out.
    EXPECT_EQ(a.get()->FindStandardParts(), plain);
    EXPECT_EQ(a.get()->Layout(g), plain ? K_OK : K_FAIL);
  }
}

TEST(GuiApp, TheDefaultSkinFileIsMadeEmptyNeverThroughALinkAndNeverTruncated) {
  app_holder a("t_app_file");
  const std::string file = a.default_skin();
  const fs::path folder = fs::path(file).parent_path();
  EXPECT_EQ(folder.filename(), "default");
  EXPECT_EQ(folder.parent_path().filename(), "t_app_file");
  EXPECT_EQ(folder.parent_path().parent_path().filename(), "skin");
  fs::remove_all(folder);

  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(std::string(a.get()->Skin().GetPath()->GetText()), folder.string() + "/");

  // A link planted there to a missing file is replaced by an empty file; its target is not made.
  const std::string victim = folder.string() + "/victim.ini";
  fs::remove(file);
  fs::create_symlink(victim, file);
  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_FALSE(fs::exists(victim));

  // A skin there is read, never emptied.
  const std::string skin = "[t_rec]\nbackground-color=ff0000ff\n";
  write_file(file, skin);
  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  EXPECT_EQ(read_file(file), skin);
  EXPECT_NE(a.get()->Skin().FindSection("t_rec"), nullptr);

  // "-skin" naming a missing file: the default; naming a file: that one.
  const std::string named = qx7test::output_dir("grafix") + "/guiapp_named_skin.ini";
  write_file(named, "[t_named]\ncolor=00ff00ff\n");
  ASSERT_EQ(option_list()->Set("-skin", (named + ".missing").c_str()), K_OK);
  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  EXPECT_NE(a.get()->Skin().FindSection("t_rec"), nullptr);
  ASSERT_EQ(option_list()->Set("-skin", named.c_str()), K_OK);
  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  EXPECT_NE(a.get()->Skin().FindSection("t_named"), nullptr);
  EXPECT_EQ(std::string(a.get()->Skin().GetPath()->GetText()), qx7test::output_dir("grafix") + "/");
  // A path given that exists comes first.
  ASSERT_EQ(a.get()->LoadSkin(file.c_str()), K_OK);
  EXPECT_NE(a.get()->Skin().FindSection("t_rec"), nullptr);
  (void)option_list()->RemoveName("-skin");
  EXPECT_EQ(read_file(file), skin);
}

// A skin of more sections, or more bytes, than any skin has is refused like one that cannot be read:
// the default skin is taken (every gadget looks its sections up, so a huge one only stalls the start).
TEST(GuiApp, AnOversizedSkinGivesTheDefaultSkin) {
  app_holder a("t_app_big");
  const std::string file = a.default_skin();
  fs::create_directories(fs::path(file).parent_path());
  write_file(file, "[t_default]\ncolor=00ff00ff\n");
  const std::string named = qx7test::output_dir("grafix") + "/guiapp_big_skin.ini";
  struct big_case {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"4096 sections", "", true},
      {"4097 sections", "", false},
      {"a long value", "[t_big]\ncolor=" + std::string(1 << 20, '0') + "\n", false},
  };
  for (int32_t n = 0; n < 4096; n++) cases[0].text += "[t_big" + std::to_string(n) + "]\n";
  cases[1].text = cases[0].text + "[t_big]\n";
  cases[0].text += "[t_big]\n";
  cases[0].text.erase(0, cases[0].text.find('\n') + 1);  // one section fewer: 4096 with t_big
  for (const big_case& c : cases) {
    write_file(named, c.text);
    ASSERT_EQ(a.get()->LoadSkin(named.c_str()), K_OK) << c.name;
    EXPECT_EQ(a.get()->Skin().FindSection("t_big") != nullptr, c.taken) << c.name;
    EXPECT_EQ(a.get()->Skin().FindSection("t_default") != nullptr, !c.taken) << c.name;
  }
}

TEST(GuiApp, TheHouseSheetBesideTheProgramBecomesTheDefaultSkinUnlessOneIsThere) {
  app_holder a("t_app_house");
  const std::string file = a.default_skin();
  const fs::path folder = fs::path(file).parent_path();
  const fs::path house = folder.parent_path() / "house" / "default.ini";
  fs::remove_all(folder.parent_path());
  fs::create_directories(house.parent_path());
  const std::string sheet = "[t_rec]\ncolor=000000\n";
  write_file(house.string(), sheet);
  const std::string own = "[t_named]\ncolor=00ff00ff\n";
  // First start: a copy of the house sheet. A skin of one's own stays; an empty one (from a start
  // before the house sheet came) is made anew.
  const struct {
    const char* before;  // nullptr: no file
    std::string after;
  } cases[] = {{nullptr, sheet}, {"own", own}, {"", sheet}};
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.before) write_file(file, std::string(c.before) == "own" ? own : std::string());
    ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
    EXPECT_EQ(read_file(file), c.after) << (c.before ? c.before : "none");
  }
  EXPECT_EQ(read_file(house.string()), sheet);
}

TEST(GuiApp, AFolderThatCannotBeMadeLeavesTheSkinEmptyAndRunStillStarts) {
  app_holder a("t_app_blocked");
  kstring work;
  ASSERT_EQ(get_kernel()->GetWorkFolder(&work), K_OK);
  const fs::path blocker = fs::path(work.GetText()) / "skin" / "t_app_blocked";
  fs::remove_all(blocker);
  fs::create_directories(blocker.parent_path());
  write_file(blocker.string(), "a file where the folder would go");
  ASSERT_EQ(a.get()->LoadSkin(nullptr), K_OK);
  EXPECT_EQ(a.get()->Skin().GetCount(), 0);
  EXPECT_EQ(read_file(blocker.string()), "a file where the folder would go");

  gtest_grafix::made screen("testgui");
  auto* g = screen.as<testgui>();
  ASSERT_EQ(g->SetMember("GUIApp", a.get()), K_OK);
  const int32_t result = gtest_testgui::run_with_first_event(g, ev(GE_UI_DIMS, 40, 30));
  EXPECT_EQ(result, K_OK);
  EXPECT_EQ(a.get()->Skin().GetCount(), 0);
}

TEST(GuiApp, ASkinByClassAppliesAtRunAndAgainOnCtrlF5AfterTheFileChanged) {
  app_holder a("t_app_skin");
  const std::string file = a.default_skin();
  write_file(file, "[t_rec]\nbackground-color=ff0000ff\n");
  gadget* kid = a.get()->CreateChild(nullptr, "t_rec", "kid");
  ASSERT_NE(kid, nullptr);
  (void)kid->SetSize(30, 20);
  (void)kid->MoveTo(5, 5);

  gtest_grafix::made screen("testgui");
  auto* g = screen.as<testgui>();
  ASSERT_EQ(g->SetMember("GUIApp", a.get()), K_OK);
  const int32_t result = gtest_testgui::run_with_first_event(g, ev(GE_UI_DIMS, 80, 60));
  ASSERT_EQ(result, K_OK);
  EXPECT_EQ(bg(kid), 0xFFFF0000u);
  EXPECT_TRUE(near(g->Shown().Row(15)[20], 0xFFFF0000u)) << std::hex << g->Shown().Row(15)[20];

  write_file(file, "[t_rec]\nbackground-color=00ff00ff\n");
  g->Play({ev(GE_KEYBOARD, 60, 50, GE_KB_F5)});  // without CTRL: nothing
  EXPECT_EQ(bg(kid), 0xFFFF0000u);
  g->Play({ev(GE_KEYBOARD_DOWN, 60, 50, GE_KB_CONTROL), ev(GE_KEYBOARD, 60, 50, GE_KB_F5)});
  EXPECT_EQ(bg(kid), 0xFF00FF00u);
  EXPECT_TRUE(near(g->Shown().Row(15)[20], 0xFF00FF00u)) << "the new skin shows at once";
  EXPECT_NE(g->WriteShownPng("grafix", "guiapp_skin_reloaded.png"), "");
}

}  // namespace
