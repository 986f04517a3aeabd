// The scrolling text effects: credits and ticker laid out from the selected font's height, the file
// read safely (regular files only, non-blocking, capped, relative names in the project's folder, UTF-8),
// read again only when it changes, and the pictures of the lines kept while they are on screen.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/effects/signalgen/text_file.h"
#include "plugin/mmeditor/effects/tests/generator_fixture.h"
#include "tests/support/testsupport.h"

namespace {

using fxtest::generator;
using fxtest::transparent;
namespace fs = std::filesystem;

std::string dir() { return qx7test::output_dir("scrolling_text"); }

std::string text_file_at(const std::string& name, const std::string& bytes) {
  const std::string path = dir() + "/" + name;
  EXPECT_TRUE(qx7test::write_file(path, bytes));
  return path;
}

// A credits or ticker effect of w × h over a file, in the stroke font at size 20.
struct scroller : generator {
  viff_sg_text* m = nullptr;
  fx::text_lines* lines = nullptr;  // the effect's lines, kept from frame to frame
  scroller(const char* name, int w, int h, const std::string& path) : generator(name, w, h) {
    m = dynamic_cast<viff_sg_text*>(g);
    EXPECT_NE(m, nullptr);
    if (auto* c = dynamic_cast<viff_mmt_credits*>(g)) lines = &c->Scratch().lines;
    if (auto* t = dynamic_cast<viff_mmt_ticker*>(g)) lines = &t->Scratch().lines;
    EXPECT_NE(lines, nullptr);
    text("qx7FontName", "internal");
    pp.set("sgtx_fontsize", 20);
    text("qx7TextFile", path);
  }
  font* selected() { return m->SelectedFont(); }
};

// The expected picture, made the way the effects make theirs: the frame is cleared to transparent
// black, and each line is drawn on its own (white, its alpha from the brightness) and copied in at its
// place.
struct placed {
  std::string text;
  int x, y;
};
void compose(pixelimage* want, int w, int h, font* f, const std::vector<placed>& lines) {
  ASSERT_EQ(want->Allocate(w, h), VX_OK);
  const argb clear = black_alpha(0);
  want->Fill(&clear);
  for (const placed& l : lines) {
    pixelimage one;
    fxtest::reference_text(&one, f->TextWidth(l.text.c_str()), f->GetHeight(), f, l.text.c_str(), 0, 0,
                           TEXT_LEFT | TEXT_TOP);
    const intpoint at(l.x, l.y);
    one.PasteInto(want, &at);
  }
}

TEST(Credits, LinesFollowTheExampleFromTheFontsHeightInEachAlignmentAndEmptyLinesTakeTheirPlace) {
  const std::vector<std::vector<std::string>> files = {{"One", "Two", "Three"}, {"First", "", "Third"}};
  for (const auto& lines : files) {
    std::string bytes;
    for (const std::string& l : lines) bytes += "  " + l + " \r\n";
    const std::string path = text_file_at("credits3.txt", bytes);
    for (double a : {-1.0, 0.0, 1.0}) {
      scroller s("viff_mmt_credits", 120, 100, path);
      s.pp.set("mmt_space", 0.5);
      s.pp.set("mmt_position", 0.5);
      s.pp.set("qx7_text_align", a);
      pixelimage* out = s.render();
      ASSERT_NE(out, nullptr);
      font* f = s.selected();
      ASSERT_NE(f, nullptr);
      const int h = f->GetHeight(), gap = static_cast<int>(h * 0.5);
      const int F = -(gap * 2 + 3 * h);
      int y = static_cast<int>(100 + (F - 100) * 0.5);
      if (h == 20) {
        EXPECT_EQ(y, 10);  // the example: lines at 10, 40 and 70
      }
      std::vector<placed> want_lines;
      for (const std::string& l : lines) {
        const int w = f->TextWidth(l.c_str());
        if (!l.empty()) want_lines.push_back({l, static_cast<int>((120 - w) * (a + 1) / 2), y});
        y += h + gap;
      }
      pixelimage want;
      compose(&want, 120, 100, f, want_lines);
      EXPECT_EQ(fxtest::bytes_of(out), fxtest::bytes_of(&want)) << lines[0] << " align " << a;
      EXPECT_FALSE(transparent(out));
    }
  }
}

TEST(Credits, AOneCharacterLineAndASmallSizeAreDrawn) {
  // Narrower and lower than 8 pixels: drawn through a padded picture instead of vanishing.
  scroller s("viff_mmt_credits", 64, 64, text_file_at("narrow.txt", "i\n"));
  s.pp.set("sgtx_fontsize", 6);
  s.pp.set("mmt_position", 0.5);
  pixelimage* out = s.render();
  ASSERT_NE(out, nullptr);
  const fx::text_lines::line_entry& l = s.lines->Lines().at(0);
  ASSERT_LT(l.width, 8);
  ASSERT_LT(l.height, 8);
  EXPECT_FALSE(transparent(out));
}

TEST(Credits, WhiteSpaceAndUnreadableFilesGiveATransparentFrame) {
  scroller s("viff_mmt_credits", 64, 48, text_file_at("blank.txt", " \r\n\t\n \n"));
  pixelimage* out = s.render();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(transparent(out));
  EXPECT_EQ(s.m->Generate(nullptr, 0, nullptr, nullptr), K_FAIL);
  for (const std::string& path : {dir() + "/missing.txt", dir(), std::string()}) {
    s.text("qx7TextFile", path);
    out = s.render();
    ASSERT_NE(out, nullptr) << path;
    EXPECT_TRUE(transparent(out)) << path;
  }
}

TEST(Credits, AFifoADeviceAndAnOversizeFileRenderTransparentAtOnce) {
  const std::string fifo = dir() + "/credits.fifo";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string big;
  while (big.size() <= kMaxTextFileBytes) big += "a line of the credits\n";
  const std::string over = text_file_at("oversize.txt", big);
  const std::string at_cap = text_file_at("at_cap.txt", big.substr(0, kMaxTextFileBytes));
  scroller s("viff_mmt_credits", 64, 48, fifo);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/tty"), over}) {
    s.text("qx7TextFile", path);
    // A reader that blocked on the FIFO or read the endless device would never come back.
    auto done = std::async(std::launch::async, [&] { return s.render() && transparent(s.g->GetRenderedFrame()); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path;
    EXPECT_TRUE(done.get()) << path;
  }
  s.text("qx7TextFile", at_cap);
  pixelimage* out = s.render();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(transparent(out));  // exactly the cap is read
}

TEST(Credits, ARelativeNameIsTakenInTheProjectsFolder) {
  const std::string folder = dir() + "/project";
  fs::create_directories(folder);
  text_file_at("project/names.txt", "Name\n");
  scroller s("viff_mmt_credits", 64, 48, "names.txt");
  set_text_file_folder(nullptr);
  pixelimage* out = s.render();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(transparent(out));  // no project folder: no file
  set_text_file_folder(folder.c_str());
  out = s.render();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(transparent(out));
  set_text_file_folder(nullptr);
}

TEST(Credits, TheFileIsReadAgainOnlyWhenItsPathSizeOrTimeChange) {
  const std::string path = text_file_at("changing.txt", "Alpha\n");
  scroller s("viff_mmt_credits", 64, 48, path);
  for (int i = 0; i < 3; i++) ASSERT_NE(s.render(), nullptr);
  EXPECT_EQ(s.lines->FileReads(), 1);
  ASSERT_EQ(s.lines->Lines().size(), 1u);
  ASSERT_TRUE(qx7test::write_file(path, "Alpha\nBeta\n"));  // another size
  ASSERT_NE(s.render(), nullptr);
  EXPECT_EQ(s.lines->FileReads(), 2);
  EXPECT_EQ(s.lines->Lines().size(), 2u);
  // The same size, another time.
  ASSERT_TRUE(qx7test::write_file(path, "Gamma\nBeta\n"));
  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_NE(s.render(), nullptr);
  EXPECT_EQ(s.lines->FileReads(), 3);
  EXPECT_STREQ(s.lines->Lines().at(0).text, "Gamma");
  ASSERT_NE(s.render(), nullptr);
  EXPECT_EQ(s.lines->FileReads(), 3);
}

TEST(Credits, ALinesPictureIsDrawnOnceWhileItStaysOnScreen) {
  std::string bytes;
  for (int i = 0; i < 40; i++) bytes += "Line " + std::to_string(i) + "\n";
  scroller s("viff_mmt_credits", 100, 60, text_file_at("forty.txt", bytes));
  s.pp.set("mmt_position", 0, 0);
  s.pp.set("mmt_position", 1, 10000000);
  ASSERT_NE(s.render(1000000), nullptr);
  const int64_t first = s.lines->LinesDrawn();
  EXPECT_GT(first, 0);
  ASSERT_NE(s.render(1000000), nullptr);
  EXPECT_EQ(s.lines->LinesDrawn(), first);  // the same frame again draws nothing
  // A small step on: only the lines that came in are drawn.
  ASSERT_NE(s.render(1020000), nullptr);
  EXPECT_LE(s.lines->LinesDrawn(), first + 1);
}

TEST(Ticker, ShowsNothingAtTheEndsAndMovesTheRowFromRightToLeft) {
  const std::string path = text_file_at("ticker.txt", "News\nMore news\n\nEnd\n");
  scroller s("viff_mmt_ticker", 200, 40, path);
  s.pp.set("mmt_space", 1);
  for (double p : {0.0, 1.0}) {
    s.pp.set("mmt_position", p);
    pixelimage* out = s.render();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(transparent(out)) << p;
  }
  s.pp.set("mmt_position", 0.5);
  pixelimage* out = s.render();
  ASSERT_NE(out, nullptr);
  font* f = s.selected();
  const int h = f->GetHeight(), gap = h;
  int total = 0;
  const std::vector<std::string> lines = {"News", "More news", "", "End"};
  for (const std::string& l : lines) total += f->TextWidth(l.c_str());
  const int F = -(gap * 3 + total);
  int x = static_cast<int>(200 + (F - 200) * 0.5);
  std::vector<placed> want_lines;
  for (const std::string& l : lines) {
    const int w = f->TextWidth(l.c_str());
    if (!l.empty()) want_lines.push_back({l, x, 40 / 2 - h / 2});
    x += w + gap;
  }
  pixelimage want;
  compose(&want, 200, 40, f, want_lines);
  EXPECT_EQ(fxtest::bytes_of(out), fxtest::bytes_of(&want));
  EXPECT_FALSE(transparent(out));
}

TEST(TextFiles, Utf8BecomesTheFontsTextAndInvalidBytesAreReplaced) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBF" "BOM", "BOM"},
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xF6\xDF" "e"},       // U+00F6 and U+00DF are the font's bytes
      {"\xE2\x82\xAC 5", "? 5"},                          // U+20AC has none
      {"\xF0\x9F\x98\x80!", "?!"},                        // nor does a character beyond the plane
      {"a\xFF" "b\xC3", "a?b?"},                          // a byte that is never UTF-8, a cut sequence
      {"\xE2\x82" "A", "?A"},                             // a sequence cut short counts once
      {"\xC0\xAF\xED\xA0\x80", "?????"},                  // an overlong form and a surrogate
      {std::string("nul\0!", 5), "nul?!"},
  };
  for (const auto& r : rows) {
    std::string out = "old";
    decode_text_file(r.in, &out);
    EXPECT_EQ(out, r.out) << r.in;
  }
}

TEST(TextFiles, SplitTrimsTheTextAndEachLineAndKeepsInnerEmptyLines) {
  std::string text = " \n  one \r\n\n\t two\r\n \n";
  std::vector<text_line> lines;
  split_text_lines(&text, &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_STREQ(text.c_str() + lines[0].offset, "one");
  EXPECT_STREQ(text.c_str() + lines[1].offset, "");
  EXPECT_STREQ(text.c_str() + lines[2].offset, "two");
  EXPECT_EQ(lines[2].length, 3u);
  text = " \r\n \t";
  split_text_lines(&text, &lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
