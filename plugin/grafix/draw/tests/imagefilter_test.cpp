// Image filters: bitmap files through the filters, the registries, the stream bridge, safe saving and
// damaged files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/a_classmember.h"
#include "kernel/i_stream.h"
#include "kernel/kernel.h"
#include "kernel/kfilestream.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_imagefilter.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "sos/vekpix/tests/imagetestutil.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {

// The tests of this file write into the same folder, so each uses file names of its own.
std::string out_dir() { return qx7test::output_dir("grafix_filters"); }

// A pattern with every channel varying, alpha included when asked.
void paint(bitmap* b, bool alpha) {
  // The values wrap at 256, and the different factors make swapped channels or axes show up. For x
  // = 10, y = 5 they are 60, 40 and 45, with 155 as alpha, or 255 when alpha isn't asked for.
  for (int32_t y = 0; y < b->Height(); y++)
    for (int32_t x = 0; x < b->Width(); x++)
      b->GetImage()->Row(y)[x] =
          make_argb(x * 6 & 0xFF, y * 8 & 0xFF, (x + y) * 3 & 0xFF, alpha ? (x * 13 + y * 5) & 0xFF : 0xFF);
}

// ImageMagick serves as an independent reader of format and size. If it fails, the empty result
// can't match an expected line.
std::string identify(const std::string& path) {
  std::string id;
  if (qx7test::run_tool({"identify", "-format", "%m %w %h", path}, &id) != 0) return "";
  return id;
}

// The marker keeps a file that is gone apart from one that is empty.
std::string file_text(const std::string& path) {
  std::string bytes;
  return qx7test::read_file(path, &bytes) ? bytes : std::string("<missing>");
}

}  // namespace

TEST(ImageFilters, RoundTripsThroughBitmapFiles) {
  gtest_grafix::setup();
  struct row {
    const char* file;
    const char* identify;
    bool alpha_kept;  // PNG keeps alpha; BMP (24-bit) and JPEG give 255
    double tolerance;  // mean difference per channel byte
  };
  const row rows[] = {
      {"trip.png", "PNG 41 29", true, 0},
      {"trip.bmp", "BMP3 41 29", false, 0},
      {"trip.jpg", "JPEG 41 29", false, 6},
      {"trip.JPG", "JPEG 41 29", false, 6},  // the ending is compared without regard to case
      {"trip.jpeg", "JPEG 41 29", false, 6},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    made_bitmap src(41, 29);
    // Formats that drop alpha get an opaque picture, so the colours compared later are not
    // affected by how transparency is handled.
    paint(src.get(), r.alpha_kept);
    const std::string path = out_dir() + "/" + r.file;
    // Without a stream the path does both jobs: its ending chooses the filter, and on success the
    // bitmap keeps it as its own path.
    ASSERT_EQ(src.get()->Save(path.c_str(), nullptr), K_OK);
    EXPECT_STREQ(src.get()->GetPath(), path.c_str());
    EXPECT_EQ(identify(path), r.identify);

    made back("bitmap");
    bitmap* b = back.as<bitmap>();
    (void)b->AllocatePixels(3, 3);
    // The bitmap begins with 3 x 3 pixels and its rectangle is noted before loading, so a load
    // that resized the rectangle along with the pixels would be noticed.
    gfxrect surface_rect;
    (void)b->GetRect(&surface_rect);
    ASSERT_EQ(b->Load(path.c_str(), nullptr), K_OK);
    EXPECT_STREQ(b->GetPath(), path.c_str());
    ASSERT_EQ(b->Width(), 41);
    ASSERT_EQ(b->Height(), 29);
    EXPECT_TRUE(b->HasPixels());
    gfxrect after;
    EXPECT_TRUE(*b->GetRect(&after) == surface_rect);  // the surface rectangle is left alone
    int worst = 0;
    double sum = 0;
    int n = 0;
    for (int32_t y = 0; y < 29; y++)
      for (int32_t x = 0; x < 41; x++) {
        const argb want = src.at(x, y), got = b->GetImage()->Row(y)[x];
        if (!r.alpha_kept) { EXPECT_EQ(got >> 24, 0xFFu); }
        // Alpha is the top byte of the word, so stopping at 24 bits compares the colours alone.
        for (int shift = 0; shift < (r.alpha_kept ? 32 : 24); shift += 8) {
          // The casts to int matter: an unsigned difference would wrap round to a huge number
          // whenever the loaded value is the larger one.
          const int d = std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF));
          worst = std::max(worst, d);
          sum += d;
          n++;
        }
      }
    // The JPEG rows compare 41 x 29 x 3 = 3567 bytes, so a mean of 6 allows a total difference of
    // 21402. A single worst pixel would be too strict a measure for a lossy format.
    if (r.tolerance == 0)
      EXPECT_EQ(worst, 0);  // lossless: every pixel, alpha included where the format keeps it
    else
      EXPECT_LE(sum / n, r.tolerance);
  }
}

TEST(ImageFilters, FltkFormatsLoadByPathAsImageMagickDecodesThem) {
  gtest_grafix::setup();
  const std::string src = out_dir() + "/fltk_source.png";
  // The single yellow point lies off centre, so a mirrored or shifted picture can't match. The
  // width of 13 is no multiple of 8, which makes the one-bit format pad its rows.
  ASSERT_TRUE(imagetest::magick({"-size", "13x9", "gradient:red-blue", "-fill", "yellow", "-draw", "point 2,3", src}));
  for (const char* ext : {".xpm", ".pnm", ".ppm", ".gif", ".xbm", ".pgm"}) {
    SCOPED_TRACE(ext);
    const std::string path = out_dir() + "/fltk" + ext;
    ASSERT_TRUE(imagetest::magick({src, path}));
    imagetest::rgba theirs;
    // Both sides decode the same converted file, so colours lost in the conversion don't count as
    // differences.
    ASSERT_TRUE(imagetest::magick_decode(path, &theirs));
    made b("bitmap");
    ASSERT_EQ(b.as<bitmap>()->Load(path.c_str(), nullptr), K_OK);
    imagetest::rgba ours = imagetest::from_image(*b.as<bitmap>()->GetImage());
    ASSERT_EQ(ours.w, theirs.w);
    ASSERT_EQ(ours.h, theirs.h);
    for (size_t i = 0; i < ours.px.size(); i++) {
      if (i % 4 == 3) continue;  // FLTK's readers give alpha their own way (grey as coverage)
      // One step of difference is allowed for rounding between the two decoders.
      ASSERT_NEAR(ours.px[i], theirs.px[i], 1) << "byte " << i;
    }
  }
}

TEST(ImageFilters, RegistriesAndTheirQuestions) {
  gtest_grafix::setup();
  struct row {
    const char* name;
    bool load, save, result;
  };
  // The two flags state what is needed. With both false the question is only whether the ending is
  // known, so "a.xpm" is true and "a.txt" false; with both true the ending must be able to load
  // and save, which xpm can't.
  const row rows[] = {
      {"A.JPEG", true, false, true},  {"a.xpm", false, true, false}, {"a.xpm", false, false, true},
      {"a.xpm", true, true, false},   {"a.png", true, true, true},   {"a.gif", true, false, true},
      {"a.gif", false, true, false},  {"a.txt", false, false, false}, {"png", true, false, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(image_filter_can_handle(r.name, r.load, r.save), r.result) << r.name << r.load << r.save;
  EXPECT_FALSE(image_filter_can_handle(nullptr, true, false));

  // An empty filter name, an empty pattern, and a filter that neither loads nor saves are all
  // refused.
  EXPECT_EQ(register_image_filter("", ".x", true, true), K_BADARG);
  EXPECT_EQ(register_image_filter("png", "", true, true), K_BADARG);
  EXPECT_EQ(register_image_filter("png", ".x", false, false), K_BADARG);
  // A later registration of a pattern replaces the earlier one.
  ASSERT_EQ(register_image_filter("png", ".qx7test", true, false), K_OK);
  ASSERT_EQ(register_image_filter("jpeg", ".qx7test", true, false), K_OK);
  kobjlist found;
  // The name is in capitals although the pattern was registered in small letters, and the single
  // result is the later of the two filters.
  ASSERT_EQ(find_load_filters(&found, "x.QX7TEST"), K_OK);
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_STREQ(static_cast<kstring*>(found.PeekFirst())->GetText(), "jpeg");
  EXPECT_FALSE(image_filter_can_handle("x.qx7test", false, true));

  // Saving needs a saving filter for the ending, and pixels.
  made_bitmap b(8, 8);
  EXPECT_EQ(b.get()->Save((out_dir() + "/no.gif").c_str(), nullptr), K_FAIL);
  EXPECT_EQ(b.get()->Save((out_dir() + "/no.txt").c_str(), nullptr), K_FAIL);
  EXPECT_EQ(b.get()->Load((out_dir() + "/no.txt").c_str(), nullptr), K_FAIL);
  made empty("bitmap");
  EXPECT_EQ(empty.as<bitmap>()->Save((out_dir() + "/empty.png").c_str(), nullptr), K_FAIL);
  // A refused save must not leave an empty file behind.
  EXPECT_EQ(access((out_dir() + "/empty.png").c_str(), F_OK), -1);
}

TEST(ImageFilters, FilterLoadClosesTheStreamAndScriptMethods) {
  gtest_grafix::setup();
  made_bitmap src(16, 12);
  paint(src.get(), true);
  const std::string png = out_dir() + "/script.png", gif = out_dir() + "/script.gif", bad = out_dir() + "/bad.png";
  ASSERT_EQ(src.get()->Save(png.c_str(), nullptr), K_OK);
  ASSERT_TRUE(imagetest::magick({png, gif}));
  // The PNG signature is correct and only what follows is garbage, so the failure comes while
  // decoding and not from the first look at the file.
  ASSERT_TRUE(qx7test::write_file(bad, "\x89PNG\r\n\x1a\n garbage"));

  // Both on success and on failure the kernel stream is closed afterwards.
  for (const std::string& path : {png, bad}) {
    made f("png");
    made b("bitmap");
    kfilestream in;
    ASSERT_EQ(in.Open(path.c_str(), "rb"), K_OK);
    EXPECT_EQ(f.as<imagefilter>()->Load(b.as<bitmap>(), &in), path == png ? K_OK : K_FAIL) << path;
    EXPECT_EQ(in.GetFile(), nullptr) << path;
    // The stream is closed by now, but the missing bitmap alone is enough for K_BADARG.
    EXPECT_EQ(f.as<imagefilter>()->Load(nullptr, &in), K_BADARG);
    EXPECT_EQ(f.as<imagefilter>()->Save(b.as<bitmap>(), nullptr), K_BADARG);
  }
  // A stream load empties the path first and keeps the given name on success.
  {
    made b("bitmap");
    kfilestream in;
    ASSERT_EQ(in.Open(png.c_str(), "rb"), K_OK);
    ASSERT_EQ(b.as<bitmap>()->Load("any.png", &in), K_OK);
    // The name is only a label here: the data came from the stream, and no file called any.png is
    // opened.
    EXPECT_STREQ(b.as<bitmap>()->GetPath(), "any.png");
    EXPECT_EQ(b.as<bitmap>()->Width(), 16);
  }

  // The script methods: Load from a "stream" into a "bitmap"; fltkimg reads only by path.
  k_process* process = get_kernel()->RootProcess();
  // For the call, the member only has to carry the method's name.
  a_classmember load, save;
  load.SetName("Load");
  save.SetName("Save");
  struct row {
    const char* filter;
    const std::string* path;
    bool works;
  };
  // The last row hands PNG data to the JPEG filter, so a working stream with the wrong contents
  // fails as well.
  for (const row& r : {row{"png", &png, true}, row{"fltkimg", &gif, false}, row{"jpeg", &png, false}}) {
    made f(r.filter), s("stream"), b("bitmap");
    // This file is destroyed before the stream object declared above it, so it is detached at the
    // end of each round; otherwise the stream would keep a pointer to a dead device.
    kfilestream in;
    ASSERT_EQ(in.Open(r.path->c_str(), "rb"), K_OK);
    (void)dynamic_cast<stream*>(s.ref.member)->SetDevice(&in);
    object* got = f.ref.member->CallMethod(process, &load, s.ref.member, b.ref.member);
    // A script sees success as the target object itself and failure as null.
    EXPECT_EQ(got, r.works ? b.ref.member : nullptr) << r.filter;
    if (r.works) { EXPECT_EQ(b.as<bitmap>()->GetImage()->width, 16); }
    (void)dynamic_cast<stream*>(s.ref.member)->SetDevice(nullptr);
  }
  // Save into a "stream" writes the whole file.
  {
    made f("png"), s("stream");
    const std::string path = out_dir() + "/script_saved.png";
    kfilestream out;
    ASSERT_EQ(out.Open(path.c_str(), "wb"), K_OK);
    (void)dynamic_cast<stream*>(s.ref.member)->SetDevice(&out);
    // Saving answers with its target too, which here is the stream and not the bitmap.
    EXPECT_EQ(f.ref.member->CallMethod(process, &save, src.ref.member, s.ref.member), s.ref.member);
    (void)out.Close();
    (void)dynamic_cast<stream*>(s.ref.member)->SetDevice(nullptr);
    // The size is checked after Close, when buffered bytes have reached the file.
    EXPECT_EQ(identify(path), "PNG 16 12");
  }
}

TEST(ImageFilters, SavesReplaceTheTargetWholeAndNeverFollowALink) {
  gtest_grafix::setup();
  made_bitmap src(20, 10);
  paint(src.get(), true);
  const std::string dir = out_dir();
  const std::string victim = dir + "/victim.txt", link = dir + "/link.png";
  ASSERT_TRUE(qx7test::write_file(victim, "keep me"));
  (void)unlink(link.c_str());
  // symlink fails if the name exists, which is why a leftover of an earlier run is removed first.
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(src.get()->Save(link.c_str(), nullptr), K_OK);
  struct stat st {};
  // lstat looks at the name itself. A regular file there means the link was replaced, whereas stat
  // would also have accepted a link followed to its target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(file_text(victim), "keep me");
  EXPECT_EQ(identify(link), "PNG 20 10");

  // A write that fails (the file size limit) leaves the old file as it was and no temporary file.
  const std::string old = dir + "/old.bmp";
  ASSERT_TRUE(qx7test::write_file(old, "old contents"));
  // At three bytes a pixel this takes 270000 bytes, far more than the limit of 4096 set below, so
  // the write breaks off partway.
  made_bitmap big(300, 300);
  paint(big.get(), false);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error that Save can report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; an ordinary user can raise it again as long as the hard limit
  // stays.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after limit and signal are restored, so the test's own
  // output is not subject to the limit.
  const kresult r = big.get()->Save(old.c_str(), nullptr);
  (void)setrlimit(RLIMIT_FSIZE, &saved);
  (void)std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r, K_FAIL);
  EXPECT_EQ(file_text(old), "old contents");
  // A failed save must not take over the path it couldn't write.
  EXPECT_STRNE(big.get()->GetPath(), old.c_str());
  kobjlist names;
  std::string listing;
  EXPECT_EQ(qx7test::run_tool({"ls", "-A", dir}, &listing), 0);
  EXPECT_EQ(listing.find("old.bmp.tmp"), std::string::npos) << listing;
}

TEST(ImageFilters, DamagedFilesGiveOneAndLeaveAConsistentBitmap) {
  gtest_grafix::setup();
  made_bitmap src(37, 23);
  paint(src.get(), true);
  std::vector<std::string> good;
  // The bitmap can save these three formats itself; the others are converted from the PNG by
  // ImageMagick.
  for (const char* ext : {".png", ".jpg", ".bmp"}) {
    good.push_back(out_dir() + "/whole" + ext);
    ASSERT_EQ(src.get()->Save(good.back().c_str(), nullptr), K_OK);
  }
  good.push_back(out_dir() + "/whole.gif");
  ASSERT_TRUE(imagetest::magick({out_dir() + "/whole.png", good.back()}));
  good.push_back(out_dir() + "/whole.ppm");
  ASSERT_TRUE(imagetest::magick({out_dir() + "/whole.png", good.back()}));
  good.push_back(out_dir() + "/whole.xpm");
  ASSERT_TRUE(imagetest::magick({out_dir() + "/whole.png", good.back()}));

  struct damage {
    const char* what;
    // The bytes are passed by value, so each kind of damage starts from the whole file. The
    // lambdas capture nothing, which is what lets them convert to this plain function pointer.
    std::string (*apply)(std::string);
  };
  const damage damages[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"first 10 bytes", [](std::string b) { return b.substr(0, 10); }},
      {"half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"header smashed", [](std::string b) {
         // The first eight bytes stay, which for a PNG is the entire signature, so the decoder
         // accepts the file and then meets inverted header fields.
         for (size_t i = 8; i < std::min<size_t>(b.size(), 40); i++) b[i] = char(0xFF - b[i]);
         return b;
       }},
      {"huge size fields", [](std::string b) {
         // In a PNG this range covers the width and height fields, which then read 0x7F7F7F7F, or
         // 2139062143 each. Such sizes must be turned down without trying to hold the picture.
         for (size_t i = 12; i < std::min<size_t>(b.size(), 28); i++) b[i] = char(0x7F);
         return b;
       }},
  };
  for (const std::string& path : good) {
    std::string bytes;
    ASSERT_TRUE(qx7test::read_file(path, &bytes));
    // The ending is kept because it decides which filter gets the damaged file.
    const std::string ext = path.substr(path.rfind('.'));
    for (const damage& d : damages) {
      SCOPED_TRACE(path + ": " + d.what);
      const std::string broken = out_dir() + "/broken" + ext;
      ASSERT_TRUE(qx7test::write_file(broken, d.apply(bytes)));
      made_bitmap b(5, 4);
      const kresult r = b.get()->Load(broken.c_str(), nullptr);
      // Either answer is accepted, since a decoder may still make a picture from part of a file;
      // what counts is the state of the bitmap afterwards.
      EXPECT_TRUE(r == K_OK || r == K_FAIL);
      if (r == K_FAIL) { EXPECT_STRNE(b.get()->GetPath(), broken.c_str()); }
      // Whatever came back, bounds and pixels agree, so drawing over the whole bitmap is safe.
      if (b.get()->HasPixels()) {
        EXPECT_EQ(b.get()->Width(), b.get()->GetImage()->width);
        EXPECT_EQ(b.get()->Height(), b.get()->GetImage()->height);
        made drawing("surface");
        // The last column of each row is where a width larger than the real image would write
        // outside the pixels.
        for (int32_t y = 0; y < b.get()->Height(); y++)
          (void)b.get()->PutPixel(b.get()->Width() - 1, y, 0xFF00FF00u, drawing.as<surface>());
      }
    }
  }
  made b("bitmap");
  EXPECT_EQ(b.as<bitmap>()->Load((out_dir() + "/does_not_exist.png").c_str(), nullptr), K_FAIL);
}
