// Projects: the MediaMixer root, the project tree that keeps the objects in step with its items, the
// ".qx7" file (its name and folder, its one chunk, its messages, bad files and failed saves), the search
// for moved media and the dated export folder; the import page as it shows (its import button, its sound
// view's cursor). Clips are small AVI files made by ffmpeg.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/load_budget.h"
#include "kernel/render_request.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kpoll.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using edtest::child_items;
using edtest::children_of;
using edtest::shown_status;
using edtest::raw_chunk;
using edtest::walk_chunks;

constexpr const char* kSuite = "mmeditor_project";
constexpr ticks kSecond = 1000000;

std::string fresh_folder(const std::string& name) {
  const std::string dir = qx7test::output_dir(kSuite) + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string clip(const std::string& path, const char* colour, double seconds, bool with_audio = false) {
  return edtest::media_clip(path, colour, seconds, with_audio);
}

// The file opened on the import page as the program opens its argument, ticked until the page has
// applied it (both of a file's clips exist then: the video dig comes with the open) and `also` holds.
template <typename Also>
void open_in_import(edtest::editor_app& a, const std::string& path, Also&& also) {
  mmeditor* e = a.editor();
  MMImport* import = e->GetImportView();
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->LoadProject(path.c_str()), K_OK);  // not a project: the import page opens it
  }
  ASSERT_TRUE(poll_until(
      [&] {
        a.g->Play(gtest_testgui::ev(GE_TICK, 0, 0));
        scopedlock lock(&a.g->GuiLock());
        return import->IsMediaReady() && import->HasAudio() && !import->IsBusy() &&
               import->AppliedCount() == import->OpenedCount() && import->CurrentVideoDig() != nullptr && also();
      },
      20ms, 20s));
}
void open_in_import(edtest::editor_app& a, const std::string& path) {
  open_in_import(a, path, [] { return true; });
}

std::string documents() {
  kstring d;
  EXPECT_EQ(kernel_info_text(13, &d), K_OK);
  std::string s = d.GetText();
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string quoted(const char* key, const std::string& path) { return std::string(mmeditor_text(key)) + " \"" + path + "\""; }

// A clip object of the media file, as the import page makes one.
timevanda* new_clip(a_ref* ref, const char* class_name, const std::string& path, ticks length) {
  EXPECT_EQ(ref->Construct(class_name, "clip", 0, A_REF_HERE), K_OK);
  auto* c = dynamic_cast<timevanda*>(ref->member);
  if (!c) return nullptr;
  EXPECT_EQ(c->SetMemberString("digfilename", path.c_str()), K_OK);
  EXPECT_EQ(c->SetMemberLong("ContentLength", length), K_OK);
  return c;
}

// The colour at the middle of the root's frame rendered at t.
argb middle_at(timevanda* root, ticks t) {
  render_request request;
  root->RenderVideoFrame(&request, t, nullptr, nullptr);
  pixelimage* f = root->Frame();
  return f->pixels ? f->Row(f->height / 2)[f->width / 2] : 0x12345678u;
}

// The colour a pixel shows, by its strongest channel ("none" when it is transparent): the clips' colours
// come back through the decoder's colour conversion within a few steps.
std::string colour_name(argb p) {
  if ((p >> 24) == 0) return "none";
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  if (r > 200 && g < 40 && b < 40) return "red";
  if (b > 200 && r < 40 && g < 40) return "blue";
  if (g > 100 && r < 40 && b < 40) return "green";
  return "other";
}

// The editor of a running application; the project bar's file name box set.
void set_file_name(edtest::editor_app& a, const std::string& name) {
  scopedlock lock(&a.g->GuiLock());
  ASSERT_EQ(a.editor()->GetProjectBar()->SetFileName(name.c_str()), K_OK);
}

kresult save(edtest::editor_app& a) {
  scopedlock lock(&a.g->GuiLock());
  return a.editor()->SaveProject(a.g);
}

kresult load(edtest::editor_app& a, const std::string& path) {
  scopedlock lock(&a.g->GuiLock());
  return a.editor()->LoadProject(path.c_str());
}

// A test item class whose objects refuse to take a parent: the tree cannot show them.
class t_unshowable : public timevanda {
 public:
  kresult RefreshTimedProperties() override { return K_FAIL; }
};

// A test item class whose objects cannot be written: copying one fails.
class t_unsaveable : public timevanda {
 public:
  kresult SaveToChunk(kstreambase*, klist*, const char*) override { return K_FAIL; }
};

void register_test_classes() {
  static const bool done = [] {
    edtest::setup();
    const bool unshowable =
        register_class("t_unshowable", "timevanda", [] { return static_cast<object*>(new t_unshowable()); }) != nullptr;
    const bool unsaveable =
        register_class("t_unsaveable", "timevanda", [] { return static_cast<object*>(new t_unsaveable()); }) != nullptr;
    return unshowable && unsaveable && find_class("QX7EAPoint") != nullptr;
  }();
  ASSERT_TRUE(done);
}

// ---- MediaMixer and the new project -------------------------------------------------------------------

TEST(Project, ANewProjectIsAnEmptyMixerOfTheDefaultSizeRenderingTransparentBlack) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  editorview* view = e->GetProjectView();
  ASSERT_NE(view, nullptr);
  editoritem* top = view->GetProjectItem();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->IsProjectItem());
  EXPECT_EQ(view->GetCurrentItem(), top);
  MediaMixer* root = e->GetProjectRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "0");
  EXPECT_STREQ(top->GetInfo()->GetClass()->GetName(), "stringbox");
  ASSERT_EQ(root->RefreshTimedProperties(), K_OK);
  EXPECT_EQ(root->GetMemberInt("Width", 0), 720);
  EXPECT_EQ(root->GetMemberInt("Height", 0), 576);
  ASSERT_EQ(root->UpdateTiming(), K_OK);
  EXPECT_EQ(root->GetMemberLong("ContentLength", 0), kSecond);
  EXPECT_EQ(root->GetMemberLong("MixPoint", -1), 0);
  // Rendered by the editor's first layout: the frame is fully transparent black.
  EXPECT_GE(e->GetRenderCount(), 1);
  render_request request;
  EXPECT_EQ(root->RenderVideoFrame(&request, 0, nullptr, nullptr), nullptr);  // nothing composited
  pixelimage* f = root->Frame();
  ASSERT_EQ(f->width, 720);
  ASSERT_EQ(f->height, 576);
  bool clear = true;
  for (int32_t y = 0; y < f->height && clear; y++)
    for (int32_t x = 0; x < f->width && clear; x++) clear = f->Row(y)[x] == 0;
  EXPECT_TRUE(clear);
  // The second mixer of the project is named "1".
  scopedlock lock(&a.g->GuiLock());
  editoritem* mixer = top->AddMixerChild(a.g);
  ASSERT_NE(mixer, nullptr);
  ASSERT_NE(mixer->GetMixer(), nullptr);
  EXPECT_STREQ(mixer->GetMixer()->GetName(), "1");
  // A size below 8 is raised at the next refresh; one beyond the image limits renders nothing.
  ASSERT_EQ(root->SetMemberInt("Width", 5), K_OK);
  ASSERT_EQ(root->SetMemberInt("Height", 0), K_OK);
  ASSERT_EQ(root->RefreshTimedProperties(), K_OK);
  EXPECT_EQ(root->GetMemberInt("Width", 0), 720);
  EXPECT_EQ(root->GetMemberInt("Height", 0), 576);
  ASSERT_EQ(root->SetMemberInt("Width", 1 << 20), K_OK);
  EXPECT_EQ(root->RenderVideoFrame(&request, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(root->GetRenderedFrame(), nullptr);
}

// ---- the tree -----------------------------------------------------------------------------------------

// A clip of a whole file shorter than a second is all there is of that file: it keeps its length in the
// tree (a short selection of a longer file is stretched, above).
TEST(Project, AClipOfAFileShorterThanASecondKeepsItsLength) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = fresh_folder("short_file");
  const std::string teal = clip(dir + "/teal.avi", "teal", 0.6, true);
  edtest::editor_app a;
  editoritem* top = a.editor()->GetProjectView()->GetProjectItem();
  for (const char* class_name : {"dig_video", "dig_audio"}) {
    SCOPED_TRACE(class_name);
    a_ref ref(A_REF_HERE);
    timevanda* c = new_clip(&ref, class_name, teal, kSecond * 6 / 10);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SetMemberLong("FileDuration", kSecond * 6 / 10), K_OK);
    scopedlock lock(&a.g->GuiLock());
    ASSERT_NE(top->AddObject(a.g, c), nullptr);
    EXPECT_EQ(c->GetMemberLong("ContentLength", 0), kSecond * 6 / 10);
  }
}

TEST(Project, TheObjectsFollowTheTree) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = fresh_folder("tree");
  const std::string red = clip(dir + "/red.avi", "red", 2), blue = clip(dir + "/blue.avi", "blue", 1.5);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  editoritem* top = e->GetProjectView()->GetProjectItem();
  MediaMixer* root = e->GetProjectRoot();
  a_ref red_ref(A_REF_HERE), blue_ref(A_REF_HERE), arg_ref(A_REF_HERE);
  editoritem *red_item = nullptr, *blue_item = nullptr;
  {
    scopedlock lock(&a.g->GuiLock());
    red_item = top->AddObject(a.g, new_clip(&red_ref, "dig_video", red, 2 * kSecond));
    // The blue clip is a half-second selection of its file.
    blue_item = top->AddObject(a.g, new_clip(&blue_ref, "dig_video", blue, kSecond / 2));
    // An argument object (an effect point) joins its parent's children and gets no item.
    ASSERT_EQ(arg_ref.Construct("QX7EAPoint", "arg", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(red_item->AddObject(a.g, dynamic_cast<timevanda*>(arg_ref.member)), nullptr);
  }
  ASSERT_TRUE(red_item && blue_item);
  EXPECT_EQ(child_items(red_item).size(), 0u);
  ASSERT_EQ(children_of(red_item->GetItemObject()).size(), 1u);
  EXPECT_EQ(children_of(root), (std::vector<timevanda*>{red_item->GetItemObject(), blue_item->GetItemObject()}));
  // The clip shorter than a second became 30 seconds long; the other kept its length. Both show their
  // file's name.
  EXPECT_EQ(blue_item->GetItemObject()->GetMemberLong("ContentLength", 0), 30 * kSecond);
  EXPECT_EQ(red_item->GetItemObject()->GetMemberLong("ContentLength", 0), 2 * kSecond);
  kstring text;
  ASSERT_EQ(dynamic_cast<stringbox*>(blue_item->GetInfo())->GetText(&text), K_OK);
  EXPECT_STREQ(text.GetText(), "blue.avi");
  // The first item's clip is drawn on top (the objects are drawn from the last child to the first).
  EXPECT_EQ(colour_name(middle_at(root, kSecond / 4)), "red");
  // Up over the blue item: it moves before the red one, and red is on top.
  {
    scopedlock lock(&a.g->GuiLock());
    guievent_record up(GE_KEYBOARD, 0, 0, GE_KB_UP);
    EXPECT_EQ(blue_item->OnEvent(a.g, &up), K_OK);
  }
  EXPECT_EQ(child_items(top), (std::vector<editoritem*>{blue_item, red_item}));
  EXPECT_EQ(children_of(root), (std::vector<timevanda*>{blue_item->GetItemObject(), red_item->GetItemObject()}));
  EXPECT_EQ(colour_name(middle_at(root, kSecond / 4)), "blue");
  a.Repaint();
  a.g->WriteShownPng(kSuite, "tree.png");
  // The project item cannot be removed; a clip can, and its object leaves the project with it.
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(top->Remove(a.g), K_FAIL);
    EXPECT_EQ(blue_item->Remove(a.g), K_OK);
  }
  EXPECT_EQ(children_of(root), (std::vector<timevanda*>{red_item->GetItemObject()}));
  EXPECT_EQ(child_items(top), (std::vector<editoritem*>{red_item}));
}

TEST(Project, APastedClipKeepsItsPlaceOnTheRootTimeLine) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = fresh_folder("paste");
  const std::string red = clip(dir + "/red.avi", "red", 2);
  edtest::editor_app a;
  editoritem* top = a.editor()->GetProjectView()->GetProjectItem();
  scopedlock lock(&a.g->GuiLock());
  editoritem* mixer = top->AddMixerChild(a.g);
  ASSERT_NE(mixer, nullptr);
  ASSERT_EQ(mixer->GetItemObject()->SetMemberLong("MixPoint", 3 * kSecond), K_OK);
  a_ref red_ref(A_REF_HERE);
  editoritem* item = mixer->AddObject(a.g, new_clip(&red_ref, "dig_video", red, 2 * kSecond));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->GetItemObject()->SetMemberLong("MixPoint", 2 * kSecond), K_OK);
  ASSERT_EQ(item->Copy(a.g), K_OK);
  // The copy keeps its own place; the clipboard holds it at its root time.
  EXPECT_EQ(item->GetItemObject()->GetMemberLong("MixPoint", 0), 2 * kSecond);
  ASSERT_EQ(top->Paste(a.g), K_OK);
  std::vector<editoritem*> tops = child_items(top);
  ASSERT_EQ(tops.size(), 2u);
  editoritem* pasted = tops[0];  // pasted items go to the front
  ASSERT_NE(pasted, mixer);
  ASSERT_NE(pasted->GetItemObject(), item->GetItemObject());  // a new object
  EXPECT_EQ(pasted->GetItemObject()->GetMemberLong("MixPoint", 0), 5 * kSecond);
  ticks offset = 0, length = 0, start = 0, start_before = 0;
  ASSERT_EQ(pasted->GetItemObject()->GetTimeExtent(&offset, &length, &start), K_OK);
  ASSERT_EQ(item->GetItemObject()->GetTimeExtent(&offset, &length, &start_before), K_OK);
  EXPECT_EQ(start, start_before);
  // Pasted into the mixer again, it lands at the same root time too.
  ASSERT_EQ(mixer->Paste(a.g), K_OK);
  editoritem* again = child_items(mixer)[0];
  ASSERT_EQ(again->GetItemObject()->GetTimeExtent(&offset, &length, &start), K_OK);
  EXPECT_EQ(start, start_before);
}

// The clipboard's bytes.
std::string clipboard_bytes(editorview* view) {
  kstring& clip = view->Clipboard();
  return std::string(clip.GetData(), static_cast<size_t>(clip.GetLength()));
}

TEST(Project, ACopyHoldsTheItemsBytesWithItsStartOnTheRootTimeLineAndLeavesTheItemAsItIs) {
  edtest::editor_app a;
  editorview* view = a.editor()->GetProjectView();
  editoritem* top = view->GetProjectItem();
  // The item below one or two mixers; its start in the copy is the sum of the mix points above it (the
  // number's text may grow or shrink by a digit, and with it the pad byte after it).
  const struct {
    const char* what;
    std::vector<ticks> mixers;  // the mix points of the mixers above the item, outermost first
    ticks mix, root_start;
  } cases[] = {
      {"a number as long", {3 * kSecond}, 2 * kSecond, 3 * kSecond},
      {"a digit more", {9 * kSecond}, 2 * kSecond, 9 * kSecond},
      {"from seven digits to one", {kSecond}, -(kSecond - 1), kSecond},
      {"two mixers deep", {3 * kSecond, kSecond}, 2 * kSecond, 4 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scopedlock lock(&a.g->GuiLock());
    editoritem* parent = top;
    for (ticks m : c.mixers) {
      parent = parent->AddMixerChild(a.g);
      ASSERT_NE(parent, nullptr);
      ASSERT_EQ(parent->GetItemObject()->SetMemberLong("MixPoint", m), K_OK);
    }
    a_ref made(A_REF_HERE);
    ASSERT_EQ(made.Construct("timevanda", "copied", 0, A_REF_HERE), K_OK);
    editoritem* item = parent->AddObject(a.g, dynamic_cast<timevanda*>(made.member));
    ASSERT_NE(item, nullptr);
    timevanda* obj = item->GetItemObject();
    ASSERT_EQ(obj->SetMemberLong("MixPoint", c.mix), K_OK);
    ASSERT_EQ(obj->SetMemberLong("ContentLength", 5 * kSecond), K_OK);
    // The bytes the item saves with its start moved by hand for a moment.
    kstring expected;
    ASSERT_EQ(obj->SetMemberLong("MixPoint", c.mix + c.root_start), K_OK);
    ASSERT_EQ(item->SaveObject(&expected), K_OK);
    ASSERT_EQ(obj->SetMemberLong("MixPoint", c.mix), K_OK);
    // With every change mark taken, a copy leaves none: it writes nothing of the item.
    klist visited;
    bool changed = false;
    ASSERT_EQ(obj->TestAndClearModified(&visited, &changed), K_OK);
    ASSERT_EQ(item->Copy(a.g), K_OK);
    EXPECT_EQ(clipboard_bytes(view), std::string(expected.GetData(), static_cast<size_t>(expected.GetLength())));
    visited.Clear();
    changed = false;
    ASSERT_EQ(obj->TestAndClearModified(&visited, &changed), K_OK);
    EXPECT_FALSE(changed);
    EXPECT_EQ(obj->GetMemberLong("MixPoint", 0), c.mix);
  }
}

TEST(Project, ACutAnswersWhetherTheItemWentAndAFailedOneChangesNothing) {
  register_test_classes();
  const struct {
    const char* what;
    const char* cls;  // null: the project item itself, which never leaves
    kresult answer;
  } cases[] = {
      {"an item copied and removed", "MediaMixer", K_OK},
      {"an item that cannot be copied stays", "t_unsaveable", K_FAIL},
      {"the project item is copied but cannot leave", nullptr, K_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edtest::editor_app a;
    editorview* view = a.editor()->GetProjectView();
    editoritem* top = view->GetProjectItem();
    scopedlock lock(&a.g->GuiLock());
    editoritem* item = top;
    a_ref made(A_REF_HERE);
    if (c.cls) {
      ASSERT_EQ(made.Construct(c.cls, "cut", 0, A_REF_HERE), K_OK);
      item = top->AddObject(a.g, dynamic_cast<timevanda*>(made.member));
      ASSERT_NE(item, nullptr);
    }
    const size_t items = child_items(top).size();
    ASSERT_EQ(view->Clipboard().SetText("earlier"), K_OK);
    kstring copy;
    if (c.answer == K_OK) {
      ASSERT_EQ(item->SaveObject(&copy), K_OK);  // under the root, which starts at 0: the start stays
    }
    EXPECT_EQ(item->Cut(a.g), c.answer);
    if (c.answer == K_OK) {
      EXPECT_EQ(clipboard_bytes(view), std::string(copy.GetData(), static_cast<size_t>(copy.GetLength())));
      EXPECT_EQ(child_items(top).size(), items - 1);
      EXPECT_TRUE(children_of(top->GetItemObject()).empty());
    } else {
      // The item stays with its object, and so does what the clipboard held.
      EXPECT_EQ(clipboard_bytes(view), "earlier");
      EXPECT_EQ(child_items(top).size(), items);
      EXPECT_EQ(children_of(top->GetItemObject()).size(), items);
    }
  }
}

TEST(Project, TheImportSelectionArrivesAsAMixerWithItsClipsAtTheCurrentTime) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("import");
  const std::string both = clip(dir + "/both.avi", "green", 2, true);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_NO_FATAL_FAILURE(open_in_import(a, both));
  editoritem* top = e->GetProjectView()->GetProjectItem();
  {
    scopedlock lock(&a.g->GuiLock());
    e->SetCurrentTime(3 * kSecond);
    ASSERT_EQ(e->AddSelectionToProject(a.g), K_OK);
  }
  std::vector<editoritem*> tops = child_items(top);
  ASSERT_EQ(tops.size(), 1u);
  MediaMixer* mixer = tops[0]->GetMixer();
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->GetMemberLong("MixPoint", 0), 3 * kSecond);
  std::vector<timevanda*> clips = children_of(mixer);
  ASSERT_EQ(clips.size(), 2u);
  // The video clip first, the audio clip in front of it; both name the file.
  EXPECT_TRUE(clips[0]->IsType("dig_audio")) << clips[0]->GetClass()->GetName();
  EXPECT_TRUE(clips[1]->IsType("dig_video")) << clips[1]->GetClass()->GetName();
  for (timevanda* c : clips) {
    kstring file;
    ASSERT_EQ(c->GetMemberString("digfilename", &file, ""), K_OK);
    EXPECT_EQ(std::string(file.GetText()), both);
  }
}

// A second import under the root, later on the time line: a mixer of its own with its own item and
// strip beside the first, and the root as long as both reach after the one layout that follows.
TEST(Project, ASecondImportGetsAMixerItemOfItsOwnAndTheRootReachesItsEndAtOnce) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("second_import");
  const std::string first = clip(dir + "/first.avi", "red", 4, true);
  const std::string second = clip(dir + "/second.avi", "blue", 2, true);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  editoritem* top = e->GetProjectView()->GetProjectItem();
  MediaMixer* root = e->GetProjectRoot();
  const struct {
    const std::string& file;
    ticks at, root_length;
  } imports[] = {{first, 0, 4 * kSecond}, {second, 3 * kSecond, 5 * kSecond}};
  size_t n = 0;
  for (const auto& i : imports) {
    SCOPED_TRACE(i.file);
    ASSERT_NO_FATAL_FAILURE(open_in_import(a, i.file));
    {
      scopedlock lock(&a.g->GuiLock());
      e->SetCurrentTime(i.at);
      e->GetProjectView()->SetCurrentItem(top);
      ASSERT_EQ(e->AddSelectionToProject(a.g), K_OK);
    }
    {
      // The one redraw pass after the change, as at the end of the click's dispatch.
      scopedlock lock(&a.g->GuiLock());
      a.g->DrawRedrawList();
    }
    n++;
    std::vector<editoritem*> mixers = child_items(top);
    ASSERT_EQ(mixers.size(), n);
    std::vector<timevanda*> objects = children_of(root);
    ASSERT_EQ(objects.size(), n);
    for (size_t k = 0; k < n; k++) {
      EXPECT_EQ(mixers[k]->GetItemObject(), objects[k]);
      EXPECT_EQ(child_items(mixers[k]).size(), 2u);
      ASSERT_NE(mixers[k]->GetStrip(), nullptr);
      EXPECT_EQ(dynamic_cast<viewedititem*>(mixers[k]->GetStrip())->GetItem(), objects[k]);
    }
    EXPECT_EQ(mixers[0]->GetItemObject()->GetMemberLong("MixPoint", -1), i.at);
    EXPECT_EQ(root->GetMemberLong("ContentLength", 0), i.root_length);
    EXPECT_EQ(dynamic_cast<viewedititem*>(top->GetStrip())->CachedLength(), i.root_length);
  }
}

// The pixels of the shown screen inside r: how many have the colour's red, green and blue (give or take
// the rounding of a blend), and how many differ from the pixel at r's top left corner (the ground the
// part is drawn on).
struct ink_count {
  int32_t in_colour = 0, off_ground = 0;
};
ink_count count_ink(pixelimage& shown, const gfxrect& r, argb colour) {
  ink_count n;
  const argb ground = shown.Row(r.top)[r.left] & 0xFFFFFFu;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, shown.height); y++)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, shown.width); x++) {
      const argb p = shown.Row(y)[x] & 0xFFFFFFu;
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 2;
      n.in_colour += near;
      n.off_ground += p != ground;
    }
  return n;
}

// The import button sits after the player's own tools in the import page's tool bar: it is drawn
// there, dimmed while the page has nothing to import and in its own colour once it has, and a click on
// what is drawn reaches it and adds the clip.
TEST(ImportPage, TheImportButtonIsDrawnWhereItTakesItsClicks) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("import_button");
  const std::string both = clip(dir + "/both.avi", "green", 2, true);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MMImport* import = e->GetImportView();
  gadget* b = e->GetImportButton();
  ASSERT_TRUE(import && b);
  argb ink = 0;
  ASSERT_NE(b->GetColor(&ink), nullptr);
  // The page in front with nothing open: the button is there, dimmed.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_NE(e->GetMainPages()->SelectView(a.g, import), nullptr);
  }
  a.g->Play(gtest_testgui::ev(GE_TICK, 0, 0));
  a.Repaint();
  gfxrect at;
  ASSERT_EQ(b->GetScreenRect(&at), K_OK);
  ASSERT_TRUE(at.IsValid());
  EXPECT_TRUE(b->IsDisabled());
  ink_count dimmed = count_ink(a.g->Shown(), at, ink);
  EXPECT_GT(dimmed.off_ground, 10);
  EXPECT_EQ(dimmed.in_colour, 0);

  ASSERT_NO_FATAL_FAILURE(open_in_import(a, both, [&] { return b->IsEnabled(); }));
  a.Repaint();
  ASSERT_EQ(b->GetScreenRect(&at), K_OK);
  // Drawn through the paint path (the tick's redraw), as a full repaint draws it.
  std::string detail;
  EXPECT_TRUE(a.g->ShownEqualsFullRepaint(&detail, kSuite, "import_button")) << detail;
  const ink_count ready = count_ink(a.g->Shown(), at, ink);
  EXPECT_GT(ready.in_colour, 10);
  a.g->WriteShownPng(kSuite, "import_button.png");

  // The pointer over what is drawn finds the button; a click there adds the clip.
  const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
  a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y), gtest_testgui::ev(GE_MOUSE_DOWN, x, y),
             gtest_testgui::ev(GE_MOUSE_UP, x, y)});
  EXPECT_EQ(child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
}

// A click in the middle of the part through the dispatcher, then `ticks` ticks some time apart (the
// page it brings forward draws, as the program's timer has it draw).
void click_and_tick(edtest::editor_app& a, gadget* part, int ticks) {
  ASSERT_NE(part, nullptr);
  gfxrect r;
  ASSERT_EQ(part->GetScreenRect(&r), K_OK);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y), gtest_testgui::ev(GE_MOUSE_DOWN, x, y),
             gtest_testgui::ev(GE_MOUSE_UP, x, y), gtest_testgui::ev(GE_MOUSE_MOVE, 500, 700)});
  for (int i = 0; i < ticks; i++) {
    a.g->Play(gtest_testgui::ev(GE_TICK, 0, 0));
    std::this_thread::sleep_for(20ms);
  }
}

// The import page's sound view draws its play position as a cursor over the screen. Another main page
// brought forward (the project page here) shows its own first column: the cursor goes with its view,
// and comes back with it.
TEST(ImportPage, TheSoundViewsCursorLeavesWithItsPage) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("import_cursor");
  const std::string both = clip(dir + "/both.avi", "green", 2, true);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MMImport* import = e->GetImportView();
  ASSERT_NO_FATAL_FAILURE(open_in_import(a, both, [&] { return e->GetImportButton()->IsEnabled(); }));
  a.Repaint();
  auto* views = dynamic_cast<viewselect*>(import->GetMember("ViewSelect"));
  ASSERT_NE(views, nullptr);
  gadget* sound = import->GetMainView();
  ASSERT_NE(sound, nullptr);
  auto* cursor = dynamic_cast<sprite*>(sound->GetMember("SpritePos"));
  ASSERT_NE(cursor, nullptr);
  click_and_tick(a, views->GetTabs()->FindChild("av_audio"), 5);
  ASSERT_EQ(views->GetCurrentView(), sound);
  ASSERT_TRUE(cursor->active);  // at the start of the sound, over the page's first column

  // No tick after the click: the page that comes forward is painted once, with whatever sprites the
  // gui still has.
  click_and_tick(a, e->GetMainPages()->GetTabs()->FindChild("MMProject"), 0);
  auto* project = e->GetProjectBar();
  ASSERT_EQ(e->GetMainPages()->GetCurrentView(), project);
  EXPECT_FALSE(cursor->active);
  // The label of the file name box's row ("Save Project As:") from the page's left edge: its first
  // letter lies in the columns the cursor covered.
  gfxrect page, box;
  ASSERT_EQ(project->GetScreenRect(&page), K_OK);
  ASSERT_EQ(project->GetFileNameBox()->GetScreenRect(&box), K_OK);
  argb ink = 0;
  ASSERT_NE(project->GetFileNameBox()->GetColor(&ink), nullptr);
  gfxpoint hot;
  ASSERT_EQ(cursor->GetHotSpot(&hot), K_OK);
  const int32_t left = cursor->draw_point.x - hot.x;
  ASSERT_LE(left, page.left + 2);  // the cursor stood at the page's left edge
  const gfxrect first_letter(std::max(page.left, left), box.top, left + cursor->Width(), box.bottom);
  EXPECT_GT(count_ink(a.g->Shown(), first_letter, ink).in_colour, 0);
  a.g->WriteShownPng(kSuite, "project_after_sound.png");

  // Back on the import page the cursor is drawn again.
  click_and_tick(a, e->GetMainPages()->GetTabs()->FindChild("MMImport"), 5);
  EXPECT_EQ(views->GetCurrentView(), sound);
  EXPECT_TRUE(cursor->active);
}

// ---- the project file ---------------------------------------------------------------------------------

TEST(ProjectFile, SavingUnderABareNameWritesTheRootsOneChunkIntoTheDocumentsFolder) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = fresh_folder("save");
  const std::string red = clip(dir + "/red.avi", "red", 2);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  fs::create_directories(documents());
  // Nothing to save under: said so.
  set_file_name(a, "  ");
  EXPECT_EQ(save(a), K_FAIL);
  EXPECT_EQ(shown_status(e), "Error: No Filename was specified.");
  a_ref red_ref(A_REF_HERE);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_NE(e->GetProjectView()->GetProjectItem()->AddObject(a.g, new_clip(&red_ref, "dig_video", red, 2 * kSecond)),
              nullptr);
  }
  const std::string demo = documents() + "demo.qx7";
  fs::remove(demo);
  set_file_name(a, "demo");
  ASSERT_EQ(save(a), K_OK);
  EXPECT_EQ(shown_status(e), quoted("done", demo));
  ASSERT_TRUE(fs::exists(demo));
  // The same save again: the message says so.
  ASSERT_EQ(save(a), K_OK);
  EXPECT_EQ(shown_status(e), quoted("done", demo) + " (Again!)");
  // A name ending in any case of ".qx7" keeps it.
  set_file_name(a, "Other.QX7");
  ASSERT_EQ(save(a), K_OK);
  EXPECT_TRUE(fs::exists(documents() + "Other.QX7"));
  EXPECT_FALSE(fs::exists(documents() + "Other.QX7.qx7"));

  // The file is one "Kobj" chunk of class "MediaMixer" without a name.
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(demo, &bytes));
  std::vector<raw_chunk> top;
  ASSERT_TRUE(walk_chunks(bytes, &top));
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].tag, "Kobj");
  std::vector<raw_chunk> parts;
  ASSERT_TRUE(walk_chunks(top[0].body, &parts));
  int32_t classes = 0, names = 0;
  for (const raw_chunk& c : parts) {
    if (c.tag == "Kcls") {
      classes++;
      EXPECT_EQ(c.body, "MediaMixer");
    }
    if (c.tag == "Knam") names++;
  }
  EXPECT_EQ(classes, 1);
  EXPECT_EQ(names, 0);

  // Loaded and saved again, the bytes are the same.
  ASSERT_EQ(load(a, demo), K_OK);
  EXPECT_EQ(shown_status(e), quoted("done", demo));
  EXPECT_EQ(children_of(e->GetProjectRoot()).size(), 1u);
  const std::string again = documents() + "again.qx7";
  set_file_name(a, again);
  ASSERT_EQ(save(a), K_OK);
  std::string bytes_again;
  ASSERT_TRUE(qx7test::read_file(again, &bytes_again));
  EXPECT_TRUE(bytes == bytes_again) << bytes.size() << " and " << bytes_again.size() << " bytes";
  // The project's files stay beside the test's other output.
  fs::copy_file(demo, qx7test::output_dir(kSuite) + "/demo.qx7", fs::copy_options::overwrite_existing);
}

TEST(ProjectFile, ReloadingBuildsFreshObjectsAndABareNameIsFoundInTheDocumentsFolder) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  fs::create_directories(documents());
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Width", 320), K_OK);
  }
  set_file_name(a, "reload");
  ASSERT_EQ(save(a), K_OK);
  const std::string path = documents() + "reload.qx7";
  ASSERT_EQ(load(a, path), K_OK);
  MediaMixer* first = e->GetProjectRoot();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetMemberInt("Width", 0), 320);
  // The live root is changed, then the file loaded again: what comes back is the file's.
  a_ref keep(A_REF_HERE);
  ASSERT_EQ(keep.Attach(first, "first"), K_OK);
  ASSERT_EQ(first->SetMemberInt("Width", 640), K_OK);
  ASSERT_EQ(load(a, path), K_OK);
  MediaMixer* second = e->GetProjectRoot();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetMemberInt("Width", 0), 320);
  // Reloading the bare name the project was saved under finds it in the documents folder.
  set_file_name(a, "reload.qx7");
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(e->ReloadProject(a.g), K_OK);
  }
  EXPECT_EQ(e->GetProjectRoot()->GetMemberInt("Width", 0), 320);
  // With nothing in the name box the reload leaves a new empty project.
  set_file_name(a, "");
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(e->ReloadProject(a.g), K_FAIL);
  }
  ASSERT_NE(e->GetProjectRoot(), nullptr);
  EXPECT_EQ(children_of(e->GetProjectRoot()).size(), 0u);
  EXPECT_EQ(e->GetProjectRoot()->GetMemberInt("Width", 0), 720);
}

// A name typed without its extension is saved with it: a reload right after reads back that file, and
// the folder page, open on the documents folder, lists it at once.
TEST(ProjectFile, AReloadAfterSavingUnderATypedNameReadsItBackAndTheFolderPageListsIt) {
  edtest::editor_app a;
  mmeditor* e = a.editor();
  fs::create_directories(documents());
  fs::remove(documents() + "typed.qx7");
  auto* folders = dynamic_cast<folderview*>(e->GetFolderView());
  ASSERT_NE(folders, nullptr);
  std::vector<folderitem*> roots;
  ASSERT_EQ(folders->GetContent()->ChildrenOfClass(&roots, "folderitem"), K_OK);
  ASSERT_FALSE(roots.empty());
  folderitem* home = roots[0];
  ASSERT_TRUE(home->IsHome());
  a.Repaint();
  gfxrect r;
  ASSERT_EQ(home->GetInfo()->GetScreenRect(&r), K_OK);
  a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, r.left + 4, r.top + 4), gtest_testgui::ev(GE_MOUSE_DOWN, r.left + 4, r.top + 4),
             gtest_testgui::ev(GE_MOUSE_UP, r.left + 4, r.top + 4)});
  ASSERT_TRUE(home->IsExpanded());
  auto listed = [&] {
    std::vector<folderitem*> items;
    home->GetChildItems(&items);
    for (folderitem* item : items)
      if (std::string(item->GetNamePart()) == "typed.qx7") return true;
    return false;
  };
  ASSERT_FALSE(listed());
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->GetProjectRoot()->SetMemberInt("Width", 320), K_OK);
  }
  set_file_name(a, "typed");
  ASSERT_EQ(save(a), K_OK);
  EXPECT_TRUE(fs::is_regular_file(documents() + "typed.qx7"));
  EXPECT_TRUE(listed());
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->ReloadProject(a.g), K_OK);
  }
  EXPECT_EQ(e->GetProjectRoot()->GetMemberInt("Width", 0), 320);
  EXPECT_EQ(shown_status(e), quoted("done", documents() + "typed.qx7"));
  // Saved again, it stays listed once.
  ASSERT_EQ(save(a), K_OK);
  std::vector<folderitem*> items;
  ASSERT_EQ(home->GetChildItems(&items), K_OK);
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [](folderitem* i) { return std::string(i->GetNamePart()) == "typed.qx7"; }),
            1);
}

// The project counts as changed against what was last saved, loaded or started, whatever changed it;
// laying it out, rendering it and moving the current time change nothing.
TEST(ProjectFile, TheProjectCountsAsChangedUntilItIsSavedOrLoaded) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("changes");
  const std::string media = clip(dir + "/clip.avi", "green", 2, true);
  edtest::editor_app a;
  mmeditor* e = a.editor();
  EXPECT_FALSE(e->HasUnsavedChanges());
  a.Repaint();
  EXPECT_FALSE(e->HasUnsavedChanges());
  ASSERT_NO_FATAL_FAILURE(open_in_import(a, media));
  EXPECT_FALSE(e->HasUnsavedChanges());  // a file opened on the import page is not in the project yet
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->AddSelectionToProject(a.g), K_OK);
  }
  EXPECT_TRUE(e->HasUnsavedChanges());
  // The picture's opacity keyed to change over the clip: the preview evaluates it at the time shown.
  timevanda* picture = nullptr;
  for (timevanda* c : children_of(child_items(e->GetProjectView()->GetProjectItem()).at(0)->GetItemObject()))
    if (c->IsType("dig_video")) picture = c;
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->SetKeyframe(0, "qx7_OutputOpacity", 0.25), K_OK);
  ASSERT_EQ(picture->SetKeyframe(kSecond, "qx7_OutputOpacity", 1.0), K_OK);
  set_file_name(a, dir + "/changes.qx7");
  ASSERT_EQ(save(a), K_OK);
  EXPECT_FALSE(e->HasUnsavedChanges());
  a.Repaint();
  for (ticks t : {kSecond / 2, kSecond + kSecond / 2}) {
    {
      scopedlock lock(&a.g->GuiLock());
      e->SetCurrentTime(t);
    }
    a.Repaint();
    EXPECT_FALSE(e->HasUnsavedChanges()) << t;
  }
  // A value changed on an item of the tree counts.
  editoritem* mixer = child_items(e->GetProjectView()->GetProjectItem()).at(0);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(mixer->GetItemObject()->SetMemberInt("Width", 320), K_OK);
  }
  EXPECT_TRUE(e->HasUnsavedChanges());
  ASSERT_EQ(load(a, dir + "/changes.qx7"), K_OK);
  a.Repaint();
  EXPECT_FALSE(e->HasUnsavedChanges());
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(e->NewProject(a.g, nullptr), K_OK);
  }
  EXPECT_FALSE(e->HasUnsavedChanges());
}

TEST(ProjectFile, AnotherRootClassOrATruncatedFileIsRefusedBeforeAnyObjectOfItExists) {
  register_test_classes();
  const std::string dir = fresh_folder("bad");
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MediaMixer* current = e->GetProjectRoot();
  // A file whose root is a clip, not a mixer.
  {
    a_ref other(A_REF_HERE);
    ASSERT_EQ(other.Construct("dig_audio", "other", 0, A_REF_HERE), K_OK);
    ASSERT_EQ(write_object_file((dir + "/clip.qx7").c_str(), other.member, nullptr), K_OK);
  }
  // A good project file cut in the middle.
  set_file_name(a, dir + "/whole.qx7");
  ASSERT_EQ(save(a), K_OK);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(dir + "/whole.qx7", &bytes));
  ASSERT_TRUE(qx7test::write_file(dir + "/cut.qx7", bytes.substr(0, bytes.size() / 2)));
  ASSERT_TRUE(qx7test::write_file(dir + "/empty.qx7", ""));
  ASSERT_TRUE(qx7test::write_file(dir + "/notes.qx7", "shopping: bread, milk\n"));
  // The message says why, in the reader's words.
  const struct {
    const char* name;
    std::string why;
  } refused[] = {
      {"/clip.qx7", std::string(mmeditor_text("load_notproject")) + " \"dig_audio\""},
      {"/cut.qx7", mmeditor_text("load_cutshort")},
      {"/empty.qx7", mmeditor_text("load_empty")},
      {"/notes.qx7", mmeditor_text("load_notobject")},
  };
  for (const auto& [name, why] : refused) {
    SCOPED_TRACE(name);
    const int32_t clips = digtest::count_objects("dig_audio"), mixers = digtest::count_objects("MediaMixer");
    EXPECT_EQ(load(a, dir + name), K_FAIL);
    EXPECT_EQ(shown_status(e), quoted("errwhileloading", dir + name) + ": " + why);
    EXPECT_EQ(digtest::count_objects("dig_audio"), clips);
    EXPECT_EQ(digtest::count_objects("MediaMixer"), mixers);
    EXPECT_EQ(e->GetProjectRoot(), current);  // the current project stays
  }
  // Members and children load only as the classes their slots declare: a text and a server where the
  // children belong, even under an array that claims another element class, are never made.
  using digtest::karray;
  using digtest::kobj;
  const std::string hostile =
      kobj("MediaMixer", "", "",
           {karray("TimeChildren", "object", {kobj("string", "x", "hello"), kobj("server", "srv"), kobj("MediaMixer")})})
          .bytes();
  ASSERT_TRUE(qx7test::write_file(dir + "/hostile.qx7", hostile));
  const int32_t servers = digtest::count_objects("server");
  if (load(a, dir + "/hostile.qx7") == K_OK) {
    for (timevanda* child : children_of(e->GetProjectRoot())) {
      ASSERT_NE(child, nullptr);
      EXPECT_TRUE(child->IsType("MediaMixer"));
    }
  } else {
    EXPECT_EQ(shown_status(e), quoted("errwhileloading", dir + "/hostile.qx7"));
  }
  EXPECT_EQ(digtest::count_objects("server"), servers);
}

// A bare clip of a few bytes in a file makes a whole tree of members when it is loaded, and some 800
// objects more when the editor shows it: a file makes no more objects, and holds no more items, than
// its size warrants. One that would is refused with nothing of it left and the current project kept,
// while the same clips as the kernel writes them, each whole, load.
TEST(ProjectFile, AFileMakesNoMoreObjectsAndItemsThanItsSizeWarrants) {
  register_test_classes();
  const std::string dir = fresh_folder("bounded");
  using digtest::chunk;
  using digtest::karray;
  using digtest::kobj;
  auto project_of = [](int count, const chunk& clip) {
    return kobj("MediaMixer", "", "", {karray("TimeChildren", "timevanda", std::vector<chunk>(count, clip))}).bytes();
  };
  // 26 bytes a clip: more items than the bytes warrant.
  const std::string bare = project_of(500, kobj("dig_video"));
  // One clip whose outline holds 10,000 bare points, 22 bytes and 3 objects each.
  const std::string points =
      project_of(1, kobj("dig_video", "", "", {karray("Points", "point", std::vector<chunk>(10000, kobj("point")))}));
  const struct {
    const char* name;
    const std::string& bytes;
    std::string why;
  } refused[] = {
      {"/bare.qx7", bare,
       std::string(mmeditor_text("load_toomanyitems")) + " " + std::to_string(load_budget::ItemsForFileSize(bare.size()))},
      {"/points.qx7", points,
       std::string(mmeditor_text("load_toomany")) + " " + std::to_string(load_budget::ObjectsForFileSize(points.size()))},
  };
  constexpr int kWhole = 300;
  {
    a_ref root(A_REF_HERE);
    ASSERT_EQ(root.Construct("MediaMixer", "root", 0, A_REF_HERE), K_OK);
    auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
    ASSERT_NE(children, nullptr);
    for (int i = 0; i < kWhole; i++) {
      a_ref clip(A_REF_HERE);
      ASSERT_NE(new_clip(&clip, "dig_video", "/media/take.avi", kSecond), nullptr);
      ASSERT_EQ(children->AddObject(clip.member), K_OK);
    }
    ASSERT_EQ(write_project_file((dir + "/whole.qx7").c_str(), dynamic_cast<timevanda*>(root.member)), K_OK);
  }
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MediaMixer* current = e->GetProjectRoot();
  for (const auto& [name, bytes, why] : refused) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(qx7test::write_file(dir + name, bytes));
    const int32_t clips = digtest::count_objects("dig_video"), all = digtest::count_objects("object");
    EXPECT_EQ(load(a, dir + name), K_FAIL);
    EXPECT_EQ(shown_status(e), quoted("errwhileloading", dir + name) + ": " + why);
    EXPECT_EQ(digtest::count_objects("dig_video"), clips);
    EXPECT_EQ(digtest::count_objects("object"), all);
    EXPECT_EQ(e->GetProjectRoot(), current);
  }
  a_ref whole(A_REF_HERE);
  const int32_t before_whole = digtest::count_objects("dig_video");
  ASSERT_EQ(read_project_file((dir + "/whole.qx7").c_str(), &whole), K_OK);
  EXPECT_EQ(children_of(dynamic_cast<timevanda*>(whole.member)).size(), static_cast<size_t>(kWhole));
  release_project(&whole);
  EXPECT_EQ(digtest::count_objects("dig_video"), before_whole);
}

// The highest the memory the process holds rose while fn ran, above what it held before, in bytes; -1
// where the peak cannot be started afresh (/proc/self/clear_refs).
long long peak_growth(const std::function<void()>& fn) {
  auto peak = [] {
    std::string status;
    if (!qx7test::read_file("/proc/self/status", &status)) return -1LL;
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1LL : std::atoll(status.c_str() + at + 6) * 1024;
  };
  malloc_trim(0);  // what an earlier load freed is given back, not kept for this one to reuse
  FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  if (!reset) return -1;
  const bool cleared = std::fputs("5", reset) >= 0;
  if (std::fclose(reset) != 0 || !cleared) return -1;
  const long long before = peak();
  fn();
  const long long after = peak();
  return before < 0 || after < 0 ? -1 : after - before;
}

// A load refused for passing its budget reads no further than the object past it: what the file holds
// after that point is never parsed, so what the refusal costs follows the budget, never the file. Two
// files of one size, and so of one budget, hold the same bare clips, one more than a file of that size
// may hold, and after them the same number of bytes: in one, 10-byte chunks by the hundred thousand (a
// parse of the whole file makes a node of every one), in the other a single chunk. Both are refused
// alike, with nothing of them kept, and the first costs no more memory than the second.
TEST(ProjectFile, ARefusedLoadReadsNothingPastTheObjectOverItsBudget) {
  register_test_classes();
  const std::string dir = fresh_folder("past_the_budget");
  using digtest::chunk;
  using digtest::karray;
  using digtest::kobj;
  constexpr size_t kTail = 2000000;  // 200,000 chunks of 10 bytes, or one
  const chunk bare = kobj("dig_video");
  const size_t clip_bytes = bare.bytes().size();
  auto project_of = [&](size_t clips, std::vector<chunk> tail) {
    std::vector<chunk> children(clips, bare);
    for (chunk& c : tail) children.push_back(std::move(c));
    return kobj("MediaMixer", "", "", {karray("TimeChildren", "timevanda", std::move(children))}).bytes();
  };
  const std::string one_chunk(kTail - 8, 'x');
  std::vector<chunk> tiny(kTail / 10, digtest::data("Kxtr", "xy"));
  // One clip more than a file of the whole size may hold (the clips are part of its size).
  const size_t frame = project_of(0, {digtest::data("Kxtr", one_chunk)}).size();
  size_t clips = 1;
  while (clips <= load_budget::ItemsForFileSize(frame + clips * clip_bytes)) clips++;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"/one_chunk.qx7", project_of(clips, {digtest::data("Kxtr", one_chunk)})},
               {"/tiny_chunks.qx7", project_of(clips, std::move(tiny))}};
  ASSERT_EQ(files[0].bytes.size(), files[1].bytes.size());
  const std::string why = std::string(mmeditor_text("load_toomanyitems")) + " " +
                          std::to_string(load_budget::ItemsForFileSize(files[0].bytes.size()));
  long long growth[2] = {};
  // A first load, not measured, makes once what every load makes the first time (the classes' plans).
  for (const auto& f : files) ASSERT_TRUE(qx7test::write_file(dir + f.name, f.bytes));
  {
    a_ref project(A_REF_HERE);
    ASSERT_EQ(read_project_file((dir + files[0].name).c_str(), &project), K_NOROOM);
  }
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(files[i].name);
    const std::string path = dir + files[i].name;
    const int32_t all = digtest::count_objects("object");
    kresult r = K_OK;
    kstring note;
    growth[i] = peak_growth([&] {
      a_ref project(A_REF_HERE);
      r = read_project_file(path.c_str(), &project, &note);
    });
    if (growth[i] < 0) GTEST_SKIP() << "the memory's peak cannot be started afresh";
    EXPECT_EQ(r, K_NOROOM);
    EXPECT_EQ(std::string(note.GetText()), why);
    EXPECT_EQ(digtest::count_objects("object"), all);
  }
  // A whole-file parse took some 800 bytes a chunk: 160 MB for the tiny ones.
  EXPECT_LT(growth[1], growth[0] + static_cast<long long>(8 * kTail))
      << "one chunk: " << growth[0] / 1024 << " KiB, tiny chunks: " << growth[1] / 1024 << " KiB";
  // Refused through the editor, the file leaves the current project as it was.
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MediaMixer* current = e->GetProjectRoot();
  EXPECT_EQ(load(a, dir + files[1].name), K_FAIL);
  EXPECT_EQ(shown_status(e), quoted("errwhileloading", dir + files[1].name) + ": " + why);
  EXPECT_EQ(e->GetProjectRoot(), current);
}

// A FIFO (or a device) named like a project or a clip would hold the window in its open until something
// wrote to it: only a regular file is opened, and anything else is refused at once.
TEST(ProjectFile, OnlyARegularFileIsOpenedSoAFifoNeverHoldsTheWindow) {
  const std::string dir = fresh_folder("fifo");
  edtest::editor_app a;
  mmeditor* e = a.editor();
  MediaMixer* current = e->GetProjectRoot();
  const struct {
    const char* name;
    const char* key;
  } cases[] = {{"/film.qx7", "errwhileloading"}, {"/clip.avi", "errcantopen"}};
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto loading = std::async(std::launch::async, [&] { return load(a, path); });
    EXPECT_EQ(loading.wait_for(5s), std::future_status::ready);
    // A reader still waiting in its open is let go by a writer that comes and goes.
    for (auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms))
      if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    EXPECT_EQ(loading.get(), K_FAIL);
    EXPECT_EQ(shown_status(e), quoted(key, path) + ": " + mmeditor_text("load_notregular"));
    EXPECT_EQ(e->GetProjectRoot(), current);
  }
}

// A time a file holds is clamped to the limit as the project loads, so that no sum or product of the
// project's times (an export's range and its sample count) can overflow; the status line says so.
TEST(ProjectFile, TimesBeyondTheLimitAreClampedAsTheProjectLoads) {
  register_test_classes();
  const std::string dir = fresh_folder("times");
  using digtest::karray;
  using digtest::kobj;
  const std::string path = dir + "/far.qx7";
  const std::string file =
      kobj("MediaMixer", "", "",
           {karray("TimeChildren", "timevanda",
                   {kobj("dig_audio", "", "",
                         {kobj("string", "tracklabel", "far"), kobj("vekticks", "MixPoint", "9223372036854775807"),
                          kobj("vekticks", "ContentLength", "100000000000000000000000"),
                          kobj("vekticks", "ContentOffset", "-9223372036854775808")}),
                    kobj("dig_audio", "", "",
                         {kobj("vekticks", "MixPoint", "1000000000000"), kobj("vekticks", "ContentLength", "2000000"),
                          kobj("vekticks", "ContentOffset", "-1000000000000")})})})
          .bytes();
  ASSERT_TRUE(qx7test::write_file(path, file));
  a_ref root(A_REF_HERE);
  kstring note;
  ASSERT_EQ(read_project_file(path.c_str(), &root, &note), K_OK);
  const std::string said = std::string(mmeditor_text("load_clamped")) + " \"far\" MixPoint (3)";
  EXPECT_EQ(std::string(note.GetText()), said);
  const std::vector<timevanda*> kids = children_of(dynamic_cast<timevanda*>(root.member));
  ASSERT_EQ(kids.size(), 2u);
  const struct {
    size_t child;
    const char* name;
    ticks value;
  } expected[] = {
      {0, "MixPoint", kMaxProjectTime},          {0, "ContentLength", kMaxProjectTime},
      {0, "ContentOffset", -kMaxProjectTime},    {1, "MixPoint", kMaxProjectTime},  // at the limit: kept
      {1, "ContentLength", 2 * kSecond},         {1, "ContentOffset", -kMaxProjectTime},
  };
  for (const auto& [child, name, value] : expected) EXPECT_EQ(kids[child]->GetMemberLong(name, 0), value) << child << name;
  release_project(&root);
  edtest::editor_app a;
  ASSERT_EQ(load(a, path), K_OK);
  EXPECT_EQ(shown_status(a.editor()), quoted("done", path) + ": " + said);
}

TEST(ProjectFile, ALoadedRootLosesAChildTheTreeCannotShow) {
  register_test_classes();
  const std::string dir = fresh_folder("unshowable");
  {
    a_ref root(A_REF_HERE), odd(A_REF_HERE), plain(A_REF_HERE);
    ASSERT_EQ(root.Construct("MediaMixer", "r", 0, A_REF_HERE), K_OK);
    ASSERT_EQ(odd.Construct("t_unshowable", "odd", 0, A_REF_HERE), K_OK);
    ASSERT_EQ(plain.Construct("MediaMixer", "plain", 0, A_REF_HERE), K_OK);
    auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->AddObject(odd.member), K_OK);
    ASSERT_EQ(children->AddObject(plain.member), K_OK);
    ASSERT_EQ(write_object_file((dir + "/odd.qx7").c_str(), root.member, nullptr), K_OK);
  }
  edtest::editor_app a;
  mmeditor* e = a.editor();
  ASSERT_EQ(load(a, dir + "/odd.qx7"), K_OK);
  std::vector<timevanda*> kids = children_of(e->GetProjectRoot());
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_TRUE(kids[0]->IsType("MediaMixer"));
  EXPECT_EQ(child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
}

TEST(ProjectFile, AFailedSaveIntoAReadOnlyFolderLeavesTheFormerFile) {
  const std::string dir = fresh_folder("readonly");
  const std::string path = dir + "/kept.qx7";
  ASSERT_TRUE(qx7test::write_file(path, "the former project"));
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  edtest::editor_app a;
  set_file_name(a, path);
  // The folder keeps out whoever is not its owner's equal: root saves as another user.
  const bool as_root = geteuid() == 0;
  if (as_root) { ASSERT_EQ(seteuid(65534), 0); }
  const kresult r = save(a);
  if (as_root) { ASSERT_EQ(seteuid(0), 0); }
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(r, K_FAIL);
  EXPECT_EQ(shown_status(a.editor()), quoted("errcantopen", path) + ": permission denied");
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  EXPECT_EQ(bytes, "the former project");
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "kept.qx7");
  // A save that fails once the file is written (a folder stands where it goes) says so, and leaves
  // neither a partial file nor the folder changed.
  const std::string blocked = dir + "/blocked.qx7";
  fs::create_directories(blocked + "/inside");
  set_file_name(a, blocked);
  EXPECT_EQ(save(a), K_FAIL);
  EXPECT_EQ(shown_status(a.editor()), quoted("errwhilesaving", blocked) + ": is a folder");
  EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
  int32_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    entries++;
  }
  EXPECT_EQ(entries, 2);  // kept.qx7 and the folder: no temporary file left behind
}

// A save that cannot make its file says the system's reason after its message: a folder without write
// permission, a file used as a folder, a folder of the system's where no file can be made, and a folder
// standing at the file's name.
TEST(ProjectFile, AFailedSaveSaysWhy) {
  const std::string dir = fresh_folder("save_reasons");
  ASSERT_TRUE(qx7test::write_file(dir + "/notes.txt", "a file, not a folder"));
  fs::create_directories(dir + "/locked");
  fs::create_directories(dir + "/taken.qx7");
  const struct {
    std::string path;
    bool locked;  // the folder is made unwritable for the save
    const char* key;
    const char* reason;
  } cases[] = {
      {dir + "/locked/p.qx7", true, "errcantopen", "permission denied"},
      {dir + "/notes.txt/p.qx7", false, "errcantopen", "not a folder"},
      {"/proc/p.qx7", false, "errcantopen", "no such file or folder"},
      {dir + "/taken.qx7", false, "errwhilesaving", "is a folder"},
  };
  edtest::editor_app a;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path.rfind("/proc/", 0) == 0 && !fs::is_directory("/proc/self")) continue;  // no /proc here
    set_file_name(a, c.path);
    kresult r = K_OK;
    {
      std::unique_ptr<qx7test::unwritable_folder> lock;
      if (c.locked) {
        lock = std::make_unique<qx7test::unwritable_folder>(dir + "/locked");
        if (!lock->Locked()) continue;  // a folder cannot be made unwritable here
      }
      r = save(a);
    }
    EXPECT_EQ(r, K_FAIL);
    EXPECT_EQ(shown_status(a.editor()), quoted(c.key, c.path) + ": " + c.reason);
  }
  EXPECT_TRUE(fs::is_empty(dir + "/locked"));
}

// ---- media and folders --------------------------------------------------------------------------------

TEST(ProjectFile, AMovedProjectFindsItsMediaBelowItsFolder) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = fresh_folder("moved");
  fs::create_directories(dir + "/a/b/c");
  fs::create_directories(dir + "/z");
  // The exact name deep down, a name differing only in case nearer the top, and a link back up.
  const std::string exact = clip(dir + "/a/b/c/Clip.avi", "red", 2);
  clip(dir + "/z/clip.AVI", "blue", 2);
  fs::create_directory_symlink(dir, dir + "/a/loop");
  {
    a_ref root(A_REF_HERE), c(A_REF_HERE), other(A_REF_HERE);
    ASSERT_EQ(root.Construct("MediaMixer", "r", 0, A_REF_HERE), K_OK);
    auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
    ASSERT_NE(children, nullptr);
    ASSERT_NE(new_clip(&c, "dig_video", "/media/gone/Clip.avi", 2 * kSecond), nullptr);
    ASSERT_NE(new_clip(&other, "dig_video", "C:\\old\\place\\CLIP.AVI", 2 * kSecond), nullptr);
    ASSERT_EQ(children->AddObject(c.member), K_OK);
    ASSERT_EQ(children->AddObject(other.member), K_OK);
    ASSERT_EQ(write_object_file((dir + "/moved.qx7").c_str(), root.member, nullptr), K_OK);
  }
  edtest::editor_app a;
  mmeditor* e = a.editor();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(load(a, dir + "/moved.qx7"), K_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(std::string(e->GetProjectFolder()), dir + "/");
  std::vector<timevanda*> kids = children_of(e->GetProjectRoot());
  ASSERT_EQ(kids.size(), 2u);
  kstring file;
  ASSERT_EQ(kids[0]->GetMemberString("digfilename", &file, ""), K_OK);
  EXPECT_EQ(std::string(file.GetText()), exact);  // the exact name wins over the nearer folded one
  ASSERT_EQ(kids[1]->GetMemberString("digfilename", &file, ""), K_OK);
  EXPECT_EQ(std::string(file.GetText()), dir + "/z/clip.AVI");  // only a folded match: taken
  // A name that is nowhere below stays unresolved; an existing file is its own answer.
  a_ref out(A_REF_HERE);
  ASSERT_EQ(out.Construct("string", "out", 0, A_REF_HERE), K_OK);
  EXPECT_NE(e->ResolveMediaPath("/nowhere/missing.avi", out.member), K_OK);
  EXPECT_NE(e->ResolveMediaPath("", out.member), K_OK);
  ASSERT_EQ(e->ResolveMediaPath(exact.c_str(), out.member), K_OK);
  EXPECT_EQ(std::string(out.member->GetText()), exact);
  EXPECT_LE(e->FolderList().GetCount(), kMovedMediaEntryLimit);
}

TEST(ProjectFile, AProjectWritesNoPeakCacheBesideMediaOutsideItsFolder) {
  register_test_classes();
  const std::string dir = fresh_folder("peaks");
  fs::create_directories(dir + "/project");
  fs::create_directories(dir + "/elsewhere");
  const std::string inside = satest::python_wav(dir + "/project/in.wav", 48000 * 2);
  const std::string outside = satest::python_wav(dir + "/elsewhere/out.wav", 48000 * 2);
  {
    a_ref root(A_REF_HERE), a(A_REF_HERE), b(A_REF_HERE);
    ASSERT_EQ(root.Construct("MediaMixer", "r", 0, A_REF_HERE), K_OK);
    auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
    ASSERT_NE(children, nullptr);
    ASSERT_NE(new_clip(&a, "dig_audio", inside, 2 * kSecond), nullptr);
    ASSERT_NE(new_clip(&b, "dig_audio", outside, 2 * kSecond), nullptr);
    ASSERT_EQ(children->AddObject(a.member), K_OK);
    ASSERT_EQ(children->AddObject(b.member), K_OK);
    ASSERT_EQ(write_object_file((dir + "/project/p.qx7").c_str(), root.member, nullptr), K_OK);
  }
  edtest::editor_app app;
  ASSERT_EQ(load(app, dir + "/project/p.qx7"), K_OK);
  ASSERT_EQ(children_of(app.editor()->GetProjectRoot()).size(), 2u);
  // The peaks are made on their documents' workers.
  const std::vector<editoritem*> clips = child_items(app.editor()->GetProjectView()->GetProjectItem());
  ASSERT_EQ(clips.size(), 2u);
  for (editoritem* item : clips) {
    auto* peaks = dynamic_cast<document_audiopeek*>(item->GetPeek());
    ASSERT_NE(peaks, nullptr);
    EXPECT_TRUE(poll_until([&] { return peaks->BackgroundState() != document_audiopeek::BACKGROUND_RUNNING; },
                           10ms, 20s));
  }
  // The file below the project's folder gets its cache; the one elsewhere is read, nothing written there.
  EXPECT_TRUE(fs::exists(inside + ".qx7peek"));
  EXPECT_FALSE(fs::exists(outside + ".qx7peek"));
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir + "/elsewhere")) {
    (void)entry;
    files++;
  }
  EXPECT_EQ(files, 1);
}

TEST(ProjectFile, TheExportFolderIsTodaysDatedFolderUnderVekExport) {
  edtest::setup();
  kstring out;
  ASSERT_EQ(make_export_folder(&out), K_OK);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::string expected = documents() + "vek/export/" + stamp + "/";
  EXPECT_EQ(std::string(out.GetText()), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // Made on demand: gone, it is made again.
  fs::remove_all(documents() + "vek");
  ASSERT_EQ(make_export_folder(&out), K_OK);
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST(ProjectFile, TheNameOfAProjectFile) {
  edtest::setup();
  const struct {
    const char* name;
    const char* expected;  // "~/" stands for the documents folder
  } cases[] = {
      {"demo", "~/demo.qx7"},
      {"  demo  ", "~/demo.qx7"},
      {"Demo.QX7", "~/Demo.QX7"},
      {"my.qx7.txt", "~/my.qx7.txt.qx7"},
      {"/tmp/x/proj", "/tmp/x/proj.qx7"},
      {"C:\\work\\proj.Qx7", "C:\\work\\proj.Qx7"},
  };
  for (const auto& c : cases) {
    kstring path;
    ASSERT_EQ(project_file_path(c.name, &path), K_OK) << c.name;
    std::string want = c.expected;
    if (want.rfind("~/", 0) == 0) want = documents() + want.substr(2);
    EXPECT_EQ(std::string(path.GetText()), want) << c.name;
  }
  kstring path;
  EXPECT_EQ(project_file_path("   ", &path), K_BADARG);
  EXPECT_TRUE(has_project_extension("a.qX7"));
  EXPECT_FALSE(has_project_extension("a.qx77"));
  EXPECT_FALSE(has_project_extension("qx7"));
}

}  // namespace
