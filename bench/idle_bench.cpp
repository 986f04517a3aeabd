// The program's window left alone: the qx7 program started with each back-end (guiwin, guifltk) under a
// private Xvfb, and beside it in the same run a plain Xlib client whose window does nothing (it only
// waits for events). After a settling time both are watched for QX7_IDLE_SECONDS (default 10) seconds.
//
// Counters: "cpu_pct" the program's processor time as a percentage of one core (all its threads, from
// the scheduler's nanosecond counts), "ref_cpu_pct" the plain client's, "over_ref_pct" their difference;
// "wake_per_s" and "ref_wake_per_s" the context switches per second of all threads (how often something
// wakes up); "write_kb_s" the bytes the program wrote per second (its X connection, and any file).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/testsupport.h"
#include "tests/support/xvfbserver.h"

namespace {

struct usage {
  double cpu_ns = 0;     // on-processor time of all threads
  double switches = 0;   // voluntary and involuntary context switches of all threads
  double written = 0;    // bytes written
};

// Sums the per-thread counters of a process from /proc.
usage usage_of(pid_t pid) {
  usage u;
  const std::string base = "/proc/" + std::to_string(pid);
  if (DIR* d = opendir((base + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = base + "/task/" + e->d_name;
      std::ifstream sched(task + "/schedstat");
      double on_cpu = 0;
      if (sched >> on_cpu) u.cpu_ns += on_cpu;
      std::ifstream status(task + "/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          u.switches += std::atof(line.substr(line.find(':') + 1).c_str());
    }
    closedir(d);
  }
  std::ifstream io(base + "/io");
  std::string key;
  double value = 0;
  while (io >> key >> value)
    if (key == "wchar:") u.written = value;
  return u;
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void stop(pid_t pid) {
  if (pid <= 0) return;
  (void)kill(pid, SIGTERM);
  for (int i = 0; i < 100 && alive(pid); i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (alive(pid)) (void)kill(pid, SIGKILL);
  (void)waitpid(pid, nullptr, 0);
}

// The reference: a window that is mapped once and then only waits for events, in its own process.
pid_t start_plain_client(const std::string& display) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) _exit(1);
  const int screen = DefaultScreen(dpy);
  Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 960, 768, 0, BlackPixel(dpy, screen),
                                 WhitePixel(dpy, screen));
  XSelectInput(dpy, w, ExposureMask | StructureNotifyMask);
  XMapWindow(dpy, w);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
}

// The program with the back-end, its own fresh home and the display; no sound card.
pid_t start_program(const std::string& display, const char* backend, const std::string& home) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string program = qx7test::binary_dir() + "/qx7";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    (void)dup2(null_fd, 0);
    (void)dup2(null_fd, 1);
    (void)dup2(null_fd, 2);
  }
  const std::string env_home = "HOME=" + home, env_display = "DISPLAY=" + display;
  char* const env[] = {const_cast<char*>(env_home.c_str()), const_cast<char*>(env_display.c_str()),
                       const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-gui"), const_cast<char*>(backend),
                        nullptr};
  execve(program.c_str(), argv, env);
  _exit(127);
}

int idle_seconds() {
  const char* s = std::getenv("QX7_IDLE_SECONDS");
  const int n = s ? std::atoi(s) : 10;
  return n > 0 ? n : 10;
}

void BM_IdleWindow(benchmark::State& state, const char* backend) {
  for (auto _ : state) {
    qx7test::xvfb_server x;
    std::string error;
    if (!x.Start(1280, 1024, &error)) {
      state.SkipWithError(("no Xvfb: " + error).c_str());
      return;
    }
    const pid_t ref = start_plain_client(x.display());
    const pid_t ours = start_program(x.display(), backend, qx7test::output_dir("idle_bench") + "/" + backend);
    // The start-up (class files, fonts, the first paint) is not idle time.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!alive(ours) || !alive(ref)) {
      stop(ours);
      stop(ref);
      state.SkipWithError("the program or the reference client ended before the idle time");
      return;
    }
    const usage ours0 = usage_of(ours), ref0 = usage_of(ref);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
    const usage ours1 = usage_of(ours), ref1 = usage_of(ref);
    const double wall_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const bool ran = alive(ours);
    stop(ours);
    stop(ref);
    if (!ran) {
      state.SkipWithError("the program ended during the idle time");
      return;
    }
    const double seconds = wall_ns / 1e9;
    const double cpu = 100.0 * (ours1.cpu_ns - ours0.cpu_ns) / wall_ns;
    const double ref_cpu = 100.0 * (ref1.cpu_ns - ref0.cpu_ns) / wall_ns;
    state.counters["cpu_pct"] = cpu;
    state.counters["ref_cpu_pct"] = ref_cpu;
    state.counters["over_ref_pct"] = cpu - ref_cpu;
    state.counters["wake_per_s"] = (ours1.switches - ours0.switches) / seconds;
    state.counters["ref_wake_per_s"] = (ref1.switches - ref0.switches) / seconds;
    state.counters["write_kb_s"] = (ours1.written - ours0.written) / 1024.0 / seconds;
  }
}

BENCHMARK_CAPTURE(BM_IdleWindow, guiwin, "guiwin")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleWindow, guifltk, "guifltk")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
