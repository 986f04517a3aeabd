// setup: the three bands, the painted background, and the band layout.
#include "plugin/grafix/views/i_setup.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

// Fills the window with stacked bands and a canvas that receives whatever space they leave.
// Attaching paints a background bitmap and adds the bands from a table; layout looks them up by
// the same names and sizes them from the gui's rectangle. Registration declares those names as
// class properties, so a name has to match in all three places.
constexpr int32_t kBackgroundWidth = 320;
constexpr int32_t kBackgroundHeight = 200;

// A band: where it is added and how it is shaped.
struct band_row {
  const char* name;
  bool in_middle;      // added to the middle row, else to the setup
  bool shaped;         // size bits set and the border taken off
  uint32_t size_bits;
};

// Order matters: MiddleRow must come before the three rows placed inside it, because OnAttach
// takes their parent from the row already added.
const band_row band_rows[] = {
    {"TopRow", false, true, FBIT_ROW},          {"MiddleRow", false, true, FBIT_ROW},
    {"LeftMiddle", true, true, FBIT_COLUMN},    {"Canvas", true, false, 0},
    {"RightMiddle", true, true, FBIT_COLUMN},   {"BottomRow", false, true, FBIT_ROW},
};

}  // namespace

setup::setup() { version_text.SetText(kSetupVersionText); }

const char* setup::GetVersionText() {
  if (!version_text.HasText()) version_text.SetText(kSetupVersionFallback);
  return version_text.GetText();
}

// The gui passed in is ignored; on false, out is left unwritten.
bool setup::GetNeededHeight(gui*, int32_t* out) {
  gui* screen = GetGui();
  if (!out || !screen) return false;
  gfxrect r;
  screen->GetRect(&r);
  *out = r.Height();
  return true;
}

bool setup::GetNeededWidth(gui*, int32_t* out) {
  gui* screen = GetGui();
  if (!out || !screen) return false;
  gfxrect r;
  screen->GetRect(&r);
  *out = r.Width();
  return true;
}

// Children are removed first, so attaching again starts from an empty setup. A failed bitmap
// allocation only skips the painting; the bands are still built.
kresult setup::OnAttach(gui* g) {
  RemoveAllChildren();
  if (background.AllocatePixels(kBackgroundWidth, kBackgroundHeight) == K_OK) {
    background.SetColor(0xFFFFFFFFu);
    surface_mode_saver copy(&background, DRAWMODE_COPY);
    background.FillRect(nullptr);
    background.PaintPattern(pattern_linked_squares, nullptr);
  }
  SetSizeFlags(FBIT_COLUMN);
  gadget* middle = nullptr;
  for (const band_row& b : band_rows) {
    gadget* band = GetChildGadget(b.name);
    gadget* parent = b.in_middle ? middle : this;
    // For an in_middle row, parent stays null until MiddleRow has been added, and that ends the
    // attach with K_FAIL.
    if (!band || !parent || parent->AddChild(g, band, b.name) != K_OK) return K_FAIL;
    if (b.shaped) {
      band->SetSizeFlags(b.size_bits);
      band->SetBorderStyle(0);
    }
    band->SetStyleName(b.name);
    if (std::strcmp(b.name, "MiddleRow") == 0) middle = band;
  }
  return K_OK;
}

kresult setup::Layout(gui* g) {
  gui* screen = g ? g : GetGui();
  gadget* top = GetChildGadget("TopRow");
  gadget* bottom = GetChildGadget("BottomRow");
  gadget* middle = GetChildGadget("MiddleRow");
  gadget* left = GetChildGadget("LeftMiddle");
  gadget* right = GetChildGadget("RightMiddle");
  gadget* canvas = GetChildGadget("Canvas");
  // Checked before any rectangle is set, so a missing band leaves the layout as it was.
  if (!screen || !top || !bottom || !middle || !left || !right || !canvas) return K_FAIL;
  gfxrect R;
  screen->GetRect(&R);
  // Keeps only the gui's size and moves the origin to 0,0.
  R = gfxrect(0, 0, R.Width(), R.Height());
  // A band whose needed size answers above 0 gets a strip of it cut off R and is laid out; else an
  // empty rectangle.
  auto cut = [&](gadget* band, gfxrect* from, int32_t side, bool by_width) {
    int32_t size = 0;
    const bool needs = by_width ? band->GetNeededWidth(screen, &size) : band->GetNeededHeight(screen, &size);
    if (needs && size > 0) {
      gfxrect strip;
      carve_rect(&strip, from, size, side);
      band->SetRect(&strip);
      band->Layout(screen);
    } else {
      // Clears the rectangle of an earlier layout, so a band that no longer needs room doesn't
      // keep its old place.
      const gfxrect empty;
      band->SetRect(&empty);
    }
  };
  // Each cut shrinks R for the next. In an 800 by 600 window, rows needing 40 and 30 leave 530 of
  // height for the middle; columns needing 100 and 150 then leave the canvas 550 of width.
  cut(top, &R, GFX_SIDE_TOP, false);
  cut(bottom, &R, GFX_SIDE_BOTTOM, false);
  middle->SetRect(&R);
  middle->GetRect(&R);
  cut(left, &R, GFX_SIDE_LEFT, true);
  cut(right, &R, GFX_SIDE_LEFT, true);  // directly right of the left column
  canvas->SetRect(&R);
  return canvas->Layout(screen);
}

object* setup_factory() { return new (std::nothrow) setup(); }

kresult register_setup_class() {
  a_class* c = register_class("setup", "guiapp", setup_factory);
  if (!c) return K_FAIL;
  c->AddProperty("gadget", "TopRow", 0, nullptr, false, false, false);
  if (c->AddProperty("gadget", "MiddleRow", 0, nullptr, false, false, false)) {
    c->AddProperty("gadget", "LeftMiddle", 0, nullptr, false, false, false);
    c->AddProperty("canvas", "Canvas", 0, nullptr, false, false, false);
    c->AddProperty("gadget", "RightMiddle", 0, nullptr, false, false, false);
  }
  c->AddProperty("gadget", "BottomRow", 0, nullptr, false, false, false);
  // AddProperty results don't affect this return; a band that is missing later makes OnAttach
  // fail.
  return K_OK;
}
