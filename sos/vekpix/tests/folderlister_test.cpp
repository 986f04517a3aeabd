// Folder listing and file information over a fixture tree.
#include "sos/vekpix/folderlister.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "sos/vekpix/fileentry.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/tests/search_tree.h"
#include "tests/support/testsupport.h"

namespace {

std::string make_tree(const std::string& name) { return make_search_tree("folderlister", name); }

// The cast is unchecked, so the list must hold dynstring objects. The texts are copied and stay
// valid when the list is filled again.
std::vector<std::string> texts_of(const ptrarray& list) {
  std::vector<std::string> v;
  for (uint64_t i = 0; i < list.GetCount(); ++i) v.push_back(static_cast<dynstring*>(list.At(i))->GetText());
  return v;
}

// Byte order puts capitals first, so FRAME3.JPG comes before a.jpg; the order in which the lister
// gives the names is not tested.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(folderlister, ListsNamesWithAndWithoutDotNames) {
  std::string root = make_tree("ListsNamesWithAndWithoutDotNames");
  ownedarray names;
  EXPECT_EQ(list_directory(root.c_str(), &names, false), 8);
  EXPECT_EQ(sorted(texts_of(names)), (std::vector<std::string>{"FRAME3.JPG", "a.jpg", "b.png", "frame10.jpg",
                                                               "frame9.jpg", "gone.jpg", "link", "s"}));
  // The same list is passed again: its 8 names are replaced, not added to. The ninth name is
  // .hidden.jpg; "." and ".." stay out even when dot names are asked for.
  EXPECT_EQ(list_directory((root + "/").c_str(), &names, true), 9);
  auto with_dots = texts_of(names);
  EXPECT_NE(std::find(with_dots.begin(), with_dots.end(), ".hidden.jpg"), with_dots.end());
  EXPECT_EQ(std::find(with_dots.begin(), with_dots.end(), "."), with_dots.end());
  EXPECT_EQ(std::find(with_dots.begin(), with_dots.end(), ".."), with_dots.end());
  EXPECT_EQ(list_directory((root + "\\s\\").c_str(), &names, true), 2);  // a path written on Windows
  // Fills the list with 9 names again after the 2 of the subfolder, so the count at the end shows
  // that the two failing calls did not touch it.
  EXPECT_EQ(list_directory((root + "/").c_str(), &names, true), 9);
  // A file or a missing path lists nothing and leaves the list alone.
  EXPECT_EQ(list_directory((root + "/a.jpg").c_str(), &names, true), 0);
  EXPECT_EQ(list_directory((root + "/missing").c_str(), &names, true), 0);
  EXPECT_EQ(names.GetCount(), 9u);
}

TEST(folderlister, EmptyPathListsTheDriveRootsSorted) {
  // An empty path and either lone separator ask for the roots. Only "/" is required to be there;
  // further roots are checked just for their order and their ending.
  for (const char* path : {"", "/", "\\"}) {
    ownedarray names;
    ASSERT_GE(list_directory(path, &names, false), 1) << path;
    auto roots = texts_of(names);
    EXPECT_EQ(roots[0], "/");
    for (size_t i = 1; i < roots.size(); ++i) {
      EXPECT_LT(compare_text_nocase(roots[i - 1].c_str(), roots[i].c_str()), 0);
      EXPECT_EQ(roots[i].back(), '/');
    }
  }
  folderlister lister;
  EXPECT_STREQ(lister.First(""), "/");
}

TEST(fileentry, ReadsTheFileFacts) {
  std::string dir = qx7test::output_dir("folderlister") + "/info";
  // Leftovers go first: .data.bin is made read-only below, and an ordinary user could not write it
  // again in a second run.
  qx7test::run_tool({"rm", "-rf", dir});
  qx7test::run_tool({"mkdir", "-p", dir});
  std::string file = dir + "/.data.bin";
  ASSERT_TRUE(qx7test::write_file(file, std::string(5000, 'z')));
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  std::string big = dir + "/big.bin";  // a sparse file past 4 GiB
  // This is 5 × 2^30 + 1 bytes; a size cut to 32 bits would read 1,073,741,825.
  ASSERT_EQ(qx7test::run_tool({"truncate", "-s", "5368709121", big}), 0);

  fileentry e;
  ASSERT_EQ(read_file_info(file.c_str(), &e), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_STREQ(e.GetText(), file.c_str());
  EXPECT_EQ(e.size, 5000u);
  EXPECT_EQ(e.modified, int64_t(st.st_mtime));
  EXPECT_GE(e.modified, e.created);
  EXPECT_TRUE(e.read_only);
  EXPECT_TRUE(e.hidden);
  EXPECT_FALSE(e.folder);
  // The depth is the number of separators in the path, so /a/b/.data.bin has depth 3.
  EXPECT_EQ(e.depth, int32_t(std::count(file.begin(), file.end(), '/')));

  // The same entry is used again, so read_only and hidden, both true from the first file, must be
  // set back.
  ASSERT_EQ(read_file_info(big.c_str(), &e), 0);
  EXPECT_EQ(e.size, 5368709121ull);
  EXPECT_FALSE(e.read_only);
  EXPECT_FALSE(e.hidden);

  ASSERT_EQ(read_file_info((dir + "/").c_str(), &e), 0);
  EXPECT_TRUE(e.folder);
  ASSERT_EQ(read_file_info("/", &e), 0);
  EXPECT_TRUE(e.folder);
  EXPECT_EQ(read_file_info((dir + "/missing").c_str(), &e), 1);
}

