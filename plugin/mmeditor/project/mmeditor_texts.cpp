// The editor's text table and its lookups.
#include "plugin/mmeditor/project/mmeditor_texts.h"

#include <map>
#include <mutex>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/specialfolders.h"

// Holds the editor's wording as key and text pairs, enters such pairs on class records, and finds
// them again by key. Entering comes first: a lookup that finds no text answers with the key itself
// and may remember that answer. Both lookups share one cache under one lock, which also keeps the
// returned pointers valid after the call. The array bound has to follow the number of rows: a row
// too many does not compile, and a row too few leaves an empty entry at the end that is still
// entered.
const mmeditor_text_entry kMmeditorTexts[kMmeditorTextCount] = {
    {"Open", "open an existing project file"},
    {"Trackhite", "adjust height of tracks"},
    {"Add2Project", "add selection to project"},
    {"na", "not available"},
    {"dims", "frame size"},
    {"width", "width in pixels"},
    {"height", "height in pixels"},
    {"maxwidth", "use the largest width"},
    {"maxheight", "use the largest height"},
    {"maxhalf", "use half of the largest size"},
    {"vqual", "video quality"},
    {"fps", "frames per second"},
    {"channels", "number of audio channels"},
    {"expaud", "export audio"},
    {"expvid", "export video"},
    {"expfnam", "export file name"},
    {"amastnam", "audio master file name"},
    {"tracklabel", "track label"},
    {"trackfilename", "track file name"},
    {"tracktimes", "track times"},
    {"trackpos", "track position"},
    {"tracklen", "track length"},
    {"checker", "display checkered background"},
    {"destlocksize", "keep the destination's aspect ratio"},
    {"update", "update/change values"},
    {"sad", "source, effects and destination"},
    {"dragimp", "drag this to import file into project"},
    {"rtop", "move to the top"},
    {"rup", "move up"},
    {"rdown", "move down"},
    {"rbottom", "move to the bottom"},
    {"tcut", "cut track"},
    {"tcopy", "copy track"},
    {"tpaste", "paste track"},
    {"search", "Search"},
    {"export", "export track"},
    {"done", "Request Completed"},
    {"project", "QX7 Project."},
    {"track", "QX7 Track"},
    {"start", "start time"},
    {"end", "end time"},
    {"duration", "duration"},
    {"errnofilnam", "Error: No Filename was specified."},
    {"errepeat", "Again!"},
    {"errintrnl", "Internal Error. Please Report."},
    {"errcantopen", "Cannot Open File:"},
    {"errwhilesaving", "Error While Saving"},
    {"errwhileloading", "Error While Loading"},
    {"shiftdrag", "Use Shift Key for Dragging"},
    {"nuproj", "Create a New Project from Scratch."},
    {"savprojas", "Save Project As: "},
    {"save", "Click to Save Project."},
    {"reloadproj", "Reload Current Project from Disc."},
    {"var_value", "current value of variable"},
    {"var_change", "change value to apply to variable"},
    {"var_next", "next variable"},
    {"var_prev", "previous variable"},
    {"var_setmin", "set to minimum value"},
    {"var_setmax", "set to maximum value"},
    {"var_adjup", "adjust value up"},
    {"var_adjdown", "adjust value down"},
    {"var_setdft", "set to default value"},
    {"var_keyprev", "go to the previous key"},
    {"var_keynext", "go to the next key"},
    {"var_keyadd", "add a key at the current time"},
    {"var_keydel", "delete the key at the current time"},
    {"var_cut", "cut keys"},
    {"var_copy", "copy keys"},
    {"var_paste", "paste keys"},
    {"env_cut", "cut the envelope"},
    {"env_copy", "copy the envelope"},
    {"env_copy_left", "copy the envelope to the left"},
    {"env_copy_rite", "copy the envelope to the right"},
    {"env_paste", "paste the envelope"},
    {"env_kfps", "keys per second of the envelope"},
    {"esc_minmax", "scale envelope between minimum and maximum"},
    {"esc_mindft", "scale envelope between minimum and default"},
    {"esc_dftmax", "scale envelope between default and maximum"},
    {"env_invert", "invert envelope, turn it upside down"},
    {"use_audio", "use the audio"},
    {"use_video", "use the video"},
    {"align_botmin", "align envelope bottom to minimum value"},
    {"align_botdft", "align envelope bottom to default value"},
    {"align_topdft", "align envelope top to default value"},
    {"align_topmax", "align envelope top to maximum value"},
    {"mmgt_qx7net", "help pages on the qx7 web site"},
    {"mmgt_opfil", "open media or qx7 file"},
    {"mmgt_refresh", "re-compute video frames and refresh display"},
    {"mmgt_autorefresh", "turn auto-refresh on/off"},
    {"mmgt_playpreview", "play previously created preview file"},
    {"mmgt_saveproject", "save to your *.qx7 project file"},
    {"mmgt_donate", "donate to the qx7 cause"},
    {"browse", "use file selection dialog"},
    {"mmts_back", "go backward by entered seconds"},
    {"mmts_set", "go to entered numberof seconds"},
    {"mmts_fore", "go forward by entered seconds"},
    {"musicaltime", "musical time bar on/off"},
    {"zmark", "mark indicates first bar"},
    {"bpb", "beats per bar"},
    {"bpm", "beats per minute"},
    {"bpp", "bars per part"},
    {"tpb", "ticks per beat"},
    {"beat", "beat"},
    {"bar", "bar"},
    {"part", "part"},
    {"tick", "tick"},
    {"snapchoice", "snap to choice"},
    {"snaponoff", "snap on/off"},
    {"muti_back", "backward by selected unit"},
    {"muti_fore", "forward by selected unit"},
    {"normalize", "normalize"},
    {"fromstart", "from the start"},
    {"wmv", "wmv"},
    {"TS_FLAG_FLIP_X", "Flip horizontally before processing"},
    {"TS_FLAG_FLIP_Y", "Flip vertically before processing"},
    {"TS_FLAG_MAXIMUM_A_IN", "Make the source opaque before processing"},
    {"TS_FLAG_MINIMUM_A_IN", "Make the source transparent before processing"},
    {"TS_FLAG_REVERSE_A_IN", "Invert the source's alpha before processing"},
    {"TS_FLAG_UNLACE_A_IN", "Deinterlace before processing"},
    {"TS_FLAG_DRAW_UNDER", "Draw under the parent's picture"},
    {"TS_FLAG_MT_ABSOLUTE", "Musical time counts from the project's start"},
    {"TS_FLAG_LIGHT_OPAQUE", "Make light colours opaque"},
    {"TS_FLAG_DARK_OPAQUE", "Make dark colours opaque"},
};

// Stops at the first entry the record refuses and returns that code; the entries before it stay
// set, so a failure can leave the record partly filled. An empty span gives K_OK.
kresult enter_class_texts(a_class* record, std::span<const mmeditor_text_entry> texts) {
  if (!record) return K_BADARG;
  for (const mmeditor_text_entry& e : texts)
    if (const kresult r = record->SetText(e.key, e.text); r != K_OK) return r;
  return K_OK;
}

kresult enter_mmeditor_texts(a_class* record) { return enter_class_texts(record, kMmeditorTexts); }

namespace {

// Looked-up texts by language and key; entries are never removed, so their texts stay put.
struct text_cache {
  // Held for the whole of a lookup, from the search to the insert, so two threads cannot both miss
  // and then insert the same id.
  std::mutex lock;
  // Callers keep c_str() pointers into these strings after the lock is released. A std::map does
  // not move its nodes when others are inserted; a container that relocates its elements would
  // leave those pointers dangling, and so would changing or erasing an entry.
  std::map<std::string, std::string> texts;
};

// A function-local static is built on the first call, and the language makes that thread-safe, so
// a lookup made while other statics are still being initialised finds a working cache.
text_cache& cache() {
  static text_cache c;
  return c;
}

}  // namespace

// Does not return null: a null or empty key gives "", a null record gives the key. In that last
// case the result is the caller's own pointer and lives only as long as the caller's string;
// otherwise it points into the cache and stays valid.
const char* class_text(a_class* record, const char* key) {
  if (!key || !*key) return "";
  if (!record) return key;
  // The id is class name, language and key, parted by line breaks so that neighbouring parts
  // cannot run together. With the language in it, a change of the user's language leads to a new
  // entry instead of the text found for the earlier one.
  const std::string id = std::string(record->GetName()) + '\n' + user_language_code() + '\n' + key;
  text_cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  if (auto it = c.texts.find(id); it != c.texts.end()) return it->second.c_str();
  // The class's text object is shared by every lookup of the class: read it at once, under the lock.
  std::string found;
  // "Text" is tried before "String"; a member that is there but empty counts as not found, so the
  // next choice gets its turn.
  if (object* t = record->GetText(key)) {
    kstring text;
    if (t->GetMemberString("Text", &text, "") == K_OK && text.HasText()) found = text.GetText();
    else if (t->GetMemberString("String", &text, "") == K_OK && text.HasText()) found = text.GetText();
  }
  // The key stands in for a text that was not found and is cached like one. A text entered on the
  // record after this lookup is therefore not seen under the same id.
  if (found.empty()) found = key;
  // The find above missed and the lock is still held, so this inserts and returns the new entry's
  // string.
  return c.texts.emplace(id, found).first->second.c_str();
}

const char* mmeditor_text(const char* key) {
  if (!key) return "";
  a_class* record = find_class("mmeditor");
  if (!record) return key;
  return class_text(record, key);
}

// Reads the record's text table directly, without the language or the text object class_text uses.
// The key's case does not matter: "TS_FLAG_FLIP_X" is looked up as "ts_flag_flip_x".
const char* mmeditor_source_text(const char* key) {
  if (!key) return "";
  a_class* record = find_class("mmeditor");
  if (!record) return key;
  // The table's keys are entered lower-cased.
  std::string lower(key);
  // Changes the letters A to Z only, whatever the locale; digits, underscores and other bytes stay
  // as they are.
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Nothing stands before the line break, where the ids of class_text have the class name, so the
  // two kinds of entry stay apart in the shared map: "\nopen" here, "mmeditor", language and
  // "Open" there.
  const std::string id = "\n" + lower;
  text_cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  if (auto it = c.texts.find(id); it != c.texts.end()) return it->second.c_str();
  kstring text;
  // A miss returns the caller's key in its original spelling and is not cached, so a text entered
  // later is still found.
  if (record->TextTable().Get(lower.c_str(), &text) != K_OK || !text.HasText()) return key;
  return c.texts.emplace(id, text.GetText()).first->second.c_str();
}
