// job_channel: the meeting place of an editor job and the GUI thread.
#include "plugin/mmeditor/jobs/job_channel.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <utility>

#include "kernel/kernel.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/project/project_session.h"

namespace {

bool program_stopping() {
  kernel* k = get_kernel();
  return k && k->IsStopping();
}

// Texts a job reports over and over are kept in strings of this room, so a report allocates nothing.
constexpr size_t kTextRoom = 512;
constexpr auto kPromptPoll = std::chrono::milliseconds(100);

}  // namespace

job_channel::job_channel() {
  title.reserve(kTextRoom);
  info.reserve(kTextRoom);
  status.reserve(kTextRoom);
}

job_channel::~job_channel() = default;

void job_channel::SetAbandoned(bool on) {
  std::lock_guard<std::mutex> hold(lock);
  abandoned.store(on);
  answered.notify_all();
}

kresult job_channel::Begin(const char* begin_title, const char* begin_info) {
  result.store(1);
  if (!page_present.load()) {
    state.store(kIdle);
    return K_FAIL;
  }
  std::lock_guard<std::mutex> hold(lock);
  title.assign(begin_title ? begin_title : "");
  tooltip.assign(begin_info ? begin_info : "");
  info.assign(begin_info ? begin_info : "");
  fraction = 0;
  begin_due = title_due = info_due = bar_due = true;
  state.store(kRunning);
  cancel_requested.store(false);
  return K_OK;
}

void job_channel::SetTitle(const char* text) {
  std::lock_guard<std::mutex> hold(lock);
  title.assign(text ? text : "");
  title_due = true;
}

void job_channel::SetInfoLocked(const char* text, bool to_status) {
  info.assign(text);
  info_due = true;
  if (!to_status) return;
  status.assign(text);
  status_due = true;
}

kresult job_channel::SetInfo(const char* text) {
  if (!text || !*text) return K_EMPTY;
  std::lock_guard<std::mutex> hold(lock);
  SetInfoLocked(text, true);
  return K_OK;
}

bool job_channel::Progress(const char* text, double f) {
  {
    std::lock_guard<std::mutex> hold(lock);
    fraction = std::clamp(f, 0.0, 1.0);
    bar_due = true;
    if (text && *text) SetInfoLocked(text, true);
  }
  return cancel_requested.load() || abandoned.load() || program_stopping();
}

void job_channel::Finish(const char* text, int32_t code) {
  std::lock_guard<std::mutex> hold(lock);
  fraction = 1.0;
  bar_due = true;
  if (text && *text) SetInfoLocked(text, false);
  result.store(code);
  state.store(kFinished);
}

void job_channel::EndJob() {
  if (state.load() == kFinished) return;
  std::lock_guard<std::mutex> hold(lock);
  result.store(1);
  state.store(kFinished);
}

void job_channel::SetWindowProgress(double percent) {
  std::lock_guard<std::mutex> hold(lock);
  window_percent = percent;
  window_due = true;
}

kresult job_channel::Prompt(prompt_content* content) {
  if (!page_present.load() || abandoned.load()) return K_FAIL;
  std::unique_lock<std::mutex> hold(lock);
  prompt_active = true;
  prompt = content;
  prompt_serial++;
  answer.store(1);
  state.store(kPrompting);
  // The GUI thread ends the wait (enter, cancel, or a content it could not place); the editor going
  // ends it too. The condition is woken at once; the poll is the backstop.
  while (state.load() == kPrompting && !abandoned.load() && !program_stopping())
    answered.wait_for(hold, kPromptPoll);
  prompt_active = false;
  prompt = nullptr;
  return answer.load() == 0 && !abandoned.load() && !program_stopping() ? K_OK : K_FAIL;
}

void job_channel::Post(std::function<void(gui*)> fn) {
  if (!fn) return;
  std::lock_guard<std::mutex> hold(lock);
  posted.push_back(std::move(fn));
}

void job_channel::Cancel() {
  std::lock_guard<std::mutex> hold(lock);
  const int32_t s = state.load();
  if (s != kRunning && s != kPrompting) return;
  cancel_requested.store(true);
  state.store(kIdle);
  answered.notify_all();
}

void job_channel::Enter(gui* g) {
  std::lock_guard<std::mutex> hold(lock);
  if (state.load() != kPrompting || !prompt_active || !prompt_built || built_serial != prompt_serial) return;
  if (prompt) prompt->Collect(g);
  answer.store(0);
  state.store(kRunning);
  answered.notify_all();
}

bool job_channel::IsPromptShown() const {
  std::lock_guard<std::mutex> hold(lock);
  return prompt_active && prompt_built && built_serial == prompt_serial;
}

void job_channel::Service(gui* g, project_session* editor, MMProgress* page) {
  // What is due is copied out under the lock and shown after it, so the job is never held up by the
  // drawing. The prompt is built under the lock: its content is the job's and lives only while the
  // job waits in Prompt.
  bool begin = false, show_title = false, show_info = false, show_status = false, show_bar = false;
  bool show_window = false, clear_prompt = false;
  std::string t, i, st, tip;
  double f = 0, percent = -1;
  std::vector<std::function<void(gui*)>> calls;
  {
    std::lock_guard<std::mutex> hold(lock);
    std::swap(begin, begin_due);
    std::swap(show_title, title_due);
    std::swap(show_info, info_due);
    std::swap(show_status, status_due);
    std::swap(show_bar, bar_due);
    std::swap(show_window, window_due);
    if (begin) tip = tooltip;
    if (show_title) t = title;
    if (show_info) i = info;
    if (show_status) st = status;
    percent = window_percent;
    f = fraction;
    calls.swap(posted);
    // A prompt shown that has ended (or been followed by another) is taken down.
    if (prompt_built && (!prompt_active || built_serial != prompt_serial)) {
      clear_prompt = true;
      prompt_built = false;
    }
  }
  if (page) {
    if (begin) page->ShowJobBegin(g, tip.c_str());
    if (show_title) page->ShowTitle(t.c_str());
    if (show_info) page->ShowInfo(i.c_str());
    if (show_bar) page->ShowFraction(f);
  }
  if (show_status && editor && !st.empty()) editor->SetJobStatus(st.c_str());
  if (show_window && g) {
    if (percent < 0) {
      g->SetTitle(g->GetWindowTitle());
    } else {
      char text[kTextRoom];
      std::snprintf(text, sizeof text, "%0.1f%% - %s", percent, g->GetWindowTitle());
      g->SetTitle(text);
    }
  }
  if (clear_prompt && page) page->ClearPrompt(g);
  {
    std::lock_guard<std::mutex> hold(lock);
    if (prompt_active && !prompt_built && state.load() == kPrompting) {
      const bool placed = page && page->ShowPrompt(g, prompt) == K_OK;
      if (placed) {
        prompt_built = true;
        built_serial = prompt_serial;
      } else {
        // Nothing to answer: the job hears "no" at once.
        answer.store(1);
        state.store(kRunning);
        answered.notify_all();
      }
    }
  }
  for (auto& call : calls) call(g);
}
