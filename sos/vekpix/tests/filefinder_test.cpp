// The pattern search over a fixture tree and the natural order of its results.
#include "sos/vekpix/filefinder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "sos/vekpix/folderlister.h"
#include "sos/vekpix/tests/search_tree.h"
#include "tests/support/testsupport.h"

namespace {

std::string make_tree(const std::string& name) { return make_search_tree("filefinder", name); }

}  // namespace

TEST(filefinder, PatternSearchByDepth) {
  std::string root = make_tree("PatternSearchByDepth");
  filefinder f;
  ASSERT_EQ(f.SetIncludePatterns("*.jpg"), 0);
  ASSERT_EQ(f.Find(root.c_str(), 0), 0);
  f.SortByName();
  std::vector<std::string> found;
  for (uint64_t i = 0; i < f.GetCount(); ++i) found.push_back(f.EntryAt(i)->GetText());
  // The dangling link is listed but cannot be read: it is skipped and the search goes on.
  EXPECT_EQ(found, (std::vector<std::string>{root + "/.hidden.jpg", root + "/a.jpg", root + "/FRAME3.JPG",
                                             root + "/frame9.jpg", root + "/frame10.jpg"}));

  ASSERT_EQ(f.Find((root + "/").c_str(), 1), 0);
  f.SortByName();
  found.clear();
  for (uint64_t i = 0; i < f.GetCount(); ++i) found.push_back(f.EntryAt(i)->GetText());
  EXPECT_EQ(found, (std::vector<std::string>{root + "/.hidden.jpg", root + "/a.jpg", root + "/FRAME3.JPG",
                                             root + "/frame9.jpg", root + "/frame10.jpg", root + "/s/c.jpg"}));

  // Patterns are matched without case; several are separated by white space.
  ASSERT_EQ(f.SetIncludePatterns("*.JPG \t *.png"), 0);
  ASSERT_EQ(f.Find(root.c_str(), 0), 0);
  EXPECT_EQ(f.GetCount(), 6u);
}

TEST(filefinder, WithoutPatternsFoldersComeBeforeTheirContents) {
  std::string root = make_tree("WithoutPatternsFoldersComeBeforeTheirContents");
  filefinder f;
  ASSERT_EQ(f.Find(root.c_str(), 5), 0);
  std::vector<std::string> found;
  for (uint64_t i = 0; i < f.GetCount(); ++i) found.push_back(f.EntryAt(i)->GetText());
  auto at = [&](const std::string& p) { return std::find(found.begin(), found.end(), root + p) - found.begin(); };
  ASSERT_LT(at("/s/"), long(found.size()));  // a searched folder ends with a separator
  EXPECT_LT(at("/s/"), at("/s/c.jpg"));
  EXPECT_LT(at("/s/"), at("/s/t/"));
  EXPECT_LT(at("/s/t/"), at("/s/t/d.jpg"));
  // The link to a folder outside is a result, but the search does not go through it.
  EXPECT_LT(at("/link"), long(found.size()));
  for (const auto& p : found) EXPECT_EQ(p.find("x.jpg"), std::string::npos) << p;
  EXPECT_EQ(found.size(), 11u);  // 6 files and the link at the top, s/, s/c.jpg, s/t/, s/t/d.jpg

  f.SortByName();
  std::vector<std::string> natural;
  for (uint64_t i = 0; i < f.GetCount(); ++i) natural.push_back(f.EntryAt(i)->GetText());
  std::vector<std::string> expected;
  for (const char* p : {"/.hidden.jpg", "/a.jpg", "/b.png", "/FRAME3.JPG", "/frame9.jpg", "/frame10.jpg", "/link",
                        "/s/", "/s/c.jpg", "/s/t/", "/s/t/d.jpg"})
    expected.push_back(root + p);
  EXPECT_EQ(natural, expected);
}

TEST(filefinder, ASearchStopsAtItsEntryLimit) {
  std::string root = make_tree("ASearchStopsAtItsEntryLimit");
  filefinder f;
  f.SetEntryLimit(4);
  ASSERT_EQ(f.Find(root.c_str(), 5), 0);
  EXPECT_EQ(f.GetCount(), 4u);
  EXPECT_TRUE(f.LimitReached());
  // The limit stays for the next search; without one the whole tree is found again.
  ASSERT_EQ(f.Find(root.c_str(), 5), 0);
  EXPECT_EQ(f.GetCount(), 4u);
  f.SetEntryLimit(0);
  ASSERT_EQ(f.Find(root.c_str(), 5), 0);
  EXPECT_EQ(f.GetCount(), 11u);
}

TEST(filefinder, BadArgumentsAndMissingFolders) {
  filefinder f;
  EXPECT_EQ(f.Find("", 1), 32);
  EXPECT_EQ(f.Find(nullptr, 1), 32);
  EXPECT_EQ(f.Find("  \t", 1), 32);
  EXPECT_EQ(f.Find((qx7test::output_dir("filefinder") + "/no/such/folder").c_str(), 3), 1);
  EXPECT_EQ(f.GetCount(), 0u);
  EXPECT_EQ(f.SetIncludePatterns("   "), 32);
  EXPECT_EQ(f.SetIncludePatterns(""), 32);
  f.Clear();
}

TEST(filefinder, NaturalOrder) {
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"frame2.jpg", "frame10.jpg", -1}, {"frame9", "frame10", -1}, {"frame2", "FRAME3", -1},
      {"FRAME3", "frame2", 1},           {"Abc", "abc", 0},          {"a10b", "a10c", -1},
      {"x", "x1", -1},                   {"a", "B", -1},             {"f007", "f7", -1},
      {"f99999999999999999999", "f100000000000000000000", -1},       {"", "", 0},
  };
  for (const auto& c : cases) {
    int r = compare_natural(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

