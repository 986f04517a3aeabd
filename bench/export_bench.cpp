// Benchmark of the export job: a project of two 1280 × 720 clips with sound on two tracks, the upper one
// dissolving in over two seconds (its output opacity keyed from transparent to opaque), exported by the
// editor's export job to a motion-JPEG AVI at 25 fps with 16-bit stereo sound (codec and JPEG quality 90
// answered on the progress page as a user would), 10 and 60 seconds long, beside FFmpeg's own filter
// graph on the same two files in the same run (two inputs, xfade over 2 s, the two sounds mixed, mjpeg
// and PCM into AVI, the process start included).
//
// Counters: "ours_ms" and "ffmpeg_ms" per export of 60 s, ours from the project's load (the clips added
// to the editor's project, their media opened) to the closed file; "x_ffmpeg" = FFmpeg's time over ours
// (the target is at least 1, aim 1.5), "x_ffmpeg_10s" the same for 10 s; "x_60s_over_10s" = our time for
// 60 s over ours for 10 s (at most 6.5: the cost flat per second); "peak_mb_10s" and "peak_mb_60s" = the
// program's peak resident memory during each export above what it held before (flat in the length);
// "allocs_per_frame" = heap
// blocks asked for by the whole program per frame written while frames 100 to 130 are made (the GUI
// thread idle meanwhile), "allocs_per_frame_outside_codecs" = those of them no caller in libjpeg (the
// encoder's per-image pools) or FFmpeg's libraries (the readers' decoders) asked for, and
// "psnr_vs_ffmpeg" (dB, frame by frame against FFmpeg's file of 60 s: the dissolve goes the same way).
// With QX7_TRACE_ALLOCS=1 in the environment, the callers of each block counted outside the codecs are
// printed (library and offset, for addr2line).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/tests/support/testgui.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/tests/export_page_stub.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"

// The heap blocks the program asks for (glibc's allocator does the work). While `tracing` is set, the
// callers of each are kept (up to kTraced blocks), so that blocks asked for by the codec libraries can
// be told from the rest.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
constexpr int kTraced = 8192, kDepth = 10;
std::atomic<long> g_allocs{0};
std::atomic<bool> tracing{false};
thread_local bool in_trace = false;
void* traced[kTraced][kDepth];
int traced_depth[kTraced];
std::atomic<int> traced_count{0};
void trace_block() {
  if (!tracing.load(std::memory_order_relaxed) || in_trace) return;
  in_trace = true;
  const int i = traced_count.fetch_add(1);
  if (i < kTraced) traced_depth[i] = backtrace(traced[i], kDepth);
  in_trace = false;
}
}  // namespace
extern "C" void* malloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  trace_block();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  trace_block();
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  trace_block();
  return __libc_realloc(p, n);
}

namespace {

using namespace std::chrono_literals;

// Of the blocks traced: those with a caller in libjpeg or FFmpeg's libraries (the codecs'), and the rest.
void count_traced(long* in_codecs, long* elsewhere) {
  *in_codecs = *elsewhere = 0;
  const int n = std::min(traced_count.load(), kTraced);
  for (int i = 0; i < n; i++) {
    bool codec = false;
    for (int k = 0; k < traced_depth[i] && !codec; k++) {
      Dl_info info{};
      if (dladdr(traced[i][k], &info) && info.dli_fname)
        codec = std::strstr(info.dli_fname, "libjpeg") || std::strstr(info.dli_fname, "libav");
    }
    ++*(codec ? in_codecs : elsewhere);
    // QX7_TRACE_ALLOCS=1 names the callers of each block asked for outside the codecs.
    if (!codec && std::getenv("QX7_TRACE_ALLOCS")) {
      std::fprintf(stderr, "-- a block outside the codecs:\n");
      for (int k = 0; k < traced_depth[i]; k++) {
        Dl_info where{};
        if (dladdr(traced[i][k], &where) && where.dli_fname)
          std::fprintf(stderr, "  %s+%#lx\n", where.dli_fname,
                       static_cast<unsigned long>(static_cast<char*>(traced[i][k]) - static_cast<char*>(where.dli_fbase)));
      }
    }
  }
}
constexpr int64_t kSecond = 1000000;

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The kernel with the modules the editor builds on, as the program registers them.
bool started() {
  static const bool ok = [] {
    (void)set_diag_sink(diag_drop, nullptr);
    (void)ktest::the_kernel();
    if (!register_grafix_plugin() || register_testgui_class() != K_OK || !register_document_dig_classes()) return false;
    (void)register_dig_video_class();
    if (!register_vekaudio_module(nullptr) || !register_vekaudio_filedev_module(nullptr)) return false;
    if (!showaudio_module_init(nullptr) || !gadclsview_module_init(nullptr)) return false;
    return register_mmeditor_module(nullptr) != nullptr && exstub::register_test_export_page();
  }();
  return ok;
}

// An input of the given seconds at 1280 × 720, 25 fps, motion JPEG with a 48 kHz stereo tone, made once
// (a run finds the inputs of the run before).
std::string input(const char* name, const char* source, int seconds, int tone) {
  const std::string path = qx7test::output_dir("export_bench") + "/" + name + std::to_string(seconds) + ".avi";
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > 100000 && !ec) return path;
  const std::string s = std::to_string(seconds);
  (void)qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", std::string(source) + "=s=1280x720:r=25:d=" + s,
                           "-f", "lavfi", "-i", "sine=f=" + std::to_string(tone) + ":r=48000:d=" + s, "-ac", "2", "-c:v",
                           "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le", path});
  return path;
}

// A figure of /proc/self/status in MiB ("VmHWM:", the peak resident memory; "VmRSS:", the present one).
double status_mib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  return -1;
}
// The peak is counted from now: the resident memory now, to be taken from the peak after.
double reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_mib("VmRSS:");
}

// The editor on a test screen, its project the two clips, the upper one dissolving in.
struct bench_editor {
  a_ref screen_ref{A_REF_HERE}, editor_ref{A_REF_HERE}, page_ref{A_REF_HERE}, a_ref_{A_REF_HERE}, b_ref{A_REF_HERE};
  testgui* g = nullptr;
  mmeditor* e = nullptr;
  exstub::t_export_page* page = nullptr;
  bool ok = false;

  timevanda* Clip(a_ref* ref, const std::string& path, int seconds) {
    if (ref->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) return nullptr;
    auto* c = dynamic_cast<timevanda*>(ref->member);
    if (!c || c->SetMemberString("digfilename", path.c_str()) != K_OK) return nullptr;
    (void)c->SetMemberLong("ContentLength", seconds * kSecond);
    (void)c->SetMuteVideo(false);
    return c;
  }

  // The editor on its screen; Load gives it the project.
  bench_editor() {
    if (screen_ref.Construct("testgui", "screen", 0, A_REF_HERE) != K_OK ||
        editor_ref.Construct("mmeditor", "editor", 0, A_REF_HERE) != K_OK ||
        page_ref.Construct("t_export_page", "page", 0, A_REF_HERE) != K_OK)
      return;
    g = dynamic_cast<testgui*>(screen_ref.member);
    e = dynamic_cast<mmeditor*>(editor_ref.member);
    page = dynamic_cast<exstub::t_export_page*>(page_ref.member);
    if (!g || !e || !page || g->AllocatePixels(1280, 800) != K_OK || g->SetApplication(e) != K_OK) return;
    scopedlock lock(&g->GuiLock());
    (void)e->Resize(1280, 800);
    ok = e->OnAttach(g) == K_OK && e->GetProjectView();
  }

  // The project: the two clips of the given seconds, the upper one dissolving in over the first two.
  bool Load(const std::string& a, const std::string& b, int seconds) {
    ok = false;
    scopedlock lock(&g->GuiLock());
    editoritem* top = e->GetProjectView()->GetProjectItem();
    timevanda* lower = Clip(&a_ref_, a, seconds);
    timevanda* upper = Clip(&b_ref, b, seconds);
    // The first child is drawn last, on top: the upper clip goes in first.
    if (!top || !lower || !upper || !top->AddObject(g, upper) || !top->AddObject(g, lower)) return false;
    (void)upper->SetMemberLong("MixPoint", 0);
    (void)lower->SetMemberLong("MixPoint", 0);
    (void)upper->SetMemberLong("ContentLength", seconds * kSecond);
    (void)lower->SetMemberLong("ContentLength", seconds * kSecond);
    // The output opacity adds to the clip's alpha (-1 clears it, 0 keeps it): the upper clip goes from
    // transparent to opaque over the two seconds.
    if (!upper->GetOrCreateTimedProperty("qx7_OutputOpacity") ||
        upper->SetKeyframe(0, "qx7_OutputOpacity", -1) != K_OK || upper->SetKeyframe(2 * kSecond, "qx7_OutputOpacity", 0) != K_OK)
      return false;
    MediaMixer* root = e->GetProjectRoot();
    (void)root->SetMemberInt("Width", 1280);
    (void)root->SetMemberInt("Height", 720);
    (void)root->UpdateTiming();
    page->strip = dynamic_cast<viewedititem*>(top->GetStrip());
    if (!page->strip) return false;
    page->audio = true;
    page->channels = "2";
    page->width = "1280";
    page->height = "720";
    page->fps = "25";
    ok = true;
    return true;
  }
  ~bench_editor() {
    if (e) (void)e->Jobs().Stop();
    if (g) {
      scopedlock lock(&g->GuiLock());
      if (e) (void)e->RemoveAllChildren();
      g->ClearHoverList();
      g->ClearRedrawList();
    }
  }

  void Tick() { g->Play(guievent_record(GE_TICK, 1, 1, 0)); }

  // The codec and then the JPEG quality answered as shown: motion JPEG at 90.
  void Answer() {
    auto* p = dynamic_cast<MMProgress*>(e->GetProgress());
    if (!p || !e->Jobs().Channel().IsPromptShown()) return;
    scopedlock lock(&g->GuiLock());
    klist found;
    if (p->GetUserRow() && p->GetUserRow()->FindAllOfClass(&found, "choice") > 0)
      (void)kitem<choice>(found.Items()[0])->SetChoice("mjpg");
    (void)p->Input(p->GetEnterButton());
  }

  // One export into path: its seconds, and the program's heap blocks per frame while frames 100 to 130
  // are made, all and those outside the codec libraries. A negative time when it failed.
  double Export(const std::string& path, double t0, int64_t frames_expected, double* allocs_per_frame,
                double* outside_codecs) {
    mmo_export* job = export_job();
    page->file = path;
    const int ended = page->ended;
    {
      scopedlock lock(&g->GuiLock());
      if (queue_export(e, page, page) != K_OK) return -1;
    }
    // The GUI thread answers the prompts until the first frame is written (the count of the run before
    // is left behind once this run has begun), then stays idle while the frames in the middle are made:
    // the run needs no tick, and a tick on a loaded machine may take longer than a few frames.
    if (!poll_until(
            [&] {
              Answer();
              Tick();
              return job->IsRunning() && job->GetFramesWritten() >= 1;
            },
            1ms, 60s))
      return -1;
    {
      void* warm[2];
      (void)backtrace(warm, 2);  // its first call loads what it needs
    }
    // Counted from frame 100 on: by then each encoder thread has made its first frame (its buffers are
    // made once, at that frame) and the kernel's auto-save has stored the settings the export's start
    // changed, so what is counted is the cost of a frame in the run's steady state.
    constexpr int64_t kFirstCounted = 100;
    while (job->IsRunning() && job->GetFramesWritten() < kFirstCounted) std::this_thread::sleep_for(100us);
    // Frames 100 to 130, or as many of the frames after 100 as were still to come.
    const int64_t from = std::max<int64_t>(job->GetFramesWritten(), kFirstCounted),
                  to = std::min<int64_t>(from + 30, frames_expected - 1);
    traced_count.store(0);
    const long a0 = g_allocs.load();
    tracing.store(true);
    while (job->IsRunning() && job->GetFramesWritten() < to) std::this_thread::sleep_for(100us);
    tracing.store(false);
    const long a1 = g_allocs.load();
    long in_codecs = 0, elsewhere = 0;
    count_traced(&in_codecs, &elsewhere);
    const double frames = static_cast<double>(to - from);
    *allocs_per_frame = frames > 0 ? static_cast<double>(a1 - a0) / frames : -1;
    *outside_codecs = frames > 0 ? static_cast<double>(elsewhere) / frames : -1;
    // Then the GUI thread ticks at a screen's pace until the export has ended.
    if (!poll_until(
            [&] {
              Answer();
              Tick();
              return page->ended > ended;
            },
            20ms, 600s))
      return -1;
    const double seconds = now_s() - t0;
    return job->GetFramesWritten() == frames_expected ? seconds : -1;
  }
};


// FFmpeg's export of the same inputs: seconds, or a negative time when it failed.
double ffmpeg_export(const std::string& a, const std::string& b, const std::string& out) {
  const double t0 = now_s();
  const int r = qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-i", a, "-i", b, "-filter_complex",
                                   "[0:v][1:v]xfade=transition=fade:duration=2:offset=0[v];[0:a][1:a]amix=inputs=2:normalize=0[a]",
                                   "-map", "[v]", "-map", "[a]", "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le", out});
  return r == 0 ? now_s() - t0 : -1;
}

void BM_ExportDissolveToMotionJpeg(benchmark::State& state) {
  if (!qx7test::have_tool("ffmpeg")) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  if (!started()) {
    state.SkipWithError("the editor's classes are missing");
    return;
  }
  const std::string dir = qx7test::output_dir("export_bench");
  double ours[2] = {}, theirs[2] = {}, peak[2] = {}, allocs = 0, outside = 0;
  const int lengths[2] = {10, 60};
  for (auto _ : state) {
    for (int l = 0; l < 2; l++) {
      const int seconds = lengths[l];
      const std::string a = input("a", "testsrc2", seconds, 440), b = input("b", "smptehdbars", seconds, 660);
      const std::string ours_path = dir + "/ours" + std::to_string(seconds) + ".avi";
      const std::string ref_path = dir + "/ffmpeg" + std::to_string(seconds) + ".avi";
      const double resident = reset_peak();
      double per_frame = 0, per_frame_outside = 0;
      double s = -1;
      {
        bench_editor editor;
        if (!editor.ok) {
          state.SkipWithError("no editor");
          return;
        }
        const double t0 = now_s();
        if (!editor.Load(a, b, seconds)) {
          state.SkipWithError("the project cannot be made");
          return;
        }
        s = editor.Export(ours_path, t0, seconds * 25, &per_frame, &per_frame_outside);
      }
      peak[l] = status_mib("VmHWM:") - resident;
      if (s < 0) {
        state.SkipWithError("the export failed");
        return;
      }
      ours[l] += s;
      if (seconds == 60) {
        allocs = per_frame;
        outside = per_frame_outside;
      }
      const double f = ffmpeg_export(a, b, ref_path);
      if (f < 0) {
        state.SkipWithError("ffmpeg failed");
        return;
      }
      theirs[l] += f;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours[1] / n * 1000;
  state.counters["ffmpeg_ms"] = theirs[1] / n * 1000;
  state.counters["x_ffmpeg"] = theirs[1] / ours[1];
  state.counters["x_ffmpeg_10s"] = theirs[0] / ours[0];
  state.counters["x_60s_over_10s"] = ours[1] / ours[0];
  state.counters["peak_mb_10s"] = peak[0];
  state.counters["peak_mb_60s"] = peak[1];
  state.counters["allocs_per_frame"] = allocs;
  state.counters["allocs_per_frame_outside_codecs"] = outside;
  const double db = exstub::video_psnr(dir + "/ours60.avi", dir + "/ffmpeg60.avi");
  state.counters["psnr_vs_ffmpeg"] = db;
  std::printf("export of a 1280x720 dissolve with sound to MJPEG and PCM at 25 fps: 60 s ours %.0f ms, ffmpeg xfade+amix+mjpeg "
              "%.0f ms, x_ffmpeg %.2f; 10 s ours %.0f ms, ffmpeg %.0f ms, x_ffmpeg %.2f; 60 s over 10 s %.2f; peak "
              "memory %.0f MiB (10 s), %.0f MiB (60 s); %.1f allocations per frame, %.1f outside libjpeg and FFmpeg; "
              "%.1f dB against ffmpeg's\n",
              ours[1] / n * 1000, theirs[1] / n * 1000, theirs[1] / ours[1], ours[0] / n * 1000, theirs[0] / n * 1000,
              theirs[0] / ours[0], ours[1] / ours[0], peak[0], peak[1], allocs, outside, db);
}
BENCHMARK(BM_ExportDissolveToMotionJpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
