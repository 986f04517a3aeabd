// Missing media: collected from the project tree and put into words.
#include "plugin/mmeditor/project/missing_media.h"

#include <algorithm>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/kstring.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "sos/ktext/kpath.h"

namespace {

// Walks the project tree down from an item, gathers the names of the media its items miss, and
// turns that list into one line of text. The wording comes from this table: it is entered on a
// class record first and looked up later on "editorview", so that record has to hold it by then,
// or the bare keys are shown.
constexpr mmeditor_text_entry kTexts[] = {
    {"missing_files", "missing media files"},
    {"file_missing", "file missing:"},
};

// Depth first, an item before its children; the start item has depth 0 and the limit ends the
// recursion.
void collect(editoritem* item, std::vector<std::string>* files, int32_t depth) {
  if (!item || depth > TS_MAX_TREE_DEPTH) return;
  if (item->IsMediaMissing()) {
    kstring file;
    if (timevanda* obj = item->GetItemObject()) obj->GetMemberString("digfilename", &file, "");
    // A name left blank by the trim is not listed, but the children are still visited.
    file.Trim();
    // The picture's clip and the sound's clip of one file name it twice: it is said once.
    if (file.HasText() && std::find(files->begin(), files->end(), file.GetText()) == files->end())
      files->emplace_back(file.GetText());
  }
  std::vector<editoritem*> children;
  if (item->GetChildItems(&children) == K_OK)
    for (editoritem* child : children) collect(child, files, depth + 1);
}

}  // namespace

kresult enter_missing_media_texts(a_class* record) { return enter_class_texts(record, kTexts); }

const char* missing_file_text() { return class_text(find_class("editorview"), "file_missing"); }

void collect_missing_media(editoritem* item, std::vector<std::string>* files) {
  if (files) collect(item, files, 0);
}

void missing_media_message(const std::vector<std::string>& files, bool base_names, kstring* out) {
  out->Clear();
  if (files.empty()) return;
  out->SetText(class_text(find_class("editorview"), "missing_files"));
  out->Append(" (");
  out->AppendInt64(static_cast<int64_t>(files.size()));
  out->Append("): ");
  // Four files a, b, c and d give: missing media files (4): "a", "b", "c", ...
  for (size_t i = 0; i < files.size() && i < kMissingNamesShown; i++) {
    if (i > 0) out->Append(", ");
    out->Append("\"");
    out->Append(base_names ? base_name_of(files[i].c_str()) : files[i].c_str());
    out->Append("\"");
  }
  if (files.size() > kMissingNamesShown) out->Append(", ...");
}
