// Tests of the rewrites through a temporary file: a link at the target is replaced and the new file
// takes its mode from the umask (never from a link's target, never with set-user, set-group or sticky
// bits), and the leftovers of interrupted rewrites are swept once per folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/tempfile.h"
#include "tests/support/testsupport.h"

namespace {

std::string fresh_folder(const std::string& name) {
  const std::string dir = qx7test::output_dir("tempfile") + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A process number that no process has: a child that has ended and been waited for.
pid_t ended_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// The ways a file is rewritten: through the shared whole-file write, through a replacing stream, and
// through a temporary file made and then put in place.
const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>>& writers() {
  static const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> all = {
      {"write_file_replacing", [](const std::string& p) { return write_file_replacing(p.c_str(), "new", 3) == VX_OK; }},
      {"fdstream", [](const std::string& p) {
         fdstream out;
         return out.OpenReplace(p.c_str()) == VX_OK && out.Append("new") == VX_OK && out.Commit() == VX_OK;
       }},
      {"temporary file", [](const std::string& p) {
         dynstring temp;
         if (make_temp_file_beside(p.c_str(), &temp) != VX_OK) return false;
         return qx7test::write_file(temp.GetText(), "new") && replace_file_with(temp.GetText(), p.c_str()) == VX_OK;
       }},
  };
  return all;
}

}  // namespace

TEST(TempFile, ALinkIsReplacedByAFileOfTheUmasksModeAndNoSpecialBitsAreKept) {
  const std::string dir = fresh_folder("modes");
  const unsigned from_umask = 0666u & ~unsigned(current_umask());
  for (const auto& [name, write] : writers()) {
    SCOPED_TRACE(name);
    // A link to an outside file with set-user and set-group bits: replaced, the outside file untouched.
    const std::string victim = dir + "/" + name + ".victim", target = dir + "/" + name + ".linked";
    ASSERT_TRUE(qx7test::write_file(victim, "keep"));
    ASSERT_EQ(::chmod(victim.c_str(), 06755), 0);
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    ASSERT_TRUE(write(target));
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(mode_of(target), from_umask);
    std::string kept;
    ASSERT_TRUE(qx7test::read_file(victim, &kept));
    EXPECT_EQ(kept, "keep");
    EXPECT_EQ(mode_of(victim), 06755u);
    // A plain file is replaced with its own permission bits, the special ones dropped.
    const std::string plain = dir + "/" + name + ".plain";
    ASSERT_TRUE(qx7test::write_file(plain, "old"));
    ASSERT_EQ(::chmod(plain.c_str(), 07750), 0);
    ASSERT_TRUE(write(plain));
    EXPECT_EQ(mode_of(plain), 0750u);
    EXPECT_EQ(new_file_mode((dir + "/none").c_str()), from_umask);
  }
}

// The leftovers of rewrites that a killed run left (a temporary file, a temporary file of a temporary
// file) are swept at the first rewrite in their folder when the process named in them has ended, or
// after ten minutes; those of running processes and of this one stay, as do names of another form. Only
// names with our mark are ours: a user's files whose names merely end like ours stay, however old and
// whatever process number they seem to carry. A folder is read once per run.
TEST(TempFile, LeftoversOfEndedRunsAreSweptOncePerFolder) {
  const std::string dir = fresh_folder("sweep");
  const std::string dead = std::to_string(ended_pid()), mine = std::to_string(getpid());
  ASSERT_EQ(::kill(1, 0) == 0 || errno == EPERM, true);  // process 1 runs
  struct leftover {
    std::string name;
    bool old;   // not modified for eleven minutes
    bool gone;  // swept
  } files[] = {
      {".qx7-clip.wav.tmp" + dead + ".3", false, true},
      {".qx7-.qx7-clip.wav.tmp" + dead + ".3.tmp" + dead + ".4", false, true},
      {".qx7-frame0001.png.tmp" + dead + ".17", false, true},
      {".qx7-clip.wav.tmp1.2", false, false},
      {".qx7-clip.wav.tmp1.5", true, true},
      {".qx7-clip.wav.tmp" + mine + ".9", true, false},
      {".qx7-clip.wav.tmp" + dead + ".3.part", false, false},
      {".qx7-.tmp" + dead + ".1", true, false},
      {".qx7-clip.wav.tmpx" + dead + ".1", true, false},
      {"notes.tmp", true, false},
      {"holiday.tmp1.1", true, false},
      {"notes.avi.tmp99999.3", true, false},
      {"take.tmp2024.12", true, false},
      {"clip.wav.tmp" + dead + ".3", true, false},
      {"clip.wav.tmp" + dead + ".3.tmp" + dead + ".4", true, false},
      {"x.qx7-clip.wav.tmp" + dead + ".5", true, false},
  };
  const time_t long_ago = time(nullptr) - 11 * 60;
  for (const leftover& f : files) {
    ASSERT_TRUE(qx7test::write_file(dir + "/" + f.name, f.name));
    if (f.old) {
      const struct timespec times[2] = {{long_ago, 0}, {long_ago, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + f.name).c_str(), times, 0), 0);
    }
  }
  ASSERT_EQ(write_file_replacing((dir + "/clip.wav").c_str(), "data", 4), VX_OK);
  for (const leftover& f : files) EXPECT_EQ(std::filesystem::exists(dir + "/" + f.name), !f.gone) << f.name;
  // Once per folder: a leftover that appears later stays for the next run.
  const std::string later = dir + "/.qx7-other.wav.tmp" + dead + ".8";
  ASSERT_TRUE(qx7test::write_file(later, "x"));
  ASSERT_EQ(write_file_replacing((dir + "/other.wav").c_str(), "data", 4), VX_OK);
  EXPECT_TRUE(std::filesystem::exists(later));
  // The rewrites left nothing of their own.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != ".qx7-clip.wav.tmp" + mine + ".9") {
      EXPECT_EQ(name.find(".tmp" + mine), std::string::npos) << name;
    }
  }
}

// A rewrite killed half-way (SIGKILL: nothing of the program runs after it) leaves the target as it
// was and its temporary file under our mark and the target's name; the next run's first rewrite in the
// folder sweeps it. Both ways a file is rewritten through a temporary file are killed.
TEST(TempFile, ARewriteKilledHalfWayLeavesTheTargetAndALeftoverTheNextRunSweeps) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> halves = {
      {"fdstream", [](const std::string& p) {
         static fdstream out;  // never closed: the kill comes first
         if (out.OpenReplace(p.c_str()) != VX_OK || out.Append("half") != VX_OK) _exit(1);
       }},
      {"temporary file", [](const std::string& p) {
         dynstring temp;
         if (make_temp_file_beside(p.c_str(), &temp) != VX_OK || !qx7test::write_file(temp.GetText(), "half")) _exit(1);
       }},
  };
  for (const auto& [way, half] : halves) {
    SCOPED_TRACE(way);
    const std::string dir = fresh_folder(std::string("killed_") + (way[0] == 'f' ? "stream" : "temp"));
    const std::string target = dir + "/take 1.avi";
    ASSERT_TRUE(qx7test::write_file(target, "the former file"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      half(target);
      (void)!::write(ready[1], "k", 1);
      for (;;) ::pause();
    }
    ASSERT_GT(child, 0);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string kept;
    ASSERT_TRUE(qx7test::read_file(target, &kept));
    EXPECT_EQ(kept, "the former file");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path() != target) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    const std::string mark = ".qx7-take 1.avi.tmp" + std::to_string(child) + ".";
    EXPECT_EQ(left[0].substr(0, mark.size()), mark) << left[0];
    ASSERT_EQ(write_file_replacing((dir + "/other.wav").c_str(), "data", 4), VX_OK);
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + left[0]));
    ASSERT_TRUE(qx7test::read_file(target, &kept));
    EXPECT_EQ(kept, "the former file");
  }
}

// A target's name as long as a name may be still gets its temporary file: the name gives way to the mark
// and the parts, and the rewrite lands under the whole name.
TEST(TempFile, ATargetWithTheLongestNameIsRewritten) {
  const std::string dir = fresh_folder("long");
  const std::string target = dir + "/" + std::string(251, 'n') + ".avi";
  for (const auto& [name, write] : writers()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write(target));
    std::string bytes;
    ASSERT_TRUE(qx7test::read_file(target, &bytes));
    EXPECT_EQ(bytes, "new");
    std::filesystem::remove(target);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A new file takes its name only while nothing has it: a file, a folder, a link to a file and a link to
// nothing (never followed, its target never made) each keep the name as it was, and nothing of the
// write is left behind; a free name gets the bytes.
TEST(TempFile, ANewFileNeverTakesANameThatIsTaken) {
  const std::string dir = fresh_folder("new");
  const std::string mine = dir + "/mine", nowhere = dir + "/nowhere";
  ASSERT_TRUE(qx7test::write_file(mine, "mine"));
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> holders = {
      {"a file", [](const std::string& p) { return qx7test::write_file(p, "kept"); }},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
      {"a link to a file", [&](const std::string& p) { return ::symlink(mine.c_str(), p.c_str()) == 0; }},
      {"a link to nothing", [&](const std::string& p) { return ::symlink(nowhere.c_str(), p.c_str()) == 0; }},
  };
  for (const auto& [what, make] : holders) {
    SCOPED_TRACE(what);
    const std::string target = dir + "/" + what;
    ASSERT_TRUE(make(target));
    struct stat was {};
    ASSERT_EQ(::lstat(target.c_str(), &was), 0);
    errno = 0;
    EXPECT_EQ(write_file_new(target.c_str(), "new", 3), K_EXISTS);
    EXPECT_EQ(errno, EEXIST);
    struct stat now {};
    ASSERT_EQ(::lstat(target.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_size, was.st_size);
  }
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(mine, &bytes));
  EXPECT_EQ(bytes, "mine");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  const std::string fresh = dir + "/fresh";
  ASSERT_EQ(write_file_new(fresh.c_str(), "new", 3), VX_OK);
  ASSERT_TRUE(qx7test::read_file(fresh, &bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(mode_of(fresh), 0666u & ~unsigned(current_umask()));
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string().rfind(kTempFileMark, 0), 0u) << entry.path();
}
