// job_channel: where an editor job on the worker thread and the editor's GUI thread meet. The job sets
// the progress state and texts and asks its questions here; the GUI thread shows them at its next tick
// (Service) and answers through the progress page's buttons. Calls a job needs made on the GUI thread
// (a panel's boxes, the end of a job) are posted here and run by Service in order. The job side never
// touches a gadget; the GUI side never waits for the job.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"

class gadget;
class gui;
class project_session;
class MMProgress;

// The content of a prompt: built into the progress page's user row on the GUI thread and read back
// there when the user presses enter. The job that asks keeps it alive until its prompt has ended.
class prompt_content {
 public:
  virtual ~prompt_content() = default;
  // Makes the content's gadgets in the row: K_OK, or K_FAIL when they cannot be made.
  [[nodiscard]] virtual kresult Build(gui* g, gadget* row, MMProgress* page) = 0;
  // Enter was pressed: the answer is read out of the gadgets into the content's own fields.
  virtual void Collect(gui* g) { (void)g; }
};

class job_channel {
 public:
  // The progress state.
  enum : int32_t { kIdle = 0, kRunning = 1, kPrompting = 2, kFinished = 3 };

  job_channel();
  ~job_channel();
  job_channel(const job_channel&) = delete;
  job_channel& operator=(const job_channel&) = delete;

  // ---- either thread
  int32_t GetState() const { return state.load(); }
  int32_t GetResult() const { return result.load(); }
  bool IsCancelRequested() const { return cancel_requested.load(); }
  // A progress page shows the jobs (set by the page on the GUI thread).
  bool HasPage() const { return page_present.load(); }
  void SetPagePresent(bool on) { page_present.store(on); }
  // The editor is going (or its worker stops): waiting prompts end with "no" and every progress report
  // asks the job to stop. A worker that starts again clears it.
  void SetAbandoned(bool on);
  bool IsAbandoned() const { return abandoned.load(); }

  // ---- the job's side (worker thread)
  // A job begins: result 1, cancel cleared, the title and info shown and the page brought to the front
  // at the next tick. K_OK; without a page the state stays idle and K_FAIL.
  kresult Begin(const char* title, const char* info);
  void SetTitle(const char* text);
  // The info line and the editor's status line: K_OK, or K_EMPTY for an empty text.
  kresult SetInfo(const char* text);
  // The bar at the fraction (clamped to 0..1) and the text as SetInfo. True when a cancel was asked
  // for; the job stops then.
  [[nodiscard]] bool Progress(const char* text, double fraction);
  // The bar full, the info line the text when it is not empty, finished with the code.
  void Finish(const char* text, int32_t code);
  // The worker's end of a job: a job that did not finish is finished now with code 1.
  void EndJob();
  // The window title at the next tick: the percentage done, "% - " and the application's version text;
  // a negative percentage gives back the version text alone.
  void SetWindowProgress(double percent);
  // Shows the content (null: a line asking for enter) and waits, polling every 100 ms, until the user
  // answers: K_OK after enter; K_FAIL after cancel, when the content could not be placed, without a
  // page, or when the editor goes.
  kresult Prompt(prompt_content* content);
  // Runs fn on the GUI thread at the next tick (in the order posted).
  void Post(std::function<void(gui*)> fn);

  // ---- the GUI thread
  // The page's buttons: cancel (while running or prompting), enter (while prompting: the content
  // collects its answer first).
  void Cancel();
  void Enter(gui* g);
  // What the job left since the last call: the page's texts and bar, the status line, the window title,
  // the prompt built or taken down, the posted calls run. Page or editor may be null.
  void Service(gui* g, project_session* editor, MMProgress* page);
  // True when a prompt's content is shown in the page.
  bool IsPromptShown() const;

 private:
  void SetInfoLocked(const char* text, bool status);

  mutable std::mutex lock;  // a leaf among the editor's locks (project/project_locks.h)
  std::condition_variable answered;
  std::atomic<int32_t> state{kIdle};
  std::atomic<int32_t> result{1};
  std::atomic<bool> cancel_requested{false};
  std::atomic<int32_t> answer{1};
  std::atomic<bool> page_present{false};
  std::atomic<bool> abandoned{false};

  // Under the lock: what the next Service shows.
  bool begin_due = false;
  bool title_due = false, info_due = false, status_due = false, bar_due = false, window_due = false;
  // The status line's text apart from the info line's: the text a job finishes with is the page's
  // alone, also while a status text before it waits to be shown.
  std::string title, info, status;
  double window_percent = -1;
  std::string tooltip;
  double fraction = 0;
  bool prompt_active = false;        // the job waits in Prompt
  prompt_content* prompt = nullptr;  // its content (null: the enter line)
  uint64_t prompt_serial = 0;        // prompts asked so far
  bool prompt_built = false;         // the page shows the prompt of built_serial
  uint64_t built_serial = 0;
  std::vector<std::function<void(gui*)>> posted;
};
