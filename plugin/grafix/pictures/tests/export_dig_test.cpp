// exportdig: the panel's parts and enabling, picture exports checked with ImageMagick (size limits,
// turned pictures, full size), dated and counted names that never overwrite, typed names (extension
// ensured, separators refused), counters, modes and folders checked before they are used, one export at
// a time, and a panel destroyed while it exports.
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kdate.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/pictures/i_export_dig.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kpoll.h"

namespace {

namespace fs = std::filesystem;

// A panel that tells when it is destroyed (the base then waits for its export).
class t_exportdig : public exportdig {
 public:
  ~t_exportdig() override { destroyed.store(true); }
  static std::atomic<bool> destroyed;
};
std::atomic<bool> t_exportdig::destroyed{false};

void setup() {
  static bool done = [] {
    digtest::setup();
    gtest_testgui::register_classes();
    (void)register_class("t_exportdig", "exportdig", [] { return static_cast<object*>(new t_exportdig()); });
    EXPECT_NE(find_class("exportdig"), nullptr);
    EXPECT_NE(find_class("dig_video"), nullptr);
    return find_class("exportdig") != nullptr && find_class("dig_video") != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A w × h PNG whose pixels differ (for comparing turned pictures); its path.
std::string picture(const std::string& dir, const std::string& name, int32_t w, int32_t h) {
  pixelimage img;
  EXPECT_EQ(img.Allocate(w, h), VX_OK);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      img.Row(y)[x] = 0xFF000000u | static_cast<argb>((x * 2) & 0xFF) << 16 | static_cast<argb>((y * 3) & 0xFF) << 8 |
                      static_cast<argb>((x + y) & 0xFF);
  const std::string path = dir + "/" + name;
  fdstream out;
  EXPECT_EQ(out.OpenWrite(path.c_str()), VX_OK);
  imagio_png png;
  EXPECT_EQ(png.Save(&img, &out, 0), K_OK);
  (void)out.CloseFile();
  return path;
}

// A selection (x1, y1) - (x2, y2) of the picture, turned by rotation degrees.
struct selection : digtest::entry {
  selection(const std::string& path, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double rotation = 0)
      : entry("dig_video", path) {
    auto* v = dynamic_cast<dig_video*>(ref.member);
    EXPECT_NE(v, nullptr);
    if (!v) return;
    EXPECT_NE(v->AddPoint(x1, y1), nullptr);
    EXPECT_NE(v->AddPoint(x2, y2), nullptr);
    EXPECT_EQ(v->SetMemberFloat("Rotation", rotation), K_OK);
    EXPECT_EQ(v->SetMemberString("Shape", "dragtool_rect"), K_OK);
  }
  digentry* get() { return dynamic_cast<digentry*>(ref.member); }
};

// "FORMAT W H" from identify, or "" when it cannot read the file.
std::string identify(const std::string& path) {
  std::string out;
  if (qx7test::run_tool({"identify", "-format", "%m %w %h", path}, &out) != 0) return "";
  return out;
}

// The class-wide settings back at a known state.
void reset_statics(int32_t count = 0) {
  a_class* c = find_class("exportdig");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetMember("MaxWidth")->SetInt(400), K_OK);
  ASSERT_EQ(c->GetMember("MaxHeight")->SetInt(300), K_OK);
  ASSERT_EQ(c->GetMember("LimitSize")->SetBool(false), K_OK);
  ASSERT_EQ(c->GetMember("ExportCount")->SetInt(count), K_OK);
  ASSERT_EQ(c->GetMember("DirString")->SetText(""), K_OK);
}

// The documents folder becomes dir/docs for as long as env lives (through the user-dirs file); day is
// today's export folder ("<docs>/vek/export/<date>/").
void own_documents(const std::string& dir, qx7test::env_guard* env, std::string* docs, kstring* date, std::string* day) {
  *docs = dir + "/docs";
  fs::create_directories(*docs);
  fs::create_directories(dir + "/config");
  ASSERT_TRUE(qx7test::write_file(dir + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + *docs + "\"\n"));
  env->set("XDG_CONFIG_HOME", (dir + "/config").c_str());
  ASSERT_EQ(format_date_stamp(static_cast<int64_t>(std::time(nullptr)), date), K_OK);
  *day = *docs + "/vek/export/" + date->GetText() + "/";
}

// A panel on a test screen.
struct panel_screen {
  bool ready = [] {
    setup();  // the dig documents before the plug-in that the screen registers
    return true;
  }();
  gtest_testgui::tscreen s{400, 300};
  exportdig* panel = nullptr;
  panel_screen() {
    reset_statics();
    panel = dynamic_cast<exportdig*>(s.root->CreateChild(s.g, "exportdig", "export"));
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    (void)panel->SetSize(400, 300);
    (void)panel->Layout(s.g);
  }
  // A part of the panel, at any depth.
  gadget* part(const char* name) {
    klist all;
    (void)panel->FindAllOfClass(&all, "gadget");
    for (gadget* g : kitems<gadget>(all))
      if (std::string(g->GetText()) == name) return g;
    return nullptr;
  }
  stringbox* box(const char* name) { return dynamic_cast<stringbox*>(part(name)); }
  std::string text(const char* name) {
    kstring t;
    stringbox* b = box(name);
    if (!b || b->GetText(&t) != K_OK) return "<none>";
    return t.GetText();
  }
  void type(const char* name, const std::string& value) {
    stringbox* b = box(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_EQ(b->SetBoxText(value.c_str()), K_OK);
  }
  // Starts an export, waits for it and shows the outcome through a tick.
  kresult run() {
    const kresult r = panel->StartExport(s.g);
    EXPECT_TRUE(panel->WaitForExport(20000));
    guievent_record tick(GE_TICK, 0, 0, 0);
    (void)panel->OnTick(s.g, &tick);
    return r;
  }
  std::string status() {
    kstring t;
    panel->GetStatusText(&t);
    return t.GetText();
  }
};

TEST(ExportDig, PartsEntryAndEnabling) {
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  EXPECT_EQ(ps.text("Title"), "export section");
  for (const char* part : {"fnamlabel", "fnam_val", "dnamlabel", "dnam_val", "wid_val", "by", "hig_val", "dummee"})
    EXPECT_NE(ps.box(part), nullptr) << part;
  EXPECT_EQ(ps.text("fnam_val"), "");
  EXPECT_EQ(ps.text("wid_val"), "400");
  EXPECT_EQ(ps.text("statstring"), "idle");
  EXPECT_NE(ps.panel->FindChild("progbar"), nullptr);
  // Only a dig entry is taken; the title shows when given.
  const std::string dir = digtest::folder("export_dig", "parts");
  selection sel(picture(dir, "p.png", 40, 30), 0, 0, 40, 30);
  gtest_grafix::made plain("string");
  EXPECT_EQ(ps.panel->SetEntry(reinterpret_cast<digentry*>(plain.ref.member), 1, "x"), K_OK);
  EXPECT_EQ(ps.panel->GetEntry(), nullptr);
  EXPECT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, "Save Foto"), K_OK);
  EXPECT_EQ(ps.panel->GetEntry(), sel.get());
  EXPECT_EQ(ps.text("Title"), "Save Foto");
  // Enabling follows the mode and LimitSize; the toggle flips LimitSize.
  gadget* toggle_part = ps.part("UseSizeLimit");
  ASSERT_NE(toggle_part, nullptr);
  struct enable_case {
    int32_t mode;
    bool press_toggle;
    bool toggle_on, sizes_on;
  } cases[] = {{EXPORTDIG_MODE_IMAGE, false, true, false},
               {EXPORTDIG_MODE_IMAGE, true, true, true},
               {EXPORTDIG_MODE_AUDIO, false, false, false}};
  for (const enable_case& c : cases) {
    ASSERT_EQ(ps.panel->SetEntry(sel.get(), c.mode, ""), K_OK);
    if (c.press_toggle) (void)ps.panel->Input(toggle_part);
    ASSERT_EQ(ps.panel->Layout(ps.s.g), K_OK);
    ASSERT_EQ(ps.panel->Draw(ps.s.g), K_OK);
    EXPECT_EQ(toggle_part->IsEnabled(), c.toggle_on) << c.mode;
    for (const char* part : {"wid_val", "by", "hig_val"}) EXPECT_EQ(ps.box(part)->IsEnabled(), c.sizes_on) << part;
  }
  EXPECT_TRUE(find_class("exportdig")->GetMember("LimitSize")->GetBool());
}

TEST(ExportDig, PicturesKeepTheirAspectNeverGrowAndExportTurned) {
  if (!qx7test::have_tool("identify") || !qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick missing";
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  const std::string dir = digtest::folder("export_dig", "sizes");
  const std::string src = picture(dir, "source.png", 120, 80);
  ps.type("dnam_val", dir);
  struct size_case {
    const char* name;
    bool limit;
    int32_t max_w, max_h;
    double rotation;
    int32_t x1, y1, x2, y2;
    const char* expected;
  } cases[] = {
      {"full.png", false, 50, 50, 0, 10, 10, 110, 70, "PNG 100 60"},
      {"limited.png", true, 50, 50, 0, 10, 10, 110, 70, "PNG 50 30"},
      {"not_grown.png", true, 400, 300, 0, 10, 10, 110, 70, "PNG 100 60"},
      {"limit32.png", true, 32, 300, 0, 10, 10, 110, 70, "PNG 100 60"},
      {"turned.png", false, 0, 0, -90, 10, 10, 70, 110, "PNG 60 100"},
      {"turned_limited.png", true, 60, 60, -90, 10, 10, 70, 110, "PNG 36 60"},
  };
  a_class* c = find_class("exportdig");
  for (const size_case& k : cases) {
    selection sel(src, k.x1, k.y1, k.x2, k.y2, k.rotation);
    ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, "Save Foto"), K_OK);
    ASSERT_EQ(c->GetMember("LimitSize")->SetBool(k.limit), K_OK);
    ps.type("wid_val", std::to_string(k.max_w));
    ps.type("hig_val", std::to_string(k.max_h));
    ps.type("fnam_val", k.name);
    ASSERT_EQ(ps.run(), K_OK) << k.name;
    const std::string out = dir + "/" + k.name;
    EXPECT_EQ(ps.status(), "file \"" + out + "\" saved.") << k.name;
    EXPECT_EQ(identify(out), k.expected) << k.name;
  }
  EXPECT_EQ(ps.text("statstring"), "file \"" + dir + "/turned_limited.png\" saved.");
  EXPECT_EQ(ps.panel->GetMemberFloat("Complete", 0), 1.0);
  // The turned export holds ImageMagick's clockwise turn of the source, cut at the rectangle.
  std::string ours, theirs;
  ASSERT_EQ(qx7test::run_tool({"convert", dir + "/turned.png", "rgb:-"}, &ours), 0);
  ASSERT_EQ(qx7test::run_tool({"convert", src, "-rotate", "90", "-crop", "60x100+10+10", "+repage", "rgb:-"}, &theirs), 0);
  EXPECT_EQ(ours.size(), 60u * 100 * 3);
  EXPECT_TRUE(ours == theirs);
}

TEST(ExportDig, DatedCountedNamesNeverOverwriteAndTypedNamesStayInTheFolder) {
  if (!qx7test::have_tool("identify")) GTEST_SKIP() << "identify missing";
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  const std::string dir = digtest::folder("export_dig", "names");
  qx7test::env_guard env;
  std::string docs, day;
  kstring date;
  ASSERT_NO_FATAL_FAILURE(own_documents(dir, &env, &docs, &date, &day));
  reset_statics(0x1a);
  const std::string src = picture(dir, "source.png", 64, 48);
  selection sel(src, 0, 0, 64, 48);
  ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  auto counted = [&](const char* hex) { return day + date.GetText() + "_" + hex + ".jpg"; };
  a_class* c = find_class("exportdig");
  // The first export makes the dated folder and the 27th name.
  ASSERT_EQ(ps.run(), K_OK);
  EXPECT_EQ(identify(counted("0000001b")), "JPEG 64 48");
  // A failing export (its picture is gone) counts too and leaves no file behind.
  selection missing(dir + "/gone.png", 0, 0, 64, 48);
  ASSERT_EQ(ps.panel->SetEntry(missing.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  ASSERT_EQ(ps.run(), K_OK);
  EXPECT_EQ(ps.status(), "ERROR while saving: \"" + counted("0000001c") + "\".");
  EXPECT_EQ(ps.panel->GetMemberFloat("Complete", 0), -9999.9999);
  EXPECT_FALSE(fs::exists(counted("0000001c")));
  EXPECT_EQ(gtest_grafix::int_of(c->GetMember("ExportCount")), 0x1c);
  // A counter that went back (lost preferences) passes over names that exist.
  ASSERT_TRUE(qx7test::write_file(counted("0000001d"), "keep me"));
  ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  ASSERT_EQ(ps.run(), K_OK);
  std::string kept;
  ASSERT_TRUE(qx7test::read_file(counted("0000001d"), &kept));
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(identify(counted("0000001e")), "JPEG 64 48");
  ASSERT_EQ(c->GetMember("ExportCount")->SetInt(0x1a), K_OK);
  ASSERT_EQ(ps.run(), K_OK);
  EXPECT_EQ(identify(counted("0000001c")), "JPEG 64 48");  // given back by the failed export
  // Typed names: an image extension is kept, a bare name gets ".jpg"; a separator or ".." is refused.
  struct typed_case {
    const char* typed;
    const char* written;  // "" when refused
    const char* format;
  } typed[] = {{"shot.png", "shot.png", "PNG 64 48"},
               {"shot", "shot.jpg", "JPEG 64 48"},
               {"../escape.png", "", ""},
               {"sub/inner.png", "", ""},
               {"..", "", ""}};
  const int32_t count = gtest_grafix::int_of(c->GetMember("ExportCount"));
  for (const typed_case& t : typed) {
    ps.type("fnam_val", t.typed);
    ASSERT_EQ(ps.run(), K_OK) << t.typed;
    if (*t.written) {
      EXPECT_EQ(identify(day + t.written), t.format) << t.typed;
    } else {
      EXPECT_EQ(ps.status().rfind("ERROR while saving: ", 0), 0u) << t.typed;
    }
  }
  EXPECT_FALSE(fs::exists(docs + "/vek/export/escape.png"));
  EXPECT_FALSE(fs::exists(day + "sub"));
  EXPECT_EQ(gtest_grafix::int_of(c->GetMember("ExportCount")), count);
}

// A picture that cannot be saved says the system's reason after the error status: into a folder
// without write permission, under a file used as the folder, onto a folder at the name. A failure
// that is no file call's (the picture is gone) says nothing more.
TEST(ExportDig, AFailedSaveSaysWhy) {
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  const std::string dir = digtest::folder("export_dig", "reasons");
  const std::string src = picture(dir, "source.png", 64, 48);
  ASSERT_TRUE(qx7test::write_file(dir + "/notes.txt", "a file, not a folder"));
  fs::create_directories(dir + "/locked");
  fs::create_directories(dir + "/taken.png");
  selection sel(src, 0, 0, 64, 48), gone(dir + "/gone.png", 0, 0, 64, 48);
  const struct {
    digentry* entry;
    std::string folder;
    const char* name;
    bool locked;  // the folder is made unwritable for the export
    const char* reason;  // after the status's full stop
  } cases[] = {
      {sel.get(), dir + "/locked", "shot.png", true, " permission denied"},
      {sel.get(), dir + "/notes.txt", "shot.png", false, " not a folder"},
      {sel.get(), dir, "taken.png", false, " is a folder"},
      {gone.get(), dir, "shot.png", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.name);
    ASSERT_EQ(ps.panel->SetEntry(c.entry, EXPORTDIG_MODE_IMAGE, ""), K_OK);
    ps.type("dnam_val", c.folder);
    ps.type("fnam_val", c.name);
    {
      std::unique_ptr<qx7test::unwritable_folder> lock;
      if (c.locked) {
        lock = std::make_unique<qx7test::unwritable_folder>(c.folder);
        if (!lock->Locked()) continue;  // a folder cannot be made unwritable here
      }
      ASSERT_EQ(ps.run(), K_OK);
    }
    kstring shown;
    ps.panel->GetFullPath(&shown);  // the path as last computed
    EXPECT_EQ(ps.status(), "ERROR while saving: \"" + std::string(shown.GetText()) + "\"." + c.reason);
    EXPECT_EQ(ps.panel->GetMemberFloat("Complete", 0), -9999.9999);
  }
  EXPECT_TRUE(fs::is_empty(dir + "/locked"));
  EXPECT_TRUE(fs::is_empty(dir + "/taken.png"));
  EXPECT_FALSE(fs::exists(dir + "/shot.png"));
}

// The counter comes from the preferences, the export folder from the disk: a counter at its end or
// below 0 starts again, an export gets the mode of any new file (the umask's), and a linked export
// folder is refused rather than followed out of the documents folder.
TEST(ExportDig, CounterModeAndFolderFromOutsideAreCheckedFirst) {
  if (!qx7test::have_tool("identify")) GTEST_SKIP() << "identify missing";
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  const std::string dir = digtest::folder("export_dig", "outside");
  qx7test::env_guard env;
  std::string docs, day;
  kstring date;
  ASSERT_NO_FATAL_FAILURE(own_documents(dir, &env, &docs, &date, &day));
  auto counted = [&](const char* hex) { return day + date.GetText() + "_" + hex + ".jpg"; };
  const std::string src = picture(dir, "source.png", 32, 24);
  selection sel(src, 0, 0, 32, 24);
  a_class* c = find_class("exportdig");
  const mode_t old_mask = ::umask(027);
  struct counter_case {
    int32_t stored;
    const char* name;
  } counters[] = {{INT32_MAX, "00000001"}, {-5, "00000001"}, {INT32_MAX - 1, "7fffffff"}};
  for (const counter_case& k : counters) {
    fs::remove_all(docs + "/vek");
    reset_statics(k.stored);
    ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
    ASSERT_EQ(ps.run(), K_OK) << k.stored;
    EXPECT_EQ(identify(counted(k.name)), "JPEG 32 24") << k.stored;
    EXPECT_EQ(gtest_grafix::int_of(c->GetMember("ExportCount")),
              static_cast<int32_t>(std::strtol(k.name, nullptr, 16)));
    struct stat st {};
    ASSERT_EQ(::lstat(counted(k.name).c_str(), &st), 0) << k.stored;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << k.stored;
  }
  ::umask(old_mask);
  // vek/export, then vek itself, as links to a folder outside.
  const std::string away = dir + "/away";
  for (const std::string& link : {docs + "/vek/export", docs + "/vek"}) {
    fs::remove_all(docs + "/vek");
    fs::remove_all(away);
    fs::create_directories(away);
    fs::create_directories(docs + "/vek");
    if (link == docs + "/vek") fs::remove(link);
    fs::create_directory_symlink(away, link);
    reset_statics(0);
    ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
    ASSERT_EQ(ps.run(), K_OK) << link;
    EXPECT_EQ(ps.status().rfind("ERROR while saving", 0), 0u) << link << ": " << ps.status();
    EXPECT_TRUE(fs::is_empty(away)) << link;
  }
}

TEST(ExportDig, OneExportAtATimeAndAClosedPanelWaitsForIt) {
  panel_screen ps;
  ASSERT_NE(ps.panel, nullptr);
  const std::string dir = digtest::folder("export_dig", "busy");
  const std::string src = picture(dir, "big.png", 1600, 1200);
  selection sel(src, 0, 0, 1600, 1200);
  ps.type("dnam_val", dir);
  ps.type("fnam_val", "once.png");
  ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  // Two quick presses: the second answers 10.
  EXPECT_EQ(ps.panel->StartExport(ps.s.g), K_OK);
  EXPECT_EQ(ps.panel->StartExport(ps.s.g), K_EXISTS);
  // A new entry handed over meanwhile does not reach the running export.
  selection other(src, 0, 0, 10, 10);
  ASSERT_EQ(ps.panel->SetEntry(other.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  ASSERT_TRUE(ps.panel->WaitForExport(20000));
  EXPECT_EQ(identify(dir + "/once.png"), "PNG 1600 1200");
}

TEST(ExportDig, APanelDestroyedWhileItExportsWaitsForTheExport) {
  if (!qx7test::have_tool("identify")) GTEST_SKIP() << "identify missing";
  setup();
  reset_statics();
  const std::string dir = digtest::folder("export_dig", "closing");
  const std::string src = picture(dir, "big.png", 1600, 1200);
  selection sel(src, 0, 0, 1600, 1200);
  ASSERT_EQ(find_class("exportdig")->GetMember("DirString")->SetText(dir.c_str()), K_OK);
  t_exportdig::destroyed.store(false);
  gtest_testgui::tscreen s{400, 300};
  // A panel without its parts (never attached): nothing but its parent's children array holds it.
  auto* panel = dynamic_cast<exportdig*>(s.root->CreateChild(nullptr, "t_exportdig", "export"));
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->SetEntry(sel.get(), EXPORTDIG_MODE_IMAGE, ""), K_OK);
  s.g->ClearRedrawList();
  ASSERT_EQ(panel->StartExport(s.g), K_OK);
  EXPECT_TRUE(panel->IsBusy());
  ASSERT_EQ(s.root->RemoveChild(panel), K_OK);
  // The export holds the closed panel until it ends; then the panel goes.
  EXPECT_TRUE(poll_until([] { return t_exportdig::destroyed.load(); }, std::chrono::milliseconds(5),
                         std::chrono::seconds(20)));
  kstring date;
  ASSERT_EQ(format_date_stamp(static_cast<int64_t>(std::time(nullptr)), &date), K_OK);
  EXPECT_EQ(identify(dir + "/" + date.GetText() + "_00000001.jpg"), "JPEG 1600 1200");
}

}  // namespace
