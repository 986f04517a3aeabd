// Why a file call failed, kept where it failed and said in the program's words: the reasons' texts,
// the stream's and the temporary file's errors at opening, writing and putting a file in place, and a
// writer's error from its Create to its Close.
#include "sos/vekpix/file_error.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"
#include "sos/vekpix/tempfile.h"
#include "tests/support/testsupport.h"

namespace {

std::string fresh_folder(const std::string& name) {
  const std::string dir = qx7test::output_dir("file_error") + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(FileError, TheReasonsInTheProgramsWords) {
  const struct {
    int error;
    const char* reason;
  } cases[] = {
      {0, ""},
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {ENOTDIR, "not a folder"},
      {EISDIR, "is a folder"},
      {ENOENT, "no such file or folder"},
      {EROFS, "read-only file system"},
      {ENOSPC, "no space left on the device"},
      {EFBIG, "file too large"},  // the C library's words, lower case
  };
  for (const auto& c : cases) EXPECT_EQ(file_error_reason(c.error), c.reason) << c.error;
  // An error number the C library does not know still says something.
  EXPECT_FALSE(file_error_reason(99999).empty());
}

// Each way of opening a file for writing fails with the system's reason: into a missing folder, under
// a file used as a folder and into a folder without write permission.
TEST(FileError, OpeningKeepsWhyItFailed) {
  const std::string dir = fresh_folder("open");
  ASSERT_TRUE(qx7test::write_file(dir + "/notes.txt", "a file, not a folder"));
  std::filesystem::create_directories(dir + "/locked");
  const struct {
    const char* way;
    std::function<int(const std::string&)> open;  // the error it gives
  } ways[] = {
      {"fdstream::OpenWrite", [](const std::string& p) {
         fdstream out;
         return out.OpenWrite(p.c_str()) == VX_OK ? 0 : out.GetError();
       }},
      {"fdstream::OpenReplace", [](const std::string& p) {
         fdstream out;
         return out.OpenReplace(p.c_str()) == VX_OK ? 0 : out.GetError();
       }},
      {"make_temp_file_beside", [](const std::string& p) {
         dynstring temp;
         errno = 0;
         return make_temp_file_beside(p.c_str(), &temp) == VX_OK ? 0 : errno;
       }},
      {"wavio::Create", [](const std::string& p) {
         wavio w;
         return w.Create(p.c_str(), 2, 48000, 16, 0, 0, 0) == VX_OK ? 0 : w.FileError();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    EXPECT_EQ(way.open(dir + "/missing/out.wav"), ENOENT);
    EXPECT_EQ(way.open(dir + "/notes.txt/out.wav"), ENOTDIR);
    qx7test::unwritable_folder locked(dir + "/locked");
    ASSERT_TRUE(locked.Locked()) << "a folder cannot be made unwritable here";
    EXPECT_EQ(way.open(dir + "/locked/out.wav"), EACCES);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/locked"));
}

// A device without room: the write fails with its reason, which stays after the file is closed and
// goes with the next open.
TEST(FileError, AWriteToAFullDeviceSaysSo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  fdstream out;
  ASSERT_EQ(out.OpenWrite("/dev/full"), VX_OK);
  EXPECT_EQ(out.GetError(), 0);
  EXPECT_NE(out.Append("more than fits"), VX_OK);
  EXPECT_EQ(out.GetError(), ENOSPC);
  EXPECT_EQ(file_error_reason(out.GetError()), "no space left on the device");
  out.CloseFile();
  EXPECT_EQ(out.GetError(), ENOSPC);
  const std::string dir = fresh_folder("full");
  ASSERT_EQ(out.OpenWrite((dir + "/fine.bin").c_str()), VX_OK);
  EXPECT_EQ(out.GetError(), 0);
}

// A file the system stops growing (here at the process's file size limit, as a full disk stops it):
// the writer's Close fails, saying why, and the target is not made.
TEST(FileError, AWriterSaysWhyItsFileCouldNotBeFinished) {
  const std::string dir = fresh_folder("writer");
  const std::string target = dir + "/long.wav";
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  // The write past the limit fails with EFBIG instead of ending the process.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  wavio w;
  ASSERT_EQ(w.Create(target.c_str(), 2, 48000, 16, 0, 0, 0), VX_OK);
  EXPECT_EQ(w.FileError(), 0);
  struct rlimit small = was;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  sample_frame f{};
  for (int i = 0; i < 48000; ++i) (void)w.WriteSampleFrame(f.value);  // a second: 192,000 bytes
  const kresult closed = w.Close();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &was), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &before, nullptr), 0);
  EXPECT_NE(closed, VX_OK);
  EXPECT_EQ(w.FileError(), EFBIG);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The temporary file put in place: a target that is a folder is refused with its reason, and the
// temporary file is gone.
TEST(FileError, PuttingAFileInPlaceSaysWhyItFailed) {
  const std::string dir = fresh_folder("replace");
  std::filesystem::create_directories(dir + "/taken/inside");
  dynstring temp;
  ASSERT_EQ(make_temp_file_beside((dir + "/taken").c_str(), &temp), VX_OK);
  errno = 0;
  EXPECT_EQ(replace_file_with(temp.GetText(), (dir + "/taken").c_str()), VX_FAIL);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(std::filesystem::exists(temp.GetText()));
  // The stream's own rename the same.
  fdstream out;
  ASSERT_EQ(out.OpenReplace((dir + "/taken").c_str()), VX_OK);
  EXPECT_EQ(out.Commit(), VX_FAIL);
  EXPECT_EQ(out.GetError(), EISDIR);
}

}  // namespace
