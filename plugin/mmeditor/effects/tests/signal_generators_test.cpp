// The signal generators: the time code's text and mask, the font fallbacks, the text line, the gradient
// line and its tools, the frame of its own (through the image size cap) composited like a clip.
#include <filesystem>
#include <string>

#include "kernel/a_ref.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/generator_fixture.h"
#include "sos/vekpix/calendartime.h"
#include "sos/vekpix/imagesize.h"

namespace {

using fxtest::picture_project;
using fxtest::setup;

using fxtest::generator;
using fxtest::reference_text;
using fxtest::transparent;

TEST(TimeCode, FormatsHoursBeyondADayAndTruncatesNegativeTimesTowardZero) {
  const struct {
    ticks t;
    const char* text;
  } rows[] = {
      {3723456789, "1:02:03:456"},
      {INT64_C(360000000000), "100:00:00:000"},
      {999, "0:00:00:000"},
      {-3723456789, "-1:-2:-3:-456"},
      {-1000, "0:00:00:-01"},
  };
  for (const auto& r : rows) {
    char out[64];
    EXPECT_EQ(format_time_code(r.t, out, sizeof out), std::string(r.text).size()) << r.t;
    EXPECT_STREQ(out, r.text) << r.t;
  }
  char small[4];
  EXPECT_EQ(format_time_code(3723456789, small, sizeof small), 11u);  // cut, still ended
  EXPECT_STREQ(small, "1:0");
}

TEST(TimeCode, DrawsTheContentTimeCentredWithItsAlphaFollowingTheBrightness) {
  generator tc("viff_sgtx_digitime", 200, 60);
  tc.text("qx7FontName", "internal");
  tc.pp.set("sgtx_fontsize", 20);
  pixelimage* out = tc.render(3456789);
  ASSERT_NE(out, nullptr);
  auto* text = dynamic_cast<viff_sg_text*>(tc.g);
  ASSERT_NE(text->SelectedFont(), nullptr);
  pixelimage want;
  reference_text(&want, 200, 60, text->SelectedFont(), "0:00:03:456", 100, 30, 0);
  EXPECT_EQ(fxtest::bytes_of(out), fxtest::bytes_of(&want));
  EXPECT_FALSE(transparent(out));
  // The mask: red and blue 0, alpha the drawn brightness (which is green's for white text).
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 200; c++) {
      const argb p = out->Row(r)[c];
      ASSERT_EQ(p & 0x00FF00FFu, 0u);
      ASSERT_EQ(p >> 24, p >> 8 & 0xFF);
    }
}

TEST(TimeCode, FramesBelowEightPixelsStayTransparent) {
  generator tc("viff_sgtx_digitime", 7, 40);
  // The bitmap refuses the frame: nothing is drawn, nothing fails.
  pixelimage* out = tc.g->RenderVideoFrame(nullptr, 0, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width, 7);
  EXPECT_TRUE(transparent(out));
}

TEST(TextFont, ANameNoFontMatchesFallsBackToPelquinDefaultThenInternalAtTheSameSize) {
  generator tc("viff_sgtx_digitime", 64, 32);
  auto* text = dynamic_cast<viff_sg_text*>(tc.g);
  tc.pp.set("sgtx_fontsize", 17);
  // A name is a face, never a file: a path to a font file selects nothing of its own.
  for (const char* name : {"  No Such Face  ", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
    tc.text("qx7FontName", name);
    if (!get_cached_font("pelquin_default", 17, 0.5, 0, 0)) {
      ASSERT_EQ(text->SelectTextFont(0), K_OK) << name;
      EXPECT_STREQ(text->SelectedFont()->GetName(), "internal") << name;
      EXPECT_EQ(text->SelectedFont()->size, 17) << name;
    }
  }
  // The FreeType module maps "pelquin_default" to the DejaVu Sans file fontconfig knows.
  testing::internal::CaptureStdout();
  ASSERT_NE(register_ftfont_module(), nullptr);
  testing::internal::GetCapturedStdout();
  kstring file;
  if (find_ftfont_file("pelquin_default", &file) != K_OK) GTEST_SKIP() << "fontconfig knows no DejaVu Sans";
  EXPECT_NE(std::string(file.GetText()).find("DejaVu"), std::string::npos) << file.GetText();
  for (const char* name : {"No Such Face", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
    tc.text("qx7FontName", name);
    ASSERT_EQ(text->SelectTextFont(0), K_OK) << name;
    EXPECT_STREQ(text->SelectedFont()->GetName(), "pelquin_default") << name;
    EXPECT_NE(dynamic_cast<ftfont*>(text->SelectedFont()), nullptr) << name;
    EXPECT_EQ(text->SelectedFont()->size, 17) << name;
  }
  // An installed face is itself; the same request again keeps the same font.
  tc.text("qx7FontName", "internal");
  ASSERT_EQ(text->SelectTextFont(0), K_OK);
  font* first = text->SelectedFont();
  EXPECT_STREQ(first->GetName(), "internal");
  ASSERT_EQ(text->SelectTextFont(0), K_OK);
  EXPECT_EQ(text->SelectedFont(), first);
}

TEST(TextLine, DrawsTheTrimmedTextAndNothingForAnEmptyOne) {
  generator line("viff_sgtx_string", 160, 40);
  line.text("qx7FontName", "internal");
  line.text("qx7TextString", "  Hello \r\n");
  pixelimage* out = line.render();
  ASSERT_NE(out, nullptr);
  pixelimage want;
  reference_text(&want, 160, 40, dynamic_cast<viff_sg_text*>(line.g)->SelectedFont(), "Hello", 80, 20, 0);
  EXPECT_EQ(fxtest::bytes_of(out), fxtest::bytes_of(&want));
  line.text("qx7TextString", " \t ");
  out = line.render();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(transparent(out));
}

TEST(TextGenerators, AFontItemDroppedKeysTheFontName) {
  generator tc("viff_sgtx_string", 32, 16);
  a_ref item(A_REF_HERE);
  ASSERT_EQ(item.Construct("fontitem", "face", 0, A_REF_HERE), K_OK);
  auto* f = dynamic_cast<fontitem*>(item.member);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->SetFace("internal"), K_OK);
  EXPECT_EQ(tc.g->AcceptDrop(0, f), K_OK);
  EXPECT_EQ(tc.g->AcceptDrop(0, tc.g), K_FAIL);
  EXPECT_EQ(tc.g->HandleTool(2000000, f), K_OK);
  kstring name;
  ASSERT_EQ(tc.g->GetTextAt(tc.g->ToContentTime(2000000), "qx7FontName", &name), K_OK);
  EXPECT_STREQ(name.GetText(), "internal");
}

TEST(Generators, TheFrameGoesThroughTheImageSizeCapAndIsCompositedLikeAClip) {
  generator line("viff_sggr_line", 40, 30);
  ASSERT_EQ(line.g->SetColourKeys("from", 0, 0xFFFF0000u), K_OK);
  // P0 = P1: the whole frame is the "from" colour.
  pixelimage* out = line.render();
  ASSERT_NE(out, nullptr);
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 40; c++) ASSERT_EQ(out->Row(r)[c], 0xFFFF0000u) << c << "," << r;
  // The clip composites it like a clip: red where it lies.
  pixelimage* clip = line.pp.render();
  ASSERT_NE(clip, nullptr);
  EXPECT_GE(clip->Row(12)[16] >> 16 & 0xFF, 0xFEu);  // weighed by 255 and shifted by 8
  EXPECT_EQ(clip->Row(12)[16] & 0xFFFFu, 0u);
  // A size from a project above the cap draws nothing and leaves the clip's frame as it was.
  for (int32_t w : {static_cast<int32_t>(max_image_side) + 1, INT32_MAX}) {
    ASSERT_EQ(line.g->SetMemberInt("Width", w), K_OK);
    EXPECT_EQ(line.g->RenderVideoFrame(nullptr, 0, nullptr, nullptr), nullptr) << w;
    clip = line.pp.render();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(fxtest::bytes_of(clip), fxtest::bytes_of(&line.pp.picture)) << w;
  }
}

TEST(GradientLine, BlendsBetweenTheLinesThroughP0AndP1) {
  generator grad("viff_sggr_line", 64, 16);
  const argb a = 0x80FF0000u, b = 0xFF0000FFu;
  ASSERT_EQ(grad.g->SetColourKeys("from", 0, a), K_OK);
  ASSERT_EQ(grad.g->SetColourKeys("to", 0, b), K_OK);
  grad.pp.set("VEPoint0X", 10);
  grad.pp.set("VEPoint0Y", 8);
  grad.pp.set("VEPoint1X", 50);
  grad.pp.set("VEPoint1Y", 8);
  pixelimage* out = grad.render();
  ASSERT_NE(out, nullptr);
  auto blend = [&](int x) {
    const double h = 40.001, d0 = x - 10, d1 = 50 - x;
    argb p = 0;
    for (int s = 0; s < 32; s += 8)
      p |= static_cast<argb>(static_cast<int>(((a >> s & 0xFF) * d1 + (b >> s & 0xFF) * d0) / h)) << s;
    return p;
  };
  for (int y : {0, 8, 15}) {
    EXPECT_EQ(out->Row(y)[0], a);
    EXPECT_EQ(out->Row(y)[10], blend(10));
    EXPECT_EQ(out->Row(y)[30], blend(30));
    EXPECT_EQ(out->Row(y)[49], blend(49));
    EXPECT_EQ(out->Row(y)[50], blend(50));  // d0 + d1 = 40 is below 40.001
    EXPECT_EQ(out->Row(y)[51], b);
    EXPECT_EQ(out->Row(y)[63], b);
  }
}

TEST(GradientLine, TheToolsKeyTheLineAndOpaqueColours) {
  fxtest::chooser_setup s;
  generator grad("viff_sggr_line", 64, 48);
  auto* line = dynamic_cast<viff_sggr_line*>(grad.g);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(grad.render(), nullptr);
  ASSERT_EQ(line->HandleTool(0, s.panel), K_OK);
  ASSERT_TRUE(line->own_tools[0] && line->own_tools[1] && line->own_tools[2]);
  // The generator takes none of the base's crop tools, and shows its listed variables.
  for (const std::string& asked : s.panel->asked) EXPECT_EQ(asked.rfind("viff_sggr_line_", 0), 0u) << asked;
  EXPECT_EQ(s.panel->shown.size(), 12u);
  // The chooser's alpha (0 here) is not taken: the colour is keyed opaque.
  s.screen.g->colour_answers = {0x00102030u};
  EXPECT_EQ(line->HandleTool(0, s.button(line->own_tools[1])), K_OK);
  argb from = 0;
  line->GetColourAt(&from, "from", 0);
  EXPECT_EQ(from, 0xFF102030u);
  EXPECT_EQ(s.panel->refreshes, 1);
  // A cancel keys nothing and still answers 0.
  s.screen.g->colour_answers.clear();
  EXPECT_EQ(line->HandleTool(0, s.button(line->own_tools[2])), K_OK);
  argb to = 1;
  line->GetColourAt(&to, "to", 0);
  EXPECT_EQ(to, 0u);
  // The line tool keys both points from the drag.
  fxtest::drag_screen d;
  d.drag(line->own_tools[0], 4, 6, 30, 20);
  EXPECT_EQ(line->HandleTool(0, line->own_tools[0]), K_OK);
  EXPECT_EQ(line->GetValueAt(0, "VEPoint0X"), 4);
  EXPECT_EQ(line->GetValueAt(0, "VEPoint0Y"), 6);
  EXPECT_EQ(line->GetValueAt(0, "VEPoint1X"), 30);
  EXPECT_EQ(line->GetValueAt(0, "VEPoint1Y"), 20);
  EXPECT_EQ(line->HandleTool(0, nullptr), K_FAIL);
}

}  // namespace
