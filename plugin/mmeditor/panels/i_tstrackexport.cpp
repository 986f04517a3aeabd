// TSTrackExport: the export page's rows, binding, controls and export button.
#include "plugin/mmeditor/panels/i_tstrackexport.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

// The quality label's height when it cannot tell its own.
constexpr int32_t kDefaultTextHeight = 14;
// The quality slider is this much wider than high.
constexpr int32_t kSliderExtraWidth = 100;
constexpr const char* kFpsMember = "DefaultExportFPS";

// The class is looked up by name at each call. Null means it is not registered, in which case
// AddKeyButton makes no button and OnAttach fails.
a_class* editor_class() { return find_class("mmeditor"); }

// The whole trimmed text as an integer.
bool read_int(stringbox* box, int64_t* out) {
  // *out is written only on success, so a caller's value survives a missing box, an empty text or
  // a text that is not a number.
  kstring text;
  if (!box || box->GetText(&text) != K_OK) return false;
  text.Trim();
  if (!text.HasText()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.GetText(), &end, 10);
  // strtoll stops at the first character it cannot use, so the text counts only when that is the
  // terminator: "720" and "-5" pass, "720px" and "7.5" do not. A number beyond 64 bits is clamped
  // by strtoll and still passes.
  if (!end || *end) return false;
  *out = v;
  return true;
}

// Each extension of the null-terminated lists once, into a string array.
void add_types(array* types, const char** list) {
  // Calling this again with another list extends the same array. The comparison ignores case, so
  // ".PNG" is skipped when ".png" is already there.
  if (!types || !list) return;
  klist present;
  for (; *list; list++) {
    bool seen = false;
    void** slots = nullptr;
    int32_t count = 0;
    // The array is listed afresh for each extension, so one added a moment ago by this same loop
    // also counts as present.
    if (types->ListObjects(&present, &slots, &count, nullptr) == K_OK)
      for (object* o : kitems<object>(present))
        if (o && o->HasText() && equal_nocase(o->GetText(), *list)) seen = true;
    if (seen) continue;
    if (object* e = types->CreateElement("string", 0)) e->SetText(*list);
  }
}

}  // namespace

// Folds every result other than K_OK into K_FAIL, so callers have two answers to tell apart.
kresult TSTrackExport::BoxText(stringbox* box, kstring* out) {
  if (!box || !out) return K_FAIL;
  return box->GetText(out) == K_OK ? K_OK : K_FAIL;
}

// Null parts are skipped because some controls are optional (the browse buttons) and because the
// setters below hand over their fields without checking them.
void TSTrackExport::Enable(gadget* part, bool on) {
  if (!part) return;
  part->SetEnabled(on);
  part->Invalidate(GetGui());
}

// ---- building -----------------------------------------------------------------------------------------

stringbox* TSTrackExport::AddLabel(gui* g, gadget* row, const char* name, const char* key) {
  // The visible text comes from mmeditor_source_text and the help from mmeditor_text, both under
  // the same key; name only identifies the control.
  auto* label = dynamic_cast<stringbox*>(row->AddStringBox(g, "string", name, mmeditor_source_text(key), true));
  if (!label) return nullptr;
  NameChild(label, name);
  label->SetHelpText(mmeditor_text(key));
  return label;
}

stringbox* TSTrackExport::AddBox(gui* g, gadget* row, const char* value_class, const char* name, const char* text,
                                 bool read_only, const char* style) {
  auto* box = dynamic_cast<stringbox*>(row->AddStringBox(g, value_class, name, text, read_only));
  if (!box) return nullptr;
  box->SetStyleName(style);
  return box;
}

// key picks the button, its caption and its help text together. The result is a plain gadget, so
// callers wanting a toggle cast it and must check for null.
gadget* TSTrackExport::AddKeyButton(gui* g, gadget* row, const char* key, bool is_toggle, const char* style) {
  a_class* cls = editor_class();
  gadget* b = cls ? (is_toggle ? row->AddToggleFor(g, cls, key) : row->AddButtonFor(g, cls, key)) : nullptr;
  if (!b) return nullptr;
  // The editor's text for "browse" speaks of the project file, and the export label beside the button
  // already says "export track": these two buttons say what they do in a word.
  const char* caption = std::strcmp(key, "browse") == 0   ? "browse..."
                        : std::strcmp(key, "export") == 0 ? "export"
                                                          : mmeditor_source_text(key);
  b->SetCaption(caption);
  b->SetHelpText(mmeditor_text(key));
  // With a null style the button keeps the style name it was created with.
  if (style) b->SetStyleName(style);
  b->SetPeer(this);
  return b;
}

kresult TSTrackExport::OnAttach(gui* g) {
  SetVertical(true);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // The browse buttons exist only where the GUI has a save dialog. Elsewhere both stay null, and
  // that does not fail the attach.
  const bool can_browse = g && g->HasSaveFileDialog();
  gadget* rows[6] = {};
  // All six rows are made before any control, so the row order is fixed here and the blocks below
  // only fill rows by index.
  for (gadget*& r : rows)
    if (!(r = AddRow(g, NextItemNumber()))) return K_FAIL;

  // 1: what to export and where.
  export_video_toggle = dynamic_cast<toggle*>(AddKeyButton(g, rows[0], "expvid", true, "expvid"));
  export_audio_toggle = dynamic_cast<toggle*>(AddKeyButton(g, rows[0], "expaud", true, "expaud"));
  file_label = AddLabel(g, rows[0], "expfnam", "expfnam");
  file_box = AddBox(g, rows[0], "localfile", "expfbox", "output", false, "expfile_box");
  if (!export_video_toggle || !export_audio_toggle || !file_label || !file_box) return K_FAIL;
  file_box->SetRedrawRoot(rows[0]);
  if (can_browse && !(browse_button = AddKeyButton(g, rows[0], "browse", false, nullptr))) return K_FAIL;
  if (!(wmv_button = AddKeyButton(g, rows[0], "wmv", false, nullptr))) return K_FAIL;

  // 2: the item's size.
  dims_label = AddLabel(g, rows[1], "dims", "dims");
  width_label = AddLabel(g, rows[1], "width", "width");
  // The item's own size is read-only; the boxes of the next row, which start with the same
  // numbers, are the ones the user edits. The starting numbers stand until BindItem writes the
  // size of the bound item.
  item_width_box = AddBox(g, rows[1], "int", "prjwbox", "720", true, "exp_widthbox");
  height_label = AddLabel(g, rows[1], "height", "height");
  item_height_box = AddBox(g, rows[1], "int", "prjhbox", "576", true, "exp_heightbox");
  if (!dims_label || !width_label || !item_width_box || !height_label || !item_height_box) return K_FAIL;

  // 3: the export size.
  max_width_label = AddLabel(g, rows[2], "maxwidth", "maxwidth");
  width_box = AddBox(g, rows[2], "int", "maxprjwbox", "720", false, "exp_widthbox");
  max_height_label = AddLabel(g, rows[2], "maxheight", "maxheight");
  height_box = AddBox(g, rows[2], "int", "maxprjhbox", "576", false, "exp_heightbox");
  half_button = AddKeyButton(g, rows[2], "maxhalf", false, "xhaaf");
  if (!max_width_label || !width_box || !max_height_label || !height_box || !half_button) return K_FAIL;

  // 4: the rate and the quality. The rate box edits the class-wide rate itself.
  fps_label = AddLabel(g, rows[3], "fps", "fps");
  fps_box = AddBox(g, rows[3], "string", "expfpsbox", "15", false, "exp_fpsbox");
  if (!fps_label || !fps_box) return K_FAIL;
  fps_label->SetStyleName("texpfps");
  // The result is dropped: the call is made for its effect on the class, ahead of the lookup of
  // the static member in the next line. If the member is not found, the box simply gets no peer.
  default_export_fps(GetClass());
  if (object* member = GetClass() ? GetClass()->GetStaticObject(kFpsMember) : nullptr) fps_box->SetPeer(member);
  quality_label = AddLabel(g, rows[3], "vqual", "vqual");
  if (!quality_label) return K_FAIL;
  quality_label->SetStyleName("exp_vqual");
  quality_slider = AddSlider(g, rows[3], "quality", false);
  if (!quality_slider) return K_FAIL;
  // Replaces the "adj_" style that AddSlider gives by name and direction. The knob carries a style
  // name of its own and has to be changed with it.
  quality_slider->SetStyleName("video_quality");
  if (gadget* knob = quality_slider->GetKnob()) knob->SetStyleName("video_quality");
  quality_text = AddBox(g, rows[3], "string", "vqpct", "%", true, "exp_vqual_pct");
  if (!quality_text) return K_FAIL;

  // 5: the audio.
  channels_label = AddLabel(g, rows[4], "channels", "channels");
  channels_box = AddBox(g, rows[4], "int", "channelsbox", "2", false, "channelsbox");
  from_start_toggle = dynamic_cast<toggle*>(AddKeyButton(g, rows[4], "fromstart", true, nullptr));
  audio_master_label = AddLabel(g, rows[4], "expfnam", "amastnam");
  audio_master_box = AddBox(g, rows[4], "localfile", "amastbox", "qx7export", false, "amast_box");
  if (!channels_label || !channels_box || !from_start_toggle || !audio_master_label || !audio_master_box) return K_FAIL;
  from_start_toggle->SetState(false);
  audio_master_box->SetRedrawRoot(rows[4]);
  if (can_browse && !(audio_master_browse_button = AddKeyButton(g, rows[4], "browse", false, nullptr))) return K_FAIL;

  // 6: the export button.
  export_label = dynamic_cast<stringbox*>(rows[5]->AddStringBox(g, "string", "export_text", mmeditor_text("export"), true));
  if (!export_label) return K_FAIL;
  NameChild(export_label, "export");
  if (!(export_button = AddKeyButton(g, rows[5], "export", false, nullptr))) return K_FAIL;
  outcome_box = AddBox(g, rows[5], "string", "expoutcome", " ", true, "exp_outcome");
  if (!outcome_box) return K_FAIL;
  outcome_box->SetBoxText("");
  outcome_box->SetFitted(true);  // a long path gives way to the reason at the page's edge

  // Emptied first, so that attaching again does not leave handlers of earlier controls behind.
  parts.Clear();
  parts.Add(export_audio_toggle, [this](gui* gg, object*) {
    SetExportAudio(!export_audio);
    // Only a press by the user is remembered here. SetExportAudio leaves chosen_audio alone, so
    // BindItem and ShowPreviewSettings can switch audio without passing for the user's choice.
    chosen_audio = export_audio;
    if (editor) editor->ViewChanged(gg, view_change::settings);
    return true;
  });
  parts.Add(export_video_toggle, [this](gui* gg, object*) {
    SetExportVideo(!export_video);
    chosen_video = export_video;
    if (editor) editor->ViewChanged(gg, view_change::settings);
    return true;
  });
  parts.Add(from_start_toggle, [this](gui* gg, object*) {
    from_start = !from_start;
    from_start_toggle->SetState(from_start);
    from_start_toggle->Invalidate(gg);
    return true;
  });
  parts.Add(export_button, [this](gui* gg, object*) {
    PressExport(gg);
    return true;
  });
  parts.Add(half_button, [this](gui* gg, object*) {
    PressHalf(gg);
    return true;
  });
  parts.Add(quality_slider, [this](gui* gg, object*) {
    // SetQuality stores the fraction and rewrites the percentage; the next Layout puts the knob
    // back at the stored value.
    SetQuality(GetSliderFraction(gg, quality_slider));
    Invalidate(gg);
    return true;
  });
  parts.Add(wmv_button, [this](gui* gg, object*) {
    PressWmv(gg);
    return true;
  });
  parts.Add(browse_button, [this](gui* gg, object*) {
    a_ref types(A_REF_HERE);
    // Without a type list no dialog opens, but the press still counts as taken.
    if (types.Construct("string", "types", 1, A_REF_HERE) != K_OK) return true;
    // Image and media extensions go into one list, since the same file name serves a still as well
    // as a stream. One that occurs in both is entered once.
    add_types(dynamic_cast<array*>(types.member), image_write_extensions());
    add_types(dynamic_cast<array*>(types.member), media_write_extensions());
    Browse(gg, file_box, types.member, "export");
    return true;
  });
  parts.Add(audio_master_browse_button, [this](gui* gg, object*) {
    a_ref types(A_REF_HERE);
    if (types.Construct("string", "types", 1, A_REF_HERE) != K_OK) return true;
    const char* wav[] = {".wav", nullptr};
    add_types(dynamic_cast<array*>(types.member), wav);
    Browse(gg, audio_master_box, types.member, "amast");
    return true;
  });
  return K_OK;
}

// ---- layout and binding -------------------------------------------------------------------------------

kresult TSTrackExport::Layout(gui* g) {
  // The slider's size is set before the base lays out the rows, so that they make room for it. A
  // label 14 high gives a slider 114 by 14; as the knob is a square of the thickness, its free
  // span is then exactly kSliderExtraWidth, 100 pixels, one for each percent.
  if (!IsNotDrawable(g) && quality_slider) {
    int32_t h = 0;
    if (!quality_label || !quality_label->GetNeededHeight(g, &h) || h <= 0) h = kDefaultTextHeight;
    quality_slider->FixedSize().y = h;
    quality_slider->FixedSize().x = h + kSliderExtraWidth;
  }
  // This rebinds to the current strip and may therefore reset the quality through BindItem. The
  // knob is placed only afterwards, from the value that is then valid.
  const kresult r = base::Layout(g);
  if (quality_slider) {
    ShowGroove(quality_slider);
    quality_slider->Layout(g);
    SetSliderFraction(g, quality_slider, quality);
  }
  return r;
}

kresult TSTrackExport::BindItem(viewedititem* strip) {
  // Every layout comes through here. Leaving early while the strip is still bound keeps the sizes,
  // file name and quality the user has entered from being reset by a mere redraw or resize.
  if (strip && strip == GetItem()) return K_OK;
  if (base::BindItem(strip) != K_OK) return K_FAIL;
  ShowOutcome("");  // what became of another item's export
  timevanda* item = GetTrackItem();
  // Showing another page, or an export, lets the strip go; bound again, it is the user's export still.
  const bool again = strip == last_strip;
  // Set only after a successful bind and kept when the strip is released, which is how the next
  // bind recognises a return to the same strip.
  last_strip = strip;
  const int32_t w = item ? item->GetMemberInt("Width", 0) : 0, h = item ? item->GetMemberInt("Height", 0) : 0;
  // For a returning strip only the item's own size is refreshed. If the user halved 720 by 576 to
  // 360 by 288 and looked at another page, the item boxes show 720 and 576 again while the export
  // boxes keep 360 and 288. A different strip starts over, with full size, no remembered choices
  // and quality 0.
  if (again) {
    SetItemSizeBoxes(w, h);
  } else {
    chosen_video.reset();
    chosen_audio.reset();
    SetWidthBoxes(w);
    SetHeightBoxes(h);
    SetQuality(0);
  }
  kstring name;
  // The name is shared by all strips: one already entered stays, and only an empty or unreadable
  // box gets the default.
  if (file_box && (file_box->GetText(&name) != K_OK || !name.HasText())) file_box->SetBoxText("output");
  Enable(from_start_toggle, false);
  // A kind can be exported only if the item has it and it is not muted. Within that the user's
  // last press decides, and without one it is on. Muting switches the export off but does not
  // erase the remembered choice.
  const bool video_offered = item && item->HasVideo() && !item->IsVideoMuted();
  const bool video = video_offered && chosen_video.value_or(true);
  Enable(export_video_toggle, video_offered);
  if (export_video_toggle) export_video_toggle->SetState(video);
  SetExportVideo(video);
  const bool audio_offered = item && item->HasAudio() && !item->IsAudioMuted();
  const bool audio = audio_offered && chosen_audio.value_or(true);
  if (audio && !video) Enable(from_start_toggle, true);
  Enable(export_audio_toggle, audio_offered);
  if (export_audio_toggle) export_audio_toggle->SetState(audio);
  // Must follow SetExportVideo: each setter updates the buttons from both flags, and during the
  // first call export_audio may still belong to the previous strip. This second call settles the
  // state of the from-start toggle.
  SetExportAudio(audio);
  return K_OK;
}

// Leaves the export size alone, unlike SetWidthBoxes and SetHeightBoxes, which overwrite the
// item's box and the export box together.
void TSTrackExport::SetItemSizeBoxes(int32_t w, int32_t h) {
  for (auto [box, v] : {std::pair{item_width_box, w}, std::pair{item_height_box, h}})
    if (box) {
      box->SetBoxText(std::to_string(v).c_str());
      box->Invalidate(GetGui());
    }
}

// ---- setters ------------------------------------------------------------------------------------------

void TSTrackExport::SetWidthBoxes(int32_t w) {
  const std::string text = std::to_string(w);
  for (stringbox* box : {item_width_box, width_box})
    if (box) {
      box->SetBoxText(text.c_str());
      box->Invalidate(GetGui());
    }
}

void TSTrackExport::SetHeightBoxes(int32_t h) {
  const std::string text = std::to_string(h);
  for (stringbox* box : {item_height_box, height_box})
    if (box) {
      box->SetBoxText(text.c_str());
      box->Invalidate(GetGui());
    }
}

void TSTrackExport::SetQuality(double q) {
  if (!(q >= 0)) q = 0;  // NaN too
  if (q > 1) q = 1;
  // The exact fraction is kept; only the text is cut to a whole percent. 0.999 shows as "99%", and
  // "100%" appears only at 1.
  quality = q;
  if (quality_text) {
    const std::string text = std::to_string(static_cast<int>(q * 100)) + "%";
    quality_text->SetBoxText(text.c_str());
    quality_text->Invalidate(GetGui());
  }
}

void TSTrackExport::SetExportVideo(bool on) {
  for (gadget* part : std::initializer_list<gadget*>{dims_label, width_label, height_label, item_width_box,
                                                     item_height_box, max_width_label, max_height_label, width_box,
                                                     height_box, half_button, fps_label, fps_box, quality_label,
                                                     quality_slider})
    Enable(part, on);
  if (export_video_toggle) {
    export_video_toggle->SetState(on);
    export_video_toggle->Invalidate(GetGui());
  }
  // Stored before UpdateExportButtons, which reads both flags.
  export_video = on;
  UpdateExportButtons();
}

void TSTrackExport::SetExportAudio(bool on) {
  Enable(channels_label, on);
  Enable(channels_box, on);
  if (export_audio_toggle) {
    export_audio_toggle->SetState(on);
    export_audio_toggle->Invalidate(GetGui());
  }
  export_audio = on;
  UpdateExportButtons();
}

// The export button stays enabled whatever is chosen, even with both kinds off. Starting from the
// beginning is offered for audio alone: with video on the toggle is disabled, but from_start keeps
// its value.
void TSTrackExport::UpdateExportButtons() {
  Enable(export_label, true);
  Enable(export_button, true);
  Enable(from_start_toggle, export_audio && !export_video);
}

// ---- input --------------------------------------------------------------------------------------------

object* TSTrackExport::Input(object* sender) {
  if (JobRunning()) {
    // The page takes nothing while a job runs; a press of export hears why.
    if (sender && sender == export_button) refuse_busy_export(editor, this);
    // Returning the sender reports the press as taken, so nothing further handles it during the
    // job.
    return sender;
  }
  gui* g = GetGui();
  if (!g) return gadget::Input(sender);
  bool taken = false;
  // Senders without a handler go straight to the gadget. The base's OnVariableButton and
  // OnPanelInput are not asked, because this page makes none of the controls they serve.
  if (parts.Run(g, sender, &taken) && taken) return sender;
  return gadget::Input(sender);
}

kresult TSTrackExport::PressExport(gui* g) {
  // The work is passed as a function, so nothing is exported or queued unless export_after_asking
  // goes ahead and calls it.
  return export_after_asking(editor, g, this, GetItem(), [this](gui*) {
    preview = false;
    ShowOutcome("");
    // The still is tried first and ends the matter when it succeeds. Any other result falls
    // through to the queue, where K_EXISTS is explained to the user and still returned.
    if (ExportStill() == K_OK) return K_OK;
    const kresult queued = queue_export(editor, this, this);
    if (queued == K_EXISTS) refuse_busy_export(editor, this);
    return queued;
  });
}

kresult TSTrackExport::ExportStill() { return export_still(editor, this, GetClass()); }

void TSTrackExport::PressHalf(gui* g) {
  for (stringbox* box : {width_box, height_box}) {
    int64_t v = 0;
    // Each box is handled by itself, so an unreadable width does not stop the height from being
    // halved. The division drops the remainder, and repeated presses go on halving: 720, 360, 180,
    // 90, 45, 22.
    if (!read_int(box, &v)) continue;
    box->SetBoxText(std::to_string(v / 2).c_str());
  }
  Invalidate(g);
}

void TSTrackExport::PressWmv(gui* g) {
  if (!file_box) return;
  kstring name;
  file_box->GetText(&name);
  name.Trim();
  // A name that already ends this way, in any case, is left as it is. Otherwise the ending is
  // added, not exchanged: "film" becomes "film.wmv", "film.avi" becomes "film.avi.wmv", and an
  // empty box "output.wmv".
  if (ends_with_nocase(name.GetText(), ".wmv")) return;
  std::string text = name.HasText() ? name.GetText() : "output";
  text += ".wmv";
  file_box->SetBoxText(text.c_str());
  Invalidate(g);
}

void TSTrackExport::Browse(gui* g, stringbox* box, object* types, const char* type_name) {
  if (!g || !box) return;
  kstring name;
  box->GetText(&name);
  std::string start = name.HasText() ? name.GetText() : "";
  // A bare name starts in the documents folder.
  kstring documents;
  // A name containing a slash is passed on unchanged. With documents in "/docs", the name "output"
  // makes the dialog start at "/docs/output"; if the folder is not known, it starts at the bare
  // name.
  if (start.find('/') == std::string::npos && kernel_info_text(13, &documents) == K_OK && documents.HasText()) {
    std::string folder = documents.GetText();
    if (folder.back() != '/') folder += '/';
    start = folder + start;
  }
  kstring chosen;
  // Cancelling, a failure or an empty answer leaves the box as it was.
  if (g->ChooseFileToSave(type_name, start.c_str(), types, &chosen) != K_OK || !chosen.HasText()) return;
  box->SetBoxText(chosen.GetText());
  Invalidate(g);
}

// ---- what the export job reads and writes back --------------------------------------------------------

bool TSTrackExport::GetSelection(ticks* start, ticks* end) {
  VEES* line = GetSelectionStrip();
  // False leaves both results untouched, so a caller must not read them without checking.
  if (!line || !start || !end) return false;
  *start = line->GetSelectionStart();
  *end = line->GetSelectionEnd();
  return true;
}

bool TSTrackExport::GetCurrentTime(ticks* out) {
  VEES* line = GetSelectionStrip();
  if (!line || !out) return false;
  *out = line->GetCurrentTime();
  return true;
}

// Goes through the setters and not through chosen_video and chosen_audio, so the next bind of the
// strip still follows the user's own presses.
void TSTrackExport::ShowPreviewSettings(bool audio, bool video, int32_t width, int32_t height, const char* fps) {
  SetExportAudio(audio);
  SetExportVideo(video);
  // Without video the size and rate have no bearing on the export, so their boxes keep what they
  // show.
  if (!video) return;
  SetWidthBoxes(width);
  SetHeightBoxes(height);
  if (fps_box && fps) {
    fps_box->SetBoxText(fps);
    fps_box->Invalidate(GetGui());
  }
}

void TSTrackExport::ShowOutcome(const char* text) {
  if (!outcome_box) return;
  kstring shown;
  // An unchanged text returns before the page is invalidated, so clearing an already empty outcome
  // costs no redraw. Null counts as empty.
  if (outcome_box->GetText(&shown) == K_OK && std::strcmp(shown.GetText(), text ? text : "") == 0) return;
  outcome_box->SetBoxText(text ? text : "");
  Invalidate(GetGui());
}

void TSTrackExport::StoreDefaultFps(double fps) {
  store_default_export_fps(GetClass(), fps);
  // Only a redraw is asked for: the box has the class's static rate as its peer, so no text is set
  // here.
  if (fps_box) fps_box->Invalidate(GetGui());
}

// ---- registration -------------------------------------------------------------------------------------

object* tstrackexport_factory() { return new (std::nothrow) TSTrackExport(); }

kresult register_tstrackexport_class() {
  a_class* c = register_class("TSTrackExport", "trackpanel", tstrackexport_factory);
  // The null test comes first, since the declaration needs the class. The display text is set only
  // once both steps have succeeded.
  if (!c || declare_export_page_class(c) != K_OK) return K_FAIL;
  c->SetText("translation", "export");
  return K_OK;
}
