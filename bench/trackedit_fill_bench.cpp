// Benchmark of the track editor's playback filling: 30 seconds of a mixer of two stereo clips rendered
// into the play buffer by the panel's worker, as multiples of real time, beside the sox program mixing
// the same two files (`sox -m`, the process start included) in the same run. No device is chosen, so a
// job ends with its filling.
//
// The filling rests 1 ms every 4,096 frames by its design (352 ms of the 30 s), which sox does not.
//
// Counters: "fill_s" (one filling of 30 s), "ours_x_realtime" = 30 / fill_s, "sox_s" and
// "sox_x_realtime", "ratio" = sox_s / fill_s (above 1: our filling is faster than sox's mix),
// "fill_of_realtime" = fill_s / 30 (the aim is below 0.1) and "buffer_grew" (fillings after which the
// play buffer held more room than was reserved for the job: 0 is the aim).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/editor_bench.h"
#include "bench/gadget_tree_bench.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"

namespace {

using namespace gadgetbench;
constexpr ticks kSecond = 1000000;
constexpr int kSeconds = 30;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool register_everything() { return editorbench::register_editor_classes(); }

// Two 30-second stereo tones made once per run by sox.
std::string tone(const char* name, const char* frequency) {
  const std::string p = qx7test::output_dir("trackedit_fill_bench") + "/" + name + ".wav";
  const int r = qx7test::run_tool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", p, "synth",
                                   std::to_string(kSeconds), "sine", frequency, "vol", "0.4"});
  return r == 0 ? p : std::string();
}

// The editor on a screen of its own, its track editor bound to the project's mixer of the two clips.
struct fill_screen : screen {
  mmeditor* editor = nullptr;
  mmtrackedit* panel = nullptr;
  a_ref clips[2] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  std::string a, b;

  fill_screen() {
    a = tone("a", "440");
    b = tone("b", "660");
    if (!g || !register_everything() || a.empty() || b.empty()) {
      g = nullptr;
      return;
    }
    editor = dynamic_cast<mmeditor*>(root->CreateChild(g, "mmeditor", "editor"));
    editorview* view = editor ? editor->GetProjectView() : nullptr;
    editoritem* top = view ? view->GetProjectItem() : nullptr;
    panel = editor ? dynamic_cast<mmtrackedit*>(editor->GetTrackEdit()) : nullptr;
    if (!top || !panel || !editor->GetSelectionStrip()) {
      g = nullptr;
      return;
    }
    (void)editor->Resize(kWidth, kHeight);
    const std::string* files[2] = {&a, &b};
    for (int i = 0; i < 2; i++) {
      if (clips[i].Construct("dig_audio", "clip", 0, A_REF_HERE) != K_OK) continue;
      auto* clip = dynamic_cast<timevanda*>(clips[i].member);
      (void)clip->SetMemberString("digfilename", files[i]->c_str());
      (void)clip->SetMemberLong("ContentLength", kSeconds * kSecond);
      if (top->AddObject(g, clip)) (void)clip->SetMemberLong("MixPoint", 0);
    }
    // The project as long as its clips.
    (void)top->GetItemObject()->SetMemberLong("ContentLength", kSeconds * kSecond);
    viewedititem* strip = create_strip(g, editor, editor->GetSelectionStrip(), top, top->GetItemObject());
    if (!strip || panel->BindItem(strip) != K_OK) g = nullptr;
  }
  // One job from `from` to the view's end, waited for: its seconds, or a negative value.
  double fill(ticks from) {
    editor->GetSelectionStrip()->SetCurrentTime(g, from);
    const int64_t renders = panel->RenderCount();
    const double t0 = now();
    if (panel->Play() != K_OK) return -1;
    if (!poll_until([&] { return panel->RenderCount() > renders && !panel->IsWorkerBusy(); },
                    std::chrono::microseconds(200), std::chrono::seconds(120)))
      return -1;
    return now() - t0;
  }
};

double mix_sox(const std::string& a, const std::string& b) {
  const double t0 = now();
  const std::string out = qx7test::output_dir("trackedit_fill_bench") + "/sox_mix.wav";
  if (qx7test::run_tool({"sox", "-m", a, b, "-b", "32", out}) != 0) return -1;
  return now() - t0;
}

void BM_TrackEditFillTwoClips(benchmark::State& state) {
  static fill_screen s;
  if (!s.g) {
    state.SkipWithError("no editor (sox missing?)");
    return;
  }
  double ours = 0, theirs = 0;
  int64_t grew = 0;
  ticks from = 0;
  for (auto _ : state) {
    // Another span each time (0 and 1 tick in turn): a repeated span would be played from the cache.
    const double f = s.fill(from);
    from = from == 0 ? 1 : 0;
    const double x = mix_sox(s.a, s.b);
    if (f < 0 || x < 0) {
      state.SkipWithError("a filling or sox failed");
      return;
    }
    if (s.panel->PlayBuffer().capacity() > static_cast<size_t>(kPlayBufferBytes)) grew++;
    ours += f;
    theirs += x;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fill_s"] = ours / n;
  state.counters["ours_x_realtime"] = kSeconds / (ours / n);
  state.counters["sox_s"] = theirs / n;
  state.counters["sox_x_realtime"] = kSeconds / (theirs / n);
  state.counters["ratio"] = theirs / ours;
  state.counters["fill_of_realtime"] = (ours / n) / kSeconds;
  state.counters["buffer_grew"] = static_cast<double>(grew);
}
BENCHMARK(BM_TrackEditFillTwoClips)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
