/*
 * Stands in for a windowed gui in tests: events come from scripts or the pending queue, dialogs
 * are answered from queues filled beforehand, and the window is an image in memory. After each
 * event Present copies just the queued update rectangles into that image. Comparing it with a full
 * repaint therefore exposes a change whose rectangle was never queued. PlaySessions ties this
 * together: user_session derives a script from the gadgets on show, and PlayChecking plays it and
 * compares after every step. Tree walks and the comparison run under the gui lock, while events
 * are handled outside it.
 */
#include "plugin/grafix/tests/support/testgui.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/testsupport.h"

// The reported failure and the returned result are set separately, so a test can have one without
// the other.
kresult testgui::OpenWindow() {
  opened++;
  if (report_failure != K_OK) ReportWindowFailure(report_failure);
  return open_result;
}

namespace {

// Takes one answer off the queue per call. An empty answer is used up and gives K_FAIL, as does an
// empty queue; a null out fails before anything is taken.
kresult answer_file(std::deque<std::string>* answers, kstring* out) {
  if (!out || answers->empty()) return K_FAIL;
  // Copied before the pop, which destroys the element that front refers to.
  const std::string a = answers->front();
  answers->pop_front();
  if (a.empty()) return K_FAIL;
  return out->SetText(a.c_str()) == K_OK ? K_OK : K_FAIL;
}

}  // namespace

// Opening and saving draw on the same queue, so answers must be queued in the order the dialogs
// will come, whichever kind they are.
kresult testgui::ChooseFileToOpen(const char*, const char*, object*, kstring* out) {
  return answer_file(&file_answers, out);
}

kresult testgui::ChooseFileToSave(const char*, const char*, object*, kstring* out) {
  return answer_file(&file_answers, out);
}

kresult testgui::ChooseColour(const char*, argb colour, uint8_t out[4]) {
  if (!out || colour_answers.empty()) return K_FAIL;
  const argb c = colour_answers.front();
  colour_answers.pop_front();
  // Bytes go out lowest first: an answer of 0xFF336699 gives 0x99, 0x66, 0x33.
  out[0] = static_cast<uint8_t>(c);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c >> 16);
  out[3] = static_cast<uint8_t>(colour >> 24);  // the alpha that came in stays
  return K_OK;
}

kresult testgui::ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial) {
  std::copy(std::begin(keys_down_now), std::end(keys_down_now), std::begin(down));
  if (serial) *serial = window_keys ? window_serial_now : 0;
  if (window_keys) return K_OK;
  // The held keys are wiped again, so a caller that ignores K_UNSUPPORTED sees no key down.
  std::fill(std::begin(down), std::end(down), false);
  return K_UNSUPPORTED;
}

void testgui::Play(const std::vector<guievent_record>& script) {
  for (const guievent_record& e : script) {
    // The handler takes a non-const pointer; working on a copy keeps the script intact for
    // PlayChecking's failure message.
    guievent_record copy(e);
    (void)HandleWindowEvent(&copy);
    (void)Present();
  }
}

int32_t testgui::Drain() {
  int32_t n = 0;
  for (;;) {
    guievent_record* e = nullptr;
    {
      // The queue is locked just for the removal, so handling an event can queue further ones. The
      // loop plays those too and ends once the queue is empty.
      scopedlock lock;
      pending_events.Lock(&lock);
      e = static_cast<guievent_record*>(pending_events.RemoveFirst());
    }
    if (!e) break;
    (void)HandleWindowEvent(e);
    // A record taken off the queue belongs to this function.
    delete e;
    (void)Present();
    n++;
  }
  return n;
}

int32_t testgui::Present() {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0 || !GetPixels()) return 0;
  // After a size change the shown image restarts at zero, and only queued rectangles fill it. The
  // vector is resized first because assign may move the memory handed to Allocate.
  if (shown.width != w || shown.height != h || shown_pixels.size() != static_cast<size_t>(w) * h) {
    shown_pixels.assign(static_cast<size_t>(w) * h, 0);
    if (shown.Allocate(w, h, shown_pixels.data()) != VX_OK) return 0;
  }
  int32_t n = 0;
  gfxrect r;
  while (PopUpdateRect(&r) == K_OK) {
    // Counted before clipping, so a rectangle wholly off the screen counts too.
    n++;
    // Right and bottom are exclusive: columns -5 to 10 on a screen 8 wide become 0 to 8. The x1 <
    // x2 test below keeps a negative width from turning into a huge size_t.
    const int32_t x1 = std::max(0, r.left), x2 = std::min(w, r.right);
    const int32_t y1 = std::max(0, r.top), y2 = std::min(h, r.bottom);
    for (int32_t y = y1; y < y2 && x1 < x2; y++)
      std::memcpy(shown.Row(y) + x1, GetImage()->Row(y) + x1, sizeof(argb) * static_cast<size_t>(x2 - x1));
  }
  presented_rects += n;
  return n;
}

int32_t testgui::PaintPass() {
  {
    // The inner scope releases the gui lock before Present copies pixels.
    scopedlock lock(&GuiLock());
    (void)RedrawPass();
    FlushChanged();
  }
  return Present();
}

bool testgui::ShownEqualsScreen() {
  // Sizes are compared too, since the bytes alone cannot tell a 2 × 6 image from a 3 × 4 one.
  return shown.width == Width() && shown.height == Height() && image_bytes(&shown) == image_bytes(GetImage());
}

std::string testgui::WriteShownPng(const std::string& suite, const std::string& name) {
  // A window shows the colours alone: see-through pixels of the screen are written as the black or
  // colour they show there, not as holes a viewer fills with its own backdrop.
  pixelimage opaque;
  if (shown.width <= 0 || shown.height <= 0 || opaque.Allocate(shown.width, shown.height) != VX_OK) return "";
  shown.CopyPixels(&opaque);
  opaque.SetAlpha(255);
  return write_png(&opaque, suite, name);
}

std::string write_png(pixelimage* img, const std::string& suite, const std::string& name) {
  const std::string path = qx7test::output_dir(suite) + "/" + name;
  fdstream out;
  // The null test comes first, so no file is opened for a missing image.
  if (!img || out.OpenWrite(path.c_str()) != VX_OK) return "";
  imagio_png png;
  if (png.Save(img, &out, 0) != K_OK) return "";
  (void)out.CloseFile();
  return path;
}

bool testgui::ShownEqualsFullRepaint(std::string* detail, const std::string& suite, const std::string& name) {
  // Held through repaint and comparison, so that code taking the gui lock cannot change the screen
  // in between.
  scopedlock lock(&GuiLock());
  pixelimage repaint;
  if (RepaintAllInto(&repaint) != K_OK) {
    if (detail) *detail = "the screen has no pixels";
    return false;
  }
  // Must precede the pixel loop, which indexes both images with the repaint's size.
  if (shown.width != repaint.width || shown.height != repaint.height) {
    if (detail)
      *detail = "shown " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", screen " +
                std::to_string(repaint.width) + "x" + std::to_string(repaint.height);
    return false;
  }
  int64_t differ = 0;
  // The box starts inside out, so the first differing pixel sets all four edges. A single one at
  // (3,2) is reported as (3,2)-(4,3).
  int32_t x1 = repaint.width, y1 = repaint.height, x2 = 0, y2 = 0;
  for (int32_t y = 0; y < repaint.height; y++)
    for (int32_t x = 0; x < repaint.width; x++)
      if (shown.Row(y)[x] != repaint.Row(y)[x]) {
        differ++;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x + 1);
        y2 = std::max(y2, y + 1);
      }
  if (differ == 0) return true;
  if (detail)
    *detail = std::to_string(differ) + " pixels differ within (" + std::to_string(x1) + "," + std::to_string(y1) +
              ")-(" + std::to_string(x2) + "," + std::to_string(y2) + ")";
  if (!suite.empty()) {
    (void)write_png(&shown, suite, name + "_shown.png");
    (void)write_png(&repaint, suite, name + "_repaint.png");
  }
  return false;
}

std::string image_bytes(const pixelimage* img) {
  std::string bytes;
  if (!img || !img->pixels) return bytes;
  // Going row by row takes width pixels from each and leaves out any padding between rows.
  for (int32_t y = 0; y < img->height; y++)
    bytes.append(reinterpret_cast<const char*>(img->Row(y)), sizeof(argb) * static_cast<size_t>(img->width));
  return bytes;
}

std::string testgui::PlayChecking(const std::vector<guievent_record>& script, const std::string& suite,
                                  const std::string& name) {
  for (size_t i = 0; i < script.size(); i++) {
    Play(script[i]);
    std::string detail;
    const std::string step = name + "_step" + std::to_string(i);
    // Stopping at the first mismatch ties the message and the pictures to the event that caused
    // it.
    if (!ShownEqualsFullRepaint(&detail, suite, step))
      return "step " + std::to_string(i) + " (event type " + std::to_string(script[i].type) + " at " +
             std::to_string(script[i].mouse.x) + "," + std::to_string(script[i].mouse.y) + " value " +
             std::to_string(script[i].value) + "): " + detail;
  }
  return "";
}

std::string testgui::PlaySessions(gadget* root, const std::vector<std::string>& avoid, int32_t rounds,
                                  const std::string& suite, const std::string& name, size_t* steps) {
  for (int32_t i = 0; i < rounds; i++) {
    std::vector<guievent_record> script;
    {
      scopedlock lock(&GuiLock());
      // Rebuilt every round, because the events of the last one may have opened, moved or hidden
      // gadgets. The root itself must outlive all rounds.
      script = user_session(root, avoid);
    }
    // Added to the caller's count, which is not reset here, and before playing, so a failing round
    // counts in full.
    if (steps) *steps += script.size();
    const std::string r = PlayChecking(script, suite, name + "_round" + std::to_string(i));
    if (!r.empty()) return "round " + std::to_string(i) + ", " + r;
  }
  return "";
}

namespace {

bool avoided(gadget* g, const std::vector<std::string>& avoid) {
  const std::string name = g->HasText() ? g->GetText() : "";
  const char* c = g->GetCaption();
  const std::string caption = c ? c : "";
  // Words match anywhere in the name or caption, with case: "Del" also rules out "Delete".
  for (const std::string& word : avoid)
    if (name.find(word) != std::string::npos || caption.find(word) != std::string::npos) return true;
  return false;
}

// Walks the tree level by level, so the limit cuts off the deepest gadgets first. A hidden or
// avoided gadget takes its whole subtree with it; one without a valid rectangle is left out, but
// its children are still visited.
void collect_shown(gadget* g, const std::vector<std::string>& avoid, std::vector<gadget*>* out, size_t max) {
  std::vector<gadget*> level{g};
  while (!level.empty() && out->size() < max) {
    std::vector<gadget*> next;
    for (gadget* x : level) {
      if (!x->IsShown() || avoided(x, avoid)) continue;
      gfxrect r;
      if (x->GetPixelRect(&r) && r.IsValid()) {
        if (out->size() >= max) return;
        out->push_back(x);
      }
      klist children;
      (void)x->ListChildGadgets(&children);
      for (gadget* c : kitems<gadget>(children)) next.push_back(c);
    }
    level.swap(next);
  }
}

}  // namespace

std::vector<guievent_record> user_session(gadget* root, const std::vector<std::string>& avoid, int32_t max_gadgets) {
  std::vector<guievent_record> script;
  if (!root) return script;
  std::vector<gadget*> shown;
  // The limit is raised to at least 1 before the cast, which would turn a negative number into a
  // huge one.
  collect_shown(root, avoid, &shown, static_cast<size_t>(std::max(1, max_gadgets)));
  std::vector<gfxpoint> places;
  for (gadget* g : shown) {
    gfxrect r;
    if (!g->GetPixelRect(&r)) continue;
    places.emplace_back((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  int32_t n = 0;
  auto tick = [&](const gfxpoint& p) {
    // The counter runs on through both loops below: every eighth place visited adds a tick.
    if (++n % 8 == 0) script.emplace_back(GE_TICK, p.x, p.y, 0);
  };
  for (const gfxpoint& p : places) {
    script.emplace_back(GE_MOUSE_MOVE, p.x, p.y, 0);
    script.emplace_back(GE_MOUSE_DOWN, p.x, p.y, 0);
    script.emplace_back(GE_MOUSE_UP, p.x, p.y, 0);
    tick(p);
  }
  static const int32_t keys[] = {GE_KB_DOWN, GE_KB_UP, GE_KB_RIGHT, GE_KB_LEFT, GE_KB_PAGEDOWN,
                                 GE_KB_PAGEUP, GE_KB_END,  GE_KB_HOME,  GE_KB_F1,   GE_KB_F5};
  // Thins out the places for the longer key sequence: 20 places give a step of 3 and 7 visits.
  // Below 6 places the division gives 0, which would never advance the loop, hence the minimum of
  // 1.
  const size_t step = std::max<size_t>(1, places.size() / 6);
  for (size_t i = 0; i < places.size(); i += step) {
    const gfxpoint& p = places[i];
    script.emplace_back(GE_MOUSE_MOVE, p.x, p.y, 0);
    for (int32_t k : keys) {
      // Both events are sent because gadgets tell them apart; a slider, for one, moves on
      // GE_KEYBOARD alone.
      script.emplace_back(GE_KEYBOARD_DOWN, p.x, p.y, k);
      script.emplace_back(GE_KEYBOARD, p.x, p.y, k);
    }
    script.emplace_back(GE_ASCII_CHAR, p.x, p.y, 'a');
    script.emplace_back(GE_KEYBOARD, p.x, p.y, GE_KB_ESC);
    script.emplace_back(GE_MOUSEWHEEL, p.x, p.y, -120);
    script.emplace_back(GE_MOUSEWHEEL, p.x, p.y, 120);
    tick(p);
  }
  return script;
}

namespace {
object* testgui_factory() { return new (std::nothrow) testgui(); }
}  // namespace

kresult register_testgui_class() {
  // The static registers the class on the first call; later calls return that same result, even a
  // failure.
  static const kresult result = register_class("testgui", "gui", testgui_factory) ? K_OK : K_FAIL;
  return result;
}
