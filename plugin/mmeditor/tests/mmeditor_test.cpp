// The editor gadget as the qx7 application builds it on a test back-end screen: its parts and colours,
// the status line, the strips' heights, the commands its buttons and keys reach, the web pages it
// opens, the command-line argument and the preview file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmoptions.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrackvars.h"
#include "plugin/mmeditor/pages/i_mmtravars.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/hang_guard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using edtest::shown_status;
using gtest_testgui::ev;

// A click in the middle of the gadget, as the window would deliver it.
void click(testgui* g, gadget* at) {
  gfxrect r;
  ASSERT_EQ(at->GetScreenRect(&r), K_OK);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
}

// A key typed with the pointer over the gadget.
void key_over(testgui* g, gadget* at, int32_t key) {
  gfxrect r;
  ASSERT_EQ(at->GetScreenRect(&r), K_OK);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_KEYBOARD, x, y, key)});
}

using edtest::recorded_opener;

using edtest::attached_app;

TEST(EditorApp, FillsTheWindowWithTheEditorAndPublishesTheProduct) {
  edtest::editor_app a(800, 600);
  mmeditor* e = a.editor();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(a.app->GetVersionText(), "vek QX7 2010 Video Editor v0.960-win32-686");
  int32_t w = 0, h = 0;
  ASSERT_TRUE(a.app->GetNeededWidth(a.g, &w));
  ASSERT_TRUE(a.app->GetNeededHeight(a.g, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  gfxrect r;
  ASSERT_EQ(e->GetScreenRect(&r), K_OK);
  EXPECT_EQ(r, (gfxrect{0, 0, 800, 600}));
  EXPECT_STREQ(e->GetStyleName(), "qx7_qx7");
  // The about page carries the product; every address of it is a secure one.
  vekout* about = e->GetAboutView();
  ASSERT_NE(about, nullptr);
  kstring value;
  ASSERT_EQ(about->GetProductInfo("prodnam", &value), K_OK);
  EXPECT_STREQ(value.GetText(), "vek QX7 2010 Video Editor");
  ASSERT_EQ(about->GetProductInfo("prodid", &value), K_OK);
  EXPECT_STREQ(value.GetText(), "qx7");
  ASSERT_EQ(about->GetProductInfo("produrl", &value), K_OK);
  EXPECT_EQ(std::string(value.GetText()).rfind("https://", 0), 0u);
  EXPECT_STREQ(e->GetProductName(), "vek QX7 2010 Video Editor");
  EXPECT_EQ(std::string(get_help_search_url()).rfind("https://", 0), 0u);
  // The member button "Open" reports to the application.
  gadget* open = e->GetChildGadget("Open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetMember("Peer"), a.app);

  // The global tools: a row "r47" of six, the donate button beside it on the editor itself.
  ASSERT_NE(e->GetToolRow(), nullptr);
  EXPECT_STREQ(e->GetToolRow()->GetText(), "r47");
  EXPECT_STREQ(e->GetToolRow()->GetStyleName(), "globtools");
  const std::pair<gadget*, const char*> tools[] = {
      {e->GetHelpButton(), "Help"},        {e->GetRefreshButton(), "F5"},  {e->GetAutoRefreshToggle(), "AF"},
      {e->GetMusicalTimeToggle(), "MT"},  {e->GetPlayPreviewButton(), "pp"}, {e->GetSaveButton(), "sp"},
  };
  for (const auto& [b, caption] : tools) {
    ASSERT_NE(b, nullptr) << caption;
    EXPECT_STREQ(b->GetCaption(), caption);
    EXPECT_EQ(b->GetParentGadget(), e->GetToolRow()) << caption;
    EXPECT_EQ(b->GetMember("Peer"), e) << caption;
  }
  EXPECT_STREQ(e->GetHelpButton()->GetHelpText(), mmeditor_text("mmgt_qx7net"));
  ASSERT_NE(e->GetDonateButton(), nullptr);
  EXPECT_EQ(e->GetDonateButton()->GetParentGadget(), e);
  EXPECT_TRUE(e->GetAutoRefreshToggle()->GetState());
  EXPECT_FALSE(e->GetMusicalTimeToggle()->GetState());

  // The pages: the folder view shown first, listing media and project files.
  viewselect* main = e->GetMainPages();
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->GetText(), "Digtails");
  EXPECT_EQ(main->GetCurrentView(), e->GetFolderView());
  auto* folders = dynamic_cast<folderview*>(e->GetFolderView());
  ASSERT_NE(folders, nullptr);
  EXPECT_TRUE(folders->PassesFilter("demo.QX7"));
  EXPECT_TRUE(folders->PassesFilter("clip.avi"));
  EXPECT_TRUE(folders->PassesFilter("tone.wav"));
  EXPECT_FALSE(folders->PassesFilter("notes.txt"));
  ASSERT_NE(e->GetImportView(), nullptr);
  EXPECT_EQ(e->GetImportView()->import_mode, 1);
  ASSERT_NE(e->GetImportButton(), nullptr);
  EXPECT_EQ(dynamic_cast<button*>(e->GetImportButton())->GetPattern(), 3);
  EXPECT_STREQ(e->GetImportButton()->GetStyleName(), "add2proj");
  ASSERT_NE(e->GetProjectBar(), nullptr);
  EXPECT_EQ(e->GetProjectBar()->GetEditor(), e);
  ASSERT_NE(e->GetOptionPages(), nullptr);
  EXPECT_EQ(e->GetOptionPages()->GetEditor(), e);
  ASSERT_NE(e->GetOptions(), nullptr);
  EXPECT_EQ(e->GetOptions()->GetEditor(), e);
  EXPECT_EQ(e->GetOptions()->OnSelect(a.g, true), K_OK);
  ASSERT_NE(e->GetListPages(), nullptr);
  EXPECT_STREQ(e->GetListPages()->GetTabs()->GetStyleName(), "mmeffs");
  EXPECT_STREQ(e->GetListPages()->GetViews()->GetStyleName(), "mmtraxpanelviewz");
  EXPECT_STREQ(e->GetOptionPages()->GetTabs()->GetStyleName(), "mmtraxpanelz");
  EXPECT_NE(e->GetFontView(), nullptr);
  // The open-file dialog exists on this screen: its button sits among the main page tabs.
  ASSERT_NE(e->GetOpenButton(), nullptr);
  EXPECT_TRUE(e->GetOpenButton()->IsDescendantOf(main->GetTabs()));
}

TEST(EditorApp, EveryGadgetPresentAtAttachShowsTheProgramColours) {
  attached_app a("testgui");
  ASSERT_EQ(a.attached, K_OK);
  klist all;
  ASSERT_GT(a.app->FindAllOfClass(&all, "gadget"), 50);
  int32_t toggles_on = 0;
  for (gadget* each : kitems<gadget>(all)) {
    argb c = 0, bg = 0, hl = 0, bghl = 0;
    each->GetColor(&c);
    each->GetBackgroundColor(&bg);
    each->GetHighlightColor(&hl);
    each->GetBackgroundHighlightColor(&bghl);
    // A toggle that is on shows its two pairs exchanged.
    auto* t = dynamic_cast<toggle*>(each);
    if (t && t->GetState()) {
      toggles_on++;
      std::swap(c, hl);
      std::swap(bg, bghl);
    }
    EXPECT_EQ(c, 0xFFBEBEBEu) << each->GetText();
    EXPECT_EQ(bg, 0x00000000u) << each->GetText() << " " << each->GetClass()->GetName();
    EXPECT_EQ(hl, 0xFFFFFFFFu) << each->GetText();
    EXPECT_EQ(bghl, 0x00A0C154u) << each->GetText() << " " << each->GetClass()->GetName() << " " << each->GetParentGadget()->GetText();
  }
  EXPECT_GT(toggles_on, 0);  // the auto-refresh toggle and the shown pages' tabs
}

TEST(EditorApp, ARepeatedStatusGainsAgainAndAnEmptyOneSaysDone) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  EXPECT_EQ(shown_status(e), "done.");
  scopedlock lock(&a.g->GuiLock());
  e->SetStatus("Saved the file");
  EXPECT_EQ(shown_status(e), "Saved the file");
  e->SetStatus("Saved the file");
  EXPECT_EQ(shown_status(e), "Saved the file (Again!)");
  // The comparison is with what is shown: the third time is plain again.
  e->SetStatus("  Saved the file ");
  EXPECT_EQ(shown_status(e), "Saved the file");
  e->SetStatus("");
  EXPECT_EQ(shown_status(e), "Request Completed");
  e->SetStatus(nullptr);
  EXPECT_EQ(shown_status(e), "Request Completed (Again!)");
  // Help for a key: the class's text, else the key itself.
  e->ShowHelpFor(find_class("mmeditor"), "shiftdrag");
  EXPECT_EQ(shown_status(e), "Use Shift Key for Dragging");
  e->ShowHelpFor(nullptr, "no help here");
  EXPECT_EQ(shown_status(e), "no help here");
}

TEST(EditorApp, TheStripsKeepFourteenPixelsWhenTheirHeightsCannotBeTold) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  scopedlock lock(&a.g->GuiLock());
  // With nothing shown in them, neither bar can tell the height it needs.
  for (gadget* bar : {static_cast<gadget*>(e->GetStatusBar()), e->GetToolRow()}) {
    klist parts;
    bar->ListChildGadgets(&parts);
    for (gadget* p : kitems<gadget>(parts)) p->Hide();
    int32_t h = 0;
    EXPECT_FALSE(bar->GetNeededHeight(a.g, &h)) << bar->GetText();
  }
  // The editor's text height is the status bar's fallback; without a font it is 14 as well.
  e->SetFont(nullptr);
  ASSERT_EQ(e->Layout(a.g), K_OK);
  gfxrect status, tools, donate;
  ASSERT_EQ(e->GetStatusBar()->GetScreenRect(&status), K_OK);
  ASSERT_EQ(e->GetToolRow()->GetScreenRect(&tools), K_OK);
  ASSERT_EQ(e->GetDonateButton()->GetScreenRect(&donate), K_OK);
  EXPECT_EQ(status, (gfxrect{0, 768 - 14, 960, 768}));
  EXPECT_EQ(tools.Height(), 14);
  EXPECT_EQ(tools.bottom, status.top);
  EXPECT_EQ(donate.top, tools.top);
  EXPECT_EQ(donate.right, 960);
  EXPECT_EQ(tools.right, donate.left);
}

TEST(EditorApp, HelpSearchAndDonationPagesAreSecureAddressesWithEncodedNames) {
  recorded_opener opener("web_pages");
  edtest::editor_app a;
  mmeditor* e = a.editor();
  click(a.g, e->GetHelpButton());
  // F1 over the refresh button: its style name and class, each percent-encoded.
  {
    scopedlock lock(&a.g->GuiLock());
    e->GetRefreshButton()->SetStyleName("mmgt refresh&x");
  }
  key_over(a.g, e->GetRefreshButton(), GE_KB_F1);
  click(a.g, e->GetDonateButton());
  std::vector<std::string> opened = opener.Lines(3);
  ASSERT_EQ(opened.size(), 3u);
  // The openers run side by side: their lines come in any order.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened[0], kQx7DonateUrl);
  EXPECT_EQ(opened[1], kQx7HelpUrl);
  EXPECT_EQ(opened[2], std::string(kQx7SearchUrl) + "mmgt+refresh%26x+button");
  for (const std::string& url : opened) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  // While a job runs the donation page stays shut.
  e->BeginJob();
  click(a.g, e->GetDonateButton());
  e->EndJob();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(opener.Lines(3).size(), 3u);
}

TEST(EditorApp, WithAutoRefreshOffTheRefreshButtonAndF5StillRender) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_NE(e->GetProjectRoot(), nullptr);
  const int64_t first = e->GetRenderCount();
  EXPECT_GE(first, 1);  // the first layout rendered the new project
  EXPECT_FALSE(e->NeedsRender());
  click(a.g, e->GetAutoRefreshToggle());
  EXPECT_FALSE(e->IsAutoRefresh());
  EXPECT_FALSE(e->GetAutoRefreshToggle()->GetState());
  {
    scopedlock lock(&a.g->GuiLock());
    e->Refresh(a.g);  // a change: without auto-refresh only a redraw
  }
  a.Repaint();
  EXPECT_EQ(e->GetRenderCount(), first);
  click(a.g, e->GetRefreshButton());
  EXPECT_EQ(e->GetRenderCount(), first + 1);
  key_over(a.g, e->GetStatusBar(), GE_KB_F5);
  EXPECT_EQ(e->GetRenderCount(), first + 2);
  // Back on, a change renders again.
  click(a.g, e->GetAutoRefreshToggle());
  EXPECT_TRUE(e->IsAutoRefresh());
  EXPECT_EQ(e->GetRenderCount(), first + 3);
  click(a.g, e->GetMusicalTimeToggle());
  EXPECT_TRUE(e->IsMusicalTime());
  click(a.g, e->GetMusicalTimeToggle());
  EXPECT_FALSE(e->IsMusicalTime());
}

TEST(EditorApp, APreviewWaitingForTheRenderLockRendersNothingOnceAJobHasAnnouncedItself) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_NE(e->GetProjectRoot(), nullptr);
  const int64_t before = e->GetRenderCount();
  e->SetNeedsRender();
  std::thread layout;
  {
    // The test holds the lock as a render in progress would; the layout passes its first test of the
    // job flag and waits for the lock.
    scopedlock held(&e->RenderLock());
    layout = std::thread([&] { e->Layout(a.g); });
    std::this_thread::sleep_for(300ms);
    e->BeginJob();  // a job announces itself (the lock is taken again by its holder)
  }
  layout.join();
  EXPECT_EQ(e->GetRenderCount(), before);
  EXPECT_TRUE(e->NeedsRender());  // kept for the first layout after the job
  e->EndJob();
  a.Repaint();
  EXPECT_EQ(e->GetRenderCount(), before + 1);
  EXPECT_FALSE(e->NeedsRender());
}

// Each of the editor's pages is part of its build: a page whose class gives no page (as when the class
// is missing) leaves the editor incomplete, and the build ends in failure instead of running without it.
TEST(EditorApp, APageThatCannotBeMadeFailsTheBuild) {
  edtest::setup();
  const char* const pages[] = {"folderview", "MMImport",   "MMProject", "mmtrack",  "TimevandaProps",
                               "SrcEffDest", "mmtrackedit", "mmtrackvars", "TSTrackExport", "mmoptab",
                               "mmoptions",  "MMProgress", "vekout",    "mmlistab", "editorview",
                               "classview_QX7Effect", "fontview", "mmtravars", "mmtratab", "VEES", "veecur"};
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    a_class* cls = find_class(page);
    ASSERT_NE(cls, nullptr);
    const kfactory factory = cls->GetFactory();
    cls->SetFactory([]() -> object* { return nullptr; });
    {
      attached_app a("testgui");
      EXPECT_EQ(a.attached, K_FAIL);
    }
    cls->SetFactory(factory);
  }
  // Every page back: the build is whole again.
  attached_app a("testgui");
  EXPECT_EQ(a.attached, K_OK);
}

TEST(EditorApp, WithoutASaveDialogTheProjectBarHasNoBrowseButton) {
  edtest::setup();
  // A screen whose gui offers no save-file dialog, as the plain gui does.
  class t_nosave : public testgui {
   public:
    bool HasSaveFileDialog() override { return false; }
  };
  static const bool registered =
      register_class("t_nosavegui", "testgui", [] { return static_cast<object*>(new t_nosave()); }) != nullptr;
  ASSERT_TRUE(registered);
  attached_app a("t_nosavegui");
  ASSERT_EQ(a.attached, K_OK);
  qx7* app = a.app;
  MMProject* bar = app->GetEditor()->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetBrowseButton(), nullptr);
  for (gadget* b : {bar->GetSaveButton(), bar->GetSaveProjectButton(), bar->GetReloadButton(), bar->GetNewButton()}) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetMember("Peer"), app->GetEditor());
  }
}

TEST(EditorApp, AnArgumentThatNamesNoFileIsIgnoredWithoutAMessage) {
  const std::string dir = qx7test::output_dir("mmeditor") + "/arguments";
  fs::create_directories(dir);
  knamedlist* options = option_list();
  for (const std::string& arg : {dir, dir + "/missing.qx7", std::string("")}) {
    SCOPED_TRACE(arg);
    ASSERT_EQ(options->Set("arg1", arg.c_str()), K_OK);
    {
      edtest::editor_app a;
      ASSERT_NE(a.editor(), nullptr);
      EXPECT_EQ(shown_status(a.editor()), "done.");
      EXPECT_EQ(a.editor()->GetMainPages()->GetCurrentView(), a.editor()->GetFolderView());
      EXPECT_EQ(a.editor()->GetImportView()->MediaPath(), "");
    }
    options->RemoveName("arg1");
  }
}

TEST(EditorApp, AMediaFileArgumentOpensInTheImportPage) {
  const std::string dir = qx7test::output_dir("mmeditor") + "/media_argument";
  fs::create_directories(dir);
  const std::string wav = satest::python_wav(dir + "/tone.wav", 48000);
  knamedlist* options = option_list();
  ASSERT_EQ(options->Set("arg1", wav.c_str()), K_OK);
  edtest::editor_app a;
  options->RemoveName("arg1");
  mmeditor* e = a.editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetMainPages()->GetCurrentView(), e->GetImportView());
  EXPECT_TRUE(poll_until([&] { return e->GetImportView()->OpenedCount() > 0; }, 10ms, 10s));
  EXPECT_EQ(e->GetImportView()->MediaPath(), wav);
}

// A file the import page cannot read leaves no "done." behind: once the page has tried it, the status
// line names it and says why; one it opens says so.
TEST(EditorApp, AMediaFileNoModuleReadsIsReportedWithTheReason) {
  const std::string dir = qx7test::output_dir("mmeditor") + "/refused_media";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string noise(4096, '\x5a');
  struct refused {
    const char* name;
    const char* why;
  };
  const refused cases[] = {
      {"clip.mp4", "no module reads files ending in \".mp4\""},
      {"clip.avi", "it cannot be read as sound or video"},  // its module finds no AVI in it
      {"clip", "no module reads files without an extension"},
  };
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_NE(e, nullptr);
  for (const refused& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(qx7test::write_file(path, noise));
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(e->LoadProject(path.c_str()), K_OK);  // handed to the import page, which tries it
    }
    const std::string expected = "Cannot Open File: \"" + path + "\": " + c.why;
    EXPECT_TRUE(poll_until(
        [&] {
          a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
          scopedlock lock(&a.g->GuiLock());
          return shown_status(e) == expected;
        },
        10ms, qx7test::hang_guard()))
        << shown_status(e);
  }
  // A file it can read says nothing of the kind: once open, the status line says so in place of the
  // refusal before it (or of a project that failed to load).
  const std::string wav = satest::python_wav(dir + "/tone.wav", 48000);
  const std::string broken = dir + "/broken.qx7";
  ASSERT_TRUE(qx7test::write_file(broken, ""));
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_NE(e->LoadProject(broken.c_str()), K_OK);
    ASSERT_NE(shown_status(e).find("Error While Loading"), std::string::npos) << shown_status(e);
    ASSERT_EQ(e->LoadProject(wav.c_str()), K_OK);
  }
  EXPECT_TRUE(poll_until(
      [&] {
        a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
        return e->GetImportView()->MediaPath() == wav;
      },
      10ms, qx7test::hang_guard()));
  a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
  EXPECT_EQ(shown_status(e), "Request Completed \"" + wav + "\"");
}

// In the house look a box one types into stands out from the black page as a field (its edge at a
// contrast of 3 or more) whose text reads on it (4.5 or more): the boxes of the export, variable and
// properties pages, the seconds box.
TEST(EditorApp, BoxesToTypeIntoStandOutInTheHouseLook) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_NE(e, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.app->LoadSkin((qx7test::binary_dir() + "/skin/qx7/house/default.ini").c_str()), K_OK);
  }
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  auto* variable_page = dynamic_cast<mmtrackvars*>(e->GetTrackVars());
  auto* properties = dynamic_cast<TimevandaProps*>(e->GetTrackProps());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(variable_page, nullptr);
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(e->GetSelectionStrip(), nullptr);
  const argb black_page = 0xFF000000u;
  auto box_of = [](gadget* part) { return dynamic_cast<stringbox*>(part); };
  for (stringbox* box : {page->GetFileBox(), page->GetWidthBox(), page->GetHeightBox(), page->GetFpsBox(),
                         page->GetChannelsBox(), page->GetAudioMasterBox(), e->GetSelectionStrip()->GetSecondsBox(),
                         box_of(variable_page->Part("var_change")), properties->GetTitleEditBox(),
                         box_of(properties->Part("var_change")), box_of(properties->Part("prjwbox")),
                         box_of(properties->Part("prjhbox"))}) {
    ASSERT_NE(box, nullptr);
    SCOPED_TRACE(box->GetText());
    SCOPED_TRACE(box->GetStyleName());
    argb field = 0, text = 0;
    box->GetBackgroundHighlightColor(&field);  // an editable box's field
    box->GetColor(&text);
    EXPECT_EQ(field >> 24, 0xFFu);
    EXPECT_GE(colour_contrast(field, black_page), 3.0);
    EXPECT_GE(colour_contrast(text, field), 4.5);
  }
}

TEST(PreviewFile, PlayingWithoutAPreviewMakesTheFoldersAndTheOpenerGetsTheFileOnceItExists) {
  edtest::setup();  // the kernel first: its fixture sets a home of its own
  recorded_opener opener("preview");
  const std::string home = qx7test::output_dir("mmeditor") + "/preview_home";
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  opener.env.set("HOME", home.c_str());
  opener.env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(play_preview_file(), K_OK);
  const std::string folder = home + "/Documents/vek/preview";
  EXPECT_TRUE(fs::is_directory(folder));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(opener.Lines(0).empty());  // nothing to open yet
  kstring path;
  ASSERT_EQ(preview_path(&path), K_OK);
  EXPECT_EQ(std::string(path.GetText()), folder + "/qx7_preview.avi");
  ASSERT_TRUE(qx7test::write_file(path.GetText(), "RIFF"));
  EXPECT_EQ(play_preview_file(), K_OK);
  const std::vector<std::string> opened = opener.Lines(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], folder + "/qx7_preview.avi");
  // A folder where the file should be is no regular file: nothing is handed over.
  fs::remove(path.GetText());
  fs::create_directories(path.GetText());
  EXPECT_EQ(play_preview_file(), K_OK);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(opener.Lines(1).size(), 1u);
  // A desktop without an opener program: the preview is there, and nothing can show it.
  fs::remove(path.GetText());
  ASSERT_TRUE(qx7test::write_file(path.GetText(), "RIFF"));
  opener.env.set("QX7_OPENER", (home + "/no-such-opener").c_str());
  EXPECT_EQ(play_preview_file(), K_NOTFOUND);
}

}  // namespace
