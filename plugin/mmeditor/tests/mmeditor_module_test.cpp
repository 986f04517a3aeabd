// The editor's module: it registers once, its classes take their slots of the one ordered list, and
// the editor's text table answers by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"

namespace {

int32_t class_count() {
  kernel* k = get_kernel();
  return k ? k->classes.GetCount() : -1;
}

// The place of a class in the kernel's list, which keeps the order of registration.
int32_t registration_place(const char* name) {
  kernel* k = get_kernel();
  int32_t i = 0;
  for (a_class* c : kitems<a_class>(k->classes)) {
    if (std::strcmp(c->GetName(), name) == 0) return i;
    i++;
  }
  return -1;
}

TEST(MmeditorModule, ASecondRegistrationRegistersNothingAndAnswersWithARecord) {
  edtest::setup();
  const int32_t before = class_count();
  a_class* again = register_mmeditor_module(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetName(), "mmeditor");
  EXPECT_EQ(class_count(), before);
  EXPECT_NE(register_mmeditor_module(nullptr), nullptr);
  EXPECT_EQ(class_count(), before);
}

TEST(MmeditorModule, TheClassesRegisterAtTheirSlotsInTheListsOrder) {
  edtest::setup();
  struct slot {
    int32_t number;
    const char* name;
    const char* base;
  };
  // The first class of each slot and its base.
  const slot filled[] = {
      {1, "choice_tweener", "choice"},     {2, "mmdrawtool", "toggle"},          {3, "i_musetime", "gadget"},
      {4, "mmprocess", "object"},          {5, "mmlistab", "viewselect"},        {6, "mmtratab", "viewselect"},
      {7, "mmoptab", "viewselect"},        {8, "mmoptions", "gadget"},           {9, "MMProgress", "gadget"},
      {10, "mmo_export", "mmprocess"},     {11, "trackpanel", "statusbar"},      {12, "mmtracktime", "trackpanel"},
      {13, "veecur", "trackpanel"},        {14, "mmtrack", "viewselect"},        {15, "mmtrackvars", "trackpanel"},
      {16, "mmtvlentry", "trackpanel"},    {17, "mmtravars", "trackpanel"},      {18, "TSTrackExport", "trackpanel"},
      {19, "bananacrop", "trackpanel"},    {20, "mtancestry", "trackpanel"},     {21, "SrcEffDest", "trackpanel"},
      {22, "mmtrackedit", "trackpanel"},   {23, "MMImport", "showaudio"},        {24, "TimevandaProps", "trackpanel"},
      {25, "MMProject", "statusbar"},      {26, "MediaMixer", "timevanda"},      {27, "QX7EffectArgument", "timevanda"},
      {28, "QX7Effect", "timevanda"},      {29, "QX7VideoEffect", "QX7Effect"},  {30, "QX7AudioEffect", "QX7Effect"},
      {31, "QX7TimeEffect", "QX7Effect"},  {32, "classview_QX7Effect", "classview"}, {33, "VEEI", "button"},
      {34, "viewedititem", "gadget"},      {35, "VEES", "gadget"},               {36, "editoritem", "treeitem"},
      {37, "editorview", "treeview"},      {38, "mmeditor", "gadget"},           {39, "vee_mixer", "viewedititem"},
      {40, "vee_effect", "viewedititem"},
  };
  const auto list = mmeditor_registrations();
  ASSERT_EQ(list.size(), 40u);
  ASSERT_EQ(std::size(filled), list.size());
  for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i].slot, static_cast<int32_t>(i) + 1);
  int32_t last_place = -1;
  for (const slot& s : filled) {
    SCOPED_TRACE(s.name);
    const mmeditor_registration& r = list[s.number - 1];
    EXPECT_NE(std::string(r.classes).find(s.name), std::string::npos) << r.classes;
    ASSERT_NE(r.registration, nullptr);
    a_class* c = find_class(s.name);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetParent(), nullptr);
    EXPECT_STREQ(c->GetParent()->GetName(), s.base);
    const int32_t place = registration_place(s.name);
    EXPECT_GT(place, last_place);
    last_place = place;
  }
  // The text effects' value classes come first, from their bases.
  for (const auto& [name, base] : std::vector<std::pair<const char*, const char*>>{
           {"qx7FontName", "string"}, {"qx7TextString", "string"}, {"qx7TextFile", "localfile"}}) {
    a_class* c = find_class(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_STREQ(c->GetParent()->GetName(), base);
    EXPECT_LT(registration_place(name), registration_place("mmdrawtool"));
  }
  // The two strip classes enter exactly their item classes (the mixer's strip replaces the musical
  // time bar's entry for the project root), nothing else.
  EXPECT_EQ(strip_class_table().GetCount(), 2);
  kstring entry;
  ASSERT_EQ(strip_class_table().Get("MediaMixer", &entry), K_OK);
  EXPECT_STREQ(entry.GetText(), "vee_mixer");
  ASSERT_EQ(strip_class_table().Get("QX7Effect", &entry), K_OK);
  EXPECT_STREQ(entry.GetText(), "vee_effect");
  EXPECT_STREQ(find_class("tiff_reverse")->GetParent()->GetName(), "QX7TimeEffect");
}

TEST(MmeditorModule, TheTextTableAnswersByKeyInItsOrder) {
  edtest::setup();
  a_class* c = find_class("mmeditor");
  ASSERT_NE(c, nullptr);
  // Its texts, the project reader's reasons and its translation.
  EXPECT_EQ(c->TextTable().GetCount(), static_cast<int32_t>(kMmeditorTextCount + project_file_texts().size()) + 1);
  EXPECT_STREQ(kMmeditorTexts[0].key, "Open");
  EXPECT_STREQ(kMmeditorTexts[kMmeditorTextCount - 1].key, "TS_FLAG_DARK_OPAQUE");
  // Every text that a page shows word for word, with the key it is entered under.
  const std::pair<const char*, const char*> rows[] = {
      // The editor's messages, its tool row and the project bar.
      {"done", "Request Completed"},
      {"errepeat", "Again!"},
      {"errintrnl", "Internal Error. Please Report."},
      {"errnofilnam", "Error: No Filename was specified."},
      {"errcantopen", "Cannot Open File:"},
      {"errwhilesaving", "Error While Saving"},
      {"errwhileloading", "Error While Loading"},
      {"project", "QX7 Project."},
      {"track", "QX7 Track"},
      {"nuproj", "Create a New Project from Scratch."},
      {"savprojas", "Save Project As: "},
      {"save", "Click to Save Project."},
      {"reloadproj", "Reload Current Project from Disc."},
      {"dragimp", "drag this to import file into project"},
      {"mmgt_opfil", "open media or qx7 file"},
      {"mmgt_refresh", "re-compute video frames and refresh display"},
      {"mmgt_autorefresh", "turn auto-refresh on/off"},
      {"mmgt_playpreview", "play previously created preview file"},
      {"mmgt_saveproject", "save to your *.qx7 project file"},
      {"mmgt_donate", "donate to the qx7 cause"},
      {"musicaltime", "musical time bar on/off"},
      {"shiftdrag", "Use Shift Key for Dragging"},
      {"update", "update/change values"},
      {"var_setmin", "set to minimum value"},
      {"wmv", "wmv"},
      {"Open", "open an existing project file"},
      {"Trackhite", "adjust height of tracks"},
      {"Add2Project", "add selection to project"},
      {"TS_FLAG_FLIP_X", "Flip horizontally before processing"},
      // The options page's search.
      {"search", "Search"},
      // The time bar.
      {"mmts_back", "go backward by entered seconds"},
      {"mmts_set", "go to entered numberof seconds"},
      {"mmts_fore", "go forward by entered seconds"},
      // The musical time bar.
      {"zmark", "mark indicates first bar"},
      {"bpm", "beats per minute"},
      {"bpb", "beats per bar"},
      {"bpp", "bars per part"},
      {"tpb", "ticks per beat"},
      {"snapchoice", "snap to choice"},
      {"muti_back", "backward by selected unit"},
      {"muti_fore", "forward by selected unit"},
      {"snaponoff", "snap on/off"},
      // The variable page and the current-clip panel (whose file chooser is also the project bar's).
      {"var_value", "current value of variable"},
      {"var_change", "change value to apply to variable"},
      {"browse", "use file selection dialog"},
      {"align_botmin", "align envelope bottom to minimum value"},
      {"esc_minmax", "scale envelope between minimum and maximum"},
      {"env_invert", "invert envelope, turn it upside down"},
      {"checker", "display checkered background"},
  };
  for (const auto& [key, text] : rows) {
    EXPECT_STREQ(mmeditor_text(key), text) << key;
    EXPECT_STREQ(mmeditor_source_text(key), text) << key;
  }
  // A key without a text is its own text.
  EXPECT_STREQ(mmeditor_text("no such key"), "no such key");
  EXPECT_STREQ(mmeditor_source_text("no such key"), "no such key");
  // The members the class declares for every editor.
  EXPECT_NE(c->FindDeclaration("Open", true), nullptr);
  EXPECT_NE(c->FindDeclaration("Trackhite", true), nullptr);
}

}  // namespace
