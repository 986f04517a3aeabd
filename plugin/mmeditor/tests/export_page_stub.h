// The export page of the tests and the benchmark: every setting a plain field behind the export_panel
// interface, as the editor's export page offers them over its boxes; and what both measure exports by.
#pragma once
#include <cstdlib>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"
#include "tests/support/testsupport.h"

namespace exstub {

// The settings of the test page, copied and put back as one.
struct page_fields {
  bool audio = true, video = true, preview = false, from_start = false, has_timeline = true;
  double quality = 0;
  std::string file = "output", width = "720", height = "576", fps = "25", channels = "2", audio_master;
  ticks selection_start = 0, selection_end = 0, now = 0;
  viewedititem* strip = nullptr;  // the strip of the item exported
};

// The export page of the tests: every setting a plain field.
class t_export_page : public gadget, public export_panel, public page_fields {
 public:
  bool ExportsAudio() override { return audio; }
  bool ExportsVideo() override { return video; }
  bool IsPreview() override { return preview; }
  bool FromStart() override { return from_start; }
  double GetQuality() override { return quality; }
  kresult GetFileText(kstring* out) override { return out->SetText(file.c_str()); }
  kresult GetWidthText(kstring* out) override { return out->SetText(width.c_str()); }
  kresult GetHeightText(kstring* out) override { return out->SetText(height.c_str()); }
  kresult GetFpsText(kstring* out) override { return out->SetText(fps.c_str()); }
  kresult GetChannelsText(kstring* out) override { return out->SetText(channels.c_str()); }
  kresult GetAudioMasterText(kstring* out) override { return out->SetText(audio_master.c_str()); }
  viewedititem* GetStrip() override { return strip; }
  bool GetSelection(ticks* start, ticks* end) override {
    *start = selection_start;
    *end = selection_end;
    return has_timeline;
  }
  bool GetCurrentTime(ticks* out) override {
    *out = now;
    return has_timeline;
  }
  void ShowPreviewSettings(bool a, bool v, int32_t w, int32_t h, const char* f) override {
    audio = a;
    video = v;
    if (v) {
      width = std::to_string(w);
      height = std::to_string(h);
      fps = f;
    }
    preview_shown++;
  }
  void StoreDefaultFps(double f) override { store_default_export_fps(GetClass(), f); }
  // The worker's end of a job reaches the gadget that queued it.
  gadget* RouteToAncestors(object* value) override {
    ended++;
    return gadget::RouteToAncestors(value);
  }

  int preview_shown = 0;
  int ended = 0;
};

// The mean PSNR in dB of the first video streams of two files, frame by frame, as ffmpeg measures it (0
// when it cannot be had).
inline double video_psnr(const std::string& a, const std::string& b) {
  std::string err;
  qx7test::run_tool({"ffmpeg", "-v", "info", "-nostats", "-i", a, "-i", b, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"},
                          nullptr, &err);
  const size_t at = err.find("average:");
  return at == std::string::npos ? 0 : std::atof(err.c_str() + at + 8);
}

// "t_export_page" from "gadget" with the export page's class members, once: true when registered.
inline bool register_test_export_page() {
  static const bool done = [] {
    a_class* c = find_class("t_export_page");
    if (!c) c = register_class("t_export_page", "gadget", [] { return static_cast<object*>(new t_export_page()); });
    return c && declare_export_page_class(c) == K_OK;
  }();
  return done;
}

}  // namespace exstub
