// The text effects' and the statistics filters' modules in a program without the editor's video effect
// base: they register nothing and answer null, then and on every later call.
#include <gtest/gtest.h>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/effects/base/effect_bases.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

TEST(TextAndStatisticsModulesWithoutTheEditor, TheEntriesAnswerNullAndStaySo) {
  gtest_testgui::register_classes();  // a kernel with the graphical classes only
  ASSERT_EQ(find_class("QX7VideoEffect"), nullptr);
  EXPECT_EQ(mmtext_module_entry(nullptr), nullptr);
  EXPECT_EQ(mmconv2_module_entry(nullptr), nullptr);
  for (const char* name : {"mmtext", "viff_mmt_credits", "mmt_position", "mmconv2", "mmconv_stat_radius",
                           "i_viff_s2a_Y_avg", "viff_keydiff"})
    EXPECT_EQ(find_class(name), nullptr) << name;
  // They ran once: the editor's classes coming later change nothing.
  register_effect_base_classes();
  ASSERT_EQ(register_video_effect_classes(), K_OK);
  EXPECT_EQ(register_mmtext_module(), nullptr);
  EXPECT_EQ(register_mmconv2_module(), nullptr);
  EXPECT_EQ(find_class("mmtext"), nullptr);
  EXPECT_EQ(find_class("mmconv2"), nullptr);
}

}  // namespace
