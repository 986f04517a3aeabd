// mmprocess: a long-running editor job (an export above all), run by the editor's job worker on its own
// thread. Execute does the work; the operations below are the job's only way to the user: they reach
// the progress page through the editor's job channel, so a job never touches a gadget. Without an
// editor, or when the editor has no progress page, each returns K_FAIL and does nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class gadget;
class gui;
class job_channel;
class project_session;
class prompt_content;
class timevanda;

// How a run of a job ended: the code it finished with (1 when it never finished), the text it
// finished with ("" for none) and the file it wrote and put in place ("" for none).
struct job_end {
  int32_t code = 1;
  std::string words;
  std::string file;
};

class mmprocess : public object {
 public:
  using base = object;
  mmprocess() = default;
  ~mmprocess() override = default;

  // The job's work, on the worker thread. The base does nothing.
  virtual void Execute();
  // On the GUI thread, after the worker has ended the job, with how its run ended: what the job held for
  // the time it ran can go (a gadget, say, which may only be let go on that thread), and the page that
  // started it can be told. The base does nothing.
  virtual void OnEnded(gui* g, const job_end& end);
  // The time-line item the job renders, or null (the base renders none). Read on the GUI thread while
  // the job is queued or runs: the editor keeps that item and everything below or above it in the
  // project until the job has ended.
  virtual timevanda* RenderedItem() const { return nullptr; }

  // Set by the worker just before Execute.
  project_session* GetEditor() const { return editor.load(); }
  void SetEditor(project_session* e) { editor.store(e); }
  // The gadget that queued the job, told when it has ended (set by the worker as it takes the job).
  gadget* GetNotify() const { return notify.load(); }
  void SetNotify(gadget* g) { notify.store(g); }
  // From the worker's take of the job until it has ended (set under the queue lock).
  bool IsRunning() const { return running.load(); }
  void SetRunning(bool on) { running.store(on); }
  // How the run ends, as Finish gives it (the worker's thread: cleared before a run, read after it).
  const job_end& GetEnd() const { return end_; }
  void ClearEnd() { end_ = job_end{}; }

  // ---- the job's operations (worker thread)
  // The editor stops rendering its preview until the job ends (every Execute calls it first).
  void BeginRun();
  // The page's title: K_OK.
  kresult SetTitle(const char* text);
  // The status line and the page's info line: K_OK, K_EMPTY for an empty text.
  kresult SetInfo(const char* text);
  // The bar at the fraction and the text as SetInfo: K_FAIL when the user asked to cancel, else K_OK.
  kresult Progress(const char* text, double fraction);
  // The bar full, the info line the text (when not empty), finished with the code; the run's end.
  void Finish(const char* text, int32_t code);
  // The file the run has written and put in place: the editor shows it where its folder is listed once
  // the job has ended.
  void NoteWrittenFile(const char* path) { end_.file = path ? path : ""; }
  // The job class's text for the key (translation, else source text, else the key); "" for none.
  const char* GetText(const char* key);
  // A number of a floatmmd class chosen on a slider: K_OK and the value in out, else
  // K_FAIL.
  kresult AskValue(const char* class_name, double* out, const char* format);
  // Shows the content (null: a line asking for enter) and waits: K_OK after enter, else K_FAIL.
  kresult Prompt(prompt_content* content);
  // The window title shows the percentage done; a negative one gives back the plain title.
  void SetWindowProgress(double percent);

 protected:
  // The channel of the editor when it has a progress page, else null.
  job_channel* Channel() const;

 private:
  std::atomic<project_session*> editor{nullptr};
  std::atomic<gadget*> notify{nullptr};
  std::atomic<bool> running{false};
  job_end end_;  // the worker's
};

object* mmprocess_factory();
// "mmprocess" from "object" with the texts the editor shows when a job in its way refuses a change of
// the project: K_OK, or K_FAIL when it cannot be registered.
kresult register_mmprocess_class();
