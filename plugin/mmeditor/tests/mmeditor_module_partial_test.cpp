// The editor's module in a program without the audio views: a class whose base is missing cannot
// register and leaves its slot empty, and the registrations after it go on. In a program without the
// class viewer the editor's effects page has no class, and the editor's build fails.
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"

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

// An editor without one of its pages is incomplete: the build ends in failure instead of leaving
// the page out.
TEST(MmeditorWithoutTheClassViewer, ThePageWithoutAClassFailsTheBuild) {
  satest::setup();  // graphics, digs, audio and the audio views; not the class viewer
  ASSERT_EQ(find_class("classview"), nullptr);
  ASSERT_NE(register_mmeditor_module(nullptr), nullptr);
  ASSERT_EQ(register_qx7_class(), K_OK);
  ASSERT_EQ(find_class("classview_QX7Effect"), nullptr);  // slot 32: its base is missing
  edtest::attached_app a("testgui", false);
  EXPECT_EQ(a.attached, K_FAIL);
}

}  // namespace
