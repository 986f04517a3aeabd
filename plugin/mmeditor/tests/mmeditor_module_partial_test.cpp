// The editor's module in a program without the audio views: a class whose base is missing cannot
// register and leaves its slot empty, and the registrations after it go on.
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/module/mmeditor_module.h"

namespace {

TEST(MmeditorModuleWithoutTheAudioViews, AClassThatCannotRegisterLeavesItsSlotEmpty) {
  gtest_testgui::register_classes();  // the graphical classes, without "showaudio"
  ASSERT_EQ(find_class("showaudio"), nullptr);
  a_class* record = register_mmeditor_module(nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetName(), "editoritem");
  EXPECT_EQ(find_class("MMImport"), nullptr);  // slot 23: its base is missing
  for (const char* later : {"MMProject", "MediaMixer", "editoritem", "editorview", "mmeditor"})
    EXPECT_NE(find_class(later), nullptr) << later;
}

}  // namespace
