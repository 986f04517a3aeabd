// What the export page does that needs no page of its own.
#include "plugin/mmeditor/jobs/export_page.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "kernel/kstring.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/project/item_strip.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/ptrarray.h"

namespace {

constexpr const char* kFpsMember = "DefaultExportFPS";

i_float* fps_member(a_class* c) { return c ? dynamic_cast<i_float*>(c->GetStaticObject(kFpsMember)) : nullptr; }

// The whole trimmed text as an integer.
bool box_int(export_panel* page, kresult (export_panel::*get)(kstring*), int64_t* out) {
  kstring text;
  if ((page->*get)(&text) != K_OK) return false;
  text.Trim();
  if (!text.HasText()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.GetText(), &end, 10);
  if (!end || *end) return false;
  *out = v;
  return true;
}

// Why a still image was not saved: the page class's text for the key, and the reason of the file
// call that failed with the error number (none for 0), in the status line and on the page.
void refuse_still(project_session* editor, export_panel* page, a_class* page_class, const char* key,
                  int32_t error = 0) {
  kstring text(class_text(page_class, key));
  append_file_reason(&text, error);
  if (error == 0) editor->ShowHelpFor(page_class, key);
  else editor->SetStatus(text.GetText());
  page->ShowOutcome(text.GetText());
}

}  // namespace

kresult declare_export_page_class(a_class* c) {
  if (!c) return K_BADARG;
  static const mmeditor_text_entry kTexts[] = {
      {"err_pathfile", "invalid path/file name"},
      {"err_no_bump", "no imagery available for this track."},
      {"err_encode", "unable to encode image."},
  };
  if (enter_class_texts(c, kTexts) != K_OK) return K_FAIL;
  if (!c->FindDeclaration(kFpsMember, true) && !c->AddProperty("float", kFpsMember, 0, nullptr, true, false, false))
    return K_FAIL;
  return K_OK;
}

double default_export_fps(a_class* c) {
  i_float* member = fps_member(c);
  const double v = member ? member->GetDouble() : 0;
  if (v > 0 && v <= 100) return v;
  if (member) member->SetDouble(kDefaultExportFps);
  return kDefaultExportFps;
}

kresult store_default_export_fps(a_class* c, double fps) {
  i_float* member = fps_member(c);
  if (!member) return K_FAIL;
  return member->SetDouble(fps) == K_OK ? K_OK : K_FAIL;
}

kresult export_still(project_session* editor, export_panel* page, a_class* page_class) {
  int64_t w = 0, h = 0;
  ticks now = 0;
  item_strip* strip = page ? page->GetStrip() : nullptr;
  timevanda* item = strip ? strip->GetItem() : nullptr;
  timevanda* host = item ? item->GetHostItem() : nullptr;
  if (!host) host = item;
  if (!editor || !page || !page->ExportsVideo() || !box_int(page, &export_panel::GetWidthText, &w) ||
      !box_int(page, &export_panel::GetHeightText, &h) || !item || !host || !page->GetCurrentTime(&now))
    return K_FAIL;
  kstring name;
  if (page->GetFileText(&name) != K_OK) return K_FAIL;
  name.Trim();
  ownedarray handlers;
  imagio* image_writer = name.HasText() ? create_image_writer(&handlers, name.GetText(), nullptr) : nullptr;
  if (!image_writer) return K_FAIL;  // not an image name: the button exports a movie under it

  pixelimage still;
  {
    scopedlock lock(&editor->RenderLock());
    render_request request;
    request.quality = page->GetQuality();
    pixelimage scratch;
    heapbuffer weights;
    pixelimage* frame = host->RenderVideoFrame(&request, now, &scratch, &weights) ? item->GetRenderedFrame() : nullptr;
    if (!frame || !frame->pixels) return K_FAIL;
    if (w < kExportMinSide || w > kExportMaxSide || h < kExportMinSide || h > kExportMaxSide ||
        still.Allocate(static_cast<int>(w), static_cast<int>(h)) != VX_OK) {
      refuse_still(editor, page, page_class, "err_no_bump");
      return K_OK;
    }
    frame->ScaleTo(&still, &scratch, &weights);
  }

  kstring path;
  if (std::strchr(name.GetText(), '/') || std::strchr(name.GetText(), '\\')) {
    path.SetText(name.GetText());
  } else if (make_export_folder(&path) == K_OK) {
    path.Append(name.GetText());
  } else {
    refuse_still(editor, page, page_class, "err_pathfile");
    return K_OK;
  }
  // Never onto a file the project reads: the clip's picture would become this one.
  {
    scopedlock lock(&editor->RenderLock());
    if (timevanda* clip = project_item_reading(item, path.GetText())) {
      kstring message;
      onto_clip_message(clip, path.GetText(), &message);
      editor->SetStatus(message.GetText());
      page->ShowOutcome(message.GetText());
      return K_OK;
    }
  }
  // The image reaches its name only complete: a failed save leaves a former file as it was.
  fdstream out;
  if (out.OpenReplace(path.GetText()) != VX_OK) {
    refuse_still(editor, page, page_class, "err_pathfile", out.GetError());
    return K_OK;
  }
  if (image_writer->Save(&still, &out, 100) != VX_OK || out.Commit() != VX_OK) {
    refuse_still(editor, page, page_class, "err_encode", out.GetError());
    return K_OK;
  }
  editor->SetStatus(path.GetText());
  editor->ShowWrittenFile(path.GetText());
  return K_OK;
}

kresult export_after_asking(project_session* editor, gui* g, export_panel* page, item_strip* strip,
                            std::function<kresult(gui*)> go) {
  if (!go) return K_FAIL;
  std::vector<std::string> missing;
  export_missing_media(strip, &missing);
  if (missing.empty() || !editor || !g) return go(g);
  a_class* job_class = find_class("mmo_export");
  session_question question;
  kstring names;
  missing_media_message(missing, true, &names);
  question.lines = {names.GetText(), class_text(job_class, "ask_missing"), class_text(job_class, "ask_anyway")};
  question.answers = {{"export", class_text(job_class, "export_anyway")}, {"cancel", class_text(job_class, "cancel")}};
  // Nothing is exported unless "Export anyway" itself is chosen.
  question.on_return = question.on_escape = 1;
  auto start = std::make_shared<std::function<kresult(gui*)>>(std::move(go));
  question.then = [editor, page, start, job_class](gui* gg, size_t answer) {
    if (answer == 0) {
      (void)(*start)(gg);  // a refusal says itself
      return;
    }
    const char* text = class_text(job_class, "cancelled_missing");
    editor->SetStatus(text);
    if (page) page->ShowOutcome(text);
  };
  // Without a question the export goes on as asked; its last report names the missing media.
  const kresult asked = editor->Ask(g, std::move(question));
  return asked == K_FAIL ? (*start)(g) : asked;
}

void refuse_busy_export(project_session* editor, export_panel* page) {
  const char* text = class_text(find_class("mmprocess"), "busy_job");
  if (editor) editor->ShowNotice(text);
  if (page) page->ShowOutcome(text);
}

kresult queue_export(project_session* editor, export_panel* page, gadget* notify) {
  mmo_export* job = export_job();
  if (!editor || !job) return K_FAIL;
  // One hold of the queue lock over the three steps: the worker takes the job with all of them or none.
  scopedlock lock(&editor_job_lock());
  // The run reports a missing source itself ("err_bad_config").
  const kresult source = job->SetSource(page ? page->GetStrip() : nullptr);
  if (source == K_EXISTS) return K_EXISTS;
  if (job->TakeSettings(page, editor->GetProductName()) != K_OK) return K_EXISTS;
  return editor->QueueJob(job, notify);
}
