// kfilesys: existence tests, file facts, folder listing and deleting trees without following links.
#include "kernel/kfilesys.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "tests/support/testsupport.h"

namespace {

// Each test starts from an empty folder of its own. The result of rm is ignored, while mkdir must
// succeed. EXPECT is used because gtest's ASSERT macros return without a value and so can't stand
// in a function that returns a string.
std::string fresh_dir(const std::string& name) {
  std::string dir = qx7test::output_dir("kfilesys") + "/" + name;
  qx7test::run_tool({"rm", "-rf", dir});
  EXPECT_EQ(qx7test::run_tool({"mkdir", "-p", dir}), 0);
  return dir;
}

// lstat looks at the name itself, so a link counts as existing even when its target is gone. With
// stat, a dangling link left behind would pass as deleted.
bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::vector<std::string> names_of(kobjlist& list) {
  std::vector<std::string> v;
  void** items = nullptr;
  int32_t count = 0;
  // An empty list gives K_EMPTY here, so the result is then an empty vector. The snapshot only
  // serves as that check; the names come from walking the list itself.
  if (list_snapshot(&list, &items, &count) == 0)
    for (kstring* name : kitems<kstring>(list)) v.push_back(name->GetText());
  return v;
}

}  // namespace

TEST(kfilesys, DeleteTreeRemovesFilesFoldersAndDotNames) {
  std::string dir = fresh_dir("tree");
  std::string root = dir + "/root";
  ASSERT_EQ(qx7test::run_tool({"mkdir", "-p", root + "/a/b/c", root + "/.git/objects"}), 0);
  // The dot names sit both at the top and as a folder with content. A walk that skipped them would
  // leave root non-empty, and its removal would fail.
  for (const char* f : {"/x.txt", "/a/y.txt", "/a/b/c/z.txt", "/.git/objects/blob", "/.hidden"})
    ASSERT_TRUE(qx7test::write_file(root + f, "data"));
  kfilesys fs;
  EXPECT_EQ(fs.DeleteTree(root.c_str()), 0);
  EXPECT_FALSE(exists(root));
  EXPECT_EQ(fs.DeleteTree(root.c_str()), K_BADARG);  // gone: not a folder
  ASSERT_TRUE(qx7test::write_file(dir + "/file.txt", "x"));
  EXPECT_EQ(fs.DeleteTree((dir + "/file.txt").c_str()), 0);
  EXPECT_FALSE(exists(dir + "/file.txt"));
  // The empty path is refused here although IsDirectory("") answers true, so an unset path can't
  // become a delete of the root.
  EXPECT_EQ(fs.DeleteTree(""), K_BADARG);
  EXPECT_EQ(fs.DeleteTree("/"), K_BADARG);
}

TEST(kfilesys, DeleteTreeRemovesLinksButNeverWhatTheyPointAt) {
  std::string dir = fresh_dir("links");
  std::string root = dir + "/root";
  // The folder lies beside root, not in it, so the only way from root to its files is through the
  // links made below.
  std::string outside = dir + "/outside";
  ASSERT_EQ(qx7test::run_tool({"mkdir", "-p", root + "/sub", outside + "/deeper"}), 0);
  ASSERT_TRUE(qx7test::write_file(outside + "/keep.txt", "precious"));
  ASSERT_TRUE(qx7test::write_file(outside + "/deeper/keep2.txt", "precious"));
  ASSERT_TRUE(qx7test::write_file(root + "/sub/own.txt", "x"));
  ASSERT_EQ(symlink(outside.c_str(), (root + "/to-outside").c_str()), 0);          // absolute link to a folder
  // A relative target resolves from the folder holding the link: from root/sub, the first .. is
  // root, the second is dir, which gives dir/outside.
  ASSERT_EQ(symlink("../../outside", (root + "/sub/relative").c_str()), 0);        // relative link to a folder
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (root + "/to-file").c_str()), 0);
  // Following this link would fail because its target doesn't exist, yet the link must go or root
  // can't be removed.
  ASSERT_EQ(symlink("missing", (root + "/dangling").c_str()), 0);

  kfilesys fs;
  EXPECT_EQ(fs.DeleteTree(root.c_str()), 0);
  EXPECT_FALSE(exists(root));
  std::string text;
  EXPECT_TRUE(qx7test::read_file(outside + "/keep.txt", &text));
  EXPECT_EQ(text, "precious");
  EXPECT_TRUE(qx7test::read_file(outside + "/deeper/keep2.txt", &text));

  // A path that is itself a link to a folder: the link goes, the folder stays.
  std::string link = dir + "/link-to-outside";
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_EQ(fs.DeleteTree(link.c_str()), 0);
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(exists(outside + "/keep.txt"));
  // The same with trailing separators, which would make lstat and O_NOFOLLOW look through the link.
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_EQ(fs.DeleteTree((link + "//").c_str()), 0);
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(exists(outside + "/keep.txt"));
  EXPECT_TRUE(exists(outside + "/deeper/keep2.txt"));
}

TEST(kfilesys, DeleteTreeStaysOnItsFileSystem) {
  std::string dir = fresh_dir("mounts");
  std::string root = dir + "/root";
  ASSERT_EQ(qx7test::run_tool({"mkdir", "-p", root + "/mnt", root + "/plain"}), 0);
  ASSERT_TRUE(qx7test::write_file(root + "/plain/gone.txt", "x"));
  // Mounting needs privileges that an ordinary user lacks, so the test is skipped there rather
  // than failed.
  if (mount("qx7test", (root + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "no rights to mount a file system here";
  // Written after the mount, so the file lives in the tmpfs and not in the folder beneath it.
  ASSERT_TRUE(qx7test::write_file(root + "/mnt/other-fs.txt", "stays"));
  kfilesys fs;
  EXPECT_EQ(fs.DeleteTree(root.c_str()), 1);  // the mounted folder stays, and so does its parent
  // A mount that has to stay doesn't end the work: the sibling folder is still deleted.
  EXPECT_FALSE(exists(root + "/plain"));
  EXPECT_TRUE(exists(root + "/mnt/other-fs.txt"));
  // Unmounting fails as busy while a descriptor is open inside, so this also shows that DeleteTree
  // left none there. Afterwards mnt is an ordinary empty folder, and the second delete can finish.
  EXPECT_EQ(umount((root + "/mnt").c_str()), 0);
  EXPECT_EQ(fs.DeleteTree(root.c_str()), 0);
  EXPECT_FALSE(exists(root));
}

TEST(kfilesys, ExistenceTestsAndFolderPaths) {
  std::string dir = fresh_dir("exist");
  ASSERT_TRUE(qx7test::write_file(dir + "/f", "x"));
  kfilesys fs;
  EXPECT_TRUE(fs.IsDirectory(""));
  EXPECT_TRUE(fs.IsDirectory("/"));
  EXPECT_TRUE(fs.IsDirectory(dir.c_str()));
  EXPECT_FALSE(fs.IsFile(dir.c_str()));
  EXPECT_TRUE(fs.IsFile((dir + "/f").c_str()));
  EXPECT_FALSE(fs.IsDirectory((dir + "/f").c_str()));
  EXPECT_FALSE(fs.IsFile((dir + "/missing").c_str()));

  EXPECT_EQ(fs.MakeDirectory((dir + "/n1/n2/n3").c_str()), 0);
  EXPECT_TRUE(is_directory((dir + "/n1/n2/n3").c_str()));
  // f is a plain file, so no folder can be made below it.
  EXPECT_EQ(fs.MakeDirectory((dir + "/f/below").c_str()), 1);
  EXPECT_EQ(remove_directory((dir + "/n1").c_str()), 1);  // not empty
  // Only n3 goes. n1 and n2 remain, and n1 serves below as the folder that is present.
  EXPECT_EQ(remove_directory((dir + "/n1/n2/n3").c_str()), 0);
  EXPECT_EQ(remove_file((dir + "/n1").c_str()), 1);       // a folder is no file
  EXPECT_EQ(remove_file((dir + "/f").c_str()), 0);
  EXPECT_EQ(remove_file((dir + "/f").c_str()), 1);

  kstring out;
  std::string missing = dir + "/none", present = dir + "/n1";
  // The array ends with a null pointer, which stops the search. The missing entry comes first, so
  // the answer must come from skipping it.
  const char* list[] = {missing.c_str(), present.c_str(), nullptr};
  EXPECT_EQ(first_existing_folder(list, &out), 0);
  EXPECT_STREQ(out.GetText(), present.c_str());
  const char* none[] = {missing.c_str(), nullptr};
  EXPECT_EQ(first_existing_folder(none, &out), K_NOTFOUND);
  EXPECT_EQ(first_existing_folder(nullptr, &out), K_BADARG);
}

TEST(kfilesys, FileFactsAreSixtyFourBitAndChangedIsTheLaterTime) {
  std::string dir = fresh_dir("facts");
  std::string big = dir + "/.big";
  // truncate makes a sparse file, so hardly any disk space is used. The size is beyond 32 bits:
  // cut to 32 it would read 6000000000 - 4294967296 = 1705032704.
  ASSERT_EQ(qx7test::run_tool({"truncate", "-s", "6000000000", big}), 0);
  kfilesys fs;
  kfileinfo info;
  ASSERT_EQ(fs.GetFileInfo(big.c_str(), &info), 0);
  EXPECT_EQ(info.size, 6000000000ll);
  EXPECT_TRUE(info.hidden);
  EXPECT_FALSE(info.folder);
  EXPECT_FALSE(info.read_only);
  // Holds exactly when changed is not earlier than created.
  EXPECT_EQ(info.changed, std::max(info.created, info.changed));

  // Written later than created: changed is the write time. Dated back before its creation: the
  // creation time (where the file system keeps one).
  int64_t later = int64_t(time(nullptr)) + 3600;
  // The first entry is the access time, the second the write time. utimensat can't set a creation
  // time, so created stays put while the write time moves.
  timespec times[2] = {{later, 0}, {later, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);
  ASSERT_EQ(get_file_info(big.c_str(), &info), 0);
  EXPECT_EQ(info.changed, later);
  EXPECT_LT(info.created, later);
  // This is a moment in 2001, well before the file was made, so the creation time is now the later
  // of the two.
  times[0].tv_sec = times[1].tv_sec = 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);
  ASSERT_EQ(get_file_info(big.c_str(), &info), 0);
  EXPECT_EQ(info.changed, info.created);
  EXPECT_GE(info.created, 1000000000);

  ASSERT_EQ(chmod(big.c_str(), 0444), 0);
  ASSERT_EQ(fs.GetFileInfo(dir.c_str(), &info), 0);
  EXPECT_TRUE(info.folder);
  ASSERT_EQ(get_file_info(big.c_str(), &info), 0);
  EXPECT_TRUE(info.read_only);

  // Unreadable facts: 1, and the folder flag is still set.
  info.folder = true;
  // The flag was set to true beforehand, so the false seen next must have been written by the
  // failing call.
  EXPECT_EQ(fs.GetFileInfo((dir + "/missing").c_str(), &info), 1);
  EXPECT_FALSE(info.folder);
}

TEST(kfilesys, ListFolderNamesAndDriveRoots) {
  std::string dir = fresh_dir("list");
  for (const char* f : {"/b.txt", "/a.txt", "/.dot"}) ASSERT_TRUE(qx7test::write_file(dir + f, "x"));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  kfilesys fs;
  kobjlist list;
  EXPECT_EQ(fs.ListFolder(dir.c_str(), &list, false), 3);
  auto names = names_of(list);
  // A folder's entries come in no promised order, so they are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
  // The list still holds three names from the call before. Getting 4 here, and GetCount 4 further
  // down, shows that a listing replaces the content instead of adding to it.
  EXPECT_EQ(fs.ListFolder((dir + "/").c_str(), &list, true), 4);
  names = names_of(list);
  EXPECT_NE(std::find(names.begin(), names.end(), ".dot"), names.end());
  std::string windows_style = dir;
  // Only the last separator changes, the one before "list", so the path mixes both kinds.
  windows_style[windows_style.rfind('/')] = '\\';
  EXPECT_EQ(fs.ListFolder((windows_style + "\\").c_str(), &list, true), 4);  // a path written on Windows
  EXPECT_EQ(fs.ListFolder((dir + "/a.txt").c_str(), &list, true), 0);
  EXPECT_EQ(fs.ListFolder((dir + "/missing").c_str(), &list, true), 0);
  EXPECT_EQ(list.GetCount(), 4);  // untouched

  // ASSERT, because names[0] is read next and needs at least one entry.
  ASSERT_GE(fs.ListFolder("", &list, false), 1);
  names = names_of(list);
  EXPECT_EQ(names[0], "/");
  // Strictly less, so the roots are sorted without regard to case and none appears twice.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(compare_text_nocase(names[i - 1].c_str(), names[i].c_str()), 0);
}
