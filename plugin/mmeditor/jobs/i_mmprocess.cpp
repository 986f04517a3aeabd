// mmprocess: a long-running editor job and its way to the progress page.
#include "plugin/mmeditor/jobs/i_mmprocess.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"

// Forwards a job's calls from the worker thread to the editor's job channel, which the progress
// page reflects. Operations that show something first ask Channel() for a channel with a page;
// without one they fail or do nothing, so a job can run with no page. The end of a run is also
// kept in end_, apart from the channel, for the worker to read after the run.
void mmprocess::Execute() {}

void mmprocess::OnEnded(gui*, const job_end&) {}

job_channel* mmprocess::Channel() const {
  // The atomic is read once into a local, so the pointer tested is the pointer used even if
  // SetEditor runs in between.
  project_session* e = editor.load();
  if (!e) return nullptr;
  job_channel* c = &e->Jobs().Channel();
  return c->HasPage() ? c : nullptr;
}

void mmprocess::BeginRun() {
  if (project_session* e = editor.load()) e->BeginJob();
}

kresult mmprocess::SetTitle(const char* text) {
  job_channel* c = Channel();
  if (!c) return K_FAIL;
  c->SetTitle(text);
  return K_OK;
}

kresult mmprocess::SetInfo(const char* text) {
  job_channel* c = Channel();
  if (!c) return K_FAIL;
  return c->SetInfo(text);
}

kresult mmprocess::Progress(const char* text, double fraction) {
  job_channel* c = Channel();
  if (!c) return K_FAIL;
  // The sense flips here: a true result from the channel means cancel was asked for and becomes
  // K_FAIL, so a job can stop on anything but K_OK.
  return c->Progress(text, fraction) ? K_FAIL : K_OK;
}

void mmprocess::Finish(const char* text, int32_t code) {
  // Recorded before the channel is looked up, so GetEnd has the code and words even when there is
  // no page. Null becomes "" because a std::string cannot be assigned from a null pointer.
  end_.code = code;
  end_.words = text ? text : "";
  if (job_channel* c = Channel()) c->Finish(text, code);
}

const char* mmprocess::GetText(const char* key) {
  if (!key || !*key) return "";
  return class_text(GetClass(), key);
}

kresult mmprocess::AskValue(const char* class_name, double* out, const char* format) {
  return ask_value(Channel(), class_name, out, format);
}

kresult mmprocess::Prompt(prompt_content* content) {
  job_channel* c = Channel();
  return c ? c->Prompt(content) : K_FAIL;
}

void mmprocess::SetWindowProgress(double percent) {
  if (job_channel* c = Channel()) c->SetWindowProgress(percent);
}

object* mmprocess_factory() { return new (std::nothrow) mmprocess(); }

kresult register_mmprocess_class() {
  a_class* c = register_class("mmprocess", "object", mmprocess_factory);
  if (!c) return K_FAIL;
  static const mmeditor_text_entry kTexts[] = {
      {"busy_project", "A job is running: the project stays until it has ended (or is cancelled on the progress page)."},
      {"busy_item", "This item is being exported: it stays in the project until the export has ended."},
      {"busy_job", "A job is running: another can start once it has ended (or is cancelled on the progress page)."},
  };
  return enter_class_texts(c, kTexts) == K_OK ? K_OK : K_FAIL;
}
