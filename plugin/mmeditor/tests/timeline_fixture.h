// The editor with items on its time line: plain time-line items placed by hand (no media), and small
// media clips made by ffmpeg for the strips' waveform and thumbnail.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/mmeditor/timeline/i_veei.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "tests/support/testsupport.h"

namespace tltest {

constexpr ticks kSecond = 1000000;

// The editor's application with its time line; every operation below takes the gui lock as the
// dispatcher does.
struct timeline_app : edtest::editor_app {
  explicit timeline_app(int32_t w = 960, int32_t h = 768) : editor_app(w, h) {
    line = editor() ? editor()->GetSelectionStrip() : nullptr;
    top = editor() && editor()->GetProjectView() ? editor()->GetProjectView()->GetProjectItem() : nullptr;
    EXPECT_NE(line, nullptr);
    EXPECT_NE(top, nullptr);
  }
  VEES* line = nullptr;
  editoritem* top = nullptr;
  std::vector<a_ref*> held;
  ~timeline_app() {
    for (a_ref* r : held) delete r;
  }

  // A new item of the class under parent, at mix point `mix` (relative to the parent) and `length`
  // long; held by the fixture as well.
  editoritem* Add(editoritem* parent, ticks mix, ticks length, const char* class_name = "timevanda") {
    auto* ref = new a_ref(A_REF_HERE);
    held.push_back(ref);
    EXPECT_EQ(ref->Construct(class_name, "item", 0, A_REF_HERE), K_OK);
    auto* obj = dynamic_cast<timevanda*>(ref->member);
    if (!obj) return nullptr;
    scopedlock lock(&g->GuiLock());
    editoritem* item = parent->AddObject(g, obj);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    EXPECT_EQ(obj->SetMemberLong("MixPoint", mix), K_OK);
    EXPECT_EQ(obj->SetMemberLong("ContentLength", length), K_OK);
    return item;
  }
  // A media clip (dig_video or dig_audio) of the file, `length` long from its start.
  editoritem* AddClip(editoritem* parent, const char* class_name, const std::string& path, ticks mix, ticks length) {
    auto* ref = new a_ref(A_REF_HERE);
    held.push_back(ref);
    EXPECT_EQ(ref->Construct(class_name, "clip", 0, A_REF_HERE), K_OK);
    auto* obj = dynamic_cast<timevanda*>(ref->member);
    if (!obj) return nullptr;
    EXPECT_EQ(obj->SetMemberString("digfilename", path.c_str()), K_OK);
    EXPECT_EQ(obj->SetMemberLong("ContentLength", length), K_OK);
    scopedlock lock(&g->GuiLock());
    editoritem* item = parent->AddObject(g, obj);
    EXPECT_NE(item, nullptr);
    if (item) {
      EXPECT_EQ(obj->SetMemberLong("MixPoint", mix), K_OK);
    }
    return item;
  }
  static viewedititem* Strip(editoritem* item) { return item ? dynamic_cast<viewedititem*>(item->GetStrip()) : nullptr; }
  static timevanda* Item(editoritem* item) { return item ? item->GetItemObject() : nullptr; }
  // The tree item becomes the current one (its strip the editor's current strip).
  void MakeCurrent(editoritem* item) {
    scopedlock lock(&g->GuiLock());
    editor()->GetProjectView()->SetCurrentItem(item);
  }
  // Lays out and draws the whole tree through the dispatcher, as a size event does (the cursor sprites
  // placed as after any event). It lets go of the keys and of a press.
  void Refresh() {
    gfxrect r;
    g->GetRect(&r);
    g->Play(gtest_testgui::ev(GE_UI_DIMS, r.Width(), r.Height()));
  }
  // After changes made outside the dispatcher: the redraws they asked for, done as at the end of a
  // dispatch (the sprites off the screen while the tree draws).
  void Settle() {
    scopedlock lock(&g->GuiLock());
    g->RemoveSprites();
    g->DrawRedrawList();
    g->PlaceSprites();
    g->FlushChanged();
    g->QueueDirtyRect();
    g->Present();
  }
  // A gadget's screen rectangle.
  static gfxrect Screen(gadget* part) {
    gfxrect r;
    EXPECT_EQ(part->GetScreenRect(&r), K_OK);
    return r;
  }
  // Keys held down (GE_KB_SHIFT, GE_KB_CONTROL, GE_KB_MENU) or let go where the pointer is, through the
  // dispatcher.
  void Hold(int32_t key, bool down) {
    const gfxpoint at = g->PointerPosition();
    g->Play(gtest_testgui::ev(down ? GE_KEYBOARD_DOWN : GE_KEYBOARD, at.x, at.y, key));
  }
};

using edtest::media_clip;

inline std::string fresh_folder(const std::string& suite, const std::string& name) {
  const std::string dir = qx7test::output_dir(suite) + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace tltest
