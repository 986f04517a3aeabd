// Benchmark of opening a project: projects of 200, 2,000 and 20,000 picture clips of one 8 s AVI (written
// by the editor's own writer, with sound) and of 2,000 clips of 2,000 small files (1 s each), each opened
// by the editor (its project file read, the clips' media and peak documents found, the time line's strips
// made, then the editor laid out and drawn once, as the window first shows it) in a process of its own,
// beside reading the same bytes (the project file and every media file once) in the same run.
//
// Each project prints one row:
//   clips=N files=F open_s=… peak_rss_mb=… max_fds=… ref_s=… x_ref=…
// open_s is the open up to the first drawing; peak_rss_mb the process's peak resident memory (VmHWM)
// once the peak documents' analyses have ended; max_fds the most descriptors the process held at once
// from its start to then (sampled every millisecond, and at the end); ref_s the time to read the bytes,
// x_ref = open_s / ref_s; peaks_s the time from the open's start until the peak documents' analyses
// have ended. Then growth=… : the open's time per clip at 20,000 clips over its
// time per clip at 2,000 (about 1 when opening is linear in the project's size).
//
// Then a project the editor refuses: a root mixer holding 1,000,000 bare clips of 26 bytes each (26 MB,
// far more items than its size warrants), opened the same way until the refusal is on the status line:
//   refused objects=N open_s=… peak_rss_mb=… ref_s=… x_ref=…
//
// Then the export row: export clips=2000 fps=… x_one=… : 10 s from the middle of the project of 2,000
// clips of the one file exported by the editor's export job (640 × 360, 25 fps, IYUV, stereo sound), its
// frames a second beside those of the project of one clip of the same file exported the same way in the
// same run (x_one: an export costs by the clips at its times).
//
// Targets: 2,000 clips of one file open in at most 5 s with at most 400 MB peak resident memory, at most
// 256 descriptors at once at every size, growth at most 1.5; the refused project in at most 5 s and
// 600 MB; x_one at least 0.8.
//
// Each open runs in a child process (this program again, with --open, or --refuse for the refused
// project), watched for its resident memory: a child past QX7_BENCH_RSS_CAP_MB (default 6,000) is killed
// and its row says so; each export runs in a child too (--export). QX7_BENCH_ROWS (say "200,2000") picks
// the rows of one file; QX7_BENCH_SMALL_FILES=0 leaves the small files' row out, QX7_BENCH_REFUSED=0 the
// refused project's, QX7_BENCH_EXPORT=0 the export row.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/editor_bench.h"
#include "kernel/a_ref.h"
#include "kernel/chunkwriter.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/tests/support/testgui.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/export_page_stub.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/sample_frame.h"
#include "tests/support/testsupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int64_t kSecond = 1000000;

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A figure of a /proc status file in MiB ("VmHWM:", "VmRSS:"); -1 when it is not there.
double status_mib(const std::string& file, const char* key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  return -1;
}

int count_fds(const char* folder) {
  DIR* d = opendir(folder);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - 1;  // the listing's own descriptor
}

// An AVI by the editor's writer: motion JPEG at 25 fps with 48 kHz stereo sound, a moving picture.
bool write_avi(const std::string& path, int width, int height, int frames) {
  aviio w;
  w.SetCodec("mjpg");
  (void)w.properties.Set("JPEGQuality", "70");
  if (w.Create(path.c_str(), 2, 48000, 16, width, height, 25.0) != 0) return false;
  pixelimage img;
  if (img.Allocate(width, height) != 0) return false;
  sample_frame f{};
  int64_t n = 0;
  for (int k = 0; k < frames; ++k) {
    for (int i = 0; i < 48000 / 25; ++i, ++n) {
      f.value[0] = static_cast<int32_t>((n * 97) % 65536 - 32768) << 12;
      f.value[1] = static_cast<int32_t>((n * 61) % 65536 - 32768) << 12;
      if (w.WriteSampleFrame(f.value) != 0) return false;
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        img.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(((x + 3 * k) & 255) << 16 | ((y + k) & 255) << 8 | ((x ^ y) & 255));
    if (w.PutVideoFrame(&img) != 0) return false;
  }
  return w.Close() == 0;
}

// The project: clips picture clips one after the other, clip i showing files[i % files.size()].
bool write_project(const std::string& path, int clips, const std::vector<std::string>& files, int64_t clip_length) {
  a_ref root(A_REF_HERE);
  if (root.Construct("MediaMixer", "root", 0, A_REF_HERE) != K_OK) return false;
  auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
  if (!children) return false;
  std::vector<std::unique_ptr<a_ref>> held;
  for (int i = 0; i < clips; i++) {
    held.push_back(std::make_unique<a_ref>(A_REF_HERE));
    a_ref* ref = held.back().get();
    if (ref->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) return false;
    object* c = ref->member;
    if (c->SetMemberString("digfilename", files[static_cast<size_t>(i) % files.size()].c_str()) != K_OK ||
        c->SetMemberLong("MixPoint", i * clip_length) != K_OK || c->SetMemberLong("ContentLength", clip_length) != K_OK ||
        children->AddObject(c) != K_OK)
      return false;
  }
  return write_project_file(path.c_str(), dynamic_cast<timevanda*>(root.member)) == K_OK;
}

// The peak caches of the files go: every row analyses its files the same way.
void remove_peak_caches(const std::vector<std::string>& files) {
  std::error_code ec;
  for (const std::string& f : files) fs::remove(f + PEAK_CACHE_EXTENSION, ec);
}

// A project of a root mixer holding `clips` bare picture clips, the class alone (26 bytes each), as a file
// could hold them: many more items than its size warrants.
bool write_wide_project(const std::string& path, int clips) {
  kstring out;
  chunkwriter root, members, children, elements;
  kresult r = root.Begin("Kobj", &out);
  if (r == K_OK) r = write_text_chunk(&out, "Kcls", "MediaMixer");
  if (r == K_OK) r = members.Begin("Kmbr", &out);
  if (r == K_OK) r = children.Begin("Kobj", &out);
  static const char* const array_fields[][2] = {{"Kcls", "array"}, {"Knam", "TimeChildren"}, {"Kdep", "1"}, {"Kacl", "timevanda"}};
  for (const auto& f : array_fields)
    if (r == K_OK) r = write_text_chunk(&out, f[0], f[1]);
  if (r == K_OK) r = elements.Begin("Kmbr", &out);
  for (int i = 0; i < clips && r == K_OK; i++) {
    chunkwriter clip;
    r = clip.Begin("Kobj", &out);
    if (r == K_OK) r = write_text_chunk(&out, "Kcls", "dig_video");
    if (r == K_OK) r = clip.End();
  }
  for (chunkwriter* w : {&elements, &children, &members, &root})
    if (r == K_OK) r = w->End();
  return r == K_OK && qx7test::write_file(path, std::string(out.GetText(), static_cast<size_t>(out.GetLength())));
}

// ---- the child: one open -------------------------------------------------------------------------------

int open_in_child(const char* project, int files) {
  (void)set_diag_sink(diag_drop, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> max_fds{count_fds("/proc/self/fd")};
  std::thread sampler([&] {
    while (!stop.load()) {
      const int n = count_fds("/proc/self/fd");
      int m = max_fds.load();
      while (n > m && !max_fds.compare_exchange_weak(m, n)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (!editorbench::register_editor_classes() || register_testgui_class() != K_OK) {
    std::printf("error=registration\n");
    return 1;
  }
  a_ref screen_ref(A_REF_HERE), editor_ref(A_REF_HERE);
  if (screen_ref.Construct("testgui", "screen", 0, A_REF_HERE) != K_OK ||
      editor_ref.Construct("mmeditor", "editor", 0, A_REF_HERE) != K_OK)
    return 1;
  auto* g = dynamic_cast<testgui*>(screen_ref.member);
  auto* e = dynamic_cast<mmeditor*>(editor_ref.member);
  if (!g || !e || g->AllocatePixels(1280, 800) != K_OK || g->SetApplication(e) != K_OK) return 1;
  {
    scopedlock lock(&g->GuiLock());
    (void)e->Resize(1280, 800);
    if (e->OnAttach(g) != K_OK) return 1;
  }
  (void)g->PaintPass();
  const uint64_t analyses_before = audio_peek_opens_ended();
  const double t0 = now_s();
  {
    scopedlock lock(&g->GuiLock());
    if (e->LoadProject(project) != K_OK) {
      std::printf("error=load\n");
      return 1;
    }
  }
  (void)g->PaintPass();
  const double open_s = now_s() - t0;
  // The peak documents' analyses run on: their descriptors and memory count too.
  const double wait_until = now_s() + 600;
  while (audio_peek_opens_ended() - analyses_before < static_cast<uint64_t>(files) && now_s() < wait_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double peaks_s = now_s() - t0;
  stop.store(true);
  sampler.join();
  const int end_fds = count_fds("/proc/self/fd");
  std::printf("open_s=%.3f peak_rss_mb=%.0f max_fds=%d peaks_s=%.3f\n", open_s, status_mib("/proc/self/status", "VmHWM:"),
              std::max(max_fds.load(), end_fds), peaks_s);
  std::fflush(stdout);
  _exit(0);  // the figures are out; the teardown is not measured
}

// The refused project opened as above, until the editor has said why on its status line. Printed as an
// open's figures (the descriptors counted at the end, peaks_s the open's time).
int refuse_in_child(const char* project) {
  (void)set_diag_sink(diag_drop, nullptr);
  if (!editorbench::register_editor_classes() || register_testgui_class() != K_OK) {
    std::printf("error=registration\n");
    return 1;
  }
  a_ref screen_ref(A_REF_HERE), editor_ref(A_REF_HERE);
  if (screen_ref.Construct("testgui", "screen", 0, A_REF_HERE) != K_OK ||
      editor_ref.Construct("mmeditor", "editor", 0, A_REF_HERE) != K_OK)
    return 1;
  auto* g = dynamic_cast<testgui*>(screen_ref.member);
  auto* e = dynamic_cast<mmeditor*>(editor_ref.member);
  if (!g || !e || g->AllocatePixels(1280, 800) != K_OK || g->SetApplication(e) != K_OK) return 1;
  {
    scopedlock lock(&g->GuiLock());
    (void)e->Resize(1280, 800);
    if (e->OnAttach(g) != K_OK) return 1;
  }
  (void)g->PaintPass();
  const double t0 = now_s();
  kresult r = K_OK;
  {
    scopedlock lock(&g->GuiLock());
    r = e->LoadProject(project);
  }
  (void)g->PaintPass();
  const double open_s = now_s() - t0;
  kstring status;
  if (r == K_OK || !e->GetStatusText() || e->GetStatusText()->GetText(&status) != K_OK ||
      !std::strstr(status.GetText(), mmeditor_text("load_toomanyitems"))) {
    std::printf("error=not refused for its items: %s\n", status.GetText());
    return 1;
  }
  std::printf("open_s=%.3f peak_rss_mb=%.0f max_fds=%d peaks_s=%.3f\n", open_s, status_mib("/proc/self/status", "VmHWM:"),
              count_fds("/proc/self/fd"), open_s);
  std::fflush(stdout);
  _exit(0);  // the figures are out; the teardown is not measured
}

// ---- the parent: the rows --------------------------------------------------------------------------------

struct row_result {
  bool ok = false;
  double open_s = 0, peak_mb = 0, peaks_s = 0;
  int max_fds = 0;
  std::string note;
};

// This program again with --open (or mode), its resident memory watched.
row_result run_child(const std::string& project, int files, const char* mode = "--open") {
  row_result r;
  const std::string out_path = project + ".out";
  std::vector<std::string> args = {"/proc/self/exe", mode, project, std::to_string(files)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    r.note = "not started";
    return r;
  }
  const char* cap_text = std::getenv("QX7_BENCH_RSS_CAP_MB");
  const double cap_mb = cap_text ? std::atof(cap_text) : 6000;
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  int st = 0;
  bool capped = false;
  for (;;) {
    const pid_t done = waitpid(pid, &st, WNOHANG);
    if (done == pid) break;
    if (status_mib(status, "VmRSS:") > cap_mb) {
      capped = true;
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string out;
  (void)qx7test::read_file(out_path, &out);
  if (capped) {
    r.note = "killed past " + std::to_string(static_cast<int>(cap_mb)) + " MB resident";
    return r;
  }
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || std::sscanf(out.c_str(), "open_s=%lf peak_rss_mb=%lf max_fds=%d peaks_s=%lf", &r.open_s, &r.peak_mb, &r.max_fds,
                  &r.peaks_s) != 4) {
    r.note = "failed: " + out;
    return r;
  }
  r.ok = true;
  return r;
}

// The reference: the project file and every media file read once.
double read_bytes(const std::string& project, const std::vector<std::string>& files) {
  const double t0 = now_s();
  std::string bytes;
  size_t total = 0;
  if (qx7test::read_file(project, &bytes)) total += bytes.size();
  for (const std::string& f : files)
    if (qx7test::read_file(f, &bytes)) total += bytes.size();
  const double t = now_s() - t0;
  return total > 0 ? t : -1;
}

// ---- the export row ----------------------------------------------------------------------------------

// The child of the export row: the project loaded by the editor, then its span (cut to [from, to) when
// to > from) exported `runs` times by the editor's export job, as the export page starts it, to out at
// 640 × 360, 25 fps, IYUV (the codec answered on the progress page) with stereo sound, the GUI thread
// answering the codec. Prints export_s=… (the least of the runs' times: the job's own, from the queueing
// to its end, less the wait for the answer) and frames=… (those the last run wrote).
int export_in_child(const char* project, ticks from, ticks to, const char* out, int runs) {
  using namespace std::chrono_literals;
  (void)set_diag_sink(diag_drop, nullptr);
  if (!editorbench::register_editor_classes() || register_testgui_class() != K_OK || !exstub::register_test_export_page()) {
    std::printf("error=registration\n");
    return 1;
  }
  a_ref screen_ref(A_REF_HERE), editor_ref(A_REF_HERE), page_ref(A_REF_HERE);
  if (screen_ref.Construct("testgui", "screen", 0, A_REF_HERE) != K_OK ||
      editor_ref.Construct("mmeditor", "editor", 0, A_REF_HERE) != K_OK ||
      page_ref.Construct("t_export_page", "page", 0, A_REF_HERE) != K_OK)
    return 1;
  auto* g = dynamic_cast<testgui*>(screen_ref.member);
  auto* e = dynamic_cast<mmeditor*>(editor_ref.member);
  auto* page = dynamic_cast<exstub::t_export_page*>(page_ref.member);
  if (!g || !e || !page || g->AllocatePixels(1280, 800) != K_OK || g->SetApplication(e) != K_OK) return 1;
  {
    scopedlock lock(&g->GuiLock());
    (void)e->Resize(1280, 800);
    editoritem* top = e->OnAttach(g) == K_OK && e->GetProjectView() && e->LoadProject(project) == K_OK
                          ? e->GetProjectView()->GetProjectItem()
                          : nullptr;
    page->strip = top ? dynamic_cast<viewedititem*>(top->GetStrip()) : nullptr;
    if (!page->strip) {
      std::printf("error=load\n");
      return 1;
    }
  }
  (void)g->PaintPass();
  page->audio = page->video = true;
  page->channels = "2";
  page->width = "640";
  page->height = "360";
  page->fps = "25";
  page->file = out;
  page->selection_start = from;
  page->selection_end = to;
  mmo_export* job = export_job();
  job_channel& channel = e->Jobs().Channel();
  double least = 0;
  for (int run = 0; run < runs; run++) {
    // The job's own time: from the queueing to its end, less the wait for the codec's answer (the GUI
    // thread answers at its next tick, and with a large project a tick takes its time).
    std::atomic<bool> watching{true};
    std::atomic<double> asked{0}, finished{0};
    std::thread watcher([&] {
      bool began = false;
      while (watching.load()) {
        const int32_t state = channel.GetState();
        began = began || state == job_channel::kRunning || state == job_channel::kPrompting;
        if (state == job_channel::kPrompting && asked.load() == 0) asked.store(now_s());
        if (began && state == job_channel::kFinished && finished.load() == 0) finished.store(now_s());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    const int ended = page->ended;
    double answered = 0;
    const double t0 = now_s();
    {
      scopedlock lock(&g->GuiLock());
      if (queue_export(e, page, page) != K_OK) return 1;
    }
    // The GUI thread ticks until the codec is answered, waits for the job without ticking (the run
    // needs none), then ticks until the job's end has reached the page.
    const bool done = poll_until(
        [&] {
          auto* p = dynamic_cast<MMProgress*>(e->GetProgress());
          if (answered == 0 && p && channel.IsPromptShown()) {
            scopedlock lock(&g->GuiLock());
            klist found;
            if (p->GetUserRow() && p->GetUserRow()->FindAllOfClass(&found, "choice") > 0)
              (void)kitem<choice>(found.Items()[0])->SetChoice("iyuv");
            (void)p->Input(p->GetEnterButton());
            answered = now_s();
          }
          if (answered == 0 || finished.load() != 0) g->Play(guievent_record(GE_TICK, 1, 1, 0));
          return page->ended > ended;
        },
        1ms, 3600s);
    watching.store(false);
    watcher.join();
    if (!done || !fs::exists(out) || asked.load() == 0 || finished.load() == 0) {
      std::printf("error=export\n");
      return 1;
    }
    const double s = (asked.load() - t0) + (finished.load() - answered);
    if (run == 0 || s < least) least = s;
  }
  std::printf("export_s=%.3f frames=%lld\n", least, static_cast<long long>(job->GetFramesWritten()));
  std::fflush(stdout);
  _exit(0);  // the figures are out; the teardown is not measured
}

// This program again with --export: the least seconds of its runs and the frames written, or false.
bool run_export(const std::string& project, ticks from, ticks to, const std::string& out, double* seconds,
                int64_t* frames) {
  const std::string out_path = project + ".export.out";
  std::vector<std::string> args = {"/proc/self/exe", "--export", project, std::to_string(from), std::to_string(to), out, "5"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int st = 0;
  if (spawned != 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return false;
  std::string text;
  long long n = 0;
  if (!qx7test::read_file(out_path, &text) || std::sscanf(text.c_str(), "export_s=%lf frames=%lld", seconds, &n) != 2) return false;
  *frames = n;
  return *seconds > 0 && n > 0;
}

// The row: 10 s from the middle of the project of 2,000 clips of the one file (two of its clips meet
// them) beside the whole project of one clip of the same file, each exported the same way; x_one = the
// frames a second of the first over those of the second (1 when an export costs by the clips at its
// times, not by the clips in the project).
void export_row(const std::string& dir, const std::string& one) {
  constexpr int kClips = 2000;
  const std::string many = dir + "/clips" + std::to_string(kClips) + "_files1.qx7", single = dir + "/clips1_files1.qx7";
  if (!write_project(many, kClips, {one}, 8 * kSecond) || !write_project(single, 1, {one}, 8 * kSecond)) {
    std::printf("export clips=%d error=the projects were not written\n", kClips);
    return;
  }
  const ticks from = kClips / 2 * 8 * kSecond + 4 * kSecond;
  double one_s = 0, many_s = 0;
  int64_t one_frames = 0, many_frames = 0;
  if (!run_export(single, 0, 0, dir + "/export_clips1.avi", &one_s, &one_frames) ||
      !run_export(many, from, from + 10 * kSecond, dir + "/export_clips" + std::to_string(kClips) + ".avi", &many_s,
                  &many_frames)) {
    std::printf("export clips=%d error=an export failed\n", kClips);
    return;
  }
  const double one_fps = static_cast<double>(one_frames) / one_s, many_fps = static_cast<double>(many_frames) / many_s;
  std::printf("export clips=%d fps=%.1f x_one=%.2f one_fps=%.1f frames=%lld one_frames=%lld\n", kClips, many_fps,
              many_fps / one_fps, one_fps, static_cast<long long>(many_frames), static_cast<long long>(one_frames));
  std::fflush(stdout);
}

std::vector<int> rows_wanted() {
  std::vector<int> rows = {200, 2000, 20000};
  if (const char* text = std::getenv("QX7_BENCH_ROWS")) {
    rows.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
      if (std::atoi(part.c_str()) > 0) rows.push_back(std::atoi(part.c_str()));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--open") == 0) return open_in_child(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "--refuse") == 0) return refuse_in_child(argv[2]);
  if (argc == 7 && std::strcmp(argv[1], "--export") == 0)
    return export_in_child(argv[2], std::atoll(argv[3]), std::atoll(argv[4]), argv[5], std::atoi(argv[6]));
  (void)set_diag_sink(diag_drop, nullptr);
  if (!editorbench::register_editor_classes()) {
    std::fprintf(stderr, "the editor's classes did not register\n");
    return 1;
  }
  const std::string dir = qx7test::output_dir("project_open_bench");
  const std::string media = dir + "/media";
  fs::create_directories(media + "/small");
  // The one file: 8 s at 640 × 360; the small files: 1 s at 64 × 48, 2,000 copies under their own names.
  const std::string one = media + "/take.avi";
  if (!fs::exists(one) && !write_avi(one, 640, 360, 200)) {
    std::fprintf(stderr, "the AVI was not written\n");
    return 1;
  }
  const bool small_row = !std::getenv("QX7_BENCH_SMALL_FILES") || std::atoi(std::getenv("QX7_BENCH_SMALL_FILES")) != 0;
  std::vector<std::string> small;
  if (small_row) {
    const std::string first = media + "/small/s0000.avi";
    if (!fs::exists(first) && !write_avi(first, 64, 48, 25)) return 1;
    for (int i = 0; i < 2000; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "/small/s%04d.avi", i);
      small.push_back(media + name);
      std::error_code ec;
      if (!fs::exists(small.back())) fs::copy_file(first, small.back(), ec);
    }
  }
  std::printf("one file: %s (%.1f MB)\n", one.c_str(), static_cast<double>(fs::file_size(one)) / 1e6);
  double per_clip_2000 = 0, per_clip_20000 = 0;
  struct row {
    int clips;
    std::vector<std::string> files;
  };
  std::vector<row> rows;
  for (int n : rows_wanted()) rows.push_back({n, {one}});
  if (small_row) rows.push_back({2000, small});
  for (const row& rw : rows) {
    const std::string project = dir + "/clips" + std::to_string(rw.clips) + "_files" + std::to_string(rw.files.size()) + ".qx7";
    if (!write_project(project, rw.clips, rw.files, rw.files.size() > 1 ? kSecond : 8 * kSecond)) {
      std::printf("clips=%d files=%zu error=the project was not written\n", rw.clips, rw.files.size());
      continue;
    }
    remove_peak_caches(rw.files);
    const row_result r = run_child(project, static_cast<int>(rw.files.size()));
    const double ref_s = read_bytes(project, rw.files);
    if (!r.ok) {
      std::printf("clips=%d files=%zu %s\n", rw.clips, rw.files.size(), r.note.c_str());
      continue;
    }
    std::printf("clips=%d files=%zu open_s=%.2f peak_rss_mb=%.0f max_fds=%d ref_s=%.3f x_ref=%.0f peaks_s=%.1f\n",
                rw.clips, rw.files.size(), r.open_s, r.peak_mb, r.max_fds, ref_s, ref_s > 0 ? r.open_s / ref_s : 0.0,
                r.peaks_s);
    std::fflush(stdout);
    if (rw.files.size() == 1 && rw.clips == 2000) per_clip_2000 = r.open_s / rw.clips;
    if (rw.files.size() == 1 && rw.clips == 20000) per_clip_20000 = r.open_s / rw.clips;
  }
  if (per_clip_2000 > 0 && per_clip_20000 > 0)
    std::printf("growth=%.2f\n", per_clip_20000 / per_clip_2000);
  else
    std::printf("growth=n/a (the rows of 2,000 and 20,000 clips of one file are both needed)\n");
  std::fflush(stdout);
  if (!std::getenv("QX7_BENCH_REFUSED") || std::atoi(std::getenv("QX7_BENCH_REFUSED")) != 0) {
    constexpr int kWide = 1000000;
    const std::string project = dir + "/refused" + std::to_string(kWide) + ".qx7";
    if (!write_wide_project(project, kWide)) {
      std::printf("refused objects=%d error=the project was not written\n", kWide);
    } else {
      const row_result r = run_child(project, 0, "--refuse");
      const double ref_s = read_bytes(project, {});
      if (!r.ok)
        std::printf("refused objects=%d %s\n", kWide, r.note.c_str());
      else
        std::printf("refused objects=%d open_s=%.2f peak_rss_mb=%.0f ref_s=%.3f x_ref=%.0f\n", kWide, r.open_s,
                    r.peak_mb, ref_s, ref_s > 0 ? r.open_s / ref_s : 0.0);
      std::fflush(stdout);
    }
  }
  if (!std::getenv("QX7_BENCH_EXPORT") || std::atoi(std::getenv("QX7_BENCH_EXPORT")) != 0) export_row(dir, one);
  return 0;
}
