// The file choosers of the program's real window under a private Xvfb, with each back-end, driven with
// real keys (XTEST) as a user types: over the selected name the user selects all and types a new name;
// the name chosen is the name typed: a relative name in the folder the chooser shows (never the
// program's working folder), an absolute one as it is, typed fast or slowly. Save-As ("..." on the
// Project page) saves the project there, the export page's "browse..." puts that path into its file box,
// and the Open tab opens it, or says on the status line why it cannot. The Return that confirms a
// chooser answers only the chooser, also held with the server repeating it: the question that follows
// waits for the user's own key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"
// After the fixture, which includes Xlib after gtest.
#include <X11/XKBlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::timeline_app;

// Where FLTK's 490 × 380 chooser has its OK button.
const std::vector<std::string> kOk = {"368", "356"};

std::string bytes_of(const std::string& path) {
  std::string bytes;
  return qx7test::read_file(path, &bytes) ? bytes : "<unreadable>";
}

// The status line's text: the key's text and the path in double quotes, with the reason after it.
std::string quoted(const char* key, const std::string& path, const char* reason = nullptr) {
  std::string text = std::string(mmeditor_text(key)) + " \"" + path + "\"";
  return reason ? text + ": " + mmeditor_text(reason) : text;
}

// The X server repeats a key held down as `xset r on` and `xset r rate <delay> <per_second>` have it,
// while this lives; its own repeat comes back after. ok() is false when the server would not.
class key_repeat {
 public:
  key_repeat(const std::string& display, unsigned delay_ms, unsigned per_second)
      : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_ || per_second == 0) return;
    XKeyboardState was{};
    XGetKeyboardControl(dpy_, &was);
    was_on_ = was.global_auto_repeat == AutoRepeatModeOn;
    had_rate_ = XkbGetAutoRepeatRate(dpy_, XkbUseCoreKbd, &was_delay_, &was_interval_);
    XAutoRepeatOn(dpy_);
    ok_ = XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, delay_ms, 1000 / per_second);
    unsigned delay = 0, interval = 0;
    ok_ = ok_ && XkbGetAutoRepeatRate(dpy_, XkbUseCoreKbd, &delay, &interval) && delay == delay_ms &&
          interval == 1000 / per_second;
    XSync(dpy_, False);
  }
  ~key_repeat() {
    if (!dpy_) return;
    if (had_rate_) XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, was_delay_, was_interval_);
    if (!was_on_) XAutoRepeatOff(dpy_);
    XCloseDisplay(dpy_);
  }
  key_repeat(const key_repeat&) = delete;
  key_repeat& operator=(const key_repeat&) = delete;
  bool ok() const { return ok_; }

 private:
  Display* dpy_;
  bool ok_ = false, was_on_ = true, had_rate_ = false;
  unsigned was_delay_ = 0, was_interval_ = 0;
};

class FileChooserWindow : public edwin::editor_window {
 protected:
  FileChooserWindow() : editor_window("mmeditor_file_chooser_window", {"ffmpeg"}) {}

  // A click in the window alone, at the middle of what the window shows of the part on the test
  // back-end's screen.
  void ClickInWindow(gadget* part) {
    ASSERT_NE(part, nullptr);
    const gfxrect r = timeline_app::Screen(part);
    ASSERT_LT(r.left, edwin::kWidth);
    MoveTo(Middle(gfxrect(r.left, r.top, std::min(r.right, edwin::kWidth), r.bottom)));
    std::this_thread::sleep_for(200ms);
    X({"click", "1"});
  }
  // The chooser of the title answered by the hand: its xdotool calls, each a point in the chooser and
  // what the hand does there (xdotool types every word after "type": what comes after typing is a call
  // of its own). The pointer goes to the point, and the call goes through XTEST as a user's keys and
  // clicks do, to the window under the pointer (the X server's focus follows the pointer here).
  // The hand is tried again until the chooser has left the screen (a hand that comes the moment the
  // chooser maps can come before it takes input; its keys select all first, so a second try types the
  // same name). False when the chooser never came or never went.
  bool Answer(const std::string& title, const std::vector<std::vector<std::string>>& hand) {
    const std::vector<std::string> search = {"xdotool", "search", "--onlyvisible", "--name", title};
    auto shown = [&] { return qx7test::run_x_tool(display_, search) == 0; };
    if (!poll_until([&] { return shown() || Ended(); }, 20ms, qx7test::hang_guard()) || !shown()) {
      ADD_FAILURE() << "no chooser \"" << title << "\" came";
      return false;
    }
    const bool gone = poll_until(
        [&] {
          for (const std::vector<std::string>& call : hand) {
            if (call.size() < 3) continue;
            std::vector<std::string> to = search;
            to.insert(to.end(), {"mousemove", "--window", "%1", call[0], call[1]});
            std::vector<std::string> does = {"xdotool"};
            does.insert(does.end(), call.begin() + 2, call.end());
            if (qx7test::run_x_tool(display_, to) == 0) (void)qx7test::run_x_tool(display_, does);
          }
          std::this_thread::sleep_for(300ms);
          return !shown() || Ended();
        },
        20ms, qx7test::hang_guard());
    if (!gone || shown()) ADD_FAILURE() << "the chooser \"" << title << "\" took no answer";
    return gone && !shown();
  }
  // The Open tab's chooser, in the window and on the test back-end (which answers `answer`), answered
  // by the hand in the window.
  bool OpenAnswered(timeline_app& ref, const std::string& answer, const std::vector<std::vector<std::string>>& hand) {
    ref.g->file_answers.push_back(answer);
    Click(ref, ref.editor()->GetOpenButton());
    if (HasFatalFailure()) return false;
    return Answer(std::string("^") + mmeditor_source_text("mmgt_opfil") + "$", hand);
  }
  // The chooser of the title answered with the name typed and Return held down as a hand holds it:
  // until the chooser has gone, then 1.5 s more with the pointer over the editor's window (the chooser
  // may have lain beside it), while the server repeats the key; let go there, and the pointer back at
  // rest. False when the chooser never came or never went.
  bool HeldReturnAnswers(const std::string& title, const std::string& typed) {
    const bool gone = Answer(title, {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", typed},
                                     {kOk[0], kOk[1], "keydown", "Return"}});
    MoveTo(gfxpoint(edwin::kWidth / 4, edwin::kHeight / 4));
    std::this_thread::sleep_for(1500ms);
    X({"keyup", "Return"});
    MoveTo(rest_);
    return gone;
  }
  // A key pressed and let go over the question's middle: in the window through XTEST (a typed letter
  // when the key is one), and on the test back-end as the events of those types and values.
  void KeyOverQuestion(timeline_app& ref, const std::string& key, const std::vector<std::pair<int32_t, int32_t>>& events) {
    gadget* question = ref.app->GetQuestion();
    ASSERT_NE(question, nullptr);
    const gfxpoint at = Middle(timeline_app::Screen(question));
    MoveTo(at);
    std::this_thread::sleep_for(200ms);
    X({"key", key});
    ref.g->Play(ev(GE_MOUSE_MOVE, at.x, at.y));
    for (const auto& [type, value] : events) ref.g->Play(ev(type, at.x, at.y, value));
    Rest(ref);
  }
};

TEST_P(FileChooserWindow, ANameTypedOverTheSelectedOneIsTheNameTypedInTheFolderShown) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  // The program runs in the test's working folder, which the choosers do not show.
  ASSERT_NE(fs::current_path(), fs::path(documents));
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  ASSERT_NE(AddSmallClip(ref, edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2)), nullptr);
  const std::string project = documents + "/chooser.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();
  const std::vector<std::string>& ok = kOk;

  // Save-As: the chooser shows the project's folder with its name selected; "mine.qx7" typed over it
  // and OK saves the project as <documents>/mine.qx7. Only the window is clicked: the test back-end
  // would save its own project there too.
  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), "project_bar")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickInWindow(bar->GetBrowseButton()));
  ASSERT_TRUE(Answer("^QX7 Project\\.$", {{ok[0], ok[1], "key", "ctrl+a", "type", "mine.qx7"}, {ok[0], ok[1], "click", "1"}}))
      << p.Output();
  const std::string saved = documents + "/mine.qx7";
  ASSERT_TRUE(poll_until([&] { return fs::is_regular_file(saved) || Ended(); }, 200ms, qx7test::hang_guard()) &&
              fs::is_regular_file(saved))
      << ProgramState(p, documents);
  a_ref root(A_REF_HERE);
  EXPECT_EQ(read_project_file(saved.c_str(), &root), K_OK);
  EXPECT_FALSE(fs::exists(fs::current_path() / "mine.qx7"));
  {
    scopedlock lock(&ref.g->GuiLock());
    bar->SetFileName(saved.c_str());
    bar->Invalidate(ref.g);
  }
  ref.Refresh();
  EXPECT_TRUE(Shows(ref, bar->GetFileNameBox(), "saved_as")) << p.Output();

  // The export page's browse...: a file typed into the file box (in a folder of a short name, so that
  // the box shows the whole path), then "out.avi" typed over the chooser's selected name and OK put
  // <that folder>/out.avi into the box (the test back-end's chooser answers that path).
  char short_folder[] = "/tmp/qx7fc.XXXXXX";
  ASSERT_NE(::mkdtemp(short_folder), nullptr);
  const std::string folder = short_folder;
  viewedititem* root_strip = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root_strip, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root_strip->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), folder + "/take.avi"));
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, page->GetBrowseButton(), "typed")) << p.Output();
  ref.g->file_answers.push_back(folder + "/out.avi");
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetBrowseButton()));
  const bool answered =
      Answer("^export$", {{ok[0], ok[1], "key", "ctrl+a", "type", "out.avi"}, {ok[0], ok[1], "click", "1"}});
  fs::remove_all(folder);
  ASSERT_TRUE(answered) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetFileBox(), "browsed")) << p.Output();
  SaveWindow("browsed");
  Close(p);
}

// A project whose path is longer than the window is wide (its folder named at length, as users name
// theirs): the project bar lays out the label, the name box, "...", Save and sp inside the window, as
// the test back-end does, the box taking the room left and showing the path from its start; clicked
// into and sent to the end, it shows the path's end with the caret. A long name typed into it and
// Save save the project there; "..." brings the chooser, and a name typed there saves it in the folder
// it shows, the project's.
TEST_P(FileChooserWindow, ALongProjectPathLeavesTheProjectBarsButtonsInTheWindow) {
  const std::string home = FreshHome("long");
  const std::string documents = home + "/Documents";
  const std::string folder =
      documents + "/a_folder_named_at_length_as_users_name_the_folders_of_their_holiday_clips/by_the_sea_that_summer";
  fs::create_directories(folder);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  ASSERT_NE(AddSmallClip(ref, edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2)), nullptr);
  const std::string project = folder + "/the_project_of_our_holiday_by_the_sea.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();

  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  stringbox* box = bar->GetFileNameBox();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  kstring name;
  ASSERT_EQ(bar->GetFileName(&name), K_OK);
  ASSERT_EQ(std::string(name.GetText()), project);
  int32_t need = 0;
  ASSERT_TRUE(box->GetNeededWidth(ref.g, &need));
  ASSERT_GT(need, edwin::kWidth);
  gadget* row = box->GetParentGadget();
  auto inside = [&](const char* step) {
    klist parts;
    row->ListChildGadgets(&parts);
    for (gadget* part : kitems<gadget>(parts)) {
      const gfxrect r = timeline_app::Screen(part);
      EXPECT_TRUE(r.left >= 0 && r.right <= edwin::kWidth && r.Width() > 0)
          << step << ": " << part->GetText() << " lies at " << r.left << " to " << r.right;
    }
  };
  inside("loaded");
  ASSERT_TRUE(Shows(ref, row, "long_path_bar")) << p.Output();
  SaveWindow("long_path_bar");

  // Clicked into and sent to its end: the path's end, with the caret.
  const gfxpoint at = Middle(timeline_app::Screen(box));
  MoveTo(at);
  X({"click", "1"});
  X({"key", "End"});
  ref.g->Play({ev(GE_MOUSE_MOVE, at.x, at.y), ev(GE_MOUSE_DOWN, at.x, at.y), ev(GE_MOUSE_UP, at.x, at.y),
               ev(GE_KEYBOARD_DOWN, at.x, at.y, GE_KB_END), ev(GE_KEYBOARD, at.x, at.y, GE_KB_END)});
  Rest(ref);
  ASSERT_GT(box->GetScroll(), 0);
  ASSERT_TRUE(Shows(ref, row, "long_path_end")) << p.Output();
  SaveWindow("long_path_end");
  X({"key", "Return"});
  ref.g->Play({ev(GE_KEYBOARD_DOWN, rest_.x, rest_.y, GE_KB_RETURN), ev(GE_KEYBOARD, rest_.x, rest_.y, GE_KB_RETURN)});

  // A long name typed, then Save (in the window alone: the test back-end would save too).
  const std::string typed = folder + "/saved_with_the_save_button_of_the_project_bar.qx7";
  ASSERT_NO_FATAL_FAILURE(Empty(ref, box));
  ASSERT_NO_FATAL_FAILURE(Type(ref, box, typed));
  Rest(ref);
  inside("typed");
  ASSERT_TRUE(Shows(ref, row, "long_path_typed")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickInWindow(bar->GetSaveButton()));
  ASSERT_TRUE(poll_until([&] { return fs::is_regular_file(typed) || Ended(); }, 200ms, qx7test::hang_guard()) &&
              fs::is_regular_file(typed))
      << ProgramState(p, documents);
  a_ref saved(A_REF_HERE);
  EXPECT_EQ(read_project_file(typed.c_str(), &saved), K_OK);

  // "...": the chooser shows the project's folder; a name typed there and OK save the project in it.
  const std::string chosen = folder + "/chosen.qx7";
  ASSERT_NO_FATAL_FAILURE(ClickInWindow(bar->GetBrowseButton()));
  ASSERT_TRUE(Answer("^QX7 Project\\.$", {{kOk[0], kOk[1], "key", "ctrl+a", "type", "chosen.qx7"}, {kOk[0], kOk[1], "click", "1"}}))
      << p.Output();
  ASSERT_TRUE(poll_until([&] { return fs::is_regular_file(chosen) || Ended(); }, 200ms, qx7test::hang_guard()) &&
              fs::is_regular_file(chosen))
      << ProgramState(p, documents);
  a_ref root(A_REF_HERE);
  EXPECT_EQ(read_project_file(chosen.c_str(), &root), K_OK);
  Close(p);
}

// Return in a chooser never answers the question that follows. The project p.qx7 loaded and a clip
// imported into it (opened through the Open tab, its name typed and Return pressed), not saved; the
// Open tab's chooser then given "projects/p.qx7" over the selected name and Return (held down until the
// chooser has gone, as a hand holds a key, and let go over the editor): the question about
// the import comes and waits, the file keeping the saved version. Escape pressed over it cancels; the
// next time ("p.qx7" typed in the projects folder the chooser then shows) "d" discards the import, and
// the project opens as it was saved.
TEST_P(FileChooserWindow, ReturnInAChooserLeavesTheQuestionItLeadsToForTheUsersOwnKey) {
  const std::string home = FreshHome("return");
  const std::string documents = home + "/Documents";
  fs::create_directories(documents + "/projects");
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  const std::string clip = edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2, true);
  ASSERT_NE(AddSmallClip(ref, clip), nullptr);
  const std::string project = documents + "/projects/p.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();

  // The clip opened on the import page (its name typed in the documents folder the chooser shows, and
  // Return), then imported: a change not saved.
  ASSERT_TRUE(OpenAnswered(ref, clip, {{kOk[0], kOk[1], "key", "ctrl+a", "type", "clip.avi"}, {kOk[0], kOk[1], "key", "Return"}}))
      << p.Output();
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "clip_opened")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 2u);
  ASSERT_TRUE(e->HasUnsavedChanges());
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "imported")) << p.Output();
  const std::string kept = bytes_of(project);
  ASSERT_EQ(SavedClips(project), 1);
  auto rewritten = [&] { return bytes_of(project) != kept; };

  for (const char* answer : {"Escape", "d"}) {
    SCOPED_TRACE(answer);
    // The project's name typed fast over the selected one, and Return: the question comes and stays.
    // The chooser shows the documents folder (the last file opened was the clip), then the projects
    // folder (the project was asked for).
    const std::string typed = answer[0] == 'E' ? "projects/p.qx7" : "p.qx7";
    // Return is held as a hand holds a key: the chooser answers at its press and leaves the screen,
    // and the key comes up over the editor.
    ASSERT_TRUE(OpenAnswered(ref, project,
                             {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", typed},
                              {kOk[0], kOk[1], "keydown", "Return"}}))
        << p.Output();
    X({"keyup", "Return"});
    ASSERT_NE(ref.app->GetQuestion(), nullptr);
    const std::string step = std::string("asked_") + (answer[0] == 'd' ? "again" : "first");
    ASSERT_TRUE(Shows(ref, ref.app->GetQuestion(), step, rewritten)) << ProgramState(p, documents);
    SaveWindow(step);
    ASSERT_EQ(bytes_of(project), kept);
    if (answer[0] == 'E') {
      // Escape pressed over it: Cancel, the import kept.
      ASSERT_NO_FATAL_FAILURE(
          KeyOverQuestion(ref, "Escape", {{GE_KEYBOARD_DOWN, GE_KB_ESC}, {GE_KEYBOARD, GE_KB_ESC}}));
      ASSERT_EQ(ref.app->GetQuestion(), nullptr);
      ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 2u);
      // (Shown once the program has taken Escape, which came after the Return let go.)
      ASSERT_TRUE(Shows(ref, e->GetProjectView(), "cancelled", rewritten)) << ProgramState(p, documents);
    } else {
      // "d" typed over it: Discard, the project opened from its file as it was saved.
      ASSERT_NO_FATAL_FAILURE(KeyOverQuestion(ref, "d", {{GE_ASCII_CHAR, 'd'}}));
      ASSERT_EQ(ref.app->GetQuestion(), nullptr);
      ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
      ASSERT_TRUE(Shows(ref, e->GetProjectView(), "discarded", rewritten)) << ProgramState(p, documents);
      ASSERT_TRUE(Shows(ref, e->GetStatusBar(), "reopened")) << p.Output();
      SaveWindow("reopened");
    }
    EXPECT_EQ(bytes_of(project), kept);
  }
  Close(p);
}

// Return held down in a chooser for 1.5 s, the server repeating it (after 200 ms, 30 times a second),
// as a hand holds a key: the chooser answers at its press and goes, and the repeats and the release come
// to the editor's window under the pointer, which never saw the key go down. The question the choice
// leads to stays, however many came, and nothing is written; one Return pressed and let go over it
// answers it. The project's own file opened again through the Open tab over an import not saved:
// "Save them before opening ...?" stays and the file keeps its bytes; Return saves the import, and the
// project opens as saved. Save-As onto another project's file: the Replace question stays, that file
// keeps its bytes, and Return cancels.
TEST_P(FileChooserWindow, AReturnHeldInAChooserAnswersNoQuestionHoweverLongItRepeats) {
  const std::string home = FreshHome("held");
  const std::string documents = home + "/Documents";
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  const std::string clip = edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2, true);
  ASSERT_NE(AddSmallClip(ref, clip), nullptr);
  const std::string project = documents + "/p.qx7";
  const std::string other = documents + "/other.qx7";
  ASSERT_EQ(write_project_file(other.c_str(), timeline_app::Item(ref.top)), K_OK);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();

  // The clip opened on the import page (OK clicked) and imported: a change not saved.
  ASSERT_TRUE(OpenAnswered(ref, clip,
                           {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", clip},
                            {kOk[0], kOk[1], "click", "1"}}))
      << p.Output();
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "clip_opened")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 2u);
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "imported")) << p.Output();
  const key_repeat repeat(display_, 200, 30);
  ASSERT_TRUE(repeat.ok());

  // The question is up in the window as on the test back-end, whose presented image is a full repaint
  // (the looks end early once the file is written).
  auto stays = [&](const std::string& step, const std::string& file, const std::string& kept) {
    ASSERT_NE(ref.app->GetQuestion(), nullptr);
    std::string detail;
    EXPECT_TRUE(ref.g->ShownEqualsFullRepaint(&detail, "mmeditor_file_chooser_window", step + "_" + GetParam()))
        << detail;
    ASSERT_TRUE(Shows(ref, ref.app->GetQuestion(), step, [&] { return bytes_of(file) != kept; }))
        << ProgramState(p, documents);
    SaveWindow(step);
    ASSERT_EQ(bytes_of(file), kept);
  };
  // One Return pressed and let go over the question's middle, in the window alone (what it answered
  // shows next), the pointer then back at rest.
  auto answer_with_return = [&] {
    MoveTo(Middle(timeline_app::Screen(ref.app->GetQuestion())));
    std::this_thread::sleep_for(200ms);
    X({"key", "Return"});
    Rest(ref);
  };

  // The project's file through the Open tab: asked about the import, nothing written while Return is held.
  const std::string kept = bytes_of(project);
  ref.g->file_answers.push_back(project);
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetOpenButton()));
  ASSERT_TRUE(HeldReturnAnswers(std::string("^") + mmeditor_source_text("mmgt_opfil") + "$", project)) << p.Output();
  ASSERT_NO_FATAL_FAILURE(stays("held_open", project, kept));
  // Return: Save; the import is written and the project opens as saved (the test back-end opens that
  // file too, as Discard opens it, and the two go on alike).
  ASSERT_NO_FATAL_FAILURE(answer_with_return());
  ASSERT_TRUE(poll_until([&] { return SavedClips(project) == 2 || Ended(); }, 200ms, qx7test::hang_guard()) &&
              SavedClips(project) == 2)
      << ProgramState(p, documents);
  {
    scopedlock lock(&ref.g->GuiLock());
    ref.app->Input(ref.app->GetAnswer("discard"));
  }
  ref.Refresh();
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);
  ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 2u);
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "opened_as_saved")) << ProgramState(p, documents);

  // Save-As onto the other project's file: asked whether to replace it, nothing written while Return is
  // held; Return cancels in both.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  MMProject* bar = e->GetProjectBar();
  ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), "project_bar")) << p.Output();
  const std::string other_kept = bytes_of(other);
  ref.g->file_answers.push_back(other);
  ASSERT_NO_FATAL_FAILURE(Click(ref, bar->GetBrowseButton()));
  ASSERT_TRUE(HeldReturnAnswers("^QX7 Project\\.$", other)) << p.Output();
  ASSERT_NO_FATAL_FAILURE(stays("held_replace", other, other_kept));
  ASSERT_NO_FATAL_FAILURE(answer_with_return());
  {
    scopedlock lock(&ref.g->GuiLock());
    ref.app->Input(ref.app->GetAnswer("cancel"));
  }
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "cancelled_replace")) << ProgramState(p, documents);
  EXPECT_EQ(bytes_of(other), other_kept);
  Close(p);
}

// A name starting with "/" is that path in every chooser, typed fast or slowly (the chooser shows
// another folder each time). The Open tab opens a clip by its absolute name and OK, and a project by its absolute name
// and Return; a name of no file and the name of a folder say so on the status line (the chooser coming
// back at the last file opened); Save-As saves the project at the absolute path typed, and at a name
// in the home folder typed with "~/"; the export page's browse... puts the absolute path into its box.
TEST_P(FileChooserWindow, AnAbsoluteNameTypedInAChooserIsThatPathAndANameThatCannotOpenSaysWhy) {
  const std::string home = FreshHome("absolute");
  const std::string documents = home + "/Documents";
  const std::string elsewhere = home + "/elsewhere";
  fs::create_directories(elsewhere);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  ASSERT_NE(AddSmallClip(ref, edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2)), nullptr);
  fs::create_directories(home + "/projects");
  fs::create_directories(home + "/saved");
  const std::string other = home + "/projects/p.qx7";
  ASSERT_EQ(write_project_file(other.c_str(), timeline_app::Item(ref.top)), K_OK);
  const std::string project = documents + "/chooser.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  const std::string clip = edtest::media_clip(elsewhere + "/clip.avi", "0xc05030", 2, true);
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();

  // The clip by its absolute name typed fast, and OK: the import page opens it.
  ASSERT_TRUE(OpenAnswered(ref, clip, {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", clip}, {kOk[0], kOk[1], "click", "1"}}))
      << p.Output();
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "clip_opened")) << p.Output();
  // The project by its absolute name typed slowly, and Return: it opens.
  ASSERT_TRUE(OpenAnswered(ref, other, {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "120", other}, {kOk[0], kOk[1], "key", "Return"}}))
      << p.Output();
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);
  ASSERT_EQ(edtest::shown_status(e), quoted("done", other));
  ASSERT_TRUE(Shows(ref, e->GetStatusBar(), "project_opened")) << p.Output();
  ASSERT_TRUE(Shows(ref, ref.line, "project_opened_time_line")) << p.Output();
  SaveWindow("project_opened");
  // A name of no file, and a folder's, with OK: the status line says why each was not opened.
  const struct {
    std::string name;
    std::string status;
  } refused[] = {
      {elsewhere + "/none.qx7", quoted("errwhileloading", elsewhere + "/none.qx7", "load_missing")},
      {elsewhere, quoted("errcantopen", elsewhere, "load_folder")},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(OpenAnswered(ref, r.name, {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", r.name}, {kOk[0], kOk[1], "click", "1"}}))
        << p.Output();
    ASSERT_EQ(edtest::shown_status(e), r.status);
    const std::string step = r.name == elsewhere ? "refused_folder" : "refused_missing";
    ASSERT_TRUE(Shows(ref, e->GetStatusBar(), step)) << p.Output();
    SaveWindow(step);
  }

  // Save-As: an absolute name typed fast over the selected one, and a name typed with "~/", each with
  // OK, save the project there (only the window is clicked: the test back-end would save too).
  MMProject* bar = e->GetProjectBar();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  for (const auto& [typed, saved] : {std::pair<std::string, std::string>{home + "/saved/mine.qx7", home + "/saved/mine.qx7"},
                                     std::pair<std::string, std::string>{"~/tilde.qx7", home + "/tilde.qx7"}}) {
    SCOPED_TRACE(typed);
    ASSERT_NO_FATAL_FAILURE(ClickInWindow(bar->GetBrowseButton()));
    ASSERT_TRUE(Answer("^QX7 Project\\.$", {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "0", typed}, {kOk[0], kOk[1], "click", "1"}}))
        << p.Output();
    ASSERT_TRUE(poll_until([&] { return fs::is_regular_file(saved) || Ended(); }, 200ms, qx7test::hang_guard()) &&
                fs::is_regular_file(saved))
        << ProgramState(p, home);
    a_ref root(A_REF_HERE);
    EXPECT_EQ(read_project_file(saved.c_str(), &root), K_OK);
    // The test back-end's bar names it too, as the window's does.
    {
      scopedlock lock(&ref.g->GuiLock());
      bar->SetFileName(saved.c_str());
      bar->Invalidate(ref.g);
    }
    ref.Refresh();
    ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), typed[0] == '~' ? "saved_home" : "saved_absolute")) << p.Output();
  }

  // The export page's browse...: the absolute name typed slowly goes into the file box as it is.
  viewedititem* root_strip = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root_strip, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root_strip->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();
  char short_folder[] = "/tmp/qx7fa.XXXXXX";
  ASSERT_NE(::mkdtemp(short_folder), nullptr);
  const std::string out = std::string(short_folder) + "/out.avi";
  ref.g->file_answers.push_back(out);
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetBrowseButton()));
  const bool answered =
      Answer("^export$", {{kOk[0], kOk[1], "key", "ctrl+a", "type", "--delay", "120", out}, {kOk[0], kOk[1], "click", "1"}});
  fs::remove_all(short_folder);
  ASSERT_TRUE(answered) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetFileBox(), "browsed")) << p.Output();
  SaveWindow("browsed");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, FileChooserWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
