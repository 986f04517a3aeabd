#include "plugin/grafix/tests/support/testgui.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/testsupport.h"

kresult testgui::OpenWindow() {
  opened++;
  if (report_failure != K_OK) ReportWindowFailure(report_failure);
  return open_result;
}

namespace {

kresult answer_file(std::deque<std::string>* answers, kstring* out) {
  if (!out || answers->empty()) return K_FAIL;
  const std::string a = answers->front();
  answers->pop_front();
  if (a.empty()) return K_FAIL;
  return out->SetText(a.c_str()) == K_OK ? K_OK : K_FAIL;
}

}  // namespace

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
  out[0] = static_cast<uint8_t>(c);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c >> 16);
  out[3] = static_cast<uint8_t>(colour >> 24);  // the alpha that came in stays
  return K_OK;
}

void testgui::Play(const std::vector<guievent_record>& script) {
  for (const guievent_record& e : script) {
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
      scopedlock lock;
      pending_events.Lock(&lock);
      e = static_cast<guievent_record*>(pending_events.RemoveFirst());
    }
    if (!e) break;
    (void)HandleWindowEvent(e);
    delete e;
    (void)Present();
    n++;
  }
  return n;
}

int32_t testgui::Present() {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0 || !GetPixels()) return 0;
  if (shown.width != w || shown.height != h || shown_pixels.size() != static_cast<size_t>(w) * h) {
    shown_pixels.assign(static_cast<size_t>(w) * h, 0);
    if (shown.Allocate(w, h, shown_pixels.data()) != VX_OK) return 0;
  }
  int32_t n = 0;
  gfxrect r;
  while (PopUpdateRect(&r) == K_OK) {
    n++;
    const int32_t x1 = std::max(0, r.left), x2 = std::min(w, r.right);
    const int32_t y1 = std::max(0, r.top), y2 = std::min(h, r.bottom);
    for (int32_t y = y1; y < y2 && x1 < x2; y++)
      std::memcpy(shown.Row(y) + x1, GetImage()->Row(y) + x1, sizeof(argb) * static_cast<size_t>(x2 - x1));
  }
  presented_rects += n;
  return n;
}

bool testgui::ShownEqualsScreen() {
  return shown.width == Width() && shown.height == Height() && image_bytes(&shown) == image_bytes(GetImage());
}

std::string testgui::WriteShownPng(const std::string& suite, const std::string& name) {
  const std::string path = qx7test::output_dir(suite) + "/" + name;
  fdstream out;
  if (out.OpenWrite(path.c_str()) != VX_OK) return "";
  imagio_png png;
  if (png.Save(&shown, &out, 0) != K_OK) return "";
  (void)out.CloseFile();
  return path;
}

std::string image_bytes(const pixelimage* img) {
  std::string bytes;
  if (!img || !img->pixels) return bytes;
  for (int32_t y = 0; y < img->height; y++)
    bytes.append(reinterpret_cast<const char*>(img->Row(y)), sizeof(argb) * static_cast<size_t>(img->width));
  return bytes;
}

namespace {
object* testgui_factory() { return new (std::nothrow) testgui(); }
}  // namespace

kresult register_testgui_class() {
  static const kresult result = register_class("testgui", "gui", testgui_factory) ? K_OK : K_FAIL;
  return result;
}
