// Tests of fdstream: a file round trip, short files, failures without a file, and large transfers.
#include "sos/vekpix/fdstream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/tempfile.h"
#include "tests/support/testsupport.h"

TEST(FdStream, RoundTripThroughAFile) {
  std::string path = qx7test::output_dir("fdstream") + "/roundtrip.bin";
  {
    fdstream out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), VX_OK);
    EXPECT_STREQ(out.GetName(), path.c_str());
    ASSERT_EQ(out.WriteUInt32(0x11223344), VX_OK);
    ASSERT_EQ(out.WriteUInt16BE(0xabcd), VX_OK);
    ASSERT_EQ(out.Append("text"), VX_OK);
    std::vector<uint8_t> big(10000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
    uint64_t count = 0;
    ASSERT_EQ(out.Write(big.data(), big.size(), &count), VX_OK);
    EXPECT_EQ(count, big.size());
    uint64_t size = 0;
    ASSERT_EQ(out.GetSize(&size), VX_OK);
    EXPECT_EQ(size, 10010u);
  }  // the destructor closes the file
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10010);
  EXPECT_EQ(st.st_mode & 0600, 0600u);

  fdstream in;
  ASSERT_EQ(in.OpenRead(path.c_str()), VX_OK);
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  ASSERT_EQ(in.ReadUInt32(&u32), VX_OK);
  EXPECT_EQ(u32, 0x11223344u);
  ASSERT_EQ(in.ReadUInt16BE(&u16), VX_OK);
  EXPECT_EQ(u16, 0xabcd);
  char text[5] = {};
  uint32_t got = 0;
  ASSERT_EQ(in.ReadExact(text, 4, &got), VX_OK);
  EXPECT_STREQ(text, "text");
  std::vector<uint8_t> back(20000);
  uint64_t count = 0;
  EXPECT_EQ(in.Read(back.data(), back.size(), &count), VX_FAIL);  // a short file: what came, and 1
  EXPECT_EQ(count, 10000u);
  for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(back[i], static_cast<uint8_t>(i * 31)) << i;
  EXPECT_EQ(in.Read(back.data(), 1, &count), VX_FAIL);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(in.Seek(-4, 2), VX_OK);
  uint64_t pos = 0;
  ASSERT_EQ(in.Tell(&pos), VX_OK);
  EXPECT_EQ(pos, 10006u);
  EXPECT_EQ(in.Seek(-1, 0), VX_FAIL);
  EXPECT_EQ(in.Write("x", 1, nullptr), VX_FAIL);  // opened read-only
  EXPECT_EQ(in.Close(), VX_OK);
  EXPECT_FALSE(in.IsOpen());

  // The same file through LoadFile, and OpenWrite truncating it.
  dynstring all;
  ASSERT_EQ(all.LoadFile(path.c_str()), VX_OK);
  EXPECT_EQ(all.GetLength(), 10010u);
  fdstream again;
  ASSERT_EQ(again.OpenWrite(path.c_str()), VX_OK);
  (void)again.CloseFile();
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST(FdStream, EverythingFailsWithoutAFile) {
  fdstream f;
  char buf[4];
  uint64_t count = 5, pos = 0;
  EXPECT_EQ(f.Read(buf, 4, &count), VX_FAIL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(f.Write(buf, 4, &count), VX_FAIL);
  EXPECT_EQ(f.Seek(0, 0), VX_FAIL);
  EXPECT_EQ(f.Tell(&pos), VX_FAIL);
  EXPECT_EQ(f.GetSize32(), 0);
  EXPECT_EQ(f.CloseFile(), VX_OK);
  EXPECT_EQ(f.OpenRead("/nonexistent/qx7/file"), VX_FAIL);
  EXPECT_EQ(f.OpenRead(nullptr), VX_BADARG);
  EXPECT_EQ(f.OpenRead(""), VX_FAIL);
  EXPECT_EQ(f.OpenWrite("/nonexistent/qx7/file"), VX_FAIL);
  std::string dir = qx7test::output_dir("fdstream");
  EXPECT_EQ(f.OpenWrite(dir.c_str()), VX_FAIL);  // a folder
}

// A file larger than 2 GiB goes through in single calls of Write and Read and back through Seek/Tell.
// The file is sparse where the system allows it; the test is skipped when the disk has no room.
// Writing never follows a symbolic link, and a replacing write shows the target either as it was or
// complete: the temporary file takes its place only on Commit.
TEST(FdStream, WritesNeverFollowLinksAndReplaceOnlyOnCommit) {
  const std::string dir = qx7test::output_dir("fdstream") + "/replace";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/target.bin", victim = dir + "/victim.bin", link = dir + "/link.bin";
  ASSERT_TRUE(qx7test::write_file(victim, "victim"));
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  fdstream f;
  EXPECT_NE(f.OpenWrite(link.c_str()), VX_OK);

  ASSERT_TRUE(qx7test::write_file(target, "old"));
  ASSERT_EQ(f.OpenReplace(target.c_str()), VX_OK);
  ASSERT_EQ(f.Write("new", 3, nullptr), VX_OK);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(target, &bytes));
  EXPECT_EQ(bytes, "old");                       // not yet in place
  ASSERT_EQ(f.CloseFile(), VX_OK);               // no Commit: the write is dropped
  ASSERT_TRUE(qx7test::read_file(target, &bytes));
  EXPECT_EQ(bytes, "old");
  ASSERT_EQ(f.OpenReplace(target.c_str()), VX_OK);
  ASSERT_EQ(f.Write("new", 3, nullptr), VX_OK);
  ASSERT_EQ(f.Commit(), VX_OK);
  ASSERT_TRUE(qx7test::read_file(target, &bytes));
  EXPECT_EQ(bytes, "new");
  // Replacing a link replaces the link itself; the file it pointed to is untouched.
  ASSERT_EQ(f.OpenReplace(link.c_str()), VX_OK);
  ASSERT_EQ(f.Write("mine", 4, nullptr), VX_OK);
  ASSERT_EQ(f.Commit(), VX_OK);
  ASSERT_TRUE(qx7test::read_file(victim, &bytes));
  EXPECT_EQ(bytes, "victim");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  // Nothing is left behind but the three files.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 3);
}

TEST(FdStream, TransfersOfMoreThan2GiB) {
  std::string dir = qx7test::output_dir("fdstream");
  const uint64_t n = (uint64_t(1) << 31) + 4096 + 7;
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0 || uint64_t(vfs.f_bavail) * vfs.f_frsize < 2 * n + (uint64_t(1) << 30))
    GTEST_SKIP() << "not enough disk space for a 2 GiB file";
  if (uint64_t(::sysconf(_SC_AVPHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE)) < n + (uint64_t(1) << 30))
    GTEST_SKIP() << "not enough free memory for a 2 GiB buffer";
  std::string path = dir + "/large.bin";
  std::vector<uint8_t> block;
  try {
    block.resize(n);
  } catch (...) {
    GTEST_SKIP() << "not enough memory for a 2 GiB buffer";
  }
  for (uint64_t i = 0; i < n; i += 4096) block[i] = static_cast<uint8_t>(i >> 12);
  block[n - 1] = 0x5a;
  {
    fdstream out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), VX_OK);
    uint64_t count = 0;
    ASSERT_EQ(out.Write(block.data(), n, &count), VX_OK);
    EXPECT_EQ(count, n);
    uint64_t size = 0;
    ASSERT_EQ(out.GetSize(&size), VX_OK);
    EXPECT_EQ(size, n);
  }
  std::fill(block.begin(), block.end(), 0);
  fdstream in;
  ASSERT_EQ(in.OpenRead(path.c_str()), VX_OK);
  uint64_t count = 0;
  ASSERT_EQ(in.Read(block.data(), n, &count), VX_OK);
  EXPECT_EQ(count, n);
  for (uint64_t i = 0; i < n; i += 4096) ASSERT_EQ(block[i], static_cast<uint8_t>(i >> 12)) << i;
  EXPECT_EQ(block[n - 1], 0x5a);
  ASSERT_EQ(in.Seek(int64_t(n) - 1, 0), VX_OK);
  uint64_t pos = 0;
  ASSERT_EQ(in.Tell(&pos), VX_OK);
  EXPECT_EQ(pos, n - 1);
  char last = 0;
  ASSERT_EQ(in.ReadChar(&last), VX_OK);
  EXPECT_EQ(last, 0x5a);
  (void)in.CloseFile();
  ::unlink(path.c_str());  // 2 GiB is too much to leave behind
}

// A file written for the user gets 0666 less the umask (read once per run: the test leaves it as the
// run has it); one that replaces a file keeps that file's mode; the temporary file of a rewrite is made
// with the mode the finished file will have.
TEST(FdStream, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  const std::string dir = qx7test::output_dir("fdstream_modes");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const unsigned from_umask = 0666u & ~unsigned(mask);
  auto mode_of = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  };
  const std::string fresh = dir + "/fresh.bin", replaced = dir + "/replaced.bin", direct = dir + "/direct.bin";
  for (const std::string& p : {fresh, replaced, direct}) std::filesystem::remove(p);
  {
    fdstream out;
    ASSERT_EQ(out.OpenReplace(fresh.c_str()), VX_OK);
    ASSERT_EQ(out.Append("new"), VX_OK);
    ASSERT_EQ(out.Commit(), VX_OK);
  }
  EXPECT_EQ(mode_of(fresh), from_umask);
  {
    fdstream out;
    ASSERT_EQ(out.OpenWrite(direct.c_str()), VX_OK);
  }
  EXPECT_EQ(mode_of(direct), from_umask);
  {
    fdstream out;
    ASSERT_EQ(out.OpenWrite(replaced.c_str()), VX_OK);
  }
  ASSERT_EQ(::chmod(replaced.c_str(), 0640), 0);
  {
    fdstream out;
    ASSERT_EQ(out.OpenReplace(replaced.c_str()), VX_OK);
    ASSERT_EQ(out.Append("again"), VX_OK);
    ASSERT_EQ(out.Commit(), VX_OK);
  }
  EXPECT_EQ(mode_of(replaced), 0640u);
  dynstring temp;
  ASSERT_EQ(make_temp_file_beside(replaced.c_str(), &temp), VX_OK);
  EXPECT_EQ(mode_of(temp.GetText()), 0640u);
  ASSERT_EQ(replace_file_with(temp.GetText(), fresh.c_str()), VX_OK);
  EXPECT_EQ(mode_of(fresh), 0640u);
  EXPECT_EQ(new_file_mode((dir + "/none.bin").c_str()), from_umask);
}
