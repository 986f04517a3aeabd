// The pattern module in a program without the editor's video effect base: it registers nothing and
// answers null, then and on every later call.
#include <gtest/gtest.h>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/effects/base/effect_bases.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

TEST(MmvpattWithoutTheEditor, TheEntryAnswersNullAndStaysSo) {
  gtest_testgui::register_classes();  // a kernel with the graphical classes only
  ASSERT_EQ(find_class("QX7VideoEffect"), nullptr);
  EXPECT_EQ(mmvpatt_module_entry(nullptr), nullptr);
  EXPECT_EQ(find_class("mmvpatt"), nullptr);
  EXPECT_EQ(find_class("viff_repv"), nullptr);
  // It ran once: the editor's classes coming later change nothing.
  register_effect_base_classes();
  ASSERT_EQ(register_video_effect_classes(), K_OK);
  EXPECT_EQ(register_mmvpatt_module(), nullptr);
  EXPECT_EQ(find_class("mmvpatt"), nullptr);
}

}  // namespace
