// The editor with a track panel of the tests' own among its track pages: a plain "trackpanel" whose
// Input hands its parts to the panel's handlers, built with every shared control, and showing two of
// the bound item's variables after each bind. Clicks, keys and characters go through the dispatcher.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "tests/support/testsupport.h"

namespace tptest {

using gtest_testgui::ev;
using tltest::kSecond;

// The variables the tests' panel shows.
constexpr const char* kShownA = "qx7_OutputSizeX";
constexpr const char* kShownB = "qx7_OutputPositionX";

class t_trackpanel : public trackpanel {
 public:
  object* Input(object* sender) override {
    gui* g = GetGui();
    if (OnVariableButton(g, sender) == K_OK || OnPanelInput(sender) == K_OK) return sender;
    return gadget::Input(sender);
  }
  kresult BindItem(viewedititem* strip) override {
    if (trackpanel::BindItem(strip) != K_OK) return K_FAIL;
    ShowVariable(kShownA);
    ShowVariable(kShownB);
    binds++;
    return K_OK;
  }
  kresult Layout(gui* g) override {
    const kresult r = trackpanel::Layout(g);
    UpdateUseToggles(g);
    UpdateFlagToggles(g);
    UpdateClipboardButtons(g);
    UpdateTrackTitle(g);
    return r;
  }
  int binds = 0;
};

// An item that makes its own picture: its "Width" × "Height" frame, the left half opaque red, the
// right half transparent; its children (effects) then change it as they change a clip's.
class t_picture : public timevanda {
 public:
  bool HasVideo() override { return true; }
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override {
    rendered = 0;
    const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
    if (w < 8 || h < 8 || frame.Allocate(w, h) != VX_OK) return nullptr;
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) frame.Row(y)[x] = x < w / 2 ? 0xFFFF0000u : 0x00000000u;
    rendered = 1;
    RenderChildren(request, t, scratch, weights);
    return &frame;
  }
};

inline void register_panel_class() {
  static const bool done =
      register_class("t_trackpanel", "trackpanel", [] { return static_cast<object*>(new t_trackpanel()); }) &&
      register_class("t_picture", "timevanda", [] { return static_cast<object*>(new t_picture()); });
  ASSERT_TRUE(done);
}

// A click in the middle of the gadget, as the window delivers it.
inline void click(testgui* g, gadget* at) {
  gfxrect r;
  ASSERT_EQ(at->GetScreenRect(&r), K_OK);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
}

// The editor with the tests' panel as a track page, shown.
struct panel_app : tltest::timeline_app {
  t_trackpanel* panel = nullptr;

  explicit panel_app(int32_t w = 960, int32_t h = 768) : timeline_app(w, h) {
    register_panel_class();
    scopedlock lock(&g->GuiLock());
    viewselect* tracks = editor()->GetTrackPages();
    panel = tracks ? dynamic_cast<t_trackpanel*>(tracks->AddView(g, "t_trackpanel", "tpanel", true)) : nullptr;
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    panel->SetEditor(editor());
    panel->SetVertical(true);
    gadget* keys = panel->AddRow(g, 1);
    gadget* flags = panel->AddRow(g, 2);
    EXPECT_TRUE(keys && flags);
    EXPECT_EQ(panel->AddKeyNavButtons(g, keys), K_OK);
    EXPECT_EQ(panel->AddSetDefaultButton(g, keys), K_OK);
    EXPECT_EQ(panel->AddKeyButtons(g, keys), K_OK);
    EXPECT_EQ(panel->AddClipboardButtons(g, keys), K_OK);
    EXPECT_EQ(panel->AddTweenerChoice(g, keys), K_OK);
    EXPECT_NE(panel->AddTrackTitle(g, keys), nullptr);
    EXPECT_EQ(panel->AddUseToggles(g, flags), K_OK);
    EXPECT_EQ(panel->AddInputFlagToggles(g, flags), K_OK);
    EXPECT_EQ(panel->AddDrawFlagToggles(g, flags), K_OK);
  }
  // The track pages shown with the tests' panel (or another page of them).
  void Show(gadget* page = nullptr) {
    {
      scopedlock lock(&g->GuiLock());
      editor()->GetMainPages()->SelectView(g, editor()->GetTrackPages());
      editor()->GetTrackPages()->SelectView(g, page ? page : panel);
    }
    Refresh();
  }
  // A picture item of w × h under parent, from 0 for 5 s, rendered by the editor's preview.
  editoritem* AddPicture(editoritem* parent, int32_t w, int32_t h) {
    editoritem* entry = Add(parent, 0, 5 * kSecond, "t_picture");
    timevanda* item = Item(entry);
    if (!item) return nullptr;
    EXPECT_EQ(item->SetMemberInt("Width", w), K_OK);
    EXPECT_EQ(item->SetMemberInt("Height", h), K_OK);
    return entry;
  }
  // The editor renders its preview at the next layout.
  void Render() {
    {
      scopedlock lock(&g->GuiLock());
      editor()->SetNeedsRender();
    }
    Refresh();
  }
  // The current time, through the time line.
  void SetTime(ticks t) {
    {
      scopedlock lock(&g->GuiLock());
      line->SetCurrentTime(g, t);
    }
    Refresh();
  }
};

// What a PNG file's header says: its size, bit depth and colour type (6 = RGBA); false when it is none.
struct png_facts {
  int32_t width = 0, height = 0, depth = 0, colour_type = 0;
};
inline bool read_png_facts(const std::string& path, png_facts* out) {
  std::string bytes;
  if (!qx7test::read_file(path, &bytes) || bytes.size() < 33 || bytes.compare(1, 3, "PNG") != 0) return false;
  auto be = [&](size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
                                static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
  };
  out->width = be(16);
  out->height = be(20);
  out->depth = static_cast<uint8_t>(bytes[24]);
  out->colour_type = static_cast<uint8_t>(bytes[25]);
  return true;
}

}  // namespace tptest
