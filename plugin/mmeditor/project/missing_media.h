// Missing media: the files a project's clips name that were found neither where the project says nor
// below the project's folder. Such a clip shows and sounds nothing; the editor says so wherever the user
// meets it: when the project loads, on the clip's strip and properties page, and before and after an
// export or preview of it. The texts are the project tree's ("editorview").
#pragma once
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"

class a_class;
class editoritem;
class kstring;

// How many names a message about missing media lists before it ends with ", ...".
constexpr size_t kMissingNamesShown = 3;

// The texts of missing media on the class record: K_OK, or the first failing entry's code.
kresult enter_missing_media_texts(a_class* record);
// The text a clip whose file is missing shows before the file's name ("file missing:").
const char* missing_file_text();

// The files the item and the items below it name and miss, each once, in the tree's order.
void collect_missing_media(editoritem* item, std::vector<std::string>* files);
// "missing media files (N): " and the first kMissingNamesShown names, each in double quotes, separated by
// ", ", then ", ..." when there are more: with base names only when base_names is set. Empty for none.
void missing_media_message(const std::vector<std::string>& files, bool base_names, kstring* out);
