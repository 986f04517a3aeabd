// dig_video: the rectangle of a turned picture, its strict equality and copy, the rendered selection
// beside ImageMagick's turn and crop of the same PNG, and hostile point lists in a ".vekdig" file.
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "sos/vekpix/imagio/imagio_png.h"

namespace {

using digtest::entry;

// The dig documents, then the graphics plug-in (which registers dig_video from digentry).
void setup() {
  // The static runs the registration once per process and remembers its result, so each later test
  // only rechecks it. The kernel has to exist before any class is registered.
  static bool done = [] {
    (void)ktest::the_kernel();
    return register_document_dig_classes() != nullptr && gtest_grafix::setup() != nullptr;
  }();
  ASSERT_TRUE(done);
  ASSERT_NE(find_class("dig_video"), nullptr);
}

// A picture selection of path with the points, turned by rotation.
struct video : entry {
  // Points are added in list order, so the first two pairs become the two corners. Shape defaults
  // to a non-empty text because a selection with an empty Shape does not even equal itself.
  video(const std::string& path, std::vector<std::pair<int, int>> points, double rotation = 0,
        const char* shape = "dragtool_rect")
      : entry("dig_video", path) {
    // EXPECT rather than ASSERT, since a constructor cannot use the returning ASSERT macros.
    for (auto [x, y] : points) EXPECT_NE(get()->AddPoint(x, y), nullptr);
    EXPECT_EQ(ref.member->SetMemberFloat("Rotation", rotation), K_OK);
    EXPECT_EQ(ref.member->SetMemberString("Shape", shape), K_OK);
  }
  dig_video* get() { return dynamic_cast<dig_video*>(ref.member); }
  dig_video* operator->() { return get(); }
};

// A 7 × 5 picture whose every pixel differs, saved as PNG; its path.
std::string picture(const std::string& name) {
  // Red follows the column and green the row, so a wrong turn or a crop one pixel off shows up.
  // The largest values, at x = 6 and y = 4, are 216, 240 and (30 + 4) * 7 = 238: each fits its 8
  // bits and none spills into the next channel.
  pixelimage img;
  EXPECT_EQ(img.Allocate(7, 5), 0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++)
      img.Row(y)[x] = 0xFF000000u | static_cast<argb>(x * 36) << 16 | static_cast<argb>(y * 60) << 8 |
                      static_cast<argb>((x * 5 + y) * 7);
  return gtest_grafix::write_png(&img, name);
}

bool load_png(const std::string& path, pixelimage* out) {
  fdstream in;
  if (in.OpenRead(path.c_str()) != 0) return false;
  imagio_png png;
  return png.Load(out, &in) == 0;
}

// Copies row by row through Row(y) and takes just width pixels from each, so any padding between
// rows stays out of the comparison.
std::string bytes_of(const pixelimage* img) {
  std::string s;
  for (int y = 0; y < img->height; y++) s.append(reinterpret_cast<const char*>(img->Row(y)), img->width * sizeof(argb));
  return s;
}

TEST(DigVideo, RectangleEqualityAndCopy) {
  setup();
  const std::string p = "/pics/a.jpg";
  video r1(p, {{10, 10}, {50, 40}}), r2(p, {{10, 10}, {50, 45}});
  video one(p, {{3, 4}}), one_again(p, {{3, 4}}), three(p, {{1, 1}, {2, 2}, {3, 3}}), three_again(p, {{1, 1}, {2, 2}, {3, 3}});
  video none(p, {}), no_shape(p, {{10, 10}, {50, 40}}, 0, ""), turned(p, {{10, 10}, {50, 40}}, -90);
  video flat(p, {{1, 1}, {1, 5}}), r1_again(p, {{10, 10}, {50, 40}});
  entry plain("digentry", p);
  struct row {
    const char* what;
    digentry* listed;
    digentry* candidate;
    bool equal;
  } rows[] = {
      {"same corners", r1.get(), r1_again.get(), true},
      {"another second corner", r1.get(), r2.get(), false},
      {"one point each", one.get(), one_again.get(), true},
      {"three points each", three.get(), three_again.get(), true},
      {"other point counts", one.get(), r1.get(), false},
      {"no points, itself", none.get(), none.get(), false},
      {"an empty Shape, itself", no_shape.get(), no_shape.get(), false},
      {"another rotation", r1.get(), turned.get(), false},
      {"a plain entry listed: the base test", plain.get(), r1.get(), true},
      {"a picture listed: the strict test", r1.get(), plain.get(), false},
  };
  // Equality depends on which side is listed: the last two rows compare the same pair both ways,
  // and the listed entry's class chooses the loose or the strict test.
  for (const row& r : rows) EXPECT_EQ(r.listed->Equals(r.candidate), r.equal) << r.what;

  // GetRect and RenderSelection refuse everything but two corners spanning an area.
  bitmap out;
  // These have one point, three points, two points with x = 1 in both (width 0), and none. The
  // output bitmap is valid here, so K_BADARG comes from the selection itself.
  for (video* v : {&one, &three, &flat, &none}) {
    gfxrect rect;
    EXPECT_EQ((*v)->GetRect(&rect), K_FAIL);
    EXPECT_EQ((*v)->RenderSelection(&out, nullptr), K_BADARG);
  }
  gfxrect rect;
  ASSERT_EQ(r1->GetRect(&rect), K_OK);
  // The rectangle holds the two corners, not a corner and a size.
  EXPECT_EQ(rect, gfxrect(10, 10, 50, 40));
  EXPECT_EQ(r1->RenderSelection(nullptr, nullptr), K_BADARG);

  // Adding: a second corner that differs makes another entry; the same selection again does not.
  digtest::made_dig_ref d;
  EXPECT_EQ(r1->AddTo(d.get()), K_OK);
  EXPECT_EQ(r2->AddTo(d.get()), K_OK);
  // r1 must already be in the list for this: r1_again is a separate object, found to be a
  // duplicate by its contents.
  EXPECT_EQ(r1_again->AddTo(d.get()), K_EXISTS);
  std::vector<digentry*> in = digtest::entries_of(d.get());
  ASSERT_EQ(in.size(), 2u);
  EXPECT_TRUE(in[0]->IsType("dig_video"));
  EXPECT_TRUE(in[1]->Equals(r2.get()));
  // Both entries match the type; the first one added is returned.
  EXPECT_EQ(d.get()->FindEntryOfType("dig_video"), in[0]);

  // Copying: only from another picture selection; a refused copy leaves the entry as it was.
  video copy(p, {{0, 0}, {1, 1}});
  EXPECT_EQ(copy->Assign(plain.get()), K_FAIL);
  EXPECT_EQ(copy->Assign(nullptr), K_FAIL);
  // A second selection built with the same values serves as the snapshot. It has two points and a
  // Shape, as strict equality needs.
  video copy_before(p, {{0, 0}, {1, 1}});
  EXPECT_TRUE(copy->Equals(copy_before.get()));
  EXPECT_EQ(copy->Assign(turned.get()), K_OK);
  EXPECT_TRUE(copy->Equals(turned.get()));
  EXPECT_EQ(copy->Assign(none.get()), K_OK);  // an empty source leaves no points
  // The count is read directly because a selection without points never equals anything, itself
  // included.
  EXPECT_EQ(dynamic_cast<array*>(copy->GetMember("Points"))->Elements().GetCount(), 0);
}

// RenderSelection beside ImageMagick: -90 is a quarter turn clockwise ("-rotate 90"), 90 one
// counter-clockwise ("-rotate -90"), 450 counts as 90; then the crop, exactly.
TEST(DigVideo, RenderSelectionEqualsImageMagickRotateAndCrop) {
  setup();
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string src = picture("dig_video_source.png");
  ASSERT_FALSE(src.empty());
  struct row {
    double rotation;
    const char* magick;
    int x1, y1, x2, y2;
  } rows[] = {
      {-90, "90", 1, 2, 4, 6}, {90, "-90", 0, 1, 5, 7}, {450, "-90", 2, 0, 3, 7}, {0, "0", 1, 1, 6, 4},
      {-45, "0", 0, 0, 7, 5},
  };
  // Corners are in the turned picture's coordinates: a quarter turn makes the 7 × 5 source 5 × 7,
  // so 0, 1, 5, 7 reaches its far edges. The -45 row is paired with no turn at all and must give
  // the whole picture unchanged.
  for (const row& r : rows) {
    SCOPED_TRACE(r.rotation);
    video v(src, {{r.x1, r.y1}, {r.x2, r.y2}}, r.rotation);
    bitmap out, work;
    // The work bitmap is passed for the unturned row only; the others pass null, so both ways of
    // calling are covered.
    ASSERT_EQ(v->RenderSelection(&out, r.rotation == 0 ? &work : nullptr), K_OK);
    // The second corner is exclusive: 1, 2 to 4, 6 gives "3x4+1+2".
    const std::string crop = std::to_string(r.x2 - r.x1) + "x" + std::to_string(r.y2 - r.y1) + "+" +
                             std::to_string(r.x1) + "+" + std::to_string(r.y1);
    const std::string want_path = qx7test::output_dir("grafix") + "/dig_video_magick_" + std::to_string(r.rotation) + ".png";
    std::string err;
    // "+repage" drops the canvas offset that the crop leaves behind, and "PNG32:" forces 8-bit
    // RGBA whatever the colours in the crop.
    ASSERT_EQ(qx7test::run_tool({"convert", src, "-rotate", r.magick, "-crop", crop, "+repage", "PNG32:" + want_path},
                                nullptr, &err),
              0)
        << err;
    pixelimage want;
    ASSERT_TRUE(load_png(want_path, &want));
    ASSERT_EQ(out.GetImage()->width, want.width);
    ASSERT_EQ(out.GetImage()->height, want.height);
    EXPECT_EQ(bytes_of(out.GetImage()), bytes_of(&want));
  }
}

TEST(DigVideo, RectanglesOutsideThePicture) {
  setup();
  const std::string src = picture("dig_video_outside.png");
  bitmap out;
  // Partly outside: the part inside (2 × 2 pixels) is stretched to the rectangle's 4 × 4.
  video partly(src, {{5, 3}, {9, 7}});
  ASSERT_EQ(partly->RenderSelection(&out, nullptr), K_OK);
  // The size comes from the rectangle, 9 - 5 = 4, not from the 2 columns left after clipping at
  // width 7.
  EXPECT_EQ(out.Width(), 4);
  EXPECT_EQ(out.Height(), 4);
  // Wholly outside: nothing to render.
  video outside(src, {{7, 0}, {9, 2}});
  // The rectangle spans an area, so this is K_FAIL and not K_BADARG: it starts at x = 7, the first
  // column past the picture.
  EXPECT_EQ(outside->RenderSelection(&out, nullptr), K_FAIL);
  video missing("/nowhere/none.png", {{0, 0}, {2, 2}});
  EXPECT_EQ(missing->RenderSelection(&out, nullptr), K_FAIL);
}

// Point lists in a ".vekdig" file: points must be points.
TEST(DigVideo, HostilePointListsAreRefused) {
  setup();
  using namespace digtest;
  const std::string dir = folder("grafix", "dig_video_hostile");
  // The element class declared for the array is set apart from the class of each stored point, so
  // a row can falsify either one.
  auto with_points = [](std::vector<chunk> points, const std::string& element = "point") {
    return kdig({kentry("dig_video", "x.jpg", {karray("Points", element, std::move(points)), kobj("float", "Rotation", "-90")})})
        .bytes();
  };
  const chunk corner = kobj("point", "", "", {kobj("int", "X", "1"), kobj("int", "Y", "2")});
  struct row {
    const char* what;
    // The entries expected after loading. One bad point drops the whole entry: a good corner
    // followed by a "file" gives 0, not an entry with one point.
    std::string bytes;
    size_t entries;
  } rows[] = {
      {"two points", with_points({corner, corner}), 1},
      {"a point of class file", with_points({corner, kobj("file")}), 0},
      {"a point of class tcpip", with_points({kobj("tcpip")}), 0},
      {"points stored as file[]", with_points({kobj("file")}, "file"), 0},
      {"a point with a tcpip member", with_points({kobj("point", "", "", {kobj("tcpip", "X")})}), 0},
      {"a Shape of class tcpip", kdig({kentry("dig_video", "x.jpg", {kobj("tcpip", "Shape")})}).bytes(), 0},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets its own media file and ".vekdig" beside it, so no row reads another's points.
    const std::string jpg = media(dir, "p" + std::to_string(i++) + ".jpg");
    ASSERT_TRUE(qx7test::write_file(jpg + ".vekdig", r.bytes));
    // Counted before opening and compared while the document is still held, so a stream object
    // created from the file's contents and kept would show.
    const int32_t streams = count_objects("stream");
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(count_objects("stream"), streams);
    const std::vector<digentry*> in = entries_of(doc->GetDig());
    ASSERT_EQ(in.size(), r.entries);
    if (r.entries) {
      gfxrect rect;
      // Loading checks the classes of the points, not their geometry, so the entry is kept
      // although it has no usable rectangle.
      EXPECT_EQ(dynamic_cast<dig_video*>(in[0])->GetRect(&rect), K_FAIL);  // (1, 2) twice spans nothing
      EXPECT_EQ(in[0]->GetMemberFloat("Rotation", 0), -90);
      // The stored name is relative and resolves against the document's folder, not to the media
      // file that was opened.
      EXPECT_STREQ(in[0]->GetMediaPath(), (dir + "/x.jpg").c_str());
    }
  }
}

// A picture selection survives the file: its points, rotation and shape come back.
TEST(DigVideo, SavedAndLoadedBack) {
  setup();
  const std::string dir = digtest::folder("grafix", "dig_video_file");
  const std::string jpg = digtest::media(dir, "a.jpg");
  video v(jpg, {{3, 4}, {30, 40}}, 90, "dragtool_oval");
  {
    // This reference ends with the inner block, before the document is opened a second time below.
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(v->AddTo(doc->GetDig()), K_OK);
    ASSERT_EQ(doc->SaveFile(), K_OK);
  }
  a_ref ref(A_REF_HERE);
  document_dig* doc = open_dig_document(&ref, jpg.c_str());
  ASSERT_NE(doc, nullptr);
  const std::vector<digentry*> in = digtest::entries_of(doc->GetDig());
  ASSERT_EQ(in.size(), 1u);
  // Needed before the equality check: a plain entry with the same path would pass Equals by the
  // base test, even with its points lost.
  EXPECT_TRUE(in[0]->IsType("dig_video"));
  EXPECT_TRUE(in[0]->Equals(v.get()));
}

}  // namespace
