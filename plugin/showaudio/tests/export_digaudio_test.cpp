// export_digaudio: the panel's rows and toggle, exports of a sound selection with their status (saved,
// error, a bad range that leaves the status), and the player's export page saving its selection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/a_class.h"
#include "kernel/klist.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/i_export_digaudio.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

namespace fs = std::filesystem;

a_class* panel_class() { return find_class("export_digaudio"); }

void reset_statics(const std::string& dir) {
  a_class* c = panel_class();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetMember("Normalize")->SetBool(false), K_OK);
  ASSERT_EQ(c->GetMember("FadeIn")->SetFloat(0), K_OK);
  ASSERT_EQ(c->GetMember("FadeOut")->SetFloat(0), K_OK);
  // The folder is the export panels' class-wide setting.
  for (a_class* k : {c, find_class("exportdig")})
    if (object* d = k->GetMember("DirString")) { ASSERT_EQ(d->SetText(dir.c_str()), K_OK); }
}

// A panel part at any depth.
gadget* part(gadget* panel, const char* name) {
  klist all;
  (void)panel->FindAllOfClass(&all, "gadget");
  for (gadget* g : kitems<gadget>(all))
    if (std::string(g->GetText()) == name) return g;
  return nullptr;
}

std::string status(exportdig* panel) {
  kstring t;
  panel->GetStatusText(&t);
  return t.GetText();
}

// Starts an export through the Export button and waits for it.
void press_export(exportdig* panel) {
  gadget* button = part(panel, "Export");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(panel->Input(button), button);
  EXPECT_TRUE(panel->WaitForExport(20000));
}

struct panel_screen {
  gtest_testgui::tscreen s{480, 360};
  export_digaudio* panel = nullptr;
  std::string dir;
  explicit panel_screen(const std::string& test) {
    satest::setup();
    dir = digtest::folder("export_digaudio", test);
    reset_statics(dir);
    panel = dynamic_cast<export_digaudio*>(s.root->CreateChild(s.g, "export_digaudio", "export"));
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    (void)panel->SetSize(480, 360);
    (void)panel->Layout(s.g);
  }
};

TEST(ExportDigAudio, RowsToggleAndClassWideSettings) {
  panel_screen ps("rows");
  ASSERT_NE(ps.panel, nullptr);
  EXPECT_TRUE(panel_class()->DerivesFrom("exportdig"));
  kstring ext;
  EXPECT_EQ(ps.panel->GetDefaultExtension(&ext), K_OK);
  EXPECT_STREQ(ext.GetText(), ".wav");
  for (const char* name : {"normalizerow", "normtog", "fadeinrow", "fadein", "fib", "fadeoutrow", "FadeOut", "fob"})
    EXPECT_NE(part(ps.panel, name), nullptr) << name;
  // The toggle flips the class-wide switch and tells what it does.
  auto* t = dynamic_cast<toggle*>(part(ps.panel, "normtog"));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetCaption(), "volume will be preserved.");
  EXPECT_EQ(ps.panel->Input(t), t);
  EXPECT_TRUE(panel_class()->GetMember("Normalize")->GetBool());
  EXPECT_EQ(ps.panel->Layout(ps.s.g), K_OK);
  EXPECT_TRUE(t->GetState());
  EXPECT_STREQ(t->GetCaption(), "output will be normalized.");
  // The fade boxes are bound to the class-wide lengths.
  auto* fib = dynamic_cast<stringbox*>(part(ps.panel, "fib"));
  ASSERT_NE(fib, nullptr);
  EXPECT_EQ(ps.panel->GetMember("FadeIn"), panel_class()->GetMember("FadeIn"));
  ASSERT_EQ(panel_class()->GetMember("FadeIn")->SetFloat(1.5), K_OK);
  kstring shown;
  ASSERT_EQ(fib->GetText(&shown), K_OK);
  EXPECT_EQ(std::stod(shown.GetText()), 1.5) << shown.GetText();
}

TEST(ExportDigAudio, ExportsASelectionAndTellsTheOutcome) {
  panel_screen ps("export");
  ASSERT_NE(ps.panel, nullptr);
  const std::string wav = satest::python_wav(ps.dir + "/source.wav", 96000);
  digtest::entry sel("dig_audio", wav, 250000, 1250000);
  ASSERT_EQ(panel_class()->GetMember("FadeIn")->SetFloat(0.25), K_OK);
  ASSERT_EQ(panel_class()->GetMember("Normalize")->SetBool(true), K_OK);
  ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_AUDIO, "Save Wave Selection"), K_OK);
  press_export(ps.panel);
  kstring out;
  ps.panel->GetFullPath(&out);
  EXPECT_EQ(status(ps.panel), "file \"" + std::string(out.GetText()) + "\" saved.");
  EXPECT_EQ(ps.panel->GetComplete(), 1.0);
  EXPECT_EQ(fs::path(out.GetText()).extension(), ".wav");
  if (qx7test::have_tool("soxi")) {
    std::string frames;
    ASSERT_EQ(qx7test::run_tool({"soxi", "-s", out.GetText()}, &frames), 0);
    EXPECT_EQ(frames, "48000\n");
  }

  // A range that ends where it starts: 9, the status stays that of the export under way.
  digtest::entry empty("dig_audio", wav, 500000, 500000);
  ASSERT_EQ(ps.panel->SetEntry(empty.get(), EXPORTDIG_MODE_AUDIO, ""), K_OK);
  press_export(ps.panel);
  EXPECT_EQ(status(ps.panel).rfind("exporting \"", 0), 0u) << status(ps.panel);
  EXPECT_EQ(ps.panel->GetComplete(), 0.0);

  // A source that cannot be opened, and the picture mode: the error status.
  digtest::entry missing("dig_audio", ps.dir + "/missing.wav", 0, 1000);
  digentry* missing_entry = missing.get();
  digentry* good_entry = sel.get();
  for (auto [entry, mode] : {std::pair<digentry*, int32_t>{missing_entry, EXPORTDIG_MODE_AUDIO}, std::pair<digentry*, int32_t>{good_entry, 1}}) {
    ASSERT_EQ(ps.panel->SetEntry(entry, mode, ""), K_OK);
    press_export(ps.panel);
    EXPECT_EQ(status(ps.panel).rfind("ERROR while saving: \"", 0), 0u) << status(ps.panel);
    EXPECT_EQ(ps.panel->GetComplete(), -9999.9999);
  }
}

// An export that cannot make or put its file in place says the system's reason after the error status:
// into a folder without write permission, under a file used as the folder, onto a folder at the name.
TEST(ExportDigAudio, AFailedExportSaysWhy) {
  panel_screen ps("reasons");
  ASSERT_NE(ps.panel, nullptr);
  const std::string wav = satest::python_wav(ps.dir + "/source.wav", 48000);
  ASSERT_TRUE(qx7test::write_file(ps.dir + "/notes.txt", "a file, not a folder"));
  fs::create_directories(ps.dir + "/locked");
  fs::create_directories(ps.dir + "/taken.wav");
  digtest::entry sel("dig_audio", wav, 0, 500000);
  ASSERT_EQ(ps.panel->SetEntry(sel.get(), EXPORTDIG_MODE_AUDIO, ""), K_OK);
  auto* name_box = dynamic_cast<stringbox*>(part(ps.panel, "fnam_val"));
  ASSERT_NE(name_box, nullptr);
  const struct {
    std::string folder;
    const char* name;
    bool locked;  // the folder is made unwritable for the export
    const char* reason;
  } cases[] = {
      {ps.dir + "/locked", "cut.wav", true, "permission denied"},
      {ps.dir + "/notes.txt", "cut.wav", false, "not a folder"},
      {ps.dir, "taken.wav", false, "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.name);
    reset_statics(c.folder);
    ASSERT_EQ(name_box->SetBoxText(c.name), K_OK);
    {
      std::unique_ptr<qx7test::unwritable_folder> lock;
      if (c.locked) {
        lock = std::make_unique<qx7test::unwritable_folder>(c.folder);
        if (!lock->Locked()) continue;  // a folder cannot be made unwritable here
      }
      press_export(ps.panel);
    }
    kstring shown;
    ps.panel->GetFullPath(&shown);  // the path as last computed
    EXPECT_EQ(status(ps.panel), "ERROR while saving: \"" + std::string(shown.GetText()) + "\". " + c.reason);
    EXPECT_EQ(ps.panel->GetComplete(), -9999.9999);
  }
  EXPECT_TRUE(fs::is_empty(ps.dir + "/locked"));
  EXPECT_TRUE(fs::is_empty(ps.dir + "/taken.wav"));
}

TEST(ExportDigAudio, ThePlayersExportPageSavesTheSelection) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  satest::player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = digtest::folder("export_digaudio", "player");
  reset_statics(dir);
  const std::string wav = satest::python_wav(dir + "/short.wav", 48000);
  ASSERT_TRUE(ps.open(wav));
  ASSERT_EQ(ps.p->SetSelection(100000, 600000), K_OK);
  ASSERT_EQ(ps.p->Layout(ps.s.g), K_OK);  // the dig state, and with it the export page's selection
  gadget* view = nullptr;
  for (int32_t i = 0; i < ps.p->Link()->ViewCount(); ++i)
    if (ps.p->Link()->ViewAt(i)->IsType("av_export")) view = ps.p->Link()->ViewAt(i);
  ASSERT_NE(view, nullptr);
  auto* panel = dynamic_cast<export_digaudio*>(view->GetMember("ExportDigAudio"));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetEntry(), nullptr);
  EXPECT_EQ(panel->GetMode(), EXPORTDIG_MODE_AUDIO);
  EXPECT_EQ(panel->GetEntry()->GetMemberLong("digstarttime", -1), 100000);
  EXPECT_EQ(panel->GetEntry()->GetMemberLong("digendtime", -1), 600000);
  press_export(panel);
  kstring out;
  panel->GetFullPath(&out);
  EXPECT_EQ(status(panel), "file \"" + std::string(out.GetText()) + "\" saved.");
  if (!qx7test::have_tool("sox")) return;
  std::string stat, err;
  ASSERT_EQ(qx7test::run_tool({"sox", out.GetText(), "-n", "stat"}, nullptr, &err), 0) << err;
  EXPECT_NE(err.find("Length (seconds):      0.500000"), std::string::npos) << err;
}

}  // namespace
