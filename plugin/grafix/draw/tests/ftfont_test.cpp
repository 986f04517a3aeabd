// FreeType fonts: the font-folder scan and its registry, faces and their sizes, the glyph walk with
// kerning, glyph pixels equal to FreeType's own, a bitmap font's bits, threads, and the module start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_document.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {
namespace fs = std::filesystem;

// The tests open this one file along two paths, through the registry and directly through
// FreeType, so expected numbers are computed from the installed font and not written down here.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Wiping the folder first keeps leftovers of an earlier run out of the scans, whose printed file
// counts are compared exactly. Two uses of the same name would delete each other's files.
std::string fresh_dir(const std::string& name) {
  const std::string d = qx7test::output_dir("ftfont") + "/" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A function that returns a value can't use ASSERT, so a font that can't be read marks the test as
// failed and the caller still goes on with whatever was read.
std::string dejavu_bytes() {
  std::string bytes;
  EXPECT_TRUE(qx7test::read_file(kDejaVu, &bytes)) << kDejaVu << " (Debian fonts-dejavu-core)";
  return bytes;
}

// Runs the scan with standard output captured.
std::string scan_output(const std::string& folder) {
  // GoogleTest allows one stdout capture at a time, so a test must not call this while it holds a
  // capture of its own.
  testing::internal::CaptureStdout();
  scan_font_folder(folder.c_str());
  return testing::internal::GetCapturedStdout();
}

// A face that isn't registered gives "(none)", so one string comparison checks both presence and
// path, and a failure prints which of the two went wrong.
std::string registered(const char* face) {
  kstring path;
  return find_ftfont_file(face, &path) == K_OK ? path.GetText() : "(none)";
}

// A face registered under a name, with the face's own FreeType twin for comparisons.
struct dejavu_face {
  // The registry key is the test's own choice and differs from the file's stem, DejaVuSans.
  std::string name;
  dejavu_face() : name("t_DejaVu") {
    gtest_grafix::setup();
    // The class alone, without the module start's scans.
    if (!find_class("ftfont")) { EXPECT_NE(register_class("ftfont", "font", ftfont_factory), nullptr); }
    (void)ftfont_face_registry().Set(name.c_str(), kDejaVu);
  }
};

// Font files store numbers with the high byte first. Each byte goes through uint8_t because plain
// char may be signed, and a byte such as 0xE4 would otherwise spread its sign into the high bits.
// The bytes 01 02 give 0x0102, which is 258.
uint16_t be16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}
// The high half is widened to 32 bits before the shift, so its top bit can't land in the sign of
// an int.
uint32_t be32(const std::string& b, size_t at) { return uint32_t{be16(b, at)} << 16 | be16(b, at + 2); }

// DejaVu Sans with glyph 0 renamed to "Glyphy..." (a custom name of the post table overwritten in place
// and glyph 0 pointed at it); the new name in *name.
std::string font_with_glyph0_name(std::string* name) {
  // The edit keeps the file's length and every table offset: it walks the table directory to
  // "post", overwrites one stored name with another of equal length, and redirects the name index
  // of glyph 0 to it.
  std::string b = dejavu_bytes();
  const uint16_t tables = be16(b, 4);
  for (uint16_t t = 0; t < tables; t++) {
    // The table directory starts after a 12-byte header and has 16 bytes a record, with the tag at
    // 0 and the table's offset at 8. The third record, t = 2, therefore begins at byte 44.
    const size_t rec = 12 + 16u * t;
    if (b.compare(rec, 4, "post") != 0) continue;
    const size_t post = be32(b, rec + 8);
    // Version 2.0 is the layout with a name index for each glyph followed by the name strings, and
    // the steps below depend on it. Another version ends the search and reaches the failure at the
    // end.
    if (be32(b, post) != 0x00020000) break;
    const uint16_t glyphs = be16(b, post + 32);
    // The glyph count sits at byte 32 of the table, the two-byte indices start at 34, and the
    // names follow directly after the last index.
    size_t at = post + 34 + 2u * glyphs;
    // The names are stored as a length byte followed by the text, without a terminator, so they
    // can only be reached by stepping from one to the next. k counts the names passed, since the
    // index written below needs it.
    for (int k = 0; at < b.size(); k++) {
      const size_t len = static_cast<uint8_t>(b[at]);
      // "Glyphy" takes six bytes, so a shorter name can't hold it. Longer ones are padded with z:
      // a length of 9 gives "Glyphyzzz", and the length byte stays valid as it is.
      if (len >= 6) {
        *name = "Glyphy" + std::string(len - 6, 'z');
        b.replace(at + 1, len, *name);
        // Indices 0 to 257 mean the standard Macintosh glyph names, so the font's own names count
        // from 258. The fourth stored name, k = 3, has index 261, written below as the bytes 01
        // 05.
        const uint16_t index = static_cast<uint16_t>(258 + k);
        b[post + 34] = static_cast<char>(index >> 8);
        b[post + 35] = static_cast<char>(index & 0xFF);
        return b;
      }
      at += 1 + len;
    }
  }
  ADD_FAILURE() << "no post table of format 2 in " << kDejaVu;
  return b;
}

// FreeType's own rendering of the text, placed as the glyph walk places it.
struct reference_render {
  // The reference has a FreeType library of its own, so the size it sets and the glyph it loads
  // can't touch the state of the faces under test.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit reference_render(int size) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, kDejaVu, 0, &face), 0);
    // A width of 0 tells FreeType to use the height for both directions.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
  }
  // The face belongs to the library, so it has to be released first.
  ~reference_render() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // Advances are in 1/64 pixel, so the shift gives whole pixels: 832 becomes 13. A character the
  // font lacks has index 0, and the advance is then that of the missing-glyph box.
  int advance(unsigned char c) {
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT), 0);
    return static_cast<int>(face->glyph->advance.x >> 6);
  }
  // FT_KERNING_DEFAULT gives the distance scaled and fitted to the grid, in 1/64 pixel. A pair
  // that moves together has a negative value: -64 becomes -1.
  int kerning(unsigned char a, unsigned char b) {
    FT_Vector d{};
    EXPECT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &d), 0);
    return static_cast<int>(d.x >> 6);
  }
  // Pixels (w x h, row-major) of the text; pixels no glyph box covers hold `untouched`.
  std::vector<uint32_t> draw(const std::string& text, int w, int h, uint32_t untouched) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, untouched);
    // The text's top edge is y = 0, so the baseline lies one ascender below it.
    const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
    int pen = 0;
    FT_UInt prev = 0;
    bool have_prev = false;
    for (unsigned char c : text) {
      const FT_UInt g = FT_Get_Char_Index(face, c);
      // Kerning moves the pen before the glyph is placed. The first glyph has no partner, and a
      // missing glyph (index 0) is not kerned against the one before it.
      if (FT_HAS_KERNING(face) && have_prev && g) pen += kerning_of(prev, g);
      EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_DEFAULT), 0);
      // Rendering turns the slot's outline into a bitmap with one coverage byte a pixel, which the
      // loop below relies on when it indexes by column.
      EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned r = 0; r < bm.rows; r++)
        for (unsigned col = 0; col < bm.width; col++) {
          // The box starts at the pen itself; the glyph's left bearing is not added. Vertically,
          // an ascender of 19 and a bitmap_top of 15 put the first row at y = 3.
          const int x = pen + static_cast<int>(col), y = ascender - face->glyph->bitmap_top - 1 + static_cast<int>(r);
          // Glyph boxes may stick out of the area, for instance where kerning moves the pen back
          // or the caller passes a small w and h.
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const uint32_t v = bm.buffer[r * bm.pitch + col];
          // Coverage goes into all four channels, so 0x80 becomes 0x80808080. Zero coverage is
          // stored too, so a later glyph's box erases what an earlier one left beneath it;
          // comparing against blended text would fail.
          px[static_cast<size_t>(y) * w + x] = v << 24 | v << 16 | v << 8 | v;
        }
      pen += static_cast<int>(face->glyph->advance.x >> 6);
      // A missing glyph is remembered as well, so the next pair is looked up with index 0 and not
      // with the glyph before the gap.
      prev = g;
      have_prev = true;
    }
    return px;
  }
  // Unlike kerning(), this takes glyph indices that are already looked up. If FreeType reports an
  // error, d stays zero and the pair is simply not moved.
  int kerning_of(FT_UInt a, FT_UInt b) {
    FT_Vector d{};
    (void)FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &d);
    return static_cast<int>(d.x >> 6);
  }
};

// The order is row by row, the same as in reference_render::draw, so the two vectors compare
// directly.
std::vector<uint32_t> pixels_of(made_bitmap& b, int w, int h) {
  std::vector<uint32_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px.push_back(b.at(x, y));
  return px;
}

}  // namespace

TEST(FtfontExtensions, SixExtensionsWithoutCaseAndTheStem) {
  struct row {
    const char* path;
    bool font;
    const char* stem;
  } rows[] = {{"/a/b.ttf", true, "/a/b"},   {"x.FON", true, "x"},    {"y.Pfa", true, "y"}, {"z.pfb", true, "z"},
              {"g.gsf", true, "g"},         {"o.otf", true, "o"},    {"n.ttc", false, ""}, {"ttf", false, ""},
              {"dir.ttf/x.txt", false, ""}, {".ttf", true, ""}};
  // The edge rows: "ttf" has no dot, a dot in a folder name doesn't count, and ".ttf" is a font
  // with an empty stem. "n.ttc" shows that collections are not among the accepted endings.
  for (const row& r : rows) {
    kstring stem;
    EXPECT_EQ(has_font_extension(r.path, &stem), r.font) << r.path;
    if (r.font) { EXPECT_STREQ(stem.GetText(), r.stem) << r.path; }
  }
  EXPECT_FALSE(has_font_extension(nullptr, nullptr));
}

TEST(FtfontScan, PrintsItsLinesAndRegistersFilesUnderTheirStems) {
  gtest_grafix::setup();
  const std::string dir = fresh_dir("scan");
  const std::string bytes = dejavu_bytes();
  // Only a subfolder, holding a font whose extension is in capitals, a broken font and another file.
  fs::create_directories(dir + "/sub");
  ASSERT_TRUE(qx7test::write_file(dir + "/sub/Capital.TTF", bytes));
  // A hundred bytes keep the 12-byte header and only five whole table records, so the file passes
  // the extension test but can't be opened as a face. That is the case printed with "?".
  ASSERT_TRUE(qx7test::write_file(dir + "/sub/Broken.ttf", bytes.substr(0, 100)));
  ASSERT_TRUE(qx7test::write_file(dir + "/sub/notes.txt", "x"));
  ASSERT_TRUE(qx7test::write_file(dir + "/.hidden.ttf", bytes));
  const std::string out = scan_output(dir);
  // The one entry counted is the subfolder; the hidden file is left out. Position 0 means that
  // nothing may be printed before this line.
  EXPECT_EQ(out.find("scanning \"" + dir + "\" for fonts...... 1 files\n"), 0u) << out;
  // Three includes notes.txt, so the number counts the folder's entries and not its fonts.
  EXPECT_NE(out.find("scanning \"" + dir + "/sub\" for fonts...... 3 files\n"), std::string::npos) << out;
  EXPECT_NE(out.find("loading file: \"" + dir + "/sub/Capital.TTF\"...success\n"), std::string::npos) << out;
  EXPECT_NE(out.find("loading file: \"" + dir + "/sub/Broken.ttf\"...?\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("notes.txt"), std::string::npos) << out;
  // The scan goes depth first: the subfolder's closing line comes directly before that of its
  // parent.
  EXPECT_NE(out.find("done scanning \"" + dir + "/sub\"\ndone scanning \"" + dir + "\"\n"), std::string::npos) << out;
  EXPECT_EQ(registered("Capital"), dir + "/sub/Capital.TTF");
  EXPECT_EQ(registered("capital"), "(none)");  // names are exact
  EXPECT_EQ(registered("Broken"), "(none)");
  EXPECT_EQ(registered(".hidden"), "(none)");

  // A missing folder, and a trailing separator (no second one in the paths).
  EXPECT_EQ(scan_output(dir + "/missing"), "scanning \"" + dir + "/missing\" for fonts...... no files\n");
  const std::string sub = scan_output(dir + "/sub/");
  EXPECT_NE(sub.find("loading file: \"" + dir + "/sub/Capital.TTF\""), std::string::npos) << sub;
  // An empty folder name prints nothing at all, unlike a missing folder, which still gets its "no
  // files" line.
  EXPECT_EQ(scan_output(""), "");
}

TEST(FtfontScan, ALaterFileOfTheSameNameReplacesThePathAndGlyphNamesNameFaces) {
  gtest_grafix::setup();
  const std::string a = fresh_dir("later_a"), b = fresh_dir("later_b");
  ASSERT_TRUE(qx7test::write_file(a + "/Same.ttf", dejavu_bytes()));
  // The ending differs but the stem is the same, and the stem is the key. The bytes are TrueType
  // data under an .otf name, so the ending only selects the file and FreeType goes by the
  // contents.
  ASSERT_TRUE(qx7test::write_file(b + "/Same.otf", dejavu_bytes()));
  std::string glyph_name;
  ASSERT_TRUE(qx7test::write_file(b + "/Renamed.ttf", font_with_glyph0_name(&glyph_name)));
  (void)scan_output(a);
  EXPECT_EQ(registered("Same"), a + "/Same.ttf");
  (void)scan_output(b);
  EXPECT_EQ(registered("Same"), b + "/Same.otf");
  // Glyph 0 has a name other than ".notdef": the face is known by it, not by the file's stem.
  EXPECT_EQ(registered(glyph_name.c_str()), b + "/Renamed.ttf");
  EXPECT_EQ(registered("Renamed"), "(none)");
  // A lower bound, because the registry is shared by the whole process and faces from other tests
  // may be in it too.
  EXPECT_GE(list_ftfont_faces().size(), 2);
}

TEST(FtfontScan, NeverEntersAFolderTwiceAndStopsAtDepth64) {
  gtest_grafix::setup();
  const std::string dir = fresh_dir("loop");
  ASSERT_TRUE(qx7test::write_file(dir + "/Looped.ttf", dejavu_bytes()));
  // The link leads back to the folder that holds it, so a scan that followed it without
  // remembering where it had been would go round again and again.
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/again").c_str()), 0);
  const std::string out = scan_output(dir);
  // The second visit is still announced, but under the link's path and as a folder without files.
  EXPECT_NE(out.find("scanning \"" + dir + "/again\" for fonts...... no files\n"), std::string::npos) << out;
  size_t loads = 0;
  // Each load prints the file's name once, so the number of matches is the number of loads.
  for (size_t at = out.find("Looped.ttf"); at != std::string::npos; at = out.find("Looped.ttf", at + 1)) loads++;
  EXPECT_EQ(loads, 1u) << out;

  std::string deep = fresh_dir("deep");
  const std::string top = deep;
  // Seventy nested folders put the font beyond the limit of 64, so its name must not turn up in
  // the output.
  for (int i = 0; i < 70; i++) deep += "/d";
  fs::create_directories(deep);
  ASSERT_TRUE(qx7test::write_file(deep + "/TooDeep.ttf", dejavu_bytes()));
  const std::string deep_out = scan_output(top);
  EXPECT_EQ(deep_out.find("TooDeep"), std::string::npos);
  // Reaching the limit only cuts off the deepest part; the folders above it still finish, up to
  // the top one.
  EXPECT_NE(deep_out.find("done scanning \"" + top + "\"\n"), std::string::npos);
}

TEST(Ftface, OpensRegisteredFacesAndClampsSizes) {
  dejavu_face f;
  ftface face;
  // The answer is about this face, not the library: it is false before a file is open, although
  // the library already has its static reference, and true after Open.
  EXPECT_TRUE(face.freetype_available() == false);
  EXPECT_EQ(face.Open(nullptr), K_BADARG);
  EXPECT_EQ(face.Open(""), K_BADARG);
  EXPECT_EQ(face.Open("t_no such face"), K_NOTFOUND);
  // Without an open face the size can't be set, the measures are 0 and the glyph walk gives no
  // width.
  EXPECT_EQ(face.SetPixelSize(12), K_NOTFOUND);
  EXPECT_EQ(face.GetLineHeight(), 0);
  EXPECT_EQ(face.ForEachGlyph("A"), 0);
  (void)ftfont_face_registry().Set("t_bad file", "/nonexistent/x.ttf");
  // A registered name whose file can't be opened gives the same result as an unknown name.
  EXPECT_EQ(face.Open("t_bad file"), K_NOTFOUND);
  ASSERT_EQ(face.Open(f.name.c_str()), K_OK);
  EXPECT_TRUE(face.freetype_available());
  // Opening does not choose a size; it stays 0 until SetPixelSize is called.
  EXPECT_EQ(face.GetPixelSize(), 0);
  // Sizes are clamped to 4..512 and the call still answers K_OK, so a caller has to read the size
  // back: 600 becomes 512 and -5 becomes 4. Keep 20 as the last row, since the reference below is
  // built for it.
  struct row {
    int32_t asked, set;
  } rows[] = {{600, 512}, {512, 512}, {2, 4}, {-5, 4}, {4, 4}, {20, 20}};
  for (const row& r : rows) {
    EXPECT_EQ(face.SetPixelSize(r.asked), K_OK);
    EXPECT_EQ(face.GetPixelSize(), r.set) << r.asked;
  }
  // A refused file leaves the open face.
  EXPECT_EQ(face.Open("t_bad file"), K_NOTFOUND);
  EXPECT_TRUE(face.IsOpen());
  // Comparing after the refused Open shows that the size of 20 survived it along with the face.
  reference_render ref(20);
  // FreeType's metrics are in 1/64 pixel, hence the division.
  EXPECT_EQ(face.GetLineHeight(), ref.face->size->metrics.height / 64);
  EXPECT_EQ(face.GetAscender(), ref.face->size->metrics.ascender / 64);
  face.Close();
  EXPECT_FALSE(face.IsOpen());
  EXPECT_EQ(face.GetPixelSize(), 0);
}

TEST(Ftface, TheLibraryIsCountedByItsReferences) {
  // The count is compared with its value at the start, because other live fonts may hold
  // references of their own.
  const int32_t before = freetype_library_ref_count();
  EXPECT_GE(before, 1);  // the static reference lives from start to exit
  {
    freetype_library_ref a;
    ftface b;
    // The plain reference and the face add one each, and the face does so although it has no file
    // open.
    EXPECT_EQ(freetype_library_ref_count(), before + 2);
    EXPECT_TRUE(a.freetype_available());
  }
  EXPECT_EQ(freetype_library_ref_count(), before);
  EXPECT_NE(freetype_library_handle(), nullptr);
}

TEST(Ftfont, MeasuresAdvancesWithKerningMissingGlyphsAndLatin1) {
  dejavu_face f;
  made m("ftfont");
  auto* font = m.as<ftfont>();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Load("t_no such face", 20, 0, 0, 0), K_NOTFOUND);
  // The measures below are compared with a plain reference of size 20, so the values 0.5, 1 and 1
  // must not influence them.
  ASSERT_EQ(font->Load(f.name.c_str(), 20, 0.5, 1, 1), K_OK);
  reference_render ref(20);
  ASSERT_TRUE(FT_HAS_KERNING(ref.face)) << "DejaVu Sans has a kerning table";
  EXPECT_EQ(font->GetHeight(), ref.face->size->metrics.height / 64);
  EXPECT_EQ(font->GetBaseline(), ref.face->size->metrics.ascender / 64);
  // "AV" is a kerned pair: both advances plus the (negative) kerning.
  const int kern = ref.kerning('A', 'V');
  // If the kerning rounded to 0 at this size, the width check below would also pass for a walk
  // that ignores kerning.
  EXPECT_LT(kern, 0);
  EXPECT_EQ(font->TextWidth("AV"), ref.advance('A') + ref.advance('V') + kern);
  // A byte without a glyph advances by glyph 0; 0xE4 is U+00E4 (ä), not a negative code.
  EXPECT_EQ(FT_Get_Char_Index(ref.face, 0x01), 0u);
  // The missing glyph gets no kerning against the A, so the width is the bare sum of two advances.
  EXPECT_EQ(font->TextWidth("A\x01"), ref.advance('A') + ref.advance(0x01));
  EXPECT_NE(FT_Get_Char_Index(ref.face, 0xE4), 0u);
  // As a signed char this byte is -28, so the walk has to read the text as unsigned bytes to find
  // the character.
  EXPECT_EQ(font->TextWidth("\xE4"), ref.advance(0xE4));
  EXPECT_GT(font->TextWidth("\xE4"), 0);
  EXPECT_EQ(font->TextWidth(""), 0);
  EXPECT_EQ(font->TextWidth(nullptr), 0);
  // Unloaded: no measures, and rendering answers 1 as the walk gives no width.
  EXPECT_EQ(font->Unload(), K_OK);
  EXPECT_EQ(font->GetHeight(), 0);
  made_bitmap b(10, 10);
  EXPECT_EQ(font->RenderText(b.get(), "A"), K_FAIL);
}

TEST(Ftfont, PixelsEqualFreeTypesGlyphBitmapsPlacedAtThePen) {
  dejavu_face f;
  made m("ftfont");
  auto* font = m.as<ftfont>();
  ASSERT_EQ(font->Load(f.name.c_str(), 24, 0, 0, 0), K_OK);
  reference_render ref(24);
  // Overlapping boxes ("AV" kerns), a missing glyph, Latin-1 and a descender; the box is clipped.
  const std::string text = "AVa\x01\xE4gj";
  const int w = font->TextWidth(text.c_str()), h = font->GetHeight();
  made_bitmap b(w, h);
  // Four different bytes make a pixel that was written by mistake, or in only some channels, stand
  // out from the untouched background.
  const argb fill = 0x12345678;
  b.get()->GetImage()->Fill(&fill);  // replaced wherever a glyph box lies, zero coverage included
  ASSERT_EQ(font->RenderText(b.get(), text.c_str()), K_OK);
  EXPECT_EQ(pixels_of(b, w, h), ref.draw(text, w, h, 0x12345678));
  (void)gtest_grafix::write_png(b.get()->GetImage(), "ftfont_render.png");

  // Clipped into a small bitmap: same pixels where they fall.
  made_bitmap small(7, 9);
  ASSERT_EQ(font->RenderText(small.get(), text.c_str()), K_OK);
  // The expected background is 0 here because this bitmap was not filled before drawing.
  EXPECT_EQ(pixels_of(small, 7, 9), ref.draw(text, 7, 9, 0));
  EXPECT_EQ(ftfont_draw_glyph(nullptr, 0, 0, nullptr, small.get(), 'a'), K_BADARG);
}

// A bitmap font's glyphs come as one bit a pixel, not as rendered grey: each set bit is drawn whole, and
// nothing is read past the glyph's rows.
TEST(Ftfont, BitmapFontGlyphsDrawTheirBits) {
  // The expected picture follows from the hex rows of the BITMAP block: 50 is 01010000, so
  // ".#.#..", 88 gives "#...#." and F8 gives "#####.". Each row is a single byte.
  const std::string path = fresh_dir("bdf") + "/two.bdf";
  ASSERT_TRUE(qx7test::write_file(path,
                                  "STARTFONT 2.1\nFONT -misc-two-medium-r-normal--8-80-75-75-c-60-iso8859-1\n"
                                  "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 3\nPIXEL_SIZE 8\n"
                                  "FONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                                  "SWIDTH 750 0\nDWIDTH 6 0\nBBX 5 6 0 0\nBITMAP\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
                                  "ENDFONT\n"));
  ftface face;
  ASSERT_EQ(face.OpenFile(path.c_str()), K_OK);
  // A bitmap font can only be set to a size it contains, and 8 is its PIXEL_SIZE.
  ASSERT_EQ(face.SetPixelSize(8), K_OK);
  made_bitmap b(12, 12);
  const argb clear = 0;
  b.get()->GetImage()->Fill(&clear);
  // The width is the advance from DWIDTH, 6, and not the 5 columns of the glyph's box.
  EXPECT_EQ(face.ForEachGlyph("A", ftfont_draw_glyph, b.get()), 6);
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 12; y++) {
    std::string row;
    for (int32_t x = 0; x < 6; x++) {
      const argb px = b.at(x, y);
      // One bit a pixel leaves no shades between: a set bit must come out as full coverage in all
      // four channels.
      EXPECT_TRUE(px == 0 || px == 0xFFFFFFFFu) << x << "," << y;
      row += px ? '#' : '.';
    }
    // Blank rows are dropped, so the check is about the glyph's shape and not its height in the
    // bitmap.
    if (row != "......") rows.push_back(row);
  }
  const std::vector<std::string> want = {".#.#..", "#...#.", "#####.", "#...#.", "#...#.", "#...#."};
  EXPECT_EQ(rows, want);
}

TEST(Ftfont, DrawTextWritesAPng) {
  dejavu_face f;
  // SetFontSpec has only a name and a size to go by; this entry is what leads from the name to the
  // ftfont class.
  ASSERT_EQ(register_font_class(f.name.c_str(), "ftfont"), K_OK);
  made_bitmap b(240, 40);
  const argb paper = 0xFF204060;
  b.get()->GetImage()->Fill(&paper);
  ASSERT_EQ(b.get()->SetFontSpec((f.name + " 24").c_str()), K_OK);
  b.get()->SetColor(0xFFFFFF00);
  (void)b.get()->MoveTo(4, 4);
  ASSERT_EQ(b.get()->DrawText("Qx7 \xE4 AV", TEXT_LEFT | TEXT_TOP, false), K_OK);
  // The ink is yellow, with red FF and blue 00, while the paper has red 20 and blue 60. Only
  // nearly full ink passes the red limit, so blended edge pixels mostly go uncounted and the bound
  // below is kept low.
  int lit = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 240; x++) lit += (b.at(x, y) >> 16 & 0xFF) > 0xE0 && (b.at(x, y) & 0xFF) < 0x80;  // ink, not paper
  EXPECT_GT(lit, 20);
  EXPECT_FALSE(gtest_grafix::write_png(b.get()->GetImage(), "ftfont_drawtext.png").empty());
}

TEST(Ftfont, FontsLoadAndRenderOnTwoThreadsAtOnce) {
  dejavu_face f;
  // The expected pixels are made on one thread before the others start, and the same font object
  // is then shared by both.
  made first("ftfont");
  ASSERT_EQ(first.as<ftfont>()->Load(f.name.c_str(), 18, 0, 0, 0), K_OK);
  const char* text = "The quick brown fox \xE4";
  const int w = first.as<ftfont>()->TextWidth(text), h = first.as<ftfont>()->GetHeight();
  made_bitmap want(w, h);
  ASSERT_EQ(first.as<ftfont>()->RenderText(want.get(), text), K_OK);
  const std::vector<uint32_t> expected = pixels_of(want, w, h);
  // Each thread has its own font, reloaded in every round, next to the shared one. Failures go
  // into the thread's own flag, which is read only after the join.
  auto work = [&](bool* same) {
    made m("ftfont");
    *same = true;
    for (int i = 0; i < 40; i++) {
      auto* font = m.as<ftfont>();
      if (font->Load(f.name.c_str(), 18, 0, 0, 0) != K_OK) *same = false;
      made_bitmap b(w, h);
      if (font->RenderText(b.get(), text) != K_OK || pixels_of(b, w, h) != expected) *same = false;
      // The shared font too: its lock serialises the walks.
      made_bitmap c(w, h);
      if (first.as<ftfont>()->RenderText(c.get(), text) != K_OK || pixels_of(c, w, h) != expected) *same = false;
    }
  };
  // Both flags start as false and are set to true inside the thread, so a thread that never ran
  // its work counts as a failure.
  bool a = false, b = false;
  std::thread t1(work, &a), t2(work, &b);
  // Both joins must come before the flags are read and before the function's locals, which the
  // lambda holds by reference, go away.
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

TEST(FtfontModule, StartScansTheWorkFolderAndTheConfigurationAndMakesVivadezTheDefault) {
  gtest_grafix::setup();
  const std::string root = ktest::test_root(), home = ktest::home_dir();
  const std::string bytes = dejavu_bytes();
  fs::create_directories(root + "/work/font");
  fs::create_directories(home + "/tildefonts");
  fs::create_directories(home + "/.local/share/xfonts");
  ASSERT_TRUE(qx7test::write_file(root + "/work/font/Vivadez.ttf", bytes));
  ASSERT_TRUE(qx7test::write_file(home + "/tildefonts/Tilde.ttf", bytes));
  ASSERT_TRUE(qx7test::write_file(home + "/.local/share/xfonts/Xdg.pfb", bytes));
  fs::create_directories(root + "/conf.d");
  // This folder is named only in an included file, so its absence from the output shows that
  // includes are skipped.
  ASSERT_TRUE(qx7test::write_file(root + "/conf.d/x.conf", "<fontconfig><dir>/usr/share/fonts</dir></fontconfig>"));
  const std::string conf = root + "/fonts.conf";
  // One folder uses the home shorthand, the other the xdg prefix. With XDG_DATA_HOME unset below,
  // the second has to resolve to .local/share/xfonts in the home folder.
  ASSERT_TRUE(qx7test::write_file(conf, "<fontconfig><dir>~/tildefonts</dir><dir prefix=\"xdg\">xfonts</dir>"
                                        "<include>conf.d</include></fontconfig>"));
  qx7test::env_guard env;
  env.set("FONTCONFIG_FILE", conf.c_str());
  env.set("XDG_DATA_HOME", nullptr);
  // The document class of font files, so that the bindings can be seen.
  if (!find_class("document")) (void)register_document_class();
  // This has to exist before the module starts, because the start binds the font endings and MIME
  // types to it.
  ASSERT_NE(register_class("document_font", "document", document_factory), nullptr);
  // A face the system-font module announced first is taken over.
  ASSERT_EQ(register_font_class("Vivadez", "winfont"), K_OK);

  testing::internal::CaptureStdout();
  a_class* record = register_ftfont_module();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(record, nullptr);
  // A second start gives back the same record and does not register the module again.
  EXPECT_EQ(register_ftfont_module(), record);
  const std::string work_font = root + "/work/font/";
  // The work folder must be the first one scanned. Its name is printed with the trailing
  // separator, and the file path below it has no second one.
  EXPECT_EQ(out.find("scanning \"" + work_font + "\" for fonts...... 1 files\nloading file: \"" + work_font +
                     "Vivadez.ttf\"...success\ndone scanning \"" + work_font + "\"\n"),
            0u)
      << out;
  EXPECT_NE(out.find("scanning \"" + home + "/tildefonts\" for fonts...... 1 files\n"), std::string::npos) << out;
  EXPECT_NE(out.find("scanning \"" + home + "/.local/share/xfonts\" for fonts...... 1 files\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("/usr/share/fonts"), std::string::npos) << "includes are not followed\n" << out;
  EXPECT_EQ(registered("Tilde"), home + "/tildefonts/Tilde.ttf");
  EXPECT_EQ(registered("Xdg"), home + "/.local/share/xfonts/Xdg.pfb");

  kstring cls;
  EXPECT_EQ(font_class_registry().Get("Vivadez", &cls), K_OK);
  // The entry made above as "winfont" has been replaced, whereas Tilde had no entry before.
  EXPECT_STREQ(cls.GetText(), "ftfont");
  EXPECT_EQ(font_class_registry().Get("Tilde", &cls), K_OK);
  EXPECT_STREQ(cls.GetText(), "ftfont");
  ASSERT_NE(get_default_font(), nullptr);
  EXPECT_STREQ(get_default_font()->face_name.GetText(), "Vivadez");
  EXPECT_NE(dynamic_cast<ftfont*>(get_default_font()), nullptr);
  EXPECT_EQ(get_default_font()->GetHeight(), dynamic_cast<ftfont*>(get_default_font())->Face()->GetLineHeight());

  // The six endings are bound both as extensions and as MIME types; ext + 1 skips the dot, so
  // ".ttf" is looked up as "font/ttf".
  for (const char* ext : {".ttf", ".fon", ".pfa", ".pfb", ".gsf", ".otf"}) {
    EXPECT_EQ(find_document_class_by_extension(ext, &cls), K_OK) << ext;
    EXPECT_STREQ(cls.GetText(), "document_font") << ext;
    const std::string mime = std::string("font/") + (ext + 1);
    EXPECT_EQ(document_mime_registry()->Get(mime.c_str(), &cls), K_OK) << mime;
    EXPECT_STREQ(cls.GetText(), "document_font") << mime;
  }
  a_class* f = find_class("font");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->FindDeclaration("ftfont", true), nullptr);
}

TEST(FtfontModule, WithoutTheProgramsOwnFacesAnInstalledSansStandsInForThemAndIsTheDefault) {
  gtest_grafix::setup();
  qx7test::env_guard env;
  // With the variable unset, a configuration file named in the environment can't decide which
  // folders are scanned.
  env.set("FONTCONFIG_FILE", nullptr);
  testing::internal::CaptureStdout();
  ASSERT_NE(register_ftfont_module(), nullptr);
  (void)testing::internal::GetCapturedStdout();
  for (const char* own : {"Vivadez", "pelquin_default"}) {
    const std::string file = registered(own);
    // The search includes the ending, so a bold or oblique file such as DejaVuSans-Bold.ttf would
    // not match.
    EXPECT_NE(file.find("DejaVuSans.ttf"), std::string::npos) << own << ": " << file;
    kstring cls;
    EXPECT_EQ(font_class_registry().Get(own, &cls), K_OK) << own;
    EXPECT_STREQ(cls.GetText(), "ftfont") << own;
  }
  // The default font is drawn by FreeType, not with the strokes of "internal".
  auto* def = dynamic_cast<ftfont*>(get_default_font());
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->face_name.GetText(), "Vivadez");
  made handle("font");
  auto* spec = handle.as<font>();
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->ParseSpec("pelquin_default 20"), K_OK);
  ASSERT_NE(dynamic_cast<ftfont*>(spec->GetCurrentFont()), nullptr);
  // Anti-aliased: the glyph's edges hold coverage between none and full.
  made_bitmap b(40, 40);
  ASSERT_EQ(def->RenderText(b.get(), "Ag"), K_OK);
  int partial = 0, full = 0;
  const pixelimage* img = b.get()->GetImage();
  for (int32_t y = 0; y < img->height; y++)
    for (int32_t x = 0; x < img->width; x++) {
      // The top byte holds the coverage. A drawing in whole bits would have only 0 and 255 there
      // and leave partial at 0.
      const uint32_t a = img->Row(y)[x] >> 24;
      partial += a > 0 && a < 255;
      full += a == 255;
    }
  EXPECT_GT(partial, 10);
  EXPECT_GT(full, 10);
}
