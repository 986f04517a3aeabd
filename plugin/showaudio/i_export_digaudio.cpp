// export_digaudio: the audio range export panel.
#include "plugin/showaudio/i_export_digaudio.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/audio_range_export.h"

namespace {

// A row of the panel, shaped as the panel's own rows.
gadget* add_row(gadget* panel, gui* g, const char* name) {
  // A row that cannot be created comes back as null, and both callers test for that before they
  // put children into it.
  gadget* row = panel->CreateChild(g, "gadget", name);
  if (!row) return nullptr;
  row->SetAlign(GALIGN_LEFT | GALIGN_TOP);
  row->SetBorderStyle(0);
  row->SetSizeFlags(FBIT_ROW);
  row->SetFlags(FBIT_READONLY, false);
  return row;
}

// A row of a member's label and a value box bound to the member.
bool add_value_row(gadget* panel, gui* g, const char* row_name, const char* member, const char* label_name,
                   const char* box_name) {
  // False leaves whatever was built so far in the panel; nothing is taken out again here.
  // AddExtraRows passes the failure on at once, so no later row is tried.
  object* value = panel->GetMember(member);
  a_class* c = panel->GetClass();
  gadget* row = add_row(panel, g, row_name);
  if (!value || !c || !row) return false;
  auto* label = dynamic_cast<stringbox*>(row->CreateChild(g, "stringbox", label_name));
  if (!label || !label->GetPeerObject("string")) return false;
  // The label shows the class's help text for the member, so FadeIn reads "fadein seconds".
  // Without such a text it shows the member's bare name.
  kstring text;
  if (object* help = c->GetText(member)) help->GetMemberString("Text", &text, "");
  label->SetBoxText(text.HasText() ? text.GetText() : member);
  label->SetFlags(FBIT_READONLY, true);
  label->SetBorderStyle(0);
  auto* box = dynamic_cast<stringbox*>(row->CreateChild(g, "stringbox", box_name));
  // The box edits the same member that DoExport reads by name, so no step is needed to carry the
  // typed value over.
  if (!box || box->SetPeer(value) != K_OK) return false;
  box->SetBorderStyle(0);
  return true;
}

// The pointer must be the export_digaudio itself, as DoExport passes it: a void pointer can only
// be cast back to the type it came from.
void tell_progress(void* panel, double fraction) { static_cast<export_digaudio*>(panel)->SetProgress(fraction); }

}  // namespace

export_digaudio::export_digaudio() { extension.SetText(".wav"); }

// Writes ".wav" back into the field before copying it out, so a value set since construction does
// not survive the call. A null out only resets the field.
kresult export_digaudio::GetDefaultExtension(kstring* out) {
  extension.SetText(".wav");
  if (out) out->SetText(extension.GetText());
  return K_OK;
}

kresult export_digaudio::AddExtraRows(gui* g) {
  // Cleared before anything can fail, so Layout and Input do not act on a toggle from an earlier
  // build of the rows.
  norm_toggle = nullptr;
  gadget* row = add_row(this, g, "normalizerow");
  auto* t = row ? dynamic_cast<toggle*>(row->CreateChild(g, "toggle", "normtog")) : nullptr;
  if (!t) return K_FAIL;
  t->SetPeer(this);
  norm_toggle = t;
  if (!add_value_row(this, g, "fadeinrow", "FadeIn", "fadein", "fib")) return K_FAIL;
  if (!add_value_row(this, g, "fadeoutrow", "FadeOut", "FadeOut", "fob")) return K_FAIL;
  return K_OK;
}

// State and caption are taken from the Normalize member, not from the toggle, so the member stays
// the one record of the switch.
kresult export_digaudio::Layout(gui* g) {
  object* normalize = GetMember("Normalize");
  auto* t = dynamic_cast<toggle*>(norm_toggle);
  if (normalize && t) {
    const bool on = normalize->GetBool();
    t->SetState(on);
    a_class* c = GetClass();
    kstring caption;
    if (object* text = c ? c->GetText(on ? "normalize_is_on" : "normalize_is_off") : nullptr)
      text->GetMemberString("Text", &caption, "");
    t->SetCaption(caption.GetText());
  }
  return base::Layout(g);
}

object* export_digaudio::Input(object* input) {
  if (input && norm_toggle && input == norm_toggle) {
    // Only the member changes here; the toggle's look follows from it in Layout.
    if (object* normalize = GetMember("Normalize")) normalize->SetBool(!normalize->GetBool());
    Invalidate(GetGui());
    return input;
  }
  return base::Input(input);
}

kresult export_digaudio::DoExport() {
  kstring path;
  digentry* entry = ExportEntry();
  // The mask wants every bit of the audio mode: with the value 6, a mode of 2 or 4 is turned away,
  // while 6 and 7 pass.
  if ((Settings().mode & EXPORTDIG_MODE_AUDIO) != EXPORTDIG_MODE_AUDIO || !entry || !entry->IsType("dig_audio")) {
    ReportResult(false);
    return K_FAIL;
  }
  if (MakeFullPath(&path) != K_OK) {
    ReportResult(false, PathError());
    return K_FAIL;
  }
  audio_range_settings s;
  // A missing time becomes -1 and not 0, since 0 could pass for a real start of the file.
  s.start = entry->GetMemberLong("digstarttime", -1);
  s.end = entry->GetMemberLong("digendtime", -1);
  s.fade_in = GetMemberFloat("FadeIn", 0);
  s.fade_out = GetMemberFloat("FadeOut", 0);
  s.normalize = GetMemberBool("Normalize", false);
  int32_t error = 0;
  const int32_t r = export_audio_range(entry->GetMediaPath(), path.GetText(), s, tell_progress, this, &error);
  if (r == K_BADARG) return K_BADARG;
  ReportResult(r == K_OK, error);
  return r == K_OK ? K_OK : K_FAIL;
}

// The nothrow form turns a failed allocation into a null return instead of an exception.
object* export_digaudio_factory() { return new (std::nothrow) export_digaudio(); }

kresult register_export_digaudio_class() {
  a_class* c = register_class("export_digaudio", "exportdig", export_digaudio_factory);
  if (!c) return K_FAIL;
  // The names must match those that AddExtraRows, Layout and DoExport look up, and the help column
  // is what add_value_row shows as the label. The two texts after the loop are the toggle's
  // captions, chosen in Layout.
  const struct {
    const char* type;
    const char* name;
    const char* help;
  } members[] = {
      {"bool", "Normalize", "normalize"},
      {"float", "FadeIn", "fadein seconds"},
      {"float", "FadeOut", "fadeout seconds"},
  };
  for (const auto& m : members) {
    c->AddProperty(m.type, m.name, 0, nullptr, true, false, false);
    c->SetText(m.name, m.help);
  }
  c->SetText("normalize_is_on", "output will be normalized.");
  c->SetText("normalize_is_off", "volume will be preserved.");
  return K_OK;
}
