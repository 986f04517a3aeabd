// Benchmark of the editor's time line: layout and drawing of a 1920 × 1080 time line of 50 strips, each
// with its waveform (from the peak document), its thumbnail (the item's rendered 64 × 48 frame, fitted
// and centred) and the curve of its keyed opacity, beside one full redraw of a plain gadget tree of the
// same size and about the same number of gadgets (bench/gadget_tree_bench.h) in the same run. A second
// run leaves the sound out (the strips' items muted), since the peak document's drawing yields the
// processor for a millisecond per waveform by its design.
//
// Counters: "ours_ms" (one layout and draw of the time line), "tree_ms" (one full draw of the plain
// tree), "x_tree" = tree / ours (above 1: the time line redraws faster than the plain tree),
// "allocs_per_redraw" (heap blocks asked for by one layout and draw once the sizes are stable: 0 is the
// aim), "tree_allocs" (the same for the plain tree's draw), "strips" and "gadgets".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/editor_bench.h"
#include "bench/gadget_tree_bench.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "kernel/render_request.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"

namespace {

using namespace gadgetbench;
constexpr int kStrips = 50;
constexpr ticks kSecond = 1000000;

bool register_everything() { return editorbench::register_editor_classes(); }

// A 10-second clip of one colour with a tone, made once per run by ffmpeg.
std::string media() {
  static const std::string path = [] {
    const std::string p = qx7test::output_dir("timeline_bench") + "/clip.avi";
    const int r = qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "color=c=orange:s=64x48:r=10:d=10", "-f", "lavfi", "-i",
                                     "sine=frequency=3:sample_rate=48000:duration=10", "-af", "volume=6", "-c:v",
                                     "png", "-c:a", "pcm_s16le", p});
    return r == 0 ? p : std::string();
  }();
  return path;
}

// The editor, built on the screen as the program builds it but not drawn, and a time line of the
// screen's whole size that shows its tree's items: 50 clips, each with its sound, a rendered frame and
// keys on its opacity.
struct timeline_screen : screen {
  gadget* editor_gadget = nullptr;
  VEES* line = nullptr;
  int32_t strips = 0;
  int32_t gadgets = 0;
  std::vector<std::unique_ptr<a_ref>> clips;

  explicit timeline_screen(bool with_sound) {
    if (!g || !register_everything() || media().empty()) {
      g = nullptr;
      return;
    }
    editor_gadget = root->CreateChild(g, "mmeditor", "editor");
    auto* ed = dynamic_cast<mmeditor*>(editor_gadget);
    line = dynamic_cast<VEES*>(root->CreateChild(g, "VEES", "timeline"));
    editorview* view = ed ? ed->GetProjectView() : nullptr;
    editoritem* top = view ? view->GetProjectItem() : nullptr;
    if (!ed || !line || !top) {
      g = nullptr;
      return;
    }
    (void)ed->Resize(kWidth, kHeight);
    line->SetEditor(ed);
    const gfxrect whole(0, 0, kWidth, kHeight);
    (void)line->SetRect(&whole);
    for (int i = 0; i < kStrips; i++) {
      clips.push_back(std::make_unique<a_ref>(A_REF_HERE));
      if (clips.back()->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) continue;
      auto* clip = dynamic_cast<timevanda*>(clips.back()->member);
      (void)clip->SetMemberString("digfilename", media().c_str());
      (void)clip->SetMemberLong("ContentLength", 6 * kSecond);
      editoritem* item = top->AddObject(g, clip);
      if (!item) continue;
      (void)clip->SetMemberLong("MixPoint", (i % 10) * 400000);
      if (!with_sound) (void)clip->SetMuteAudio(true);
      // The strips live in this time line.
      (void)create_strip(g, ed, line, item, clip);
      if (auto* opacity = dynamic_cast<i_float*>(clip->FindTimedProperty("qx7_OutputOpacity")))
        for (int k = 0; k < 6; k++) (void)opacity->SetKeyframe(k * kSecond, (k % 2) ? 0.8 : -0.4);
    }
    (void)top->SetSelected(g, 2, 0);
    // Every clip renders its frame once, and the peak analysis of the file ends.
    render_request request;
    if (timevanda* root_item = top->GetItemObject()) (void)root_item->RenderVideoFrame(&request, kSecond, nullptr, nullptr);
    document_audiopeek* peek = nullptr;
    std::vector<editoritem*> items;
    if (top->GetChildItems(&items) == K_OK)
      peek = dynamic_cast<document_audiopeek*>(items[0]->GetPeek());
    if (peek) (void)poll_until([&] { return peek->Progress() >= 1.0; }, std::chrono::milliseconds(10), std::chrono::seconds(30));
    (void)line->Layout(g);
    (void)line->Draw(g);
    strips = line->GetStripCount();
    klist all;
    gadgets = line->FindAllOfClass(&all, "gadget");
    drain();
  }
  void redraw() {
    (void)line->Layout(g);
    (void)line->Draw(g);
    benchmark::ClobberMemory();
  }
};

void run(benchmark::State& state, bool with_sound) {
  static timeline_screen with(true), without(false);
  timeline_screen& t = with_sound ? with : without;
  // The plain tree of about the same number of gadgets: 1 + 50 panels of 7 × 2 leaves.
  static tree plain(10, 5, 7, 2);
  if (!t.g || !plain.g || t.strips != kStrips) {
    state.SkipWithError("no time line (ffmpeg missing?)");
    return;
  }
  // Sizes settle on the first rounds.
  for (int i = 0; i < 3; i++) {
    t.redraw();
    t.drain();
  }
  double ours = 0, theirs = 0;
  long allocs = 0, tree_allocs = 0;
  for (auto _ : state) {
    const long before = g_allocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    t.redraw();
    const auto t1 = std::chrono::steady_clock::now();
    allocs += g_allocs.load() - before;
    const long tree_before = g_allocs.load();
    (void)plain.root->Draw(plain.g);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    tree_allocs += g_allocs.load() - tree_before;
    t.drain();
    plain.drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["tree_ms"] = theirs / n * 1e3;
  state.counters["x_tree"] = theirs / ours;
  state.counters["allocs_per_redraw"] = static_cast<double>(allocs) / n;
  state.counters["tree_allocs"] = static_cast<double>(tree_allocs) / n;
  state.counters["strips"] = t.strips;
  state.counters["gadgets"] = t.gadgets;
  state.counters["tree_gadgets"] = plain.count;
}

void BM_Timeline50Strips(benchmark::State& state) { run(state, true); }
void BM_Timeline50StripsWithoutSound(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Timeline50Strips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline50StripsWithoutSound)->Unit(benchmark::kMillisecond);

}  // namespace
