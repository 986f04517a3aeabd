// exp_etc_fonts: the font folders of a fonts configuration file.
#include "sos/vekpix/exp_etc_fonts.h"

#include "sos/ktext/ktext.h"
#include "sos/vekpix/status.h"
#include "sos/vekpix/textutil.h"

exp_etc_fonts::exp_etc_fonts() : config_path(kDefaultConfigPath) {}
exp_etc_fonts::~exp_etc_fonts() = default;

const char* exp_etc_fonts::GetClassName() const { return "exp_etc_fonts"; }

void exp_etc_fonts::SetConfigPath(const char* path) {
  config_path.SetText(path && *path ? path : kDefaultConfigPath);
}

void exp_etc_fonts::OnElementEnd() {
  if (compare_text(CurrentElement(), "dir") == 0) text_list_add(&folders, text.GetText(), true);
}

int32_t exp_etc_fonts::Load() {
  dynstring xml;
  if (xml.LoadFile(config_path.GetText()) != VX_OK || !xml.HasText()) return VX_FAIL;
  folders.DeleteAll();
  (void)Parse(xml.GetText());
  return folders.GetCount() > 0 ? VX_OK : VX_FAIL;
}
