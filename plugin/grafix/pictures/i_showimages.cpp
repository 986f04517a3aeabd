// showimages: the picture browser, its digs and its slide-show loader; showcanvas, its picture page.
#include "plugin/grafix/pictures/i_showimages.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/ktextutil.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_imagefilter.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/pictures/i_digslides.h"
#include "plugin/grafix/pictures/i_export_dig.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "plugin/grafix/widgets/i_hole.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagesize.h"

namespace {

// Read when OnAttach builds the toolbar, so it has to be set before a browser is first attached; a
// later change neither adds nor removes the Exit button.
std::atomic<bool> exit_button_wanted{false};

// Toolbar buttons: member, pattern.
struct tool_row {
  const char* member;
  int32_t pattern;
};
// The order here is the order of the buttons in the toolbar. A name must also be registered as a
// button or toggle member at the end of this file, or OnAttach fails.
const tool_row tool_rows[] = {{"First", pattern_left_bar},     {"Previous", pattern_left},   {"Next", pattern_right},
                              {"Last", pattern_right_bar},     {"Counter", pattern_loop_left}, {"Clock", pattern_loop_right},
                              {"PlayPause", pattern_pause},   {"Dig", pattern_down_bar},    {"NextDig", pattern_right}};

constexpr double kZoomIn = 1.03;
// The reciprocal of kZoomIn (1 / 1.03), so one step in and one step out end at the zoom they began
// with.
constexpr double kZoomOut = 0.970873786407767;
constexpr int32_t kWheelNotch = 120;
// Both jumps rely on Step clamping to the ends of the file list, so they only need to be larger
// than any list they are used on.
constexpr int32_t kStepFirst = -999999;
constexpr int32_t kStepLast = 999999;
// The most pixels a shown picture may have: the picture, its turned copy and the spare stay within a
// few hundred megabytes; a larger one is refused from its header with a message.
constexpr int64_t kShownPixelBudget = int64_t{8192} * 8192;
// The loader looks at the show every step while it runs; idle, it sleeps until woken.
constexpr std::chrono::milliseconds kLoaderStep{100};

bool has_text(const char* s) { return s && *s; }

}  // namespace

void showimages_set_exit_button(bool on) { exit_button_wanted.store(on); }
bool showimages_exit_button() { return exit_button_wanted.load(); }

int32_t quarter_turns_of(double degrees) {
  // The rotation comes from a dig file: no angle, or one too large for an integer, turns nothing.
  // Whole turns are taken off first (exact for every double), which keeps the count of any
  // representable angle and leaves a value an integer holds.
  if (!std::isfinite(degrees)) return 0;
  const int64_t whole = static_cast<int64_t>(std::fmod(std::trunc(degrees), 360.0));
  // -90 gives 1, -270 gives 3, and 90 gives -1, which the mask makes 3. 450 is first reduced to 90
  // and also gives 3. The division drops the remainder, so -45 turns nothing.
  return static_cast<int32_t>((whole / -90) & 3);
}

// The default clock. LoaderPause also compares the clock pointer with this function: only on this
// clock may the loader turn a deadline into a real sleep.
int64_t showimages::monotonic_micros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

showimages::showimages() = default;

showimages::~showimages() {
  // The loader fills and reads folder_digs without a lock, so its thread has to be gone before the
  // list is cleared.
  loader.Stop();
  folder_digs.clear();
}

void showimages::StopOwnThreads() {
  loader.Stop();
  base::StopOwnThreads();
}

// ---- parts --------------------------------------------------------------------------------------------

viewselect* showimages::GetViewSelect() { return dynamic_cast<viewselect*>(GetChildGadget("Viewselect")); }
canvas* showimages::GetCanvas() { return dynamic_cast<canvas*>(GetChildGadget("Canvas")); }
exportdig* showimages::GetExportPage() { return dynamic_cast<exportdig*>(export_page); }

// Asks for the full height of the gui, falling back to the gui it is attached to; false, with out
// untouched, when there is none.
bool showimages::GetNeededHeight(gui* g, int32_t* out) {
  if (!g) g = GetGui();
  if (!g || !out) return false;
  *out = g->Height();
  return true;
}

bool showimages::GetNeededWidth(gui* g, int32_t* out) {
  if (!g) g = GetGui();
  if (!g || !out) return false;
  *out = g->Width();
  return true;
}

// The gadget's result is dropped, so a caller always sees K_OK.
kresult showimages::ApplyStyleSheet(const char* folder_name, kprofile* sheet, knamedlist* keys) {
  gadget::ApplyStyleSheet(folder_name, sheet, keys);
  return K_OK;
}

// Pages go to the selector, not to the browser itself; null when there is no selector or it cannot
// make the child.
gadget* showimages::CreateView(gui* g, const char* class_name, const char* name) {
  viewselect* vs = GetViewSelect();
  return vs ? vs->CreateChild(g, class_name, name) : nullptr;
}

// The parts are built once, on the first attachment; a later one only enters the commands anew,
// starts the loader and restarts the idle time.
kresult showimages::OnAttach(gui* g) {
  gadget::OnAttach(g);
  // Named for styles: a skin section for this name reaches the browser wherever it is placed.
  NameChild(this, nullptr);
  EnterCommands();
  viewselect* vs = GetViewSelect();
  gadget* toolbar = GetChildGadget("Toolbar");
  gadget* status = GetChildGadget("Statusbar");
  if (!vs || !toolbar || !status) return K_FAIL;
  // The selector being a child already is the mark that the parts were built.
  if (vs->GetParentGadget() != this) {
    argb bg = 0;
    GetBackgroundColor(&bg);
    {
      // The viewport is used under picture_lock throughout, because SwapIn changes it from the
      // loader thread.
      scopedlock hold(&picture_lock);
      viewport.SetBuffers(&shared_view_scratch(), &shared_view_weights(), &bg);
    }
    toolbar->RemoveAllChildren();
    RemoveAllChildren();
    if (AddChild(g, vs, "Viewselect") != K_OK) return K_FAIL;
    // The selector is redrawn and focused as part of the browser, so that after a click on one of its
    // tabs the browser, not the selector alone, is the focused gadget its keys are meant for.
    vs->SetRedrawRoot(this);
    // The pages: the folder tree of the loadable pictures, the picture page, export, slides.
    auto* folders = dynamic_cast<folderview*>(vs->CreateChild(g, "folderview", "folderview"));
    if (!folders) return K_FAIL;
    // Input handles the folderitem of a picked file and opens its path.
    folders->SetPeer(this);
    kobjlist patterns;
    if (list_image_filter_patterns(&patterns) == K_OK)
      for (kstring* p : kitems<kstring>(patterns)) folders->AddFilter(p->GetText());
    // The canvas is a child of the browser and not of the picture page, which is why Layout has to
    // move it over the page area by hand.
    canvas* c = GetCanvas();
    if (!c || AddChild(g, c, "Canvas") != K_OK) return K_FAIL;
    auto* page = dynamic_cast<hole*>(vs->CreateChild(g, "showcanvas", "ShowCanvas"));
    // The page passes what it receives on to the browser's input. Its class derives from hole, and
    // PicturePageShownNow recognises it by that.
    if (!page || page->target.Attach(this, "input") != K_OK) return K_FAIL;
    // Input turns the rectangle dragged with this tool into a crop.
    page->UseDragTool("dragtool_rect");
    picture_page = page;
    export_page = vs->CreateChild(g, "exportdig", "exportdig");
    slides_page = vs->CreateChild(g, "digslides", "digslides");
    if (!export_page || !slides_page) return K_FAIL;
    // Toolbar and status bar.
    if (AddChild(g, toolbar, "Toolbar") != K_OK) return K_FAIL;
    toolbar->SetSizeFlags(FBIT_ROW);
    for (const tool_row& r : tool_rows) {
      auto* b = dynamic_cast<button*>(GetChildGadget(r.member));
      if (!b || toolbar->AddChild(g, b, r.member) != K_OK) return K_FAIL;
      b->SetPattern(r.pattern);
      b->SetPeer(this);
    }
    if (showimages_exit_button()) {
      gadget* exit_button = GetChildGadget("Exit");
      if (!exit_button || toolbar->AddChild(g, exit_button, "Exit") != K_OK) return K_FAIL;
      exit_button->SetPeer(this);
    }
    if (AddChild(g, status, "Statusbar") != K_OK) return K_FAIL;
    status->SetSizeFlags(FBIT_ROW);
    // A box without a "string" peer fails the whole attachment.
    for (const char* info : {"InfoLeft", "InfoRight"}) {
      auto* box = dynamic_cast<stringbox*>(GetChildGadget(info));
      if (!box || status->AddChild(g, box, info) != K_OK || !box->GetPeerObject("string")) return K_FAIL;
      box->SetAlign(0);
      box->SetFlags(FBIT_READONLY, true);
    }
    if (picture_page) vs->SelectView(g, picture_page);
  }
  // The loader, once (K_EXISTS while it runs).
  loader.Start([this](std::stop_token) { RunLoader(); });
  ArmIdle();
  return K_OK;
}

// The loader ends before the base detaches, so its thread does not work on a browser that is being
// taken out of its gui.
kresult showimages::OnDetach(gui* g) {
  loader.Stop();
  return base::OnDetach(g);
}

// Opens the document's path, file or folder. Whether OpenPath took it is not reported.
kresult showimages::BuildView(gui*) {
  kstring path;
  GetDocument(&path);
  if (path.HasText()) OpenPath(path.GetText());
  return K_OK;
}

bool showimages::PicturePageShownNow() {
  viewselect* vs = GetViewSelect();
  gadget* view = vs ? vs->GetCurrentView() : nullptr;
  return view && view->IsType("hole");
}

bool showimages::SlidesPageShown() {
  viewselect* vs = GetViewSelect();
  // slides_page is tested first, as a missing page would otherwise equal a missing current view.
  return slides_page && vs && vs->GetCurrentView() == slides_page;
}

// Cuts the status bar off the bottom, then the toolbar above it, and gives the rest to the
// selector. With a height of 600, a status bar of 20 and a toolbar of 40, the selector gets 0 to
// 540, the toolbar 540 to 580 and the status bar 580 to 600.
kresult showimages::Layout(gui* g) {
  for (const tool_row& r : tool_rows) SetChildTexts(r.member, r.member);
  SetChildTexts("Exit", "Exit");
  SetChildTexts("InfoLeft", "InfoLeft");
  SetChildTexts("InfoRight", "InfoRight");
  // Comes before the Dig toggle is set up, whose text, pattern and state follow is_dug. It also
  // gives the export page a fresh copy of the selection, so each layout brings that page up to
  // date.
  UpdateDigState();
  if (auto* d = dynamic_cast<toggle*>(GetChildGadget("Dig"))) {
    d->SetPartTexts(GetClass(), is_dug ? "Undig" : "Dig");
    d->SetPattern(is_dug ? pattern_up_bar : pattern_down_bar);
    d->SetState(is_dug);
  }
  gfxrect area;
  GetRect(&area);
  gadget* toolbar = GetChildGadget("Toolbar");
  gadget* status = GetChildGadget("Statusbar");
  viewselect* vs = GetViewSelect();
  if (!toolbar || !status || !vs) return K_FAIL;
  int32_t sh = 0, th = 0, tw = 0;
  if (!status->GetNeededHeight(g, &sh)) sh = 0;
  if (!toolbar->GetNeededHeight(g, &th)) th = 0;
  gfxrect status_strip(area.left, area.bottom - sh, area.right, area.bottom);
  area.bottom -= sh;
  gfxrect tool_strip(area.left, area.bottom - th, area.right, area.bottom);
  area.bottom -= th;
  // A toolbar narrower than its strip is centred: 300 needed of 800 cuts 250 from each side. A
  // wider one keeps the full strip.
  if (toolbar->GetNeededWidth(g, &tw) && tw < tool_strip.Width()) {
    const int32_t cut = (tool_strip.Width() - tw) / 2;
    tool_strip.left += cut;
    tool_strip.right -= cut;
  }
  toolbar->SetRect(&tool_strip);
  toolbar->Layout(g);
  status->SetRect(&status_strip);
  const int32_t half = status_strip.Width() / 2;
  if (gadget* left = GetChildGadget("InfoLeft")) {
    // The two info boxes are placed relative to the status bar, hence from 0 and not from
    // area.left.
    const gfxrect r(0, 0, half, sh);
    left->SetRect(&r);
  }
  if (gadget* right = GetChildGadget("InfoRight")) {
    const gfxrect r(half, 0, status_strip.Width(), sh);
    right->SetRect(&r);
  }
  vs->SetRect(&area);
  vs->Layout(g);
  canvas* c = GetCanvas();
  // Asked after the selector's own layout, since the page rectangle used below comes from it.
  const bool shown_now = PicturePageShownNow();
  if (c) {
    if (shown_now) {
      gfxrect page = vs->GetViewRect();
      gfxpoint at;
      vs->GetPosition(&at);
      // The view rectangle is relative to the selector while the canvas belongs to the browser, so
      // the selector's position is added.
      page.left += at.x;
      page.right += at.x;
      page.top += at.y;
      page.bottom += at.y;
      c->SetRect(&page);
      argb bg = 0;
      GetBackgroundColor(&bg);
      scopedlock hold(&picture_lock);
      viewport.SetBackground(bg);
      viewport.SetViewSize(page.Width(), page.Height());
    } else {
      // An empty rectangle keeps the canvas from covering another page.
      const gfxrect none(0, 0, 0, 0);
      c->SetRect(&none);
    }
  }
  picture_page_shown = shown_now;
  // The atomic copy is what the loader thread reads. It sleeps without end while the page is
  // hidden, so a change has to wake it; an unchanged value does not.
  if (page_shown_flag.exchange(shown_now) != shown_now) loader.Wake();
  return K_OK;
}

kresult showimages::Invalidate(gui* g) {
  // Callers may hold picture_lock already, as OnTick does around UpdateInfo, so the lock must stay
  // one that its owner can take again.
  scopedlock hold(&picture_lock);
  return gadget::Invalidate(g);
}

kresult showimages::Draw(gui* g) { return DrawParts(g, true, true, true); }

// Draws the chosen layers from back to front. The tool states are brought up to date just before
// the buttons are drawn.
kresult showimages::DrawParts(gui* g, bool background, bool buttons, bool picture) {
  if (!g) g = GetGui();
  if (!g) return K_FAIL;
  if (background) DrawBackground(g);
  if (buttons) {
    UpdateToolStates();
    // A bar is drawn here only while it is a child of this browser.
    if (gadget* t = GetChildGadget("Toolbar"); t && t->GetParentGadget() == this) t->Draw(g);
    if (gadget* s = GetChildGadget("Statusbar"); s && s->GetParentGadget() == this) s->Draw(g);
  }
  if (picture) {
    // The selector first: it clears its page area, which the picture then covers.
    if (viewselect* vs = GetViewSelect(); vs && vs->GetParentGadget() == this) vs->Draw(g);
    // Uses what the last Layout found, which is also when the canvas got its rectangle.
    if (picture_page_shown) {
      // Held until rendering ends: source only points at the pixels of shown, which SwapIn on the
      // loader thread could otherwise replace meanwhile.
      scopedlock hold(&picture_lock);
      canvas* c = GetCanvas();
      if (c && shown && shown->HasPixels()) {
        pixelimage source;
        source.ViewOf(shown->GetImage());  // wrapped, not copied
        source.Crop(&crop);
        // Filled by BeginDraw and released at the end of this block, after Render. The order is
        // picture_lock first, then the screen.
        scopedlock screen;
        if (pixelimage* view = c->BeginDraw(&screen, g)) viewport.Render(&source, view, true);
      }
    }
  }
  return K_OK;
}

// Switches all tools off, then on again by page and picture, and compares with the states before.
// True when at least one tool of the table ended up different.
bool showimages::UpdateToolStates() {
  bool changed = false;
  {
    const bool page = PicturePageShownNow();
    const bool slides = SlidesPageShown();
    auto* map = slides ? dynamic_cast<digslides*>(slides_page) : nullptr;
    // Without entries in the map there is nothing to step or turn, so the slides page then counts
    // as an ordinary other page.
    const bool slide_entries = map && map->GetMap() && map->GetMap()->GetEntryCount() > 0;
    const int32_t count = GetFileCount();
    auto enable = [&](const char* name, bool on) {
      if (gadget* part = GetChildGadget(name)) part->SetEnabled(on);
    };
    std::vector<std::pair<gadget*, bool>> before;
    for (const tool_row& r : tool_rows)
      if (gadget* part = GetChildGadget(r.member)) before.emplace_back(part, part->IsEnabled());
    for (const tool_row& r : tool_rows) enable(r.member, false);
    // With five files, index 0 leaves First and Previous off, and index 4 leaves Next and Last
    // off, since 4 < 5 - 1 is false.
    if (picture_shown && page) {
      enable("First", index >= 1);
      enable("Previous", index >= 1);
      enable("Next", index < count - 1);
      enable("Last", index < count - 1);
      for (const char* on : {"Counter", "Clock", "PlayPause", "Dig"}) enable(on, true);
      enable("NextDig", has_digs);
    } else if (slide_entries) {
      // On the slides page the arrows step the map, and the turn buttons open the current slide's
      // picture first (SyncFromSlides).
      for (const char* on : {"Previous", "Next", "Counter", "Clock"}) enable(on, true);
    } else if (!page) {
      enable("Counter", picture_shown);
      enable("Clock", picture_shown);
    }
    for (const char* on : {"InfoLeft", "InfoRight", "Exit"}) enable(on, true);
    for (const auto& [part, was] : before) changed = changed || part->IsEnabled() != was;
  }
  return changed;
}

// ---- info ---------------------------------------------------------------------------------------------

void showimages::UpdateInfo() {
  kstring left, right;
  {
    scopedlock hold(&picture_lock);
    if (!files.empty()) {
      left.AppendInt(index + 1);
      left.Append("/");
      left.AppendInt(static_cast<int32_t>(files.size()));
      left.Append(" ");
      left.Append(current_name.GetText());
    }
    // The message stays until the next Step or OpenPath clears it, so the picture shown in place
    // of a refused one does not hide it.
    if (refused.HasText()) {
      if (left.HasText()) left.Append("; ");
      left.Append(refused.GetText());
    }
    if (shown && shown->HasPixels()) {
      // About three digits are kept: a zoom of 1.5 gives "150", 0.333 gives "33.3", 0.05 gives
      // "5.00" and 0.005 gives "0.500". From 100 up the fraction is cut off, not rounded.
      const double z = viewport.GetZoom() * 100;
      char text[64];
      if (z >= 100)
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(z));
      else if (z >= 10)
        std::snprintf(text, sizeof text, "%.1f", z);
      else if (z >= 1)
        std::snprintf(text, sizeof text, "%.2f", z);
      else
        std::snprintf(text, sizeof text, "%0.3f", z);
      right.Append(text);
      right.Append("% ");
      right.AppendInt(crop.x2 - crop.x1);
      right.Append("/");
      right.AppendInt(crop.y2 - crop.y1);
    }
  }
  if (auto* l = dynamic_cast<stringbox*>(GetChildGadget("InfoLeft"))) l->SetBoxText(left.GetText());
  if (auto* r = dynamic_cast<stringbox*>(GetChildGadget("InfoRight"))) r->SetBoxText(right.GetText());
}

// ---- folder and files ---------------------------------------------------------------------------------

bool showimages::OpenPath(const char* path) {
  if (!has_text(path)) return true;
  const bool is_folder = is_directory(path);
  if (!is_folder && !is_file(path)) return true;
  const bool was_running = state.load() == SHOW_RUNNING;
  // The show is stopped before folder and files change and is started again at the end if it was
  // running.
  if (was_running) StopShow();
  // Makes a show read the digs again, since those in folder_digs belong to the folder before.
  digs_loaded.store(false);
  {
    scopedlock hold(&picture_lock);
    refused.Clear();
    current_name.Clear();
    files.clear();
    index = 0;
    if (is_folder) {
      folder.SetText(path);
      // File names are appended to folder directly, so it has to end with a separator.
      folder.AppendCharUnlessLast('/');
    } else {
      std::string dir, name;
      split_path_text(path, &dir, &name);
      // The last separator of either kind splits the path: "/a/b/c.jpg" gives the folder "/a/b/"
      // and the name "c.jpg". A bare name gets the folder "./".
      const char* sep = std::max(std::strrchr(path, '/'), std::strrchr(path, '\\'));
      kstring f;
      f.SetText(path);
      if (sep) {
        std::string whole(path, static_cast<size_t>(sep - path) + 1);
        folder.SetText(whole.c_str());
      } else {
        folder.SetText("./");
      }
      current_name.SetText(sep ? sep + 1 : path);
    }
  }
  // ReloadFolder tries current_name first. Its result is dropped: the path counts as opened even
  // when no picture in it can be shown.
  ReloadFolder();
  if (was_running) SetCommand(SHOW_CMD_START);
  return false;
}

// Exact, case-sensitive match; -1 when absent. The caller holds picture_lock.
int32_t showimages::IndexOf(const char* name) {
  for (size_t i = 0; i < files.size(); i++)
    if (files[i] == name) return static_cast<int32_t>(i);
  return -1;
}

void showimages::RemoveName(const char* name) {
  const int32_t i = IndexOf(name);
  if (i >= 0) files.erase(files.begin() + i);
}

// Copies the folder under the lock, reads the disk without it and puts the new list in under it
// again. Then it shows the wanted file or, failing that, the first one that decodes.
kresult showimages::ReloadFolder() {
  kstring dir;
  {
    scopedlock hold(&picture_lock);
    dir.SetText(folder.GetText());
  }
  kobjlist names;
  // An empty listing leaves the old file list as it is.
  if (listing.ListFolder(dir.GetText(), &names, false) == 0) return K_EMPTY;
  std::vector<std::string> found;
  for (kstring* n : kitems<kstring>(names)) {
    std::string full = std::string(dir.GetText()) + n->GetText();
    // The name is tested before the disk is asked; is_file then keeps out a folder named like a
    // picture.
    if (image_filter_can_handle(n->GetText(), true, false) && is_file(full.c_str())) found.emplace_back(n->GetText());
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    // Names that differ only in case are ordered by their bytes, so "B.jpg" comes before "b.jpg"
    // on each reload.
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  kstring wanted;
  {
    scopedlock hold(&picture_lock);
    files = found;
    index = 0;
    wanted.SetText(current_name.GetText());
  }
  // Only a file asked for by name brings the picture page to the front; opening a folder leaves
  // the page as it is.
  if (wanted.HasText() && ShowFile(wanted.GetText()) == K_OK) {
    if (viewselect* vs = GetViewSelect(); vs && picture_page) vs->SelectView(GetGui(), picture_page);
    return K_OK;
  }
  // Ends because ShowFile drops a name it cannot show, so each failed round leaves a shorter list.
  for (;;) {
    std::string first;
    {
      scopedlock hold(&picture_lock);
      index = 0;
      if (files.empty()) {
        picture_shown = false;
        UpdateInfo();
        return K_FAIL;
      }
      first = files.front();
    }
    if (ShowFile(first.c_str()) == K_OK) return K_OK;
  }
}

// Decodes into the spare bitmap, taken out under the lock so that no other thread can use it, and
// then works without the lock. Null when the file gives no pixels; too_large tells whether the
// size was the reason.
std::unique_ptr<bitmap> showimages::Decode(const char* path, bool* too_large) {
  if (too_large) *too_large = false;
  std::unique_ptr<bitmap> b;
  {
    scopedlock hold(&picture_lock);
    b = std::move(spare);
  }
  if (!b) b.reset(new (std::nothrow) bitmap());
  bool loaded = false;
  if (b) {
    file_image_budget_scope budget(kShownPixelBudget);
    loaded = b->Load(path, nullptr) == K_OK;
    // Read while the budget scope still stands, right after the load it belongs to.
    if (too_large) *too_large = file_image_over_budget;
  }
  if (!loaded || !b->HasPixels() || b->Width() < 1 || b->Height() < 1) {
    if (b) {
      scopedlock hold(&picture_lock);
      // A failed decode gives its bitmap back for the next one, unless another has taken the place
      // meanwhile; then this one is freed.
      if (!spare) spare = std::move(b);
    }
    return nullptr;
  }
  return b;
}

// Makes a decoded picture the shown one, on the GUI or the loader thread. picture must hold pixels
// and be turned already by turns, and crop_rect is in its turned coordinates.
void showimages::SwapIn(std::unique_ptr<bitmap> picture, const char* name, int32_t turns, const intrect* crop_rect) {
  kstring path(folder.GetText());
  path.Append(name);
  // The dig document is read from disk outside the lock, then swapped in with the picture.
  a_ref fresh{A_REF_HERE};
  document_dig* doc = open_dig_document(&fresh, path.GetText());
  scopedlock hold(&picture_lock);
  // The picture shown until now becomes the buffer of the next Decode or Turn.
  spare = std::move(shown);
  shown = std::move(picture);
  crop = intrect(0, 0, shown->Width(), shown->Height());
  // For a picture of 800 x 600, a rectangle 700,500,900,700 becomes 700,500,800,600. One that lies
  // outside, such as 900,0,950,10, is empty after the clamping and leaves the whole picture.
  if (crop_rect) {
    intrect r = *crop_rect;
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, shown->Width());
    r.y2 = std::min(r.y2, shown->Height());
    if (r.x1 < r.x2 && r.y1 < r.y2) crop = r;
  }
  current_path.SetText(path.GetText());
  current_name.SetText(name);
  picture_shown = true;
  rotation = turns & 3;
  // A name missing from files, which a dig's picture may be, counts as place 0.
  index = std::max(IndexOf(name), 0);
  // dig_doc is only a shortcut to what dig_ref holds. It stays null when no document could be
  // attached, and DigReady then refuses.
  dig_ref.Release();
  dig_doc = nullptr;
  if (doc && dig_ref.Attach(doc, "dig") == K_OK) dig_doc = doc;
  viewport.SetImageSize(crop.x2 - crop.x1, crop.y2 - crop.y1);
  viewport.SetZoomMode(0);
  // The loader thread must not redraw by itself; OnTick sees this flag on the GUI thread and
  // invalidates.
  redraw_request.store(true);
}

// On failure the name is removed from files and the reason is left in refused. The loops of
// ReloadFolder and Step depend on that removal to come to an end.
kresult showimages::ShowFile(const char* name) {
  if (!has_text(name)) return K_FAIL;
  kstring path;
  {
    scopedlock hold(&picture_lock);
    path.SetText(folder.GetText());
  }
  path.Append(name);
  bool too_large = false;
  std::unique_ptr<bitmap> picture = Decode(path.GetText(), &too_large);
  if (!picture) {
    scopedlock hold(&picture_lock);
    RemoveName(name);
    refused.SetText(name);
    refused.Append(too_large ? " has more pixels than can be shown (8192 x 8192)"
                                   : " cannot be read as a picture");
    return K_FAIL;
  }
  SwapIn(std::move(picture), name, 0, nullptr);
  slide_deadline.store(clock.load()() + kSlideMicros);
  UpdateInfo();
  return K_OK;
}

// Moves by delta from the current file, stops at the ends without wrapping, and passes over files
// that cannot be shown. K_FAIL when no picture is shown or no file is left.
kresult showimages::Step(int32_t delta) {
  {
    scopedlock hold(&picture_lock);
    refused.Clear();
  }
  for (;;) {
    std::string name;
    {
      scopedlock hold(&picture_lock);
      if (!picture_shown) return K_FAIL;
      if (files.empty()) {
        index = 0;
        picture_shown = false;
        return K_FAIL;
      }
      // Looked up by name, since index may no longer fit after a reload; index serves only when
      // the name is gone.
      int64_t at = IndexOf(current_name.GetText());
      if (at < 0) at = index;
      at += delta;
      at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(files.size()) - 1);
      name = files[static_cast<size_t>(at)];
      // The move counts once; later rounds only try the place reached.
      delta = 0;
      index = static_cast<int32_t>(at);
    }
    if (ShowFile(name.c_str()) == K_OK) return K_OK;
    // The name was dropped: the same place of the shorter list.
    scopedlock hold(&picture_lock);
    if (files.empty()) {
      index = 0;
      picture_shown = false;
      UpdateInfo();
      return K_FAIL;
    }
    // With a, b, c, d and b shown, Step(1) reaches c at index 2. If c is refused, the list is a,
    // b, d, and index 2 now names d. After a refused last file the place is one too high, so the
    // new last file is taken.
    current_name.SetText(files[std::min<size_t>(static_cast<size_t>(index), files.size() - 1)].c_str());
  }
}

// ---- crop and turns -----------------------------------------------------------------------------------

kresult showimages::SetCrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  scopedlock hold(&picture_lock);
  if (!shown || !shown->HasPixels()) return K_FAIL;
  if (x1 < 1) x1 = 0;
  if (y1 < 1) y1 = 0;
  x2 = std::min(x2, shown->Width());
  y2 = std::min(y2, shown->Height());
  crop = (x1 >= x2 || y1 >= y2) ? intrect(0, 0, shown->Width(), shown->Height()) : intrect(x1, y1, x2, y2);
  viewport.SetImageSize(crop.x2 - crop.x1, crop.y2 - crop.y1);
  viewport.SetZoomMode(0);
  return K_OK;
}

// Turns into the spare bitmap and swaps only after success, so a failure leaves picture, crop and
// rotation as they were.
kresult showimages::Turn(bool clockwise) {
  scopedlock hold(&picture_lock);
  if (!shown || !shown->HasPixels()) return K_FAIL;
  if (!spare) spare.reset(new (std::nothrow) bitmap());
  if (!spare) return K_FAIL;
  const int32_t w = shown->Width(), h = shown->Height();
  if ((clockwise ? shown->RotateRightInto(spare.get()) : shown->RotateLeftInto(spare.get())) != K_OK) return K_FAIL;
  std::swap(shown, spare);
  const intrect c = crop;
  // The crop turns with the picture, using the sizes before the turn. For 100 x 60 and a crop
  // 10,20,50,40, clockwise gives 20,10,40,50 and counter-clockwise 20,50,40,90: a selection 40 x
  // 20 becomes 20 x 40 either way.
  crop = clockwise ? intrect(h - c.y2, c.x1, h - c.y1, c.x2) : intrect(c.y1, w - c.x2, c.y2, w - c.x1);
  // Adding 3 is one turn back modulo 4, without going below 0.
  rotation = (rotation + (clockwise ? 1 : 3)) & 3;
  viewport.SetImageSize(crop.x2 - crop.x1, crop.y2 - crop.y1);
  viewport.SetZoomMode(0);
  return K_OK;
}

kresult showimages::RotateClockwise() { return Turn(true); }
kresult showimages::RotateCounterClockwise() { return Turn(false); }

// ---- digs ---------------------------------------------------------------------------------------------

dig_video* showimages::MakeSelectionEntry() {
  scopedlock hold(&picture_lock);
  if (!selection) {
    if (selection_ref.Construct("dig_video", "selection", 0, A_REF_HERE) != K_OK) return nullptr;
    selection = dynamic_cast<dig_video*>(selection_ref.member);
    // Two points make the rectangle: the first is set to the top left corner of the crop, the
    // second to the bottom right.
    if (!selection || !selection->AddPoint(0, 0) || !selection->AddPoint(0, 0)) {
      selection = nullptr;
      selection_ref.Release();
      return nullptr;
    }
  }
  auto* points = dynamic_cast<array*>(selection->GetMember("Points"));
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (!points || points->ListObjects(&list, reinterpret_cast<void***>(&items), &n, nullptr) != K_OK || n != 2)
    return nullptr;
  items[0]->SetMemberInt("X", crop.x1);
  items[0]->SetMemberInt("Y", crop.y1);
  items[1]->SetMemberInt("X", crop.x2);
  items[1]->SetMemberInt("Y", crop.y2);
  selection->SetMemberString("digfilename", current_path.GetText());
  selection->SetMemberFloat("Rotation", rotation * -90.0);
  return selection;
}

// Also rewrites selection from the current crop, so the callers may use selection and dig_doc
// directly after a true result. They hold picture_lock across both, so that the picture cannot
// change in between.
bool showimages::DigReady() {
  scopedlock hold(&picture_lock);
  // The document must belong to the picture shown; otherwise a dig would be saved with another
  // file.
  if (!dig_ref.IsAttached() || !dig_doc || std::strcmp(dig_doc->GetMediaPath(), current_path.GetText()) != 0)
    return false;
  if (crop.x1 >= crop.x2 || crop.y1 >= crop.y2 || !dig_doc->GetDig()) return false;
  return MakeSelectionEntry() != nullptr;
}

// Sets is_dug (this very selection is in the dig) and has_digs (the picture has at least one),
// both false when not ready.
bool showimages::UpdateDigState() {
  scopedlock hold(&picture_lock);
  is_dug = false;
  has_digs = false;
  if (!DigReady()) return false;
  if (exportdig* page = GetExportPage()) {
    // The export page gets an object of its own, since selection is rewritten by the next call.
    export_ref.Release();
    if (export_ref.Construct("dig_video", "export", 0, A_REF_HERE) == K_OK) {
      auto* copy = dynamic_cast<dig_video*>(export_ref.member);
      if (copy && copy->Assign(selection) == K_OK) page->SetEntry(copy, EXPORTDIG_MODE_IMAGE, "Save Foto");
    }
  }
  dig* d = dig_doc->GetDig();
  is_dug = selection->FindIn(d, nullptr) != nullptr;
  has_digs = is_dug || selection->FirstIn(d) != nullptr;
  return is_dug;
}

kresult showimages::ToggleDig() { return UpdateDigState() ? Undig() : Dig(); }

kresult showimages::ApplyDigRect(dig_video* entry) {
  gfxrect r;
  if (!entry || entry->GetRect(&r) != K_OK) return K_FAIL;
  return SetCrop(r.left, r.top, r.right, r.bottom);
}

// A selection that is in the dig already is not added twice: the crop moves to the entry that
// NextIn gives instead.
kresult showimages::Dig() {
  scopedlock hold(&picture_lock);
  if (!DigReady()) return K_FAIL;
  dig* d = dig_doc->GetDig();
  if (selection->FindIn(d, nullptr)) {
    ApplyDigRect(dynamic_cast<dig_video*>(selection->NextIn(d, false)));
    return K_OK;
  }
  if (selection->AddTo(d) != K_OK) return K_FAIL;
  return dig_doc->SaveFile();
}

kresult showimages::Undig() {
  scopedlock hold(&picture_lock);
  if (!DigReady()) return K_FAIL;
  // When nothing could be removed, neither the file nor the crop changes.
  const kresult r = selection->RemoveFrom(dig_doc->GetDig());
  if (r != K_OK) return r;
  const kresult saved = dig_doc->SaveFile();
  if (shown) crop = intrect(0, 0, shown->Width(), shown->Height());
  viewport.SetImageSize(crop.x2 - crop.x1, crop.y2 - crop.y1);
  viewport.SetZoomMode(0);
  return saved;
}

// Shows the next dig of this picture. The turns come first, because the entry's rectangle is meant
// for the turned picture and SetCrop clamps to the picture as it stands.
kresult showimages::NextDig() {
  scopedlock hold(&picture_lock);
  if (!DigReady()) return K_FAIL;
  auto* next = dynamic_cast<dig_video*>(selection->NextIn(dig_doc->GetDig(), true));
  gfxrect r;
  if (!next || next->GetRect(&r) != K_OK) return K_FAIL;
  const int32_t turns = quarter_turns_of(next->GetMemberFloat("Rotation", 0));
  // Clockwise only, at most three turns: from rotation 3 to 1 it passes 0 and takes two.
  for (int32_t i = 0; i < 4 && rotation != turns; i++)
    if (Turn(true) != K_OK) return K_FAIL;
  return SetCrop(r.left, r.top, r.right, r.bottom);
}

// Opens the picture of the current slide and goes to a dig of it. On other pages it fails without
// changing anything, so the turn buttons can call it every time.
kresult showimages::SyncFromSlides() {
  auto* page = SlidesPageShown() ? dynamic_cast<digslides*>(slides_page) : nullptr;
  digmap* map = page ? page->GetMap() : nullptr;
  if (!map || map->GetEntryCount() < 1) return K_FAIL;
  kstring path;
  map->GetCurrentPath(&path);
  if (path.HasText() && is_file(path.GetText())) OpenPath(path.GetText());
  return NextDig();
}

// ---- the dig show -------------------------------------------------------------------------------------

void showimages::SetClock(clock_fn now) {
  clock.store(now ? now : &monotonic_micros);
  // Times taken on the old clock mean nothing on the new one: the slide deadline is cleared and
  // the idle time starts over.
  slide_deadline.store(0);
  ArmIdle();
  loader.Wake();  // a sleep measured on the old clock ends
}

// Each input pushes the automatic start of the show off by kIdleMicros.
void showimages::ArmIdle() { idle_deadline.store(clock.load()() + kIdleMicros); }

bool showimages::Expired(const std::atomic<int64_t>& deadline) {
  const int64_t at = deadline.load();
  // 0 stands for no deadline and does not expire. The time must lie beyond the deadline, not
  // merely reach it.
  return at != 0 && clock.load()() > at;
}

void showimages::SetCommand(int32_t c) {
  // Stored before the wake, so the woken loader finds the command.
  command.store(c);
  loader.Wake();
}

// Returns once the loader no longer plays, so that the caller can change the picture. Do not call
// it with picture_lock held, as the loader may need that lock to get to its stop test, nor on the
// loader thread, which would wait for itself.
void showimages::StopShow() {
  // Kept for ResumeShow. A second StopShow overwrites it with the idle state, so the pair has to
  // enclose one action without another stop in between.
  remembered_state.store(state.load());
  if (state.load() != SHOW_RUNNING) return;
  SetCommand(SHOW_CMD_STOP);
  poll_until([this] { return state.load() != SHOW_RUNNING || !loader.IsRunning(); }, kLoaderStep / 20,
                   no_deadline);  // the loader answers within a step of the show
}

void showimages::ResumeShow() {
  if (remembered_state.load() == SHOW_RUNNING) SetCommand(SHOW_CMD_START);
}

bool showimages::LoaderStopping() const { return loader.StopRequested() || kernel_stopping(); }

// Sleeps one step while the show runs or the clock is a replaced one; otherwise until the idle
// deadline, or until woken when the page is hidden or no deadline is set.
void showimages::LoaderPause() {
  auto limit = kLoaderStep;
  if (state.load() != SHOW_RUNNING && clock.load() == &monotonic_micros) {
    const int64_t at = idle_deadline.load();
    if (!page_shown_flag.load() || at == 0) {
      limit = worker::kUntilWoken;
    } else {
      // The added millisecond carries the sleep past the deadline, which Expired requires: 2500
      // microseconds left give 3 ms. A deadline already past gives the minimum of 1 ms.
      const int64_t left_ms = (at - monotonic_micros()) / 1000 + 1;
      limit = std::chrono::milliseconds(std::clamp<int64_t>(left_ms, 1, worker::kUntilWoken.count()));
    }
  }
  loader.Wait(limit);
}

// The loader's body: wait, then start a show on command or when the idle time has run out, as long
// as the picture page is in front.
kresult showimages::RunLoader() {
  while (!LoaderStopping()) {
    LoaderPause();
    if (LoaderStopping()) break;
    if (!page_shown_flag.load()) continue;
    if (command.load() == SHOW_CMD_START || Expired(idle_deadline)) {
      state.store(SHOW_RUNNING);
      command.store(SHOW_CMD_NONE);
      if (LoadFolderDigs() == K_OK) PlayDigs();
      // Without a new idle time the expired one would start the show again at once after a stop.
      ArmIdle();
      // The stop is cleared before the state turns idle. StopShow waits for that state, so a start
      // sent after it returns is not lost here; a start that came in earlier is left in place too.
      if (command.load() == SHOW_CMD_STOP) command.store(SHOW_CMD_NONE);
      state.store(SHOW_IDLE);
    } else if (command.load() == SHOW_CMD_STOP) {
      command.store(SHOW_CMD_NONE);
    }
  }
  return K_OK;
}

// Runs on the loader thread, the only one that uses folder_digs and dig_index, so neither is
// locked. Collects the picture digs of all dig files in the folder.
kresult showimages::LoadFolderDigs() {
  kstring dir, name;
  {
    scopedlock hold(&picture_lock);
    dir.SetText(folder.GetText());
    name.SetText(current_name.GetText());
  }
  folder_digs.clear();
  dig_index = 0;
  kfilesys fs;
  kobjlist names;
  if (fs.ListFolder(dir.GetText(), &names, false) == 0) return K_EMPTY;
  for (kstring* n : kitems<kstring>(names)) {
    kstring media;
    // "a.jpg.vekdig" belongs to the media file "a.jpg"; a file named just ".vekdig" has no media
    // and is passed over.
    if (!ends_with(n->GetText(), ".vekdig", &media, true) || !media.HasText()) continue;
    kstring media_path(dir.GetText());
    media_path.Append(media.GetText());
    kstring dig_path(dir.GetText());
    dig_path.Append(n->GetText());
    if (!is_file(dig_path.GetText())) continue;
    a_ref doc_ref{A_REF_HERE};
    document_dig* doc = open_dig_document(&doc_ref, media_path.GetText());
    if (!doc) continue;
    klist entries;
    object** items = nullptr;
    const int32_t count = doc->ListEntries(&entries, &items, nullptr);
    for (int32_t i = 0; i < count; i++) {
      auto* v = dynamic_cast<dig_video*>(items[i]);
      if (!v) continue;
      // The entries are copied because doc_ref lets go of their document at the end of each round.
      auto copy = std::make_unique<a_ref>(A_REF_HERE);
      if (copy->Construct("dig_video", "dig", 0, A_REF_HERE) != K_OK) continue;
      auto* c = dynamic_cast<dig_video*>(copy->member);
      if (c && c->Assign(v) == K_OK) folder_digs.push_back(std::move(copy));
    }
  }
  // The show begins with the first dig of the picture on screen, or with the first of all when it
  // has none.
  for (size_t i = 0; i < folder_digs.size(); i++)
    if (std::strcmp(base_name(dynamic_cast<digentry*>(folder_digs[i]->member)->GetMediaPath()), name.GetText()) == 0) {
      dig_index = static_cast<int32_t>(i);
      break;
    }
  digs_loaded.store(true);
  return folder_digs.empty() ? K_FAIL : K_OK;
}

// Shows one dig per slide time, around and around, until it is stopped, the page is hidden or no
// digs are left.
kresult showimages::PlayDigs() {
  slide_deadline.store(0);  // the first dig comes at once
  while (!LoaderStopping()) {
    LoaderPause();
    if (command.load() == SHOW_CMD_STOP || !page_shown_flag.load()) break;
    // OpenPath lowers digs_loaded when the folder changes.
    if (!digs_loaded.load() && LoadFolderDigs() != K_OK) break;
    if (folder_digs.empty()) break;
    dig_index = std::clamp<int32_t>(dig_index, 0, static_cast<int32_t>(folder_digs.size()) - 1);
    const int64_t at = slide_deadline.load();
    if (at != 0 && clock.load()() <= at) continue;
    auto* entry = dynamic_cast<dig_video*>(folder_digs[static_cast<size_t>(dig_index)]->member);
    // Moved on before decoding, so a picture that fails is passed over instead of tried again;
    // after the last dig comes the first.
    dig_index = (dig_index + 1) % static_cast<int32_t>(folder_digs.size());
    kstring dir;
    {
      scopedlock hold(&picture_lock);
      dir.SetText(folder.GetText());
    }
    // Only the file name of the stored path is used, joined to the open folder, so digs still work
    // after the folder was moved.
    const char* name = base_name(entry->GetMediaPath());
    kstring path(dir.GetText());
    path.Append(name);
    // Decoded and turned outside the lock; only the swap holds it.
    std::unique_ptr<bitmap> picture = Decode(path.GetText());
    // Counted from the end of decoding, so a slow file does not shorten its own time on screen. It
    // is set for a failed file too, so a folder of unreadable pictures does not keep the loader
    // busy.
    slide_deadline.store(clock.load()() + kSlideMicros);
    if (!picture) continue;
    const int32_t turns = quarter_turns_of(entry->GetMemberFloat("Rotation", 0));
    if (turns) {
      bitmap scratch;
      // The same sense as in MakeSelectionEntry: one clockwise turn is -90.
      if (picture->Rotate(turns * -90.0, &scratch) != K_OK) continue;
    }
    // Called on the loader thread, without the lock, between decoding and the swap.
    if (auto hook = decoded_hook.load()) hook(this);
    gfxrect r;
    const bool has_rect = entry->GetRect(&r) == K_OK;
    const intrect rect(r.left, r.top, r.right, r.bottom);
    // The rectangle goes along only when the entry has one; otherwise the whole picture is shown.
    SwapIn(std::move(picture), name, turns, has_rect ? &rect : nullptr);
  }
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

void showimages::EnterCommands() {
  commands.Clear();
  // A toolbar press repaints the browser.
  auto add = [this](const char* member, std::function<void()> run) {
    commands.Add(GetChildGadget(member), [this, run](gui* g, object*) {
      run();
      Invalidate(g);
      return true;
    });
  };
  add("First", [this] {
    StopShow();
    Step(kStepFirst);
  });
  add("Last", [this] {
    StopShow();
    Step(kStepLast);
  });
  // On the slides page the arrows step its map; elsewhere they step the pictures.
  auto step = [this](int32_t delta) {
    auto* page = SlidesPageShown() ? dynamic_cast<digslides*>(slides_page) : nullptr;
    if (page && page->GetMap()) {
      page->GetMap()->Step(delta);
    } else {
      StopShow();
      Step(delta);
    }
  };
  add("Previous", [step] { step(-1); });
  add("Next", [step] { step(1); });
  add("Counter", [this] {
    SyncFromSlides();
    // Comes after SyncFromSlides, because OpenPath restarts a show it found running.
    StopShow();
    RotateCounterClockwise();
  });
  add("Clock", [this] {
    SyncFromSlides();
    StopShow();
    RotateClockwise();
  });
  add("Dig", [this] {
    // Stopped so that the picture cannot change between the press and the saving; ResumeShow goes
    // on only if the show was running.
    StopShow();
    ToggleDig();
    ResumeShow();
  });
  add("NextDig", [this] {
    StopShow();
    NextDig();
  });
  add("PlayPause", [this] { SetCommand(state.load() == SHOW_IDLE ? SHOW_CMD_START : SHOW_CMD_STOP); });
  // The loader ends first, then a running export gets up to ten seconds to finish its file before
  // the kernel is stopped.
  commands.Add(GetChildGadget("Exit"), [this](gui* g, object*) {
    StopShow();
    if (g) g->Stop();
    loader.Stop();
    if (exportdig* page = GetExportPage()) page->WaitForExport(10000);
    if (kernel* k = get_kernel()) k->Stop();  // the program then returns 0 from its main loop
    return true;
  });
}

// Takes the toolbar's commands first, then a file picked in the folder tree, then a dragged
// rectangle; the rest goes to the base object. Any input, even null, restarts the idle time.
object* showimages::Input(object* input) {
  ArmIdle();
  if (!input) return object::Input(input);
  gui* g = GetGui();
  if (commands.Run(g, input, nullptr)) return input;
  if (auto* item = dynamic_cast<folderitem*>(input)) {
    kstring path;
    // A folder picked in the tree is consumed without being opened.
    if (item->GetPath(&path) != K_OK || !path.HasText() || !is_file(path.GetText())) return input;
    OpenPath(path.GetText());
  } else if (auto* tool = dynamic_cast<dragtool*>(input); tool && input->IsType("dragtool_rect")) {
    StopShow();
    gfxrect r;
    // A drag with no width or height, such as a plain click, removes the crop.
    if (tool->GetRect(&r, true) != K_OK || r.Width() < 1 || r.Height() < 1) {
      scopedlock hold(&picture_lock);
      if (shown) SetCrop(0, 0, 0, 0);
    } else {
      scopedlock hold(&picture_lock);
      intpoint a, b;
      viewport.ViewToImage(r.left, r.top, &a);
      viewport.ViewToImage(r.right, r.bottom, &b);
      // The viewport knows only the cropped part, so its points start at the crop's corner: with a
      // crop from 100,50, the point 10,20 is 110,70 in the picture. A drag inside a crop narrows
      // it further.
      SetCrop(a.x + crop.x1, a.y + crop.y1, b.x + crop.x1, b.y + crop.y1);
    }
  } else {
    return object::Input(input);
  }
  Invalidate(g);
  return input;
}

// K_OK when the event was used, else K_FAIL. The actions that change the view stop the show first
// and take picture_lock only afterwards, as StopShow requires.
kresult showimages::OnEvent(gui* g, guievent_record* e) {
  if (!e) return K_FAIL;
  auto done = [&] {
    Invalidate(g);
    return K_OK;
  };
  if (e->type == GE_FILE_DROPPED) {
    if (!has_text(e->DroppedPath())) return K_FAIL;
    ArmIdle();
    StopShow();
    OpenPath(e->DroppedPath());
    return done();
  }
  if (e->type == GE_ASCII_CHAR || e->type == GE_KEYBOARD) {
    ArmIdle();
    auto pan = [&](double fx, double fy) {
      StopShow();
      scopedlock hold(&picture_lock);
      viewport.Pan(fx, fy);
    };
    auto zoom = [&](double f) {
      StopShow();
      scopedlock hold(&picture_lock);
      viewport.SetAnchor(e->mouse.x, e->mouse.y);
      viewport.ZoomBy(f);
    };
    if (e->IsF5(g)) {
      StopShow();
      scopedlock hold(&picture_lock);
      viewport.SetZoomMode(0);
    } else if (e->IsUp(g)) {
      pan(0, 1.0 / 8);
    } else if (e->IsDown(g)) {
      pan(0, -1.0 / 8);
    } else if (e->IsLeft(g)) {
      pan(1.0 / 8, 0);
    } else if (e->IsRight(g)) {
      pan(-1.0 / 8, 0);
    } else if (e->IsHome(g) || e->IsEnd(g) || e->IsPageUp(g) || e->IsPageDown(g)) {
      StopShow();
      Step(e->IsHome(g) ? kStepFirst : e->IsEnd(g) ? kStepLast : e->IsPageUp(g) ? -1 : 1);
    } else if (e->IsKeyI(g) || e->IsPlus(g)) {
      zoom(kZoomIn);
    } else if (e->IsKeyO(g) || e->IsMinus(g)) {
      zoom(kZoomOut);
    } else if (e->IsPlayKey(g) || e->IsDot(g)) {
      SetCommand(state.load() == SHOW_IDLE ? SHOW_CMD_START : SHOW_CMD_STOP);
    } else if (e->type == GE_ASCII_CHAR && e->value == 'r') {
      StopShow();
      RotateCounterClockwise();
    } else {
      // Other keys reach the buttons only while no show runs.
      return state.load() == SHOW_IDLE && ForwardKeyToButtons(g, e) == K_OK ? K_OK : K_FAIL;
    }
    return done();
  }
  if (e->type == GE_MOUSEWHEEL) {
    ArmIdle();
    StopShow();
    // 240 is two notches and zooms by 1.03 twice, about 1.061; -120 is one step out. Less than a
    // notch changes no zoom, though the show has been stopped by then. The wider type keeps the
    // lowest 32-bit value from overflowing.
    const int64_t notches = std::llabs(static_cast<int64_t>(e->value)) / kWheelNotch;
    if (notches == 0) return K_OK;
    {
      scopedlock hold(&picture_lock);
      viewport.SetAnchor(e->mouse.x, e->mouse.y);
      viewport.ZoomBy(std::pow(e->value > 0 ? kZoomIn : kZoomOut, static_cast<double>(notches)));
    }
    return done();
  }
  if (state.load() == SHOW_IDLE && ForwardKeyToButtons(g, e) == K_OK) return K_OK;
  return K_FAIL;
}

// Brings to the screen, on the GUI thread, what the loader has changed since the last tick: info
// texts, play button and picture.
kresult showimages::OnTick(gui* g, guievent_record* e) {
  const bool shown_now = PicturePageShownNow();
  // Notices a page change that no Layout has reported yet.
  if (page_shown_flag.exchange(shown_now) != shown_now) loader.Wake();
  {
    scopedlock hold(&picture_lock);
    UpdateInfo();
    if (gadget* right = GetChildGadget("InfoRight"); right && right->GetParentGadget()) right->Invalidate(g);
    if (auto* play = dynamic_cast<toggle*>(GetChildGadget("PlayPause"))) {
      const bool running = state.load() == SHOW_RUNNING;
      const int32_t pattern = running ? pattern_pause : pattern_right;
      // The toolbar is invalidated only when the pattern changes, not on each tick.
      if (play->GetPattern() != pattern) {
        play->SetPattern(pattern);
        play->SetState(running);
        if (gadget* t = GetChildGadget("Toolbar")) t->Invalidate(g);
      }
    }
  }
  // The flag is taken and cleared in one step, so a picture swapped in right afterwards raises it
  // again for the next tick.
  if (redraw_request.exchange(false)) Invalidate(g);
  if (viewselect* vs = GetViewSelect(); vs && vs->GetParentGadget() == this) vs->OnTick(g, e);
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* showimages_factory() { return new (std::nothrow) showimages(); }

object* create_document_dig_object(a_ref* ref, const char* name) {
  return create_member_object(ref, "document_dig", name, A_REF_HERE);
}

object* create_dig_video_object(a_ref* ref, const char* name) {
  return create_member_object(ref, "dig_video", name, A_REF_HERE);
}

// Registers the browser with its parts and the page class showcanvas, then names the browser as
// the view of picture and folder documents.
kresult register_showimages_class() {
  a_class* c = register_class("showimages", "showdocument", showimages_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "show all images in a folder");
  struct member_row {
    const char* type;
    const char* name;
    const char* help;
  };
  // The names must match those that tool_rows and OnAttach look up; a missing one makes the
  // attachment fail.
  const member_row rows[] = {
      {"gadget", "Toolbar", nullptr},
      {"button", "First", "show first picture"},
      {"button", "Previous", "show previous picture"},
      {"button", "Next", "show next picture"},
      {"button", "Last", "show last picture"},
      {"button", "Counter", "rotate 90 deg counter clock"},
      {"button", "Clock", "rotate 90 deg clockwise"},
      {"toggle", "PlayPause", "play/pause slideshow"},
      {"toggle", "Dig", "i-really-dig-this"},
      {"button", "NextDig", "cycles digs for this picture"},
      {"button", "Exit", "exit / close window"},
      {"viewselect", "Viewselect", nullptr},
      {"canvas", "Canvas", nullptr},
      {"gadget", "Statusbar", nullptr},
      {"stringbox", "InfoLeft", "no./out-of  file-name"},
      {"stringbox", "InfoRight", "enlarged-%  picture width/height"},
  };
  for (const member_row& r : rows) {
    c->AddProperty(r.type, r.name, 0, nullptr, false, false, false);
    if (r.help) c->SetText(r.name, r.help);
  }
  // Not a member: it is the text of the Dig toggle while the selection is dug, which Layout picks
  // by this name.
  c->SetText("Undig", "i-no-dig-dat-NO-MORE!!!");
  if (!register_class("showcanvas", "hole", nullptr)) return K_FAIL;
  // One class serves both, since OpenPath takes a file as well as a folder.
  add_document_view("document_image", "showimages");
  add_document_view("document_folder", "showimages");
  return K_OK;
}
