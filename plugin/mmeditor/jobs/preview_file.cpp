// The export preview file.
#include "plugin/mmeditor/jobs/preview_file.h"

#include "kernel/k_options.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

kresult preview_path(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  kstring folder;
  if (kernel_info_text(13, &folder) != K_OK || !folder.HasText()) return K_FAIL;
  folder.AppendCharUnlessLast('/');
  folder.Append("vek/preview/");
  if (ensure_directory_path(folder.GetText()) != VX_OK) return K_FAIL;
  out->SetText(folder.GetText());
  out->Append("qx7_preview.avi");
  return K_OK;
}

kresult play_preview_file() {
  kstring path;
  if (preview_path(&path) != K_OK) return K_FAIL;
  // The opener takes only an existing regular file; whatever it answers once started, the call has
  // done its part.
  return open_file_with_shell(path.GetText()) == SHELL_NO_OPENER ? K_NOTFOUND : K_OK;
}
