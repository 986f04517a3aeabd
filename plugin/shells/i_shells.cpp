// shellapp: what the image viewer and the wave player share; kelvano: the image viewer; durmela: the
// wave player.
#include "plugin/shells/i_shells.h"

#include <cstring>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kmemstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/shells/shell_pictures.h"
#include "plugin/showaudio/i_showaudio.h"

namespace {

constexpr const char* kKelvanoVersionText = "vek Kelvano v0.960-686";
constexpr const char* kDurmelaVersionText = "vek Durmela v0.960-686";
// The image viewer's own background: opaque light grey.
constexpr uint32_t kKelvanoBackground = 0xffe0e0e0u;
// The player's time-line slider: grey-blue at alpha 0x60.
constexpr uint32_t kTimeLineColor = 0x607c758bu;

// Loads the PNG bytes into the bitmap under the pointer picture's name.
void load_pointer(bitmap* target) {
  auto* s = dynamic_cast<sprite*>(target);
  if (!s) return;  // a missing sprite is skipped
  const int32_t size = static_cast<int32_t>(sizeof shell_pointer_png);
  // The stream keeps a zero after its data, so it reads a copy one byte longer than the image.
  std::vector<char> copy(sizeof shell_pointer_png + 1);
  std::memcpy(copy.data(), shell_pointer_png, sizeof shell_pointer_png);
  kmemstream in;
  if (in.SetBuffer(copy.data(), size + 1, size) != K_OK) return;
  if (s->Load("pointer2.png", &in) == K_OK) s->SetHotSpot(0, 0);
}

bool screen_size(gadget* app, gui* g, int32_t* w, int32_t* h) {
  gui* screen = g ? g : app->GetGui();
  if (!screen) return false;
  gfxrect r;
  screen->GetRect(&r);
  if (w) *w = r.Width();
  if (h) *h = r.Height();
  return true;
}

}  // namespace

// ---- shellapp -----------------------------------------------------------------------------------------

bool shellapp::GetNeededHeight(gui* g, int32_t* out) { return out && screen_size(this, g, nullptr, out); }

bool shellapp::GetNeededWidth(gui* g, int32_t* out) { return out && screen_size(this, g, out, nullptr); }

kresult shellapp::Draw(gui* g) { return content ? content->Draw(g) : K_FAIL; }

kresult shellapp::Layout(gui* g) {
  if (!content) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  content->SetRect(&r);
  return content->Layout(g);
}

void shellapp::LoadPointer() {
  load_pointer(GetMousePointer());
  if (a_class* c = gadget_class_record()) load_pointer(dynamic_cast<bitmap*>(c->GetMember("MousePointerNormal")));
}

void shellapp::ApplyProgramColors() {
  if (!content) return;
  klist all;
  content->FindAllOfClass(&all, "gadget");
  for (gadget* each : kitems<gadget>(all)) {
    // A toggle shows its pairs exchanged while on and exchanges them back from what it remembers: it
    // takes the colours while off and remembers them, or a tab switched off later shows the old ones.
    auto* t = dynamic_cast<toggle*>(each);
    const bool on = t && t->GetState();
    if (on) t->SetState(false);
    each->SetColor(kShellColor);
    each->SetBackgroundColor(kShellBackgroundColor);
    each->SetHighlightColor(kShellHighlightColor);
    each->SetBackgroundHighlightColor(kShellBackgroundHighlightColor);
    if (t) t->InheritColors(t);
    if (on) t->SetState(true);
  }
}

void shellapp::SetPictures(std::span<const shell_picture> pictures) {
  for (const shell_picture& p : pictures)
    if (gadget* part = content ? content->GetChildGadget(p.part) : nullptr)
      SetGadgetImageFromMemory(part, p.png, p.size, p.on ? 1 : 0);
}

bool shell_file_argument(kstring* out) {
  if (kernel_option("arg1", out) == K_OK && out->HasText()) return true;
  kstring app;
  if (kernel_option("-app", &app) != K_OK) return false;
  const char* text = app.GetText();
  const char* gap = std::strchr(text, ' ');
  if (!gap) return false;
  out->SetTrimmed(gap + 1);
  return out->HasText();
}

// ---- kelvano ------------------------------------------------------------------------------------------

kelvano::kelvano() { SetVersionText(kKelvanoVersionText); }

kresult kelvano::OnAttach(gui* g) {
  base::OnAttach(g);
  RemoveAllChildren();
  content = nullptr;
  SetBackgroundColor(kKelvanoBackground);
  LoadPointer();
  showimages_set_exit_button(true);
  auto* browser = dynamic_cast<showimages*>(CreateChild(g, "showimages", "showimages"));
  if (!browser) return K_FAIL;
  content = browser;
  // The about page: a page of the browser's view selector.
  auto* about = dynamic_cast<vekout*>(browser->CreateView(g, "vekout", "vekout"));
  if (!about) return K_FAIL;
  about->SetProductInfo("prodnam", "vek Kelvano");
  about->SetProductInfo("prodid", "kelvano");
  // The normal pictures, then the two pictures of each toggle.
  const shell_picture pictures[] = {
      picture("First", shell_first_png),        picture("Previous", shell_previous_png),
      picture("Counter", shell_counter_png),    picture("Clock", shell_clock_png),
      picture("Next", shell_next_png),          picture("Last", shell_last_png),
      picture("PlayPause", shell_play_png),     picture("PlayPause", shell_pause_png, true),
      picture("Dig", shell_dig_png),            picture("Dig", shell_undig_png, true),
      picture("NextDig", shell_next_dig_png),   picture("Exit", shell_exit_png),
  };
  SetPictures(pictures);
  kstring path;
  if (shell_file_argument(&path)) browser->OpenPath(path.GetText());
  ApplyProgramColors();
  return K_OK;
}

// ---- durmela ------------------------------------------------------------------------------------------

durmela::durmela() { SetVersionText(kDurmelaVersionText); }

kresult durmela::OnAttach(gui* g) {
  base::OnAttach(g);
  RemoveAllChildren();
  content = nullptr;
  LoadPointer();
  showaudio::showaudio_exit_button.store(true);
  auto* player = dynamic_cast<showaudio*>(CreateChild(g, "showaudio", "showaudio"));
  if (!player) return K_FAIL;
  content = player;
  // The about page: a view of the player holding the about box.
  gadget* about_view = player->AddVisualization(g, "av_vekout");
  auto* about = about_view ? dynamic_cast<vekout*>(about_view->GetMember("VEKout")) : nullptr;
  if (!about) return K_FAIL;
  about->SetProductInfo("prodnam", "vek Durmela");
  about->SetProductInfo("prodid", "durmela");
  about->BuildAboutDocument(g, nullptr);
  ApplyProgramColors();
  if (gadget* timeline = player->GetChildGadget("TimeLine")) {
    timeline->SetColor(kTimeLineColor);
    timeline->SetBackgroundColor(kTimeLineColor);
  }
  // The normal pictures, then the two pictures of each toggle.
  const shell_picture pictures[] = {
      picture("Beginning", shell_first_png), picture("End", shell_last_png),
      picture("Dig", shell_dig_png),         picture("Undig", shell_undig_png),
      picture("PlayPause", shell_play_png),  picture("Exit", shell_exit_png),
      picture("Stop", shell_first_png),      picture("Stop", shell_stop_png, true),
      picture("PlayPause", shell_play_png),  picture("PlayPause", shell_pause_png, true),
      picture("Dig", shell_dig_png),         picture("Dig", shell_undig_png, true),
      picture("NextDig", shell_next_dig_png),
  };
  SetPictures(pictures);
  kstring file;
  if (shell_file_argument(&file)) (void)player->OpenFile(file.GetText());  // always K_OK: the opener takes the path
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

namespace {
object* kelvano_factory() { return new (std::nothrow) kelvano(); }
object* durmela_factory() { return new (std::nothrow) durmela(); }
}  // namespace

kresult register_durmela_class() { return register_class("durmela", "guiapp", durmela_factory) ? K_OK : K_FAIL; }

kresult register_kelvano_class() { return register_class("kelvano", "guiapp", kelvano_factory) ? K_OK : K_FAIL; }
