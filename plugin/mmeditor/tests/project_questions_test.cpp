// What the editor asks before it loses something: a save onto an existing file that is not the project's
// own (Replace / Cancel), and New, Reload or another project opened while the project has unsaved
// changes (Save / Discard / Cancel), each answered later through the application's prompt; and a project
// just loaded, whose effects a render gives their frame size, counts as unchanged. On the test back-end;
// the window tests are in replace_questions_window_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/klist.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"

namespace {

namespace fs = std::filesystem;
using edtest::shown_status;
using gtest_testgui::ev;
using tltest::kSecond;

constexpr const char* kSuite = "mmeditor_project_questions";

std::string fresh_folder(const std::string& name) { return tltest::fresh_folder(kSuite, name); }

std::string bytes_of(const std::string& path) {
  std::string bytes;
  return qx7test::read_file(path, &bytes) ? bytes : "<unreadable>";
}

// The root's width in the project file, or -1 when it cannot be read.
int32_t saved_width(const std::string& path) {
  a_ref root(A_REF_HERE);
  return read_project_file(path.c_str(), &root) == K_OK ? root.member->GetMemberInt("Width", -2) : -1;
}

// The editor's application, with every step taken under the gui lock as the dispatcher takes it.
struct asked_app : edtest::editor_app {
  mmeditor* e = editor();

  void Press(gadget* part) {
    ASSERT_NE(part, nullptr);
    scopedlock lock(&g->GuiLock());
    e->Input(part);
  }
  void Hand(object* what) {
    scopedlock lock(&g->GuiLock());
    e->Input(what);
  }
  prompt* Question() const { return app->GetQuestion(); }
  // The question's lines, top first ("" without a question).
  std::string Lines() const {
    std::string text;
    klist boxes;
    if (prompt* q = Question(); q && q->GetMessageArea()) q->GetMessageArea()->FindAllOfClass(&boxes, "stringbox");
    for (stringbox* box : kitems<stringbox>(boxes)) {
      kstring line;
      if (box->GetText(&line) == K_OK) text += std::string(line.GetText()) + "\n";
    }
    return text;
  }
  // The answer of the name, clicked.
  void Answer(const char* name) {
    gadget* part = app->GetAnswer(name);
    ASSERT_NE(part, nullptr) << name;
    scopedlock lock(&g->GuiLock());
    app->Input(part);
  }
  // A key over the question's middle, through the dispatcher: a typed letter (GE_ASCII_CHAR), or a key
  // code pressed and let go (GE_KEYBOARD); the press alone or the release alone with GE_KEYBOARD_DOWN
  // or only_release.
  void Key(int32_t type, int32_t value, bool only_release = false) {
    ASSERT_NE(Question(), nullptr);
    gfxrect r;
    ASSERT_EQ(Question()->GetScreenRect(&r), K_OK);
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    g->Play(ev(GE_MOUSE_MOVE, x, y));
    if (type == GE_KEYBOARD && !only_release) g->Play(ev(GE_KEYBOARD_DOWN, x, y, value));
    g->Play(ev(type, x, y, value));
  }
  void SetName(const std::string& name) {
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(e->GetProjectBar()->SetFileName(name.c_str()), K_OK);
  }
  std::string Name() const {
    kstring name;
    return e->GetProjectBar()->GetFileName(&name) == K_OK ? name.GetText() : "<none>";
  }
  void SetWidth(int32_t w) {
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Width", w), K_OK);
  }
  int32_t Width() const { return e->GetProjectRoot()->GetMemberInt("Width", -1); }
  kresult Load(const std::string& path) {
    scopedlock lock(&g->GuiLock());
    return e->LoadProject(path.c_str());
  }
  kresult Save() {
    scopedlock lock(&g->GuiLock());
    return e->SaveProject(g);
  }
  // A project of a root of the width written to path by this editor, which then starts a new one.
  void WriteProject(const std::string& path, int32_t width) {
    {
      scopedlock lock(&g->GuiLock());
      ASSERT_EQ(e->NewProject(g, nullptr), K_OK);
    }
    SetWidth(width);
    SetName(path);
    ASSERT_EQ(Save(), K_OK);
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(e->NewProject(g, nullptr), K_OK);
  }
};

std::string quoted(const char* key, const std::string& path) {
  return std::string(mmeditor_text(key)) + " \"" + path + "\"";
}

// ---- saving onto another file ---------------------------------------------------------------------------

TEST(ProjectQuestions, SavingOntoAnExistingFileThatIsNotTheProjectsOwnAsksFirst) {
  const std::string dir = fresh_folder("save");
  const std::string one = dir + "/one.qx7";
  asked_app a;
  MMProject* bar = a.e->GetProjectBar();
  // A name without a file, and then the project's own file (by another name too), ask nothing.
  a.SetWidth(320);
  for (const std::string& name : {one, one, dir + "/./one.qx7"}) {
    a.SetName(name);
    a.Press(bar->GetSaveProjectButton());
    ASSERT_EQ(a.Question(), nullptr) << name;
    EXPECT_EQ(saved_width(one), 320);
  }
  EXPECT_FALSE(a.e->HasUnsavedChanges());

  // A new project keeps the name (reload reads it), but the file is another project's now.
  a.SetName(one);
  a.Press(bar->GetNewButton());
  ASSERT_EQ(a.Question(), nullptr);  // nothing unsaved
  ASSERT_EQ(a.Width(), 720);
  ASSERT_EQ(a.Name(), one);
  const std::string kept = bytes_of(one);
  const std::string status = shown_status(a.e);
  // Every way of saving asks (the file chooser's "..." given the same name), and each way of saying no
  // leaves the file byte for byte and the status line as it was.
  auto press = [&](gadget* button) {
    return [&a, button] {
      if (button == a.e->GetProjectBar()->GetBrowseButton()) a.g->file_answers.push_back(a.Name());
      a.Press(button);
    };
  };
  const struct {
    const char* way;
    std::function<void()> save;
    std::function<void()> say_no;
  } refusals[] = {
      {"Cancel", press(bar->GetSaveButton()), [&] { a.Answer("cancel"); }},
      {"Return", press(bar->GetSaveProjectButton()), [&] { a.Key(GE_KEYBOARD, GE_KB_RETURN); }},
      {"Escape", press(a.e->GetSaveButton()), [&] { a.Key(GE_KEYBOARD, GE_KB_ESC); }},
      {"c", press(bar->GetBrowseButton()), [&] { a.Key(GE_ASCII_CHAR, 'c'); }},
  };
  for (const auto& no : refusals) {
    SCOPED_TRACE(no.way);
    no.save();
    ASSERT_NE(a.Question(), nullptr);
    EXPECT_EQ(a.Lines(), "A file named \"one.qx7\" already exists.\nReplace it with this project?\n");
    EXPECT_NE(a.app->GetAnswer("replace"), nullptr);
    no.say_no();
    EXPECT_EQ(a.Question(), nullptr);
    EXPECT_EQ(bytes_of(one), kept);
    EXPECT_EQ(shown_status(a.e), status);
  }
  // Replace ("r" typed, or clicked) writes it; from then on it is the project's own file.
  for (const char* way : {"r", "Replace"}) {
    SCOPED_TRACE(way);
    a.SetWidth(way[0] == 'r' ? 400 : 480);
    a.Press(bar->GetSaveProjectButton());
    ASSERT_NE(a.Question(), nullptr);
    if (way[0] == 'r') a.Key(GE_ASCII_CHAR, 'r');
    else a.Answer("replace");
    EXPECT_EQ(a.Question(), nullptr);
    EXPECT_EQ(saved_width(one), a.Width());
    EXPECT_EQ(shown_status(a.e), quoted("done", one));
    a.Press(bar->GetSaveProjectButton());
    EXPECT_EQ(a.Question(), nullptr);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.e->NewProject(a.g, nullptr), K_OK);
    }
  }
  // A project loaded from the file saves onto it unasked.
  ASSERT_EQ(a.Load(one), K_OK);
  a.SetWidth(560);
  a.Press(bar->GetSaveButton());
  EXPECT_EQ(a.Question(), nullptr);
  EXPECT_EQ(saved_width(one), 560);
}

// No tooltip covers a question: while it is up the screen shows none wherever the pointer rests (on
// its lines, on its answers, between them, beside it); once it is answered, tooltips show again.
TEST(ProjectQuestions, NoTooltipCoversAQuestion) {
  const std::string dir = fresh_folder("tooltips");
  const std::string one = dir + "/one.qx7";
  asked_app a;
  // Tooltips at once, so that each look below would find one.
  struct no_delay {
    object* delay = find_class("gui")->GetMember("tooltipdelay");
    int64_t was = gui_tooltip_delay();
    no_delay() {
      if (delay) (void)delay->SetInt(0);
    }
    ~no_delay() {
      if (delay) (void)delay->SetInt(static_cast<int32_t>(was));
    }
  } at_once;
  ASSERT_NE(at_once.delay, nullptr);
  MMProject* bar = a.e->GetProjectBar();
  a.SetName(one);
  ASSERT_EQ(a.Save(), K_OK);
  a.Press(bar->GetNewButton());
  a.Press(bar->GetSaveProjectButton());
  prompt* q = a.Question();
  ASSERT_NE(q, nullptr);
  a.Repaint();
  // A tooltip as the screen shows one at each pass: asked for twice at the pointer's rest.
  auto tooltip_at = [&](const gfxpoint& at) {
    a.g->Play(ev(GE_MOUSE_MOVE, at.x, at.y));
    scopedlock lock(&a.g->GuiLock());
    a.g->ShowToolTip();
    return a.g->ShowToolTip() && a.g->IsToolTipShown();
  };
  auto middle = [](gadget* part) {
    gfxrect r;
    part->GetScreenRect(&r);
    return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  std::vector<gfxpoint> rests;
  klist parts;
  q->FindAllOfClass(&parts, "gadget");
  for (gadget* part : kitems<gadget>(parts)) rests.push_back(middle(part));
  gfxrect row, lines;
  ASSERT_EQ(q->GetButtonRow()->GetScreenRect(&row), K_OK);
  ASSERT_EQ(q->GetMessageArea()->GetScreenRect(&lines), K_OK);
  rests.push_back(gfxpoint(row.left + 2, row.top - 2));  // just above the answers
  rests.push_back(gfxpoint(lines.left + 2, lines.bottom - 2));
  rests.push_back(gfxpoint(2, 2));  // the editor beside the question
  rests.push_back(middle(bar->GetSaveProjectButton()));
  for (const gfxpoint& at : rests) EXPECT_FALSE(tooltip_at(at)) << at.x << "," << at.y;
  a.Answer("cancel");
  ASSERT_EQ(a.Question(), nullptr);
  EXPECT_TRUE(tooltip_at(middle(bar->GetSaveProjectButton())));
}

// The question before closing saves as the save buttons do: onto another project's file only once
// Replace is chosen; otherwise the window stays (and the test back-end's close is never held, so no
// answer ends this process).
TEST(ProjectQuestions, TheCloseQuestionsSaveAsksBeforeReplacingAnotherFile) {
  const std::string dir = fresh_folder("close");
  const std::string one = dir + "/one.qx7";
  asked_app a;
  a.WriteProject(one, 320);
  a.SetName(one);
  a.SetWidth(400);
  const std::string kept = bytes_of(one);
  for (const char* then : {"cancel", "replace"}) {
    SCOPED_TRACE(then);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_TRUE(a.app->HoldClose(a.g));
    }
    ASSERT_NE(a.Question(), nullptr);
    EXPECT_EQ(a.Lines(), "The project has changes that are not saved.\nSave them before closing?\n");
    a.Answer("save");
    ASSERT_NE(a.Question(), nullptr);
    EXPECT_NE(a.app->GetAnswer("replace"), nullptr);
    a.Answer(then);
    EXPECT_EQ(a.Question(), nullptr);
  }
  EXPECT_NE(kept, bytes_of(one));
  EXPECT_EQ(saved_width(one), 400);
  EXPECT_FALSE(a.e->HasUnsavedChanges());
}

// ---- replacing a changed project --------------------------------------------------------------------------

// The ways a project is replaced from the window, each with what its question names and the project it
// leaves: the new empty one, the file reloaded, or the other project opened.
enum class leaves { empty, reloaded, other };
struct replacement {
  const char* way;
  std::string before;
  leaves result;
  std::function<void(asked_app&, const std::string& other)> go;
};

std::vector<replacement> replacements() {
  return {
      {"New", "starting a new project", leaves::empty,
       [](asked_app& a, const std::string&) { a.Press(a.e->GetProjectBar()->GetNewButton()); }},
      {"Reload", "reloading the project", leaves::reloaded,
       [](asked_app& a, const std::string&) { a.Press(a.e->GetProjectBar()->GetReloadButton()); }},
      {"the folder page", "opening \"other.qx7\"", leaves::other,
       [](asked_app& a, const std::string& other) {
         auto* folders = dynamic_cast<folderview*>(a.e->GetFolderView());
         ASSERT_NE(folders, nullptr);
         gadget* item = nullptr;
         {
           scopedlock lock(&a.g->GuiLock());
           item = folders->AddTreeItem(a.g, "folderitem", other.c_str());
         }
         ASSERT_NE(dynamic_cast<folderitem*>(item), nullptr);
         a.Hand(item);
       }},
      {"the Open tab", "opening \"other.qx7\"", leaves::other,
       [](asked_app& a, const std::string& other) {
         a.g->file_answers.push_back(other);
         a.Press(a.e->GetOpenButton());
       }},
      {"the project bar's name", "opening \"other.qx7\"", leaves::other,
       [](asked_app& a, const std::string& other) {
         a_ref file(A_REF_HERE);
         ASSERT_EQ(file.Construct("localfile", "other", 0, A_REF_HERE), K_OK);
         ASSERT_EQ(file.member->SetText(other.c_str()), K_OK);
         a.Hand(file.member);
       }},
  };
}

// The width of the project each replacement leaves when the file holds file_width.
int32_t width_left(leaves result, int32_t file_width) {
  return result == leaves::empty ? 720 : result == leaves::reloaded ? file_width : 640;
}

TEST(ProjectQuestions, ReplacingAProjectWithUnsavedChangesAsksSaveDiscardOrCancel) {
  const std::string dir = fresh_folder("replace");
  const std::string one = dir + "/one.qx7", other = dir + "/other.qx7";
  asked_app a;
  a.WriteProject(other, 640);
  for (const replacement& r : replacements()) {
    SCOPED_TRACE(r.way);
    a.WriteProject(one, 320);
    ASSERT_EQ(a.Load(one), K_OK);
    // Unchanged, it is replaced at once.
    r.go(a, other);
    EXPECT_EQ(a.Question(), nullptr);
    EXPECT_EQ(a.Width(), width_left(r.result, 320));
    // Changed: asked every time.
    for (const char* answer : {"cancel", "discard", "save"}) {
      SCOPED_TRACE(answer);
      ASSERT_EQ(a.Load(one), K_OK);
      a.SetWidth(400);
      MediaMixer* root = a.e->GetProjectRoot();
      r.go(a, other);
      ASSERT_NE(a.Question(), nullptr);
      EXPECT_EQ(a.Lines(), "The project has changes that are not saved.\nSave them before " + r.before + "?\n");
      EXPECT_EQ(a.e->GetProjectRoot(), root);  // nothing replaced while the question is up
      a.Answer(answer);
      EXPECT_EQ(a.Question(), nullptr);
      if (answer == std::string("cancel")) {
        // The project stays, with its changes.
        EXPECT_EQ(a.e->GetProjectRoot(), root);
        EXPECT_EQ(a.Width(), 400);
        EXPECT_TRUE(a.e->HasUnsavedChanges());
        EXPECT_EQ(saved_width(one), 320);
        continue;
      }
      const int32_t file_width = answer == std::string("save") ? 400 : 320;
      EXPECT_EQ(saved_width(one), file_width);
      EXPECT_NE(a.e->GetProjectRoot(), root);
      EXPECT_EQ(a.Width(), width_left(r.result, file_width));
      EXPECT_FALSE(a.e->HasUnsavedChanges());
      // Saved, it is loaded again for the next answer as it was.
      if (file_width != 320) a.WriteProject(one, 320);
    }
  }
}

// A question takes only the keys pressed while it is up. The Return that confirms a file chooser goes
// down in the chooser's window and comes up in the editor's, after the question it led to has come:
// that release, and the release of a key held down since before the question (its repeats included),
// answer nothing; a key pressed and let go over the question answers it. Each time the project, with
// its change, stays as it was until then, and its file keeps the saved version.
TEST(ProjectQuestions, AQuestionTakesOnlyTheKeysPressedWhileItIsUp) {
  const std::string dir = fresh_folder("keys");
  const std::string one = dir + "/one.qx7";
  asked_app a;
  a.WriteProject(one, 320);
  ASSERT_EQ(a.Load(one), K_OK);
  a.SetWidth(400);
  MediaMixer* root = a.e->GetProjectRoot();
  const std::string kept = bytes_of(one);
  auto open_asks = [&] {
    a.g->file_answers.push_back(one);
    a.Press(a.e->GetOpenButton());
    ASSERT_NE(a.Question(), nullptr);
    EXPECT_EQ(a.Lines(), "The project has changes that are not saved.\nSave them before opening \"one.qx7\"?\n");
  };
  auto still_asked = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_NE(a.Question(), nullptr);
    EXPECT_EQ(a.e->GetProjectRoot(), root);
    EXPECT_EQ(a.Width(), 400);
    EXPECT_EQ(bytes_of(one), kept);
  };
  ASSERT_NO_FATAL_FAILURE(open_asks());
  // The chooser's Return and Escape let go over the question, pressed elsewhere.
  for (int32_t key : {GE_KB_RETURN, GE_KB_KP_ENTER, GE_KB_ESC}) {
    a.Key(GE_KEYBOARD, key, true);
    still_asked(guievent_key_text(key) ? guievent_key_text(key) : "keypad enter");
  }
  // Escape pressed and let go: Cancel.
  a.Key(GE_KEYBOARD, GE_KB_ESC);
  EXPECT_EQ(a.Question(), nullptr);
  EXPECT_EQ(a.e->GetProjectRoot(), root);
  EXPECT_TRUE(a.e->HasUnsavedChanges());
  EXPECT_EQ(bytes_of(one), kept);

  // Return held down in the editor before the question comes, its repeats and its release over it.
  a.g->Play(ev(GE_KEYBOARD_DOWN, 1, 1, GE_KB_RETURN));
  ASSERT_NO_FATAL_FAILURE(open_asks());
  a.Key(GE_KEYBOARD_DOWN, GE_KB_RETURN);
  a.Key(GE_KEYBOARD_DOWN, GE_KB_RETURN);
  a.Key(GE_KEYBOARD, GE_KB_RETURN, true);
  still_asked("held Return");
  // Pressed again and let go: Save, and the file opens again as saved.
  a.Key(GE_KEYBOARD, GE_KB_RETURN);
  EXPECT_EQ(a.Question(), nullptr);
  EXPECT_EQ(saved_width(one), 400);
  EXPECT_NE(a.e->GetProjectRoot(), root);
  EXPECT_FALSE(a.e->HasUnsavedChanges());
}

// Return held down in the chooser's window, which answers at its press and goes: the editor's window
// never saw the key go down, and its repeats reach it over the question (as presses alone, or as a
// release and a press each while the key stays down, as X sends them), and its release too, or not
// (let go over another window). However many arrive, the question stays and the file keeps the saved
// version, also once the key is up; the next press and release answer it (Save). Each question's
// presented image is a full repaint.
TEST(ProjectQuestions, AKeyHeldDownBeforeTheQuestionCameAnswersNothing) {
  const std::string dir = fresh_folder("held");
  const std::string one = dir + "/one.qx7";
  const struct {
    const char* name;
    bool with_releases;  // each repeat a release and a press
    bool let_go_here;    // the release comes to the editor's window
  } ways[] = {{"repeats as presses", false, true},
              {"repeats as a release and a press", true, true},
              {"let go over another window", false, false}};
  asked_app a;
  a.g->window_keys = true;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    a.WriteProject(one, 320);
    ASSERT_EQ(a.Load(one), K_OK);
    a.SetWidth(400);
    const std::string kept = bytes_of(one);
    a.g->keys_down_now[GE_KB_RETURN] = true;
    a.g->file_answers.push_back(one);
    a.Press(a.e->GetOpenButton());
    ASSERT_NE(a.Question(), nullptr);
    a.g->Play(ev(GE_TICK, 1, 1));
    std::string detail;
    EXPECT_TRUE(a.g->ShownEqualsFullRepaint(&detail, kSuite, "held")) << detail;
    for (int repeat = 0; repeat < 40; repeat++) {
      if (way.with_releases) a.Key(GE_KEYBOARD, GE_KB_RETURN, true);
      a.Key(GE_KEYBOARD_DOWN, GE_KB_RETURN);
    }
    a.g->keys_down_now[GE_KB_RETURN] = false;
    if (way.let_go_here) a.Key(GE_KEYBOARD, GE_KB_RETURN, true);
    a.g->Play(ev(GE_TICK, 1, 1));
    ASSERT_NE(a.Question(), nullptr);
    EXPECT_EQ(a.Width(), 400);
    EXPECT_EQ(bytes_of(one), kept);
    // Pressed and let go over the question.
    a.g->keys_down_now[GE_KB_RETURN] = true;
    a.Key(GE_KEYBOARD_DOWN, GE_KB_RETURN);
    a.g->keys_down_now[GE_KB_RETURN] = false;
    a.Key(GE_KEYBOARD, GE_KB_RETURN, true);
    EXPECT_EQ(a.Question(), nullptr);
    EXPECT_EQ(saved_width(one), 400);
    EXPECT_FALSE(a.e->HasUnsavedChanges());
  }
}

// A name the Open tab's chooser answers that names no file, or names a folder, opens nothing and says
// why on the status line; the project stays as it was, and nothing is asked.
TEST(OpenTab, ANameThatCannotBeOpenedSaysWhyOnTheStatusLine) {
  const std::string dir = fresh_folder("refused");
  fs::create_directories(dir + "/folder.qx7");
  asked_app a;
  a.SetWidth(400);
  MediaMixer* root = a.e->GetProjectRoot();
  const struct {
    std::string name;
    const char* message;
    const char* reason;
  } refused[] = {
      {dir + "/none.qx7", "errwhileloading", "load_missing"},
      {dir + "/none.avi", "errcantopen", "load_missing"},
      {dir + "/none/p.qx7", "errwhileloading", "load_missing"},
      {dir, "errcantopen", "load_folder"},
      {dir + "/folder.qx7", "errwhileloading", "load_folder"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    a.g->file_answers.push_back(r.name);
    a.Press(a.e->GetOpenButton());
    EXPECT_EQ(a.Question(), nullptr);
    EXPECT_EQ(shown_status(a.e), quoted(r.message, r.name) + ": " + mmeditor_text(r.reason));
    EXPECT_EQ(a.e->GetProjectRoot(), root);
    EXPECT_EQ(a.Width(), 400);
  }
}

// A project that has no name yet is named by the save-file chooser when Save is chosen; a chooser
// cancelled saves nothing and keeps the project, with the project page in front.
TEST(ProjectQuestions, SaveAsksForANameWhenTheProjectHasNone) {
  const std::string dir = fresh_folder("unnamed");
  const std::string named = dir + "/named.qx7";
  asked_app a;
  ASSERT_EQ(a.Name(), "");
  for (const std::string& chosen : {std::string(), named}) {
    SCOPED_TRACE(chosen);
    a.SetWidth(400);
    MediaMixer* root = a.e->GetProjectRoot();
    a.Press(a.e->GetProjectBar()->GetNewButton());
    ASSERT_NE(a.Question(), nullptr);
    a.g->file_answers.push_back(chosen);
    a.Answer("save");
    EXPECT_TRUE(a.g->file_answers.empty());
    EXPECT_EQ(a.Question(), nullptr);
    if (chosen.empty()) {
      EXPECT_EQ(a.e->GetProjectRoot(), root);
      EXPECT_TRUE(a.e->HasUnsavedChanges());
      EXPECT_EQ(a.e->GetMainPages()->GetCurrentView(), a.e->GetProjectBar());
      EXPECT_FALSE(fs::exists(named));
    } else {
      EXPECT_EQ(saved_width(named), 400);
      EXPECT_EQ(a.Width(), 720);
      EXPECT_EQ(a.Name(), named);
    }
  }
}

// ---- a project just loaded ------------------------------------------------------------------------------

// Effects saved before they were ever rendered hold no frame size in the file; the first render gives
// them their parent's. That is no change: a project loaded and shown (at any time) is unchanged until
// the user changes it.
TEST(ProjectQuestions, AProjectJustLoadedAndRenderedHasNoUnsavedChanges) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("loaded");
  const std::string media = edtest::media_clip(dir + "/clip.avi", "red", 2);
  const std::string project = dir + "/effects.qx7";
  asked_app a;
  editoritem* top = a.e->GetProjectView()->GetProjectItem();
  std::vector<a_ref*> clips;
  {
    scopedlock lock(&a.g->GuiLock());
    // Two clips, one at 0 and one at 3 s, each with an effect on it, and one on the root.
    for (ticks at : {ticks{0}, 3 * kSecond}) {
      a_ref made(A_REF_HERE);
      ASSERT_EQ(made.Construct("dig_video", "clip", 0, A_REF_HERE), K_OK);
      auto* clip = dynamic_cast<timevanda*>(made.member);
      ASSERT_EQ(clip->SetMemberString("digfilename", media.c_str()), K_OK);
      ASSERT_EQ(clip->SetMemberLong("ContentLength", 2 * kSecond), K_OK);
      editoritem* item = top->AddObject(a.g, clip);
      ASSERT_NE(item, nullptr);
      ASSERT_EQ(clip->SetMemberLong("MixPoint", at), K_OK);
      ASSERT_NE(item->AddEffect(a.g, find_class("viff_blurr")), nullptr);
    }
    ASSERT_NE(top->AddEffect(a.g, find_class("viff_negrgb")), nullptr);
  }
  a.SetName(project);
  ASSERT_EQ(a.Save(), K_OK);
  ASSERT_EQ(a.Load(project), K_OK);
  for (ticks t : {ticks{0}, 3 * kSecond + kSecond / 2, ticks{0}}) {
    {
      scopedlock lock(&a.g->GuiLock());
      a.e->SetCurrentTime(t);
      a.e->SetNeedsRender();
    }
    a.Repaint();
    EXPECT_FALSE(a.e->HasUnsavedChanges()) << t;
  }
  {
    // Closing goes ahead without a question.
    scopedlock lock(&a.g->GuiLock());
    EXPECT_FALSE(a.app->HoldClose(a.g));
  }
  EXPECT_EQ(a.Question(), nullptr);
  // The clips' effects have their clips' frame size now (the root's has the root's).
  klist effects;
  a.e->GetProjectView()->FindAllOfClass(&effects, "editoritem");
  int sized = 0;
  for (editoritem* item : kitems<editoritem>(effects))
    if (timevanda* obj = item->GetItemObject(); obj && obj->IsType("QX7VideoEffect"))
      sized += obj->GetMemberInt("Width", 0) == 64 ? 1 : 0;
  EXPECT_EQ(sized, 2);
  // An edit counts.
  for (editoritem* item : kitems<editoritem>(effects))
    if (timevanda* obj = item->GetItemObject(); obj && obj->IsType("viff_blurr")) {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(obj->SetMemberLong("MixPoint", kSecond / 10), K_OK);
      break;
    }
  EXPECT_TRUE(a.e->HasUnsavedChanges());
}

}  // namespace
