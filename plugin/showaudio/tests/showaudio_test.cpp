// showaudio: registration, the parts, opening files, the transport's enabled state, keys, selections
// and digs through the test back-end.
#include "plugin/showaudio/i_showaudio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/grafix/i_objectview.h"
#include "plugin/grafix/i_slider.h"
#include "plugin/grafix/i_stringbox.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

using satest::player_screen;

TEST(ShowAudio, ModuleRegistersItsClassesInOrder) {
  satest::setup();
  a_class* c = showaudio_module_init(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetName(), "showaudio");
  EXPECT_EQ(showaudio_module_init(nullptr), c);
  EXPECT_TRUE(c->DerivesFrom("showdocument"));
  for (const char* v : {"av_events", "av_video", "av_openfile", "av_export", "av_picturedigs", "av_kelvano",
                        "av_vekout", "av_audio"}) {
    a_class* vc = find_class(v);
    ASSERT_NE(vc, nullptr) << v;
    EXPECT_TRUE(vc->DerivesFrom("audiovisualization")) << v;
  }
  ASSERT_NE(find_class("choice_audiodevice"), nullptr);
  EXPECT_TRUE(find_class("choice_audiodevice")->DerivesFrom("choice"));
  ASSERT_NE(find_class("dig_audio"), nullptr);
  kobjlist views;
  ASSERT_EQ(find_document_views("document_audio", &views), K_OK);
  bool found = false;
  for (kstring* s : kitems<kstring>(views)) found = found || std::string(s->GetText()) == "showaudio";
  EXPECT_TRUE(found);
  for (const char* m : {"AudioPeek", "ViewSelect", "Toolbar", "Device", "PlayPause", "Stop", "Beginning", "End",
                        "Exit", "Dig", "NextDig", "SelectBeginning", "SelectEnd", "Timebar", "Position", "TimeLine",
                        "Duration", "Statusbar", "Filename", "Filesize", "Status"})
    EXPECT_NE(c->FindDeclaration(m, true), nullptr) << m;
  kstring help;
  ASSERT_EQ(c->GetText("Undig")->GetMemberString("Text", &help, ""), K_OK);
  EXPECT_STREQ(help.GetText(), "no-mo-dig-this");
  ASSERT_EQ(c->GetText("Stop")->GetMemberString("Text", &help, ""), K_OK);
  EXPECT_STREQ(help.GetText(), "stop that noise!");
}

TEST(ShowAudio, AttachBuildsTheViewsAndStartsTwoWorkers) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  EXPECT_EQ(ps.p->ViewCount(), 5);  // open-file, main, video, picture digs, export
  ASSERT_NE(ps.p->GetMainView(), nullptr);
  EXPECT_STREQ(ps.p->GetMainView()->GetClass()->GetName(), "audiovisualization");
  EXPECT_EQ(ps.p->GetShownView(), ps.p->GetMainView());
  ASSERT_NE(ps.p->GetTimeLine(), nullptr);
  EXPECT_EQ(ps.p->GetTimeLine()->GetHorizontalTotal(), 0);  // no file: duration 0
  ASSERT_NE(ps.p->GetDeviceChooser(), nullptr);
  EXPECT_NE(ps.p->GetDeviceChooser()->GetCurrentDevice(), nullptr);
  // Attaching again stops the workers first and starts two new ones.
  ASSERT_EQ(ps.p->OnAttach(ps.s.g), K_OK);
  EXPECT_EQ(ps.p->ThreadCount(), 2);
}

}  // namespace
