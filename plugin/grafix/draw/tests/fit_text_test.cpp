// A line of text fitted to a width: unchanged when it fits, else its paths' folders give way in their
// middle (longest path first), then the whole text's middle; what the text says before and after its
// paths stays, and no UTF-8 character is cut.
#include "plugin/grafix/draw/fit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One pixel a byte: widths are lengths.
int32_t bytes_wide(const std::string& t) { return static_cast<int32_t>(t.size()); }

std::string fit(const std::string& text, int32_t width) { return fit_text_to_width(text, width, bytes_wide); }

TEST(FitText, APathGivesWayInItsMiddleAndTheReasonStays) {
  const struct {
    const char* text;
    int32_t width;
    const char* fitted;
  } cases[] = {
      // Fits: as it is.
      {"open \"/0123456789/name\": why", 28, "open \"/0123456789/name\": why"},
      // The folders' middle gives way; the path's start, its file name and the reason stay.
      {"open \"/0123456789/name\": why", 24, "open \"/0...89/name\": why"},
      {"open \"/0123456789/name\": why", 20, "open \".../name\": why"},
      // A word holding a '/' is a path too.
      {"playing: sound goes to /home/someone/Documents/file.wav", 40, "playing: sound goes to /h...nts/file.wav"},
      // The longest path first; then the next.
      {"\"/aa/bb/x\" onto \"/cccccccccc/dddddddddd/y\"", 30, "\"/aa/bb/x\" onto \"/cc...dddd/y\""},
      {"\"/aa/bb/x\" onto \"/cccccccccc/dddddddddd/y\"", 22, "\"/...b/x\" onto \".../y\""},
      // Without a path (or with every path's folders gone), the whole text's middle.
      {"times beyond 11.6 days were clamped", 20, "times be...e clamped"},
      // Nothing fits: the narrowest form.
      {"abc", 1, "..."},
  };
  for (const auto& c : cases) {
    const std::string got = fit(c.text, c.width);
    EXPECT_EQ(got, c.fitted) << c.text << " in " << c.width;
    if (c.width >= 3) {
      EXPECT_LE(bytes_wide(got), c.width) << c.text;
    }
  }
}

TEST(FitText, EveryWidthGivesAFittingTextThatKeepsTheMessagesEnds) {
  const std::string message =
      "cannot open \"/work/build/test-output/a_rather_long_folder/Documents/notes.txt/out.avi\": not a folder";
  for (int32_t width = 30; width <= static_cast<int32_t>(message.size()); width++) {
    const std::string got = fit(message, width);
    EXPECT_LE(bytes_wide(got), width);
    // While the path can give way, what failed and why stay whole, and so does the file's name.
    if (width >= static_cast<int32_t>(std::string("cannot open \".../out.avi\": not a folder").size())) {
      EXPECT_EQ(got.rfind("cannot open \"/", 0) == 0 || got.rfind("cannot open \"...", 0) == 0, true) << got;
      EXPECT_NE(got.find("/out.avi\": not a folder"), std::string::npos) << got;
    }
  }
}

TEST(FitText, NoCharacterIsCutInTwo) {
  // "é" is two bytes: every cut falls beside it, never inside.
  const std::string text = "\"/ééééééééééééééééééé/é.avi\": é";
  for (int32_t width = 8; width < static_cast<int32_t>(text.size()); width++) {
    const std::string got = fit(text, width);
    for (size_t i = 0; i < got.size(); i++) {
      const auto c = static_cast<unsigned char>(got[i]);
      if (c == 0xC3) {
        ASSERT_LT(i + 1, got.size()) << got;
        EXPECT_EQ(static_cast<unsigned char>(got[i + 1]), 0xA9) << got;
      } else if (c == 0xA9) {
        EXPECT_TRUE(i > 0 && static_cast<unsigned char>(got[i - 1]) == 0xC3) << got;
      }
    }
  }
}

}  // namespace
