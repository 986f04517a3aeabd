// exp_etc_fonts: the font folders of a fonts configuration file.
#include "sos/vekpix/exp_etc_fonts.h"

#include <new>

#include "sos/ktext/ktext.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/textutil.h"

exp_etc_fonts::exp_etc_fonts() : config_path(kDefaultConfigPath) {}
exp_etc_fonts::~exp_etc_fonts() = default;

const char* exp_etc_fonts::GetClassName() const { return "exp_etc_fonts"; }

void exp_etc_fonts::SetConfigPath(const char* path) {
  config_path.SetText(path && *path ? path : kDefaultConfigPath);
}

void exp_etc_fonts::OnElementStart(const char** attributes) {
  if (compare_text(CurrentElement(), "dir") != 0) return;
  dir_prefix.Clear();
  for (const char** a = attributes; a && a[0] && a[1]; a += 2)
    if (compare_text(a[0], "prefix") == 0) dir_prefix.SetText(a[1]);
}

void exp_etc_fonts::OnElementEnd() {
  if (compare_text(CurrentElement(), "dir") != 0) return;
  const uint64_t before = folders.GetCount();
  text_list_add(&folders, text.GetText(), true);
  if (folders.GetCount() > before) {
    auto* prefix = new (std::nothrow) dynstring();
    if (prefix && prefix->SetText(dir_prefix.GetText()) != VX_OK) {
      delete prefix;
      prefix = nullptr;
    }
    if (!prefix || prefixes.PushOrDelete(prefix) != VX_OK) {
      // Without room for the prefix the folder is left out, so the two lists stay in step.
      folders.Delete(folders.At(folders.GetCount() - 1));
    }
  }
  dir_prefix.Clear();
}

kresult exp_etc_fonts::Load() {
  dynstring xml;
  if (xml.LoadFile(config_path.GetText()) != VX_OK || !xml.HasText()) return VX_FAIL;
  folders.DeleteAll();
  prefixes.DeleteAll();
  (void)Parse(xml.GetText());  // what parsed names folders; none at all is the failure below
  return folders.GetCount() > 0 ? VX_OK : VX_FAIL;
}
