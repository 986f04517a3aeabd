// The set-up the editor's real-window tests share: a private Xvfb for the suite, the program started
// as scripts/run.sh starts it (a fresh HOME, the file first, then the back-end when it is not the
// default one), xdotool for the user's hands, and a test back-end of the same size (timeline_app) that
// goes the same way to say where each part lies and what it shows there.
#pragma once
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace edwin {

using namespace std::chrono_literals;
using tltest::timeline_app;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
// Where the program puts its window on the 1280 × 1024 screen, and its size.
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;

// Four timed values of an item, each with whether it has a key at content time 0.
struct keyed_values {
  double value[4] = {-1, -1, -1, -1};
  bool keyed[4] = {};
};

// Parameterised by the back-end's class name ("guiwin", "guifltk").
class editor_window : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  // The suite's output folder and the outside tools its test needs besides xdotool.
  editor_window(const char* suite, std::vector<const char*> tools) : suite_(suite), tools_(std::move(tools)) {}

  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    tools_.push_back("xdotool");
    for (const char* tool : tools_)
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    // The program's font modules, so that both screens draw the same text.
    edtest::setup_with_program_fonts();
    // The test process has two playback devices of its own besides the file device; the program under
    // Xvfb has the file device only. The player's device chooser takes room only from two devices on,
    // so the test back-end lays the player's tool bar out as the program does only without them.
    satest::setup();
    for (const char* name : {"test A", "test B"})
      if (audiodevice* d = satest::test_device(name)) d->can_play.store(false);
  }
  void TearDown() override {
    for (const char* name : {"test A", "test B"})
      if (audiodevice* d = satest::test_device(name)) d->can_play.store(true);
    xvfb_suite::TearDown();
  }

  const char* Backend() const { return GetParam(); }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  // The test's own HOME, emptied, with its documents folder. A suite with more than one test names each
  // further test's home by a tag: ctest runs the tests side by side, and one emptying a home another
  // program is reading from leaves that program without its file.
  std::string FreshHome(const std::string& tag = "") const {
    const std::string home = qx7test::output_dir(suite_) + "/" + (tag.empty() ? "" : tag + "_") + GetParam();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/Documents");
    return home;
  }
  // The test back-end's own documents folder (its kernel's home, which stays from one run of the test
  // to the next) without the file of that name, as the program's fresh home is: a file an earlier run
  // saved there would have the test back-end ask before it saves over it, where the program asks
  // nothing, and the two screens would part. The file's path there.
  static std::string OwnDocumentsWithout(const std::string& name) {
    kstring own;
    EXPECT_EQ(kernel_info_text(13, &own), K_OK);
    std::string path = own.GetText();
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    std::filesystem::remove(path);
    return path;
  }
  // The program's arguments as scripts/run.sh passes them: the file first (the words after an option
  // are the option's), then the back-end when it is not the default one. The house sheet is named, as
  // the first start's copy of it beside the program outlives a change of the sheet in the build folder.
  std::vector<std::string> Args(const std::string& file) const {
    std::vector<std::string> args = {file, "-skin", qx7test::binary_dir() + "/skin/qx7/house/default.ini"};
    if (!IsGuiwin()) args.insert(args.end(), {"-gui", GetParam()});
    return args;
  }

  // The program started with the file and its window found, the pointer resting beside the window
  // (where the test back-end's pointer rests too). Null when it did not come up (the test has
  // then failed).
  std::unique_ptr<qx7test::program> Start(timeline_app& ref, const std::string& home, const std::string& file,
                                          std::vector<std::string> env = {}) {
    {
      // The look the program's first start gives the editor: its house sheet.
      scopedlock lock(&ref.g->GuiLock());
      EXPECT_EQ(ref.app->LoadSkin((qx7test::binary_dir() + "/skin/qx7/house/default.ini").c_str()), K_OK);
      ref.g->DamageAll();
    }
    MoveTo(rest_);
    env.insert(env.begin(), "DISPLAY=" + display_);
    auto p = std::make_unique<qx7test::program>(home, env, Args(file));
    running_ = p.get();
    EXPECT_TRUE(p->started());
    if (!p->started()) return nullptr;
    window_ = qx7test::find_window(display_, kTitle, *p, qx7test::hang_guard());
    EXPECT_NE(window_, 0u) << p->Output();
    if (window_ == 0) return nullptr;
    // The program learns where the pointer is from a move it sees.
    std::this_thread::sleep_for(500ms);
    for (int dx : {1, 0}) MoveTo(gfxpoint(rest_.x + dx, rest_.y));
    ref.g->Play(gtest_testgui::ev(GE_MOUSE_MOVE, rest_.x, rest_.y));
    return p;
  }
  // The window closed as a window manager closes it; the program ends with its normal status. A
  // program whose project has changes the test did not save asks first: its changes are discarded
  // (the question's first letter, typed over the question in the window's middle).
  void Close(qx7test::program& p) {
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(qx7test::send_delete_window(display_, window_));
    if (p.Wait(std::chrono::seconds(3)) < 0) {
      MoveTo(gfxpoint(kWidth / 2, kHeight / 2));
      std::this_thread::sleep_for(200ms);
      if (p.Wait(std::chrono::seconds(0)) < 0) X({"type", "d"});
    }
    EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << p.Output();
    window_ = 0;
    running_ = nullptr;
  }

  // One xdotool call: a call that fails fails the test, and a hand that failed once does nothing more
  // (the test's own steps go on after a helper's failed assertion; the waits below end at once then).
  void X(const std::vector<std::string>& args) {
    if (HasFatalFailure()) return;
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  }
  void MoveTo(const gfxpoint& p) { X({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y)}); }
  // Writes the test back-end's project to path and loads it there as the program will load it, laid
  // out; false when either fails.
  static bool LoadAsTheProgramWill(timeline_app& ref, const std::string& path) {
    if (write_project_file(path.c_str(), timeline_app::Item(ref.top)) != K_OK) return false;
    kresult loaded = K_FAIL;
    {
      scopedlock lock(&ref.g->GuiLock());
      loaded = ref.editor()->LoadProject(path.c_str());
    }
    ref.Refresh();
    return loaded == K_OK;
  }
  // The test back-end's project: one 64 × 48 clip of the media, with its video, from 0 for 2 s under a
  // root of its size. The clip's entry, or null when any step fails.
  static editoritem* AddSmallClip(timeline_app& ref, const std::string& media) {
    editoritem* entry = ref.AddClip(ref.top, "dig_video", media, 0, 2 * tltest::kSecond);
    timevanda* root = timeline_app::Item(ref.top);
    if (!entry || timeline_app::Item(entry)->SetMuteVideo(false) != K_OK || root->SetMemberInt("Width", 64) != K_OK ||
        root->SetMemberInt("Height", 48) != K_OK)
      return nullptr;
    return entry;
  }
  // The named values of item into out: false when the item lacks one.
  static bool ReadKeyedValues(timevanda* item, const char* const (&names)[4], keyed_values* out) {
    for (int i = 0; item && i < 4; i++) {
      auto* f = dynamic_cast<i_float*>(item->FindTimedProperty(names[i]));
      auto* p = dynamic_cast<primitive*>(item->FindTimedProperty(names[i]));
      if (!f || !p) return false;
      out->value[i] = f->GetValueAt(0);
      out->keyed[i] = p->HasKeyAt(0);
    }
    return item != nullptr;
  }
  // The same values of an item of the project saved at path: the root's first child, and below it the
  // first child `below` times more (it must be of class type when one is named). False when the file
  // cannot be read or the item is not there.
  static bool ReadSavedKeyedValues(const std::string& path, int below, const char* type, const char* const (&names)[4],
                                   keyed_values* out) {
    a_ref root(A_REF_HERE);
    if (read_project_file(path.c_str(), &root) != K_OK) return false;
    auto* item = dynamic_cast<timevanda*>(root.member);
    for (int step = 0; item && step <= below; step++) {
      klist list;
      object** items = nullptr;
      int32_t n = 0;
      item = item->ListChildren(&list, &items, &n, nullptr) == K_OK && n > 0 ? dynamic_cast<timevanda*>(items[0]) : nullptr;
    }
    if (!item || (type && !item->IsType(type))) return false;
    return ReadKeyedValues(item, names, out);
  }
  // The program started with a project of one clip whose opacity is keyed at 0.5, the test back-end
  // given the same project: the program, or null (the test has then failed).
  std::unique_ptr<qx7test::program> StartWithAClip(timeline_app& ref, const std::string& home) {
    const std::string documents = home + "/Documents";
    const std::string media = edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2);
    editoritem* entry = ref.AddClip(ref.top, "dig_video", media, 0, 2 * tltest::kSecond);
    if (!entry || timeline_app::Item(entry)->SetKeyframe(0, "qx7_OutputOpacity", 0.5) != K_OK ||
        !LoadAsTheProgramWill(ref, documents + "/clip.qx7")) {
      ADD_FAILURE() << "the project was not made";
      return nullptr;
    }
    return Start(ref, home, documents + "/clip.qx7");
  }
  // The project's one clip taken out of it with the delete key over its item's text, in the window and
  // on the test back-end: a change the project file does not have.
  void RemoveTheClip(timeline_app& ref) {
    std::vector<editoritem*> clips = edtest::child_items(ref.editor()->GetProjectView()->GetProjectItem());
    ASSERT_EQ(clips.size(), 1u);
    const gfxpoint at = Middle(timeline_app::Screen(clips[0]->GetInfo()));
    MoveTo(at);
    std::this_thread::sleep_for(200ms);
    X({"key", "Delete"});
    ref.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, at.x, at.y), gtest_testgui::ev(GE_KEYBOARD_DOWN, at.x, at.y, GE_KB_DEL),
                 gtest_testgui::ev(GE_KEYBOARD, at.x, at.y, GE_KB_DEL)});
    Rest(ref);
    ASSERT_TRUE(edtest::child_items(ref.editor()->GetProjectView()->GetProjectItem()).empty());
    ASSERT_TRUE(ref.editor()->HasUnsavedChanges());
  }
  // The number of items the project file at path holds below its root, or -1 when it cannot be read
  // (a root without children lists none: K_EMPTY).
  static int SavedClips(const std::string& path) {
    a_ref root(A_REF_HERE);
    const kresult rr = read_project_file(path.c_str(), &root);
    auto* mixer = rr == K_OK ? dynamic_cast<timevanda*>(root.member) : nullptr;
    klist list;
    object** items = nullptr;
    int32_t n = 0;
    const kresult lr = mixer ? mixer->ListChildren(&list, &items, &n, nullptr) : K_FAIL;
    return mixer && (lr == K_OK || lr == K_EMPTY) ? n : -1;
  }
  // The test back-end's import page once it has the file open and its import button is enabled.
  static bool ImportReady(timeline_app& ref) {
    mmeditor* e = ref.editor();
    MMImport* import = e->GetImportView();
    return poll_until(
        [&] {
          ref.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
          scopedlock lock(&ref.g->GuiLock());
          return import->IsMediaReady() && import->HasAudio() && !import->IsBusy() &&
                 import->AppliedCount() == import->OpenedCount() && import->CurrentVideoDig() != nullptr &&
                 e->GetImportButton()->IsEnabled();
        },
        20ms, qx7test::hang_guard());
  }
  // The last placed strip whose item passes the test, or null.
  template <typename Test>
  static viewedititem* FindStrip(timeline_app& ref, Test&& test) {
    viewedititem* found = nullptr;
    for (viewedititem* s : kitems<viewedititem>(ref.line->PlacedStrips()))
      if (s->GetItem() && test(s)) found = s;
    return found;
  }
  static gfxpoint Middle(const gfxrect& r) { return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // On the test back-end: the page of the last placed clip's strip (an item with a time parent) opened
  // by the strip's show button of that name, as a click does; the strip (null, the test failed, when
  // there is none), and the button's place on the screen in *button.
  static viewedititem* OpenClipPage(timeline_app& ref, const char* show_button, gfxrect* button) {
    viewedititem* strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->GetTimeParent() != nullptr; });
    if (!strip) {
      ADD_FAILURE() << "no clip strip";
      return nullptr;
    }
    *button = timeline_app::Screen(strip->GetShowButton(show_button));
    const gfxpoint at = Middle(*button);
    ref.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, at.x, at.y), gtest_testgui::ev(GE_MOUSE_DOWN, at.x, at.y),
                 gtest_testgui::ev(GE_MOUSE_UP, at.x, at.y)});
    ref.Refresh();
    return strip;
  }
  // A click at the part's middle, in the window and on the test back-end; then the pointer goes back
  // to rest, as a user's hand moves on (a pointer left there would cover the part with itself and its
  // tooltip in the window).
  void Click(timeline_app& ref, gadget* part, bool then_rest = true) {
    ASSERT_NE(part, nullptr);
    const gfxpoint at = Middle(timeline_app::Screen(part));
    MoveTo(at);
    // A hand stops before it presses: the program has seen the pointer arrive.
    std::this_thread::sleep_for(200ms);
    X({"click", "1"});
    ref.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, at.x, at.y), gtest_testgui::ev(GE_MOUSE_DOWN, at.x, at.y),
                 gtest_testgui::ev(GE_MOUSE_UP, at.x, at.y)});
    if (then_rest) Rest(ref);
  }
  // A click in the window alone, at the part's middle on the test back-end's screen.
  void ClickInWindow(gadget* part) {
    ASSERT_NE(part, nullptr);
    MoveTo(Middle(timeline_app::Screen(part)));
    std::this_thread::sleep_for(200ms);
    X({"click", "1"});
  }
  // A click near the left end of a folder item's text, in the window and on the test back-end: the
  // program's folder names may be longer or shorter than the test back-end's (the documents folder is
  // named differently), its rows lie alike.
  void ClickText(timeline_app& ref, gadget* info) {
    ASSERT_NE(info, nullptr);
    const gfxrect r = timeline_app::Screen(info);
    const gfxpoint at(r.left + 6, (r.top + r.bottom) / 2);
    MoveTo(at);
    std::this_thread::sleep_for(200ms);
    X({"click", "1"});
    ref.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, at.x, at.y), gtest_testgui::ev(GE_MOUSE_DOWN, at.x, at.y),
                 gtest_testgui::ev(GE_MOUSE_UP, at.x, at.y)});
    Rest(ref);
  }
  // The folder page brought to the front and its first root, the documents folder, opened by a click
  // (in the window and on the test back-end): that root, or null (the test has then failed).
  folderitem* OpenDocuments(timeline_app& ref) {
    Click(ref, ref.editor()->GetMainPages()->GetTabs()->FindChild("folderview"));
    auto* folders = dynamic_cast<folderview*>(ref.editor()->GetFolderView());
    std::vector<folderitem*> roots;
    if (HasFatalFailure() || !folders || folders->GetContent()->ChildrenOfClass(&roots, "folderitem") != K_OK ||
        roots.empty()) {
      ADD_FAILURE() << "no folder page with its documents folder";
      return nullptr;
    }
    ClickText(ref, roots[0]->GetInfo());
    return HasFatalFailure() ? nullptr : roots[0];
  }
  // The folder item of the name among the item's children, or null.
  static folderitem* ChildNamed(treeitem* item, const std::string& name) {
    std::vector<folderitem*> children;
    if (item && item->GetChildItems(&children) == K_OK)
      for (folderitem* c : children)
        if (c->GetNamePart() == name) return c;
    return nullptr;
  }
  // The pointer back at rest in both, off the part a test looks at next (the window draws the
  // pointer and, after a while over a gadget, its tooltip).
  void Rest(timeline_app& ref) {
    MoveTo(rest_);
    ref.g->Play(gtest_testgui::ev(GE_MOUSE_MOVE, rest_.x, rest_.y));
  }
  // A drag with the left button from a over mid to b, in the window and on the test back-end.
  void Drag(timeline_app& ref, const gfxpoint& a, const gfxpoint& mid, const gfxpoint& b) {
    MoveTo(a);
    X({"mousedown", "1"});
    MoveTo(mid);
    MoveTo(b);
    X({"mouseup", "1"});
    ref.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, a.x, a.y), gtest_testgui::ev(GE_MOUSE_DOWN, a.x, a.y),
                 gtest_testgui::ev(GE_MOUSE_MOVE, mid.x, mid.y), gtest_testgui::ev(GE_MOUSE_MOVE, b.x, b.y),
                 gtest_testgui::ev(GE_MOUSE_UP, b.x, b.y)});
  }

  // The box's text replaced by a user: a click into it, the old text deleted, the new one typed and
  // ended by Return. The test back-end's box gets the same text.
  void Type(timeline_app& ref, stringbox* box, const std::string& text) {
    ASSERT_NE(box, nullptr);
    MoveTo(Middle(timeline_app::Screen(box)));
    X({"click", "1"});
    X({"key", "End"});
    X({"key", "--repeat", "40", "BackSpace"});
    X({"type", text});
    X({"key", "Return"});
    {
      scopedlock lock(&ref.g->GuiLock());
      ASSERT_EQ(box->SetBoxText(text.c_str()), K_OK);
      box->Invalidate(ref.g);
    }
    ref.Settle();
  }
  // The box emptied by a user, in the window and on the test back-end: a click into what the window
  // shows of it, then End and BackSpace once for each character it holds (and once more), then Return;
  // the window then shows it as empty as the test back-end's box, at the width it had. Each BackSpace follows an End, never
  // another BackSpace: FLTK takes a release and the next press of the same key that an overloaded X
  // server stamps with the same time for an auto-repeat, and a key that counts on its release would
  // be lost (End on a box whose caret is at its end changes nothing).
  void Empty(timeline_app& ref, stringbox* box) {
    ASSERT_NE(box, nullptr);
    kstring text;
    ASSERT_EQ(box->GetText(&text), K_OK);
    const gfxrect whole = timeline_app::Screen(box);
    const gfxrect shown(std::max(whole.left, 0), std::max(whole.top, 0), std::min(whole.right, kWidth),
                        std::min(whole.bottom, kHeight));
    ASSERT_TRUE(shown.Width() > 0 && shown.Height() > 0) << "the box lies outside the window";
    MoveTo(Middle(shown));
    X({"click", "1"});
    std::vector<std::string> keys = {"key"};
    for (int32_t i = 0; i <= text.GetLength(); i++) keys.insert(keys.end(), {"End", "BackSpace"});
    X(keys);
    X({"key", "Return"});
    {
      scopedlock lock(&ref.g->GuiLock());
      ASSERT_EQ(box->SetBoxText(""), K_OK);
      box->Invalidate(ref.g);
    }
    ref.Settle();  // laid out as it was: an edit changes the text, not the row
    Rest(ref);
    ASSERT_TRUE(Shows(ref, box, "emptied"));
  }
  // The test back-end's GUI thread until the progress page asks its question.
  static bool Asking(timeline_app& ref, MMProgress* page) {
    return poll_until(
        [&] {
          ref.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
          return page->GetState() == job_channel::kPrompting && ref.editor()->Jobs().Channel().IsPromptShown();
        },
        5ms, qx7test::hang_guard());
  }
  // The codec choice of the progress page's question, or null.
  static choice* CodecChoice(MMProgress* page) {
    klist found;
    return page->GetUserRow() && page->GetUserRow()->FindAllOfClass(&found, "choice") > 0
               ? kitem<choice>(found.Items()[0])
               : nullptr;
  }
  // The test back-end's job let to end, each further question answered as asked: its pages are then
  // as the program's once the program's job has ended.
  static bool JobEnded(timeline_app& ref, MMProgress* page) {
    const bool ended = poll_until(
        [&] {
          if (page->GetState() == job_channel::kPrompting && ref.editor()->Jobs().Channel().IsPromptShown()) {
            scopedlock lock(&ref.g->GuiLock());
            page->Input(page->GetEnterButton());
          }
          ref.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
          return !ref.editor()->IsJobRunning() && page->GetState() == job_channel::kFinished;
        },
        5ms, qx7test::hang_guard());
    // The job may have said its last words after the tick that found it running: one more tick shows them.
    if (ended) ref.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
    return ended;
  }
  // What a wait that ran out can tell of the program: its exit status once it has ended; while it runs,
  // its window title (a job shows its percentage there) and the files below folder with their sizes (a
  // file still under its temporary name is being written).
  std::string ProgramState(qx7test::program& p, const std::string& folder) {
    std::string text;
    const int status = p.Wait(0s);
    if (status >= 0) {
      text = "the program ended with status " + std::to_string(status) +
             (status >= 1000 ? " (signal " + std::to_string(status - 1000) + ")" : "");
    } else {
      std::string title;
      qx7test::run_x_tool(display_, {"xdotool", "getwindowname", std::to_string(window_)}, &title);
      text = "the program runs, its window titled \"" + title.substr(0, title.find('\n')) + "\"";
    }
    text += "; below " + folder + ":";
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec))
        text += "\n  " + it->path().string() + " (" + std::to_string(it->file_size(ec)) + " bytes)";
    return text + "\nits output:\n" + p.Output();
  }
  // The first file of the name below the folder, or "".
  static std::string FindBelow(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() == name && it->is_regular_file()) return it->path().string();
    return "";
  }

  // True once the window shows, over the part's rectangle, what the test back-end shows there: the part
  // is where the test back-end lays it out and is drawn the same. When not, both pictures are kept as
  // "differs_<step>" and "expected_<step>". The looks end early, the part not shown, once give_up
  // (when given) holds: what the window was to show can no longer come. The test back-end's ticks come
  // with the pointer at `pointer` (where a test that shows the pointer has put it).
  bool Shows(timeline_app& ref, gadget* part, const std::string& step, const std::function<bool()>& give_up = {},
             gfxpoint pointer = gfxpoint(1, 1)) {
    // A step before has failed (an xdotool call): the window cannot come to show the part.
    if (!part || HasFatalFailure()) return false;
    // The program's screen ticks all the while: what waits for a tick (a layout after the first frame
    // came in, a job's news) has happened there by now.
    for (int i = 0; i < 3; i++) ref.g->Play(gtest_testgui::ev(GE_TICK, pointer.x, pointer.y));
    // What the window shows of the part: a part running off the window's edge is compared up to it.
    const gfxrect whole = timeline_app::Screen(part);
    const gfxrect r(std::max(whole.left, 0), std::max(whole.top, 0), std::min(whole.right, kWidth),
                    std::min(whole.bottom, kHeight));
    const bool inside = r.Width() > 0 && r.Height() > 0;
    std::string rgb;
    auto matches = [&] {
      // The test back-end's own jobs run on their thread too: a loaded machine may bring a job's
      // next question there later than to the program, so each look gives it one more tick.
      ref.g->Play(gtest_testgui::ev(GE_TICK, pointer.x, pointer.y));
      const pixelimage& shown = ref.g->Shown();
      if (!qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
          rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
        return false;
      for (int32_t y = 0; y < r.Height(); y++)
        for (int32_t x = 0; x < r.Width(); x++) {
          const argb px = shown.Row(r.top + y)[r.left + x];
          const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
          if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
              static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) ||
              static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
            return false;
        }
      return true;
    };
    // The program under a sanitizer on a loaded machine may take long to get there: the look is repeated
    // until the window shows the part, the program has ended, or the test's time has run out.
    bool same = false;
    if (inside)
      poll_until(
          [&] {
            same = matches();
            return same || Ended() || (give_up && give_up());
          },
          200ms, qx7test::hang_guard());
    if (!same) {
      ADD_FAILURE() << step << ": the part lies at " << r.left << "," << r.top << " to " << r.right << "," << r.bottom
                    << (inside ? "" : ", outside the window") << (Ended() ? ", the program has ended" : "");
      SaveWindow("differs_" + step);
      ref.g->WriteShownPng(suite_, "expected_" + step + "_" + GetParam() + ".png");
    }
    return same;
  }
  // The window's pixels over the rectangle (the test back-end's screen coordinates) into *rgb: false
  // when no grab could be had (a grab that fails on a loaded machine is tried again, as Shows does).
  bool Grab(const gfxrect& r, std::string* rgb) {
    auto once = [&] {
      return qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), rgb) &&
             rgb->size() == static_cast<size_t>(r.Width()) * r.Height() * 3;
    };
    bool got = false;
    poll_until(
        [&] {
          got = once();
          return got || Ended() || HasFatalFailure();
        },
        200ms, qx7test::hang_guard());
    return got;
  }
  // True once the window shows over the rectangle something else than `before` (its grab): the program
  // has taken what the user did there, as a question answered leaves its row. When it never does (or
  // the program ends first), the window is kept as "differs_<step>".
  bool Leaves(const gfxrect& r, const std::string& before, const std::string& step) {
    std::string now;
    bool left = false;
    poll_until(
        [&] {
          left = qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &now) &&
                 now.size() == before.size() && now != before;
          return left || Ended() || HasFatalFailure();
        },
        200ms, qx7test::hang_guard());
    if (!left) {
      ADD_FAILURE() << step << ": the window still shows at " << r.left << "," << r.top << " to " << r.right << ","
                    << r.bottom << " what it showed before" << (Ended() ? ", the program has ended" : "");
      SaveWindow("differs_" + step);
    }
    return left;
  }
  // True once the window shows more than black over the rectangle: the part there has been drawn (a
  // loaded machine may take a while to start the program and to open a page).
  bool Drawn(const gfxrect& r) {
    std::string rgb;
    bool drawn = false;
    poll_until(
        [&] {
          drawn = qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) &&
                  std::any_of(rgb.begin(), rgb.end(), [](char c) { return c != 0; });
          return drawn || Ended() || HasFatalFailure();
        },
        100ms, qx7test::hang_guard());
    return drawn;
  }
  // The whole window as shown, kept for a look as "<step>_<back-end>.png".
  void SaveWindow(const std::string& step) {
    std::string rgb;
    pixelimage shot;
    if (!qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb) ||
        shot.LoadRgb24(reinterpret_cast<const uint8_t*>(rgb.data()), kWidth, kHeight) != VX_OK)
      return;
    fdstream out;
    imagio_png png;
    const std::string path = qx7test::output_dir(suite_) + "/" + step + "_" + GetParam() + ".png";
    if (out.OpenReplace(path.c_str()) == VX_OK && png.Save(&shot, &out, 0) == VX_OK) out.Commit();
  }

  const char* suite_;
  std::vector<const char*> tools_;
  // Where the pointer rests: beside the window, over no gadget (in the window a gadget under it would
  // show its tooltip after a while; the test back-end keeps no time).
  const gfxpoint rest_{kWidth + 40, 60};
  unsigned long window_ = 0;
  // The program Start made, until Close: the waits for its window end when it has ended.
  qx7test::program* running_ = nullptr;
  bool Ended() { return running_ && running_->Wait(std::chrono::seconds(0)) >= 0; }
};

inline std::string backend_name(const ::testing::TestParamInfo<const char*>& i) { return i.param; }

}  // namespace edwin
