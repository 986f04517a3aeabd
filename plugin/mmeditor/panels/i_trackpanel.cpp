// trackpanel: binding to the current strip, selection and layout, the freeze-frame shortcut, the style
// colours and the registration. The builders and refreshers are in trackpanel_build.cpp, the variable
// operations and handlers in trackpanel_variables.cpp.
#include "plugin/mmeditor/panels/i_trackpanel.h"

#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/timeline/timeline_style.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

constexpr const char* kFreezeFrameName = "freez-frame.png";
// A character typed again less than this many whole seconds after the first is a repeat.
constexpr int64_t kRepeatSeconds = 2;

// The last character typed on any track panel and when (calendar seconds): the freeze-frame shortcut
// is the same character twice. One for the program, as the keyboard is; GUI thread only.
struct typed_key {
  int32_t character = 0;
  int64_t seconds = 0;
  bool held = false;
};
typed_key& last_typed_key() {
  static typed_key key;
  return key;
}

// The eight colour keys with the fields they set.
constexpr int32_t kColourKeys = 8;
void colour_keys(trackpanel* p, timeline::colour_key out[kColourKeys]) {
  const timeline::colour_key keys[kColourKeys] = {
      {"color-frame", &p->frame_colour},
      {"wave-fg", &p->wave_colour},
      {"wave-bg", &p->wave_background},
      {"wave-fg-selected", &p->wave_selected_colour},
      {"wave-bg-selected", &p->wave_selected_background},
      {"variable-plot-color", &p->variable_plot_colour},
      {"key-variable-color", &p->key_variable_colour},
      {"source-rect-color", &p->source_rect_colour},
  };
  for (int32_t i = 0; i < kColourKeys; i++) out[i] = keys[i];
}

}  // namespace

trackpanel::trackpanel() {
  GetDefaultBackgroundColor(&frame_colour);
  GetDefaultColor(&wave_colour);
  GetDefaultBackgroundColor(&wave_background);
  GetDefaultHighlightColor(&wave_selected_colour);
  GetDefaultBackgroundHighlightColor(&wave_selected_background);
}

trackpanel::~trackpanel() { UnbindItem(); }

// ---- binding ------------------------------------------------------------------------------------------

kresult trackpanel::UnbindItem() {
  MakeBackgroundsOpaque();
  ClearShownVariables();
  strip_ref.ReleaseAndUntype();
  item_ref.ReleaseAndUntype();
  host_ref.ReleaseAndUntype();
  item_has_audio = item_has_video = item_is_mixer = item_has_video_reader = false;
  return K_OK;
}

kresult trackpanel::BindItem(viewedititem* strip) {
  UnbindItem();
  timevanda* item = strip && strip->IsType("viewedititem") ? strip->GetItem() : nullptr;
  timevanda* host = item ? item->GetHostItem() : nullptr;
  if (!item || !host || strip_ref.Attach(strip, "viewedititem") != K_OK || item_ref.Attach(item, "timevanda") != K_OK ||
      host_ref.Attach(host, "timevanda") != K_OK) {
    UnbindItem();
    return K_FAIL;
  }
  if (item->IsType("MediaMixer") || item->IsType("QX7TimeEffect")) {
    item_has_audio = item_has_video = item_is_mixer = true;
  } else if (item->IsType("viff_signalgen")) {
    item_has_audio = item->HasAudio();
    item_has_video = true;
  } else {
    item_has_audio = item->HasAudio();
    item_has_video = item->HasVideo();
    item_has_video_reader = item->GetVideoReader() != nullptr;
    // An item without a reader makes its own picture: it shows one, whatever it says.
    if (!item_has_video_reader) item_has_video = true;
  }
  return K_OK;
}

viewedititem* trackpanel::GetItem() {
  return strip_ref.IsAttached() ? dynamic_cast<viewedititem*>(strip_ref.member) : nullptr;
}

timevanda* trackpanel::GetTrackItem() {
  return item_ref.IsAttached() ? dynamic_cast<timevanda*>(item_ref.member) : nullptr;
}

timevanda* trackpanel::GetHostItem() {
  return host_ref.IsAttached() ? dynamic_cast<timevanda*>(host_ref.member) : nullptr;
}

VEES* trackpanel::GetSelectionStrip() { return editor ? editor->GetSelectionStrip() : nullptr; }

bool trackpanel::JobRunning() const { return editor && editor->IsJobRunning(); }

// ---- selection and layout -----------------------------------------------------------------------------

kresult trackpanel::OnSelect(gui*, bool on) {
  selected = on;
  if (!editor) return K_FAIL;
  BindItem(on ? editor->GetCurrentStrip() : nullptr);
  return K_OK;
}

kresult trackpanel::OnAttach(gui* g) { return base::OnAttach(g) == K_OK ? K_OK : K_FAIL; }

kresult trackpanel::Layout(gui* g) {
  key_at_time = false;
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  return base::Layout(g);
}

// ---- the freeze-frame shortcut ------------------------------------------------------------------------

kresult trackpanel::OnEvent(gui* g, guievent_record* event) {
  // Panels nest (the source/effect view holds two): a keystroke offered to each of them in turn is
  // one keystroke, so only the outermost panel remembers it.
  if (!event || event->type != GE_ASCII_CHAR || FindAncestorOfClass("trackpanel", false) || JobRunning())
    return base::OnEvent(g, event);
  typed_key& last = last_typed_key();
  const int32_t c = event->value;
  const int64_t elapsed = event->time_stamp - last.seconds;
  if (!last.held || last.character != c || elapsed < 0 || elapsed >= kRepeatSeconds) {
    last = typed_key{c, event->time_stamp, true};
    return base::OnEvent(g, event);
  }
  last = typed_key{};
  if (c == 'f' || c == 'F') {
    SaveFreezeFrame();
    return K_OK;
  }
  if (c == 'h' || c == 'H') return K_OK;
  return base::OnEvent(g, event);
}

void trackpanel::SaveFreezeFrame() {
  timevanda* item = GetTrackItem();
  pixelimage* frame = item ? item->GetRenderedFrame() : nullptr;
  std::string folder;
  if (!frame || !documents_folder(&folder)) return;
  const std::string path = folder + kFreezeFrameName;
  // Written beside the file and renamed over it: a link planted at the name is replaced, never
  // followed, and a failed write leaves the former picture whole.
  fdstream out;
  if (out.OpenReplace(path.c_str()) != VX_OK) return;
  imagio_png png;
  if (png.Save(frame, &out, 0) != VX_OK) {
    out.CloseFile();  // the temporary file goes
    return;
  }
  out.Commit();
}

// ---- styles -------------------------------------------------------------------------------------------

kresult trackpanel::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  timeline::colour_key keys[kColourKeys];
  colour_keys(this, keys);
  timeline::append_colour_help(out, keys, kColourKeys);
  return base::AppendStyleHelp(out);
}

kresult trackpanel::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  timeline::colour_key colours[kColourKeys];
  colour_keys(this, colours);
  timeline::read_style_colours(source, colours, kColourKeys);
  return base::ApplyStyle(folder, source, keys);
}

// ---- registration -------------------------------------------------------------------------------------

object* trackpanel_factory() { return new (std::nothrow) trackpanel(); }

kresult register_trackpanel_class() {
  a_class* c = register_class("trackpanel", "statusbar", trackpanel_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "track panel");
  return K_OK;
}
