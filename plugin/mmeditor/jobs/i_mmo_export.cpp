// mmo_export: the export engine's source, settings, configuration and writer; the run itself is in
// mmo_export_run.cpp.
#include "plugin/mmeditor/jobs/i_mmo_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <algorithm>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/item_strip.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/file_error.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/tempfile.h"

namespace {

constexpr const char* kVersion = "0.960";
// A preview is smaller than this on both sides, at this rate, in this codec.
constexpr int32_t kPreviewMaxWidth = 400;
constexpr int32_t kPreviewMaxHeight = 300;
constexpr double kPreviewFps = 15;
constexpr const char* kPreviewCodec = "i420";

// The whole trimmed text as an integer: true and the value; false for anything else.
bool parse_int(const std::string& text, int64_t* out) {
  kstring t;
  t.SetTrimmed(text.c_str());
  if (!t.HasText()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.GetText(), &end, 10);
  if (errno != 0 || !end || *end) return false;
  *out = v;
  return true;
}

// The whole trimmed text as a finite real number.
bool parse_real(const std::string& text, double* out) {
  kstring t;
  t.SetTrimmed(text.c_str());
  if (!t.HasText()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.GetText(), &end);
  if (!end || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A path that names a folder ('/' or, as typed on Windows, '\').
bool has_folder_part(const char* p) { return p && (std::strchr(p, '/') || std::strchr(p, '\\')); }

// Whether the two paths name one file, whatever links or ".." lead to it (both must exist).
bool same_file(const char* a, const char* b) {
  struct stat sa {}, sb {};
  return a && *a && b && *b && ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The first item at or below obj whose media file is the file `target` is, or null. Each media path is
// looked at once (`seen`: whether it is that file): a project holds many clips of the same file.
timevanda* item_reading(timevanda* obj, const struct stat& target, std::unordered_map<std::string, bool>* seen,
                        int32_t depth = 0) {
  if (!obj || depth > TS_MAX_TREE_DEPTH) return nullptr;
  kstring file;
  if (obj->GetMemberString("digfilename", &file, "") == K_OK && file.HasText()) {
    auto [at, added] = seen->try_emplace(file.GetText(), false);
    if (added) {
      struct stat st {};
      at->second = ::stat(file.GetText(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
    }
    if (at->second) return obj;
  }
  klist children;
  object** items = nullptr;
  int32_t count = 0;
  if (obj->ListChildren(&children, &items, &count, nullptr) != K_OK) return nullptr;
  for (int32_t i = 0; i < count; i++)
    if (auto* child = dynamic_cast<timevanda*>(items[i]); child && child != obj)
      if (timevanda* found = item_reading(child, target, seen, depth + 1)) return found;
  return nullptr;
}

bool is_jpeg_codec(const char* c) {
  for (const char* j : {"mjpg", "jpeg", "mvjp"})
    if (equal_nocase(c, j)) return true;
  return false;
}

// The codec prompt: a label and a choice of the writer's codecs, each shown by its description when
// the job class has one.
class codec_prompt : public prompt_content {
 public:
  codec_prompt(a_class* cls, const char** list, const char* previous) : cls_(cls), list_(list), previous_(previous) {}
  kresult Build(gui* g, gadget* row, MMProgress*) override {
    gadget* line = row->CreateChild(g, "gadget", "sve");
    if (!line) return K_FAIL;
    line->SetStyleName("sve_row");
    line->SetSizeFlags(320);
    gadget* label = line->AddStringBox(g, "string", "selcodec", class_text(cls_, "selcodec"), true);
    choice_ = dynamic_cast<choice*>(line->CreateChild(g, "choice", "fourcc"));
    if (!label || !choice_) return K_FAIL;
    label->SetStyleName("sve_label");
    choice_->SetStyleName("sve_fourcc");
    choice_->ClearStrings();
    for (const char** c = list_; *c; ++c) {
      if (choice_->AddString(*c) != K_OK) return K_FAIL;
      kstring lower, description;
      append_lower(&lower, *c);
      if (cls_ && cls_->TextTable().Get(lower.GetText(), &description) == K_OK && description.HasText())
        choice_->DisplayMap().Set(*c, class_text(cls_, *c));
    }
    choice_->RefreshStrings();
    choice_->SetChoice(previous_ && *previous_ ? previous_ : list_[0]);
    return K_OK;
  }
  void Collect(gui*) override {
    if (choice_) choice_->GetChoice(&chosen);
  }
  kstring chosen;

 private:
  a_class* cls_;
  const char** list_;
  const char* previous_;
  choice* choice_ = nullptr;
};

}  // namespace

mmo_export::mmo_export() = default;

mmo_export::~mmo_export() { ReleaseWriter(); }

timevanda* mmo_export::GetItem() const { return dynamic_cast<timevanda*>(item_ref.member); }

item_strip* mmo_export::GetStrip() const { return dynamic_cast<item_strip*>(strip_ref.member); }

// ---- source and settings, on the GUI thread -------------------------------------------------------------

kresult mmo_export::SetSource(item_strip* strip) {
  // Under the queue lock: the worker cannot take the job half-way through the change.
  scopedlock lock(&editor_job_lock());
  if (IsRunning()) return K_EXISTS;
  source_serial++;
  strip_ref.Release();
  item_ref.Release();
  host_ref.Release();
  auto* strip_object = dynamic_cast<object*>(strip);
  timevanda* source = strip_object && strip_object->IsType("viewedititem") ? strip->GetItem() : nullptr;
  if (!source || !source->IsType("timevanda")) return K_FAIL;
  timevanda* source_host = source->GetHostItem();
  if (strip_ref.Attach(strip_object, "strip") != K_OK || item_ref.Attach(source, "item") != K_OK ||
      host_ref.Attach(source_host ? source_host : source, "host") != K_OK) {
    strip_ref.Release();
    item_ref.Release();
    host_ref.Release();
    return K_FAIL;
  }
  return K_OK;
}

kresult mmo_export::TakeSettings(export_panel* page, const char* product_name) {
  scopedlock lock(&editor_job_lock());
  if (IsRunning()) return K_EXISTS;
  settings = export_settings{};
  settings.product = product_name && *product_name ? product_name : "vek qx7";
  if (!page) return K_OK;
  settings.from_page = true;
  settings.page = page;
  settings.audio = page->ExportsAudio();
  settings.video = page->ExportsVideo();
  settings.preview = page->IsPreview();
  settings.from_start = page->FromStart();
  settings.quality = page->GetQuality();
  // A box that cannot be read stays empty, which the run reports as that box's error.
  const struct {
    kresult (export_panel::*get)(kstring*);
    std::string* into;
  } boxes[] = {{&export_panel::GetFileText, &settings.file},         {&export_panel::GetWidthText, &settings.width},
               {&export_panel::GetHeightText, &settings.height},     {&export_panel::GetFpsText, &settings.fps},
               {&export_panel::GetChannelsText, &settings.channels}, {&export_panel::GetAudioMasterText, &settings.audio_master}};
  for (const auto& b : boxes) {
    kstring text;
    if ((page->*b.get)(&text) == K_OK) *b.into = text.GetText();
  }
  settings.has_timeline = page->GetSelection(&settings.selection_start, &settings.selection_end);
  export_missing_media(page->GetStrip(), &settings.missing_media);
  return K_OK;
}

void mmo_export::OnEnded(gui*, const job_end& end) {
  if (export_panel* page = settings.from_page ? settings.page : nullptr)
    page->ShowOutcome(end.code != 0 || !settings.missing_media.empty() ? end.words.c_str() : "");
  scopedlock lock(&editor_job_lock());
  // A source given since the run began belongs to the next run.
  if (IsRunning() || source_serial != run_serial) return;
  strip_ref.Release();
  item_ref.Release();
}

// ---- the run's set-up -----------------------------------------------------------------------------------

void mmo_export::Fail(const char* key) { Finish(GetText(key), 1); }

void mmo_export::FailWithPath(const char* key, int32_t error) {
  kstring text(GetText(key));
  text.Append(" \"");
  text.Append(path.GetText());
  text.Append("\"");
  append_file_reason(&text, error);
  Finish(text.GetText(), 1);
}

void mmo_export::FailWithPathBecause(const char* key, const char* reason_key) {
  kstring text(GetText(key));
  text.Append(" \"");
  text.Append(path.GetText());
  text.Append("\": ");
  text.Append(GetText(reason_key));
  Finish(text.GetText(), 1);
}

void mmo_export::ReleaseWriter() {
  writers.Clear();  // deleting a writer finishes its file
  writer = nullptr;
  if (temp_path.HasText()) std::remove(temp_path.GetText());
  temp_path.Clear();
}

void mmo_export::Reset() {
  path.Clear();
  ReleaseWriter();
  export_audio = export_video = false;
  fps = 0;
  width = height = channels = 0;
  audio_master.Close();
  use_audio_master = false;
}

bool mmo_export::Configure() {
  // The tree is read under the render lock, as every step of the run reads it.
  project_session* editor = GetEditor();
  scopedlock tree(editor ? &editor->RenderLock() : nullptr);
  item = GetItem();
  host = dynamic_cast<timevanda*>(host_ref.member);
  export_panel* page = settings.from_page ? settings.page : nullptr;
  if (!settings.has_timeline || !page || !GetStrip() || !item || !host) {
    Fail("err_bad_config");
    return false;
  }
  if (settings.preview) {
    settings.video = item->HasVideo() && !item->IsVideoMuted();
    settings.audio = item->HasAudio() && !item->IsAudioMuted();
    int32_t w = 0, h = 0;
    if (settings.video) {
      w = item->GetMemberInt("Width", 0);
      h = item->GetMemberInt("Height", 0);
      while (w >= kPreviewMaxWidth || h >= kPreviewMaxHeight) {
        w /= 2;
        h /= 2;
      }
      settings.width = std::to_string(w);
      settings.height = std::to_string(h);
      settings.fps = "15";
    }
    // The page shows what the preview chose, on its own thread.
    const bool a = settings.audio, v = settings.video;
    if (job_channel* c = Channel()) c->Post([page, a, v, w, h](gui*) { page->ShowPreviewSettings(a, v, w, h, "15"); });
    if (v) {
      width = w;
      height = h;
      fps = kPreviewFps;
    }
  }
  if (!settings.audio && !settings.video) {
    Fail("err_bad_config");
    return false;
  }
  ticks offset = 0, extent = 0, start = 0;
  if (item->GetTimeExtent(&offset, &extent, &start) != K_OK) return false;
  // Each time of a project is bounded as it loads, but a sum of them may still not fit: the range and
  // the sample count are computed checked, and a range beyond them is refused.
  range_start = start;
  if (__builtin_add_overflow(start, extent, &range_end)) {
    Fail("err_badrange");
    return false;
  }
  const ticks s0 = settings.selection_start, s1 = settings.selection_end;
  if (s0 < s1 && s0 < range_end && s1 > range_start) {
    if (s0 > range_start) range_start = s0;
    if (s1 < range_end) range_end = s1;
  }
  export_audio = settings.audio;
  export_video = settings.video;
  use_audio_master = export_audio && !settings.preview && OpenAudioMaster();
  if (export_audio && !export_video && settings.from_start && range_start > 0) range_start = 0;
  request.quality = settings.preview ? 0 : std::clamp(settings.quality, 0.0, 1.0);
  // The last sample's time, range_start + (sample_count - 1) * 10^6 / rate + 1, lies below range_end + 1.
  int64_t scaled = 0, last = 0;
  if (__builtin_sub_overflow(range_end, range_start, &length) || __builtin_mul_overflow(length, kExportSampleRate, &scaled) ||
      __builtin_add_overflow(range_end, 1, &last)) {
    Fail("err_badrange");
    return false;
  }
  sample_count = length > 0 ? scaled / 1000000 : 0;
  return true;
}

bool mmo_export::OpenAudioMaster() {
  if (!export_audio || !export_video) return false;
  kstring name;
  name.SetTrimmed(settings.audio_master.c_str());
  if (!name.HasText() || audio_master.OpenAudio(name.GetText()) != VX_OK) return false;
  use_audio_master = true;
  return true;
}

mmstreamio* mmo_export::OpenWriter() {
  // 1. The path.
  if (settings.preview) {
    if (preview_path(&path) != K_OK || !export_video) return nullptr;
  } else {
    path.SetTrimmed(settings.file.c_str());
    if (!path.HasText()) {
      Fail("err_exfile_missing");
      return nullptr;
    }
  }
  // 2. Video: size, rate, the frame images.
  if (export_video) {
    int64_t v = 0;
    if (!settings.preview) {
      if (!parse_int(settings.width, &v) || v < kExportMinSide || v > kExportMaxSide) {
        Fail("err_badwidth");
        return nullptr;
      }
      width = static_cast<int32_t>(v) & ~3;
      if (!parse_int(settings.height, &v) || v < kExportMinSide || v > kExportMaxSide) {
        Fail("err_badheight");
        return nullptr;
      }
      height = static_cast<int32_t>(v) & ~3;
      double rate = 0;
      if (!parse_real(settings.fps, &rate) || rate <= 0 || rate > 100) {
        Fail("err_badfps");
        return nullptr;
      }
      fps = rate;
      export_panel* page = settings.page;
      if (job_channel* c = Channel()) c->Post([page, rate](gui*) { page->StoreDefaultFps(rate); });
    } else {
      width &= ~3;
      height &= ~3;
    }
    samples_per_frame = static_cast<int64_t>(kExportSampleRate / fps);
    avi_rate_and_scale(fps, &rate_num, &rate_den);
    if (rate_num == 0 || rate_den == 0) {
      rate_num = static_cast<uint32_t>(std::lround(fps * 1000));
      rate_den = 1000;
    }
    bool made = width >= kExportMinSide && height >= kExportMinSide;
    made = made && work_image.Allocate(width, height) == VX_OK;
    if (!made) {
      Fail("err_baddims");
      return nullptr;
    }
  }
  // 3. Audio: the channel count.
  if (export_audio) {
    int64_t v = 0;
    if (!parse_int(settings.channels, &v) || v < 1 || v > kExportMaxChannels) {
      Fail("err_badchans");
      return nullptr;
    }
    channels = static_cast<int32_t>(v);
    project_session* editor = GetEditor();
    scopedlock tree(editor ? &editor->RenderLock() : nullptr);
    item->PrepareAudio(&request, channels);
  }
  // 4. A bare name goes into the day's export folder.
  if (!has_folder_part(path.GetText())) {
    kstring folder;
    if (make_export_folder(&folder) == K_OK) {
      folder.Append(path.GetText());
      path.SetText(folder.GetText());
    }
  }
  // 5. The writer by the extension, else by ".wav" or ".avi" appended.
  writer = create_media_writer(&writers, path.GetText(), nullptr);
  if (!writer) {
    path.Append(export_video ? ".avi" : ".wav");
    writer = create_media_writer(&writers, path.GetText(), nullptr);
  }
  if (!writer) {
    FailWithPath("err_nowriterfor");
    return nullptr;
  }
  // A file of the project's own is refused as such, whatever writer its name gives.
  if (!TargetIsFree()) return nullptr;
  // A writer that has no video codec (a WAV file's) cannot take the pictures: there is no writer for
  // the name.
  const char** codecs = export_video ? writer->VideoCodecs() : nullptr;
  if (export_video && (!codecs || !codecs[0] || !*codecs[0])) {
    FailWithPath("err_nowriterfor");
    return nullptr;
  }
  // 6. The title and the software tag.
  title.Append(path.GetText());
  kstring software(settings.product.c_str());
  software.Append(" v");
  software.Append(kVersion);
  // The writer's tags fail only for want of memory; the file is sound without them.
  writer->properties.Set("CreationSoftware", software.GetText());
  // 7. The codec.
  if (export_video) {
    writer->properties.Set("AviPropertyInterleaved", "1");
    if (settings.preview) {
      char text[128];
      std::snprintf(text, sizeof text, " %s %d*%d %0.3ffps Q=%0.0f%%", kPreviewCodec, width, height, fps,
                    request.quality * 100);
      title.Append(text);
      codec.SetText(kPreviewCodec);
    } else if (ChooseCodec(writer) != K_OK) {
      Fail("done_bad");
      return nullptr;
    }
    writer->SetCodec(codec.GetText());
  }
  // 8. A name still without a folder goes under the documents folder.
  if (!has_folder_part(path.GetText())) {
    kstring folder;
    if (kernel_info_text(13, &folder) != K_OK || !folder.HasText()) {
      Fail("err_bad_config");
      return nullptr;
    }
    folder.AppendCharUnlessLast('/');
    folder.Append(path.GetText());
    path.SetText(folder.GetText());
    if (!TargetIsFree()) return nullptr;
  }
  path.Trim();
  // 9. The JPEG quality.
  char quality[32];
  std::snprintf(quality, sizeof quality, "%0.16g", jpeg_quality);
  writer->properties.Set("JPEGQuality", quality);
  // A writer with video codecs (an AVI's) writes a picture stream: it takes no file without a frame
  // size, and an export without video has none to give it. Said as such, before any file is made.
  if (!export_video) {
    const char** picture_codecs = writer->VideoCodecs();
    if (picture_codecs && picture_codecs[0] && *picture_codecs[0]) {
      FailWithPathBecause("err_cannotopen", "err_needspicture");
      return nullptr;
    }
  }
  // 10. The file, under a temporary name beside the target until it is complete.
  remove_stale_temp_files(path.GetText());
  dynstring temp;
  if (make_temp_file_beside(path.GetText(), &temp) != VX_OK) {
    FailWithPath("err_cannotopen", errno);
    return nullptr;
  }
  temp_path.SetText(temp.GetText());
  if (writer->Create(temp_path.GetText(), channels, static_cast<int>(kExportSampleRate), 16, width, height, fps) !=
      VX_OK) {
    FailWithPath("err_cannotopen", writer->FileError());
    return nullptr;
  }
  return writer;
}

bool mmo_export::TargetIsFree() {
  // The file is written beside the target and renamed over it: onto a file the run reads, that would
  // replace the user's media with the export.
  if (use_audio_master && same_file(settings.audio_master.c_str(), path.GetText())) {
    FailWithPath("err_ontomaster");
    return false;
  }
  project_session* editor = GetEditor();
  scopedlock tree(editor ? &editor->RenderLock() : nullptr);
  timevanda* clip = project_item_reading(item, path.GetText());
  if (!clip) return true;
  kstring text;
  onto_clip_message(clip, path.GetText(), &text);
  Finish(text.GetText(), 1);
  return false;
}

void export_missing_media(item_strip* strip, std::vector<std::string>* files) {
  files->clear();
  timevanda* item = strip ? strip->GetItem() : nullptr;
  editoritem* tree_item = item ? strip->GetEditorItem() : nullptr;
  // An effect renders its host's tree: the tree item of the host is the one walked.
  timevanda* host = item ? item->GetHostItem() : nullptr;
  for (int32_t steps = 0; host && tree_item && tree_item->GetItemObject() != host && steps < TS_MAX_TREE_DEPTH; steps++)
    tree_item = tree_item->GetParentItem();
  if (!tree_item) tree_item = strip ? strip->GetEditorItem() : nullptr;
  collect_missing_media(tree_item, files);
}

timevanda* project_item_reading(timevanda* any, const char* path) {
  struct stat target {};
  if (!path || !*path || ::stat(path, &target) != 0) return nullptr;  // no file there: none is read
  timevanda* top = any;
  for (int32_t steps = 0; top && top->GetTimeParent() && steps < TS_MAX_TREE_DEPTH; steps++) top = top->GetTimeParent();
  std::unordered_map<std::string, bool> seen;
  return item_reading(top, target, &seen);
}

void append_file_reason(kstring* message, int32_t error) {
  const std::string reason = file_error_reason(error);
  if (!message || reason.empty()) return;
  const char* text = message->GetText();
  const size_t n = std::strlen(text);
  message->Append(n > 0 && text[n - 1] == '.' ? " " : ": ");
  message->Append(reason.c_str());
}

void onto_clip_message(timevanda* item, const char* path, kstring* out) {
  kstring label;
  get_track_label(item, &label);
  out->SetText(class_text(find_class("mmo_export"), "err_ontoclip"));
  out->Append(" \"");
  out->Append(label.GetText());
  out->Append("\": \"");
  out->Append(path ? path : "");
  out->Append("\"");
}

kresult mmo_export::ChooseCodec(mmstreamio* w) {
  const char** list = w ? w->VideoCodecs() : nullptr;
  job_channel* c = Channel();
  if (!list || !list[0] || !*list[0] || !c) return K_FAIL;
  kstring previous(codec.GetText());
  codec.Clear();
  codec_prompt content(GetClass(), list, previous.GetText());
  if (Prompt(&content) != K_OK) return K_FAIL;
  codec.SetTrimmed(content.chosen.GetText());
  if (!codec.HasText()) return K_FAIL;
  title.Append(" ");
  title.Append(codec.GetText());
  char text[128];
  if (is_jpeg_codec(codec.GetText())) {
    double q = 0;
    if (AskValue("jpegquality", &q, "%0.0f") != K_OK) return K_FAIL;
    jpeg_quality = q;
    std::snprintf(text, sizeof text, "/%0.0f%%", jpeg_quality);
    title.Append(text);
  }
  std::snprintf(text, sizeof text, " %d*%d %0.3ffps Q=%0.0f%%", width, height, fps, request.quality * 100);
  title.Append(text);
  return K_OK;
}

// ---- the job and its class ------------------------------------------------------------------------------

mmo_export* export_job() {
  a_class* c = find_class("mmo_export");
  a_ref* slot = c ? c->FindMember("export_job") : nullptr;
  return slot ? dynamic_cast<mmo_export*>(slot->member) : nullptr;
}

object* mmo_export_factory() { return new (std::nothrow) mmo_export(); }

kresult register_mmo_export_class() {
  a_class* c = register_class("mmo_export", "mmprocess", mmo_export_factory);
  if (!c) return K_FAIL;
  static const mmeditor_text_entry kTexts[] = {
      {"done_good", "export successfully completed."},
      {"done_noplayer", "no player was found to show the preview written to"},
      {"done_bad", "export failed miserably."},
      {"err_bad_config", "export configuration is invalid."},
      {"err_exfile_missing", "export filename unspecified."},
      {"err_nowriterfor", "cannot create writer for"},
      {"err_cannotopen", "cannot open"},
      {"err_needspicture", "a file of this type needs a picture, and video is not exported (a .wav file takes the sound alone)"},
      {"err_badwidth", "bad width"},
      {"err_badheight", "bad height"},
      {"err_badfps", "bad number of frames per second"},
      {"err_badchans", "bad number of audio channels (1 to 15)"},
      {"err_baddims", "unable to create work bitmap"},
      {"err_ontoclip", "cannot export onto the media file of the project's clip"},
      {"err_ontomaster", "cannot export onto the audio master file"},
      {"err_badrange", "the item's time range is too long to export"},
      {"ask_missing", "The export shows and sounds nothing where they are."},
      {"ask_anyway", "Export anyway?"},
      {"export_anyway", "Export anyway"},
      {"cancel", "Cancel"},
      {"cancelled_missing", "export cancelled: media files are missing"},
      {"selcodec", "select video codec"},
  };
  if (enter_class_texts(c, kTexts) != K_OK) return K_FAIL;
  // The codec prompt shows each FourCC by its description.
  init_media_modules();
  stringdict descriptions;
  if (get_codec_descriptions(&descriptions) > 0) {
    dynstring key, value;
    for (int32_t i = 0; descriptions.GetAt(i, &key, &value) == VX_OK; i++) c->SetText(key.GetText(), value.GetText());
  }
  if (!find_class("jpegquality")) register_ranged_float_class("jpegquality", 0, 100, 90, nullptr);
  // The one job every export uses lives with the class, a static member that is never saved.
  if (!c->FindDeclaration("export_job", true) && !c->AddProperty("mmo_export", "export_job", 0, nullptr, true, false, true))
    return K_FAIL;
  return K_OK;
}
