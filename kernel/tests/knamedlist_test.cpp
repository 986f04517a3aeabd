// Tests of named value lists, profiles, header blocks, command-line options and kernel information.
#include "kernel/k_options.h"
#include "kernel/kheaders.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks how named values are stored, parsed, written and looked up: in a plain list, in a profile
// of sections, in a header block, in command-line options and in the kernel's information texts.
// Lists, profile sections and header blocks are all read back through this one helper, which
// reports a failed lookup without ending the test. The profile tests keep their files in one
// output folder and unlink what an earlier run left there. Streams built from a text are rewound
// before they are parsed, since parsing reads from the current position.
std::string value_of(knamedlist& l, const char* name) {
  kstring v;
  EXPECT_EQ(l.Get(name, &v), K_OK) << name;
  return v.GetText();
}

TEST(knamedlist, SetKeepsValuesForEmptyTextsAndFindsExactNames) {
  knamedlist l;
  EXPECT_EQ(l.Set("a", "1"), K_OK);
  // An empty text does not overwrite: setting "a" again succeeds, but "1" stays. Only a name that
  // is new, like "b" below, is stored with an empty value.
  EXPECT_EQ(l.Set("a", ""), K_OK);
  EXPECT_EQ(value_of(l, "a"), "1");
  EXPECT_EQ(l.Set("b", ""), K_OK);
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(value_of(l, "b"), "");
  (void)l.Set("Key", "v");
  kstring v;
  // Names in a list are matched by exact case, unlike the section names of a profile.
  EXPECT_EQ(l.Get("key", &v), K_NOTFOUND);
  EXPECT_EQ(l.Find(""), nullptr);
  (void)l.SetInt("n", -42);
  int32_t n = 0;
  EXPECT_EQ(l.GetInt("n", &n), K_OK);
  EXPECT_EQ(n, -42);
  // A value other than zero goes in, so the 0 afterwards proves that a failed GetInt writes its
  // output.
  n = 5;
  EXPECT_EQ(l.GetInt("missing", &n), K_NOTFOUND);
  EXPECT_EQ(n, 0);
  kstring name, value;
  // Positions count from 0 in the order of insertion: a, b, Key, n. So 2 is "Key" and 4 is the
  // first position past the end.
  EXPECT_EQ(l.GetAt(2, &name, &value), K_OK);
  EXPECT_STREQ(name.GetText(), "Key");
  EXPECT_EQ(l.GetAt(4, &name, &value), K_RANGE);
  EXPECT_EQ(l.GetAt(-1, &name, &value), K_RANGE);
  EXPECT_EQ(l.RemoveName("a"), K_OK);
  EXPECT_EQ(l.RemoveName("a"), K_NOTFOUND);
  knamedlist copy;
  (void)copy.Set("stale", "x");
  // Assign replaces and does not merge: "stale" is gone and the three entries left in the source
  // (b, Key, n) are what remains.
  EXPECT_EQ(copy.Assign(&l), K_OK);
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.Find("stale"), nullptr);
  EXPECT_EQ(copy.Assign(nullptr), K_BADARG);
  // The sort ignores case. By byte values "Key" (K is 75) would come before "b" (98), but "b" is
  // expected first.
  copy.SortByName();
  (void)copy.GetAt(0, &name, nullptr);
  EXPECT_STREQ(name.GetText(), "b");
  (void)copy.GetAt(1, &name, nullptr);
  EXPECT_STREQ(name.GetText(), "Key");
}

TEST(kprofile, ParsesSectionsKeysAndOddLines) {
  kstring s(
      "ignored=before\r\n"
      "[One]\r\n"
      "x=1\r\n"
      "\r\n"
      "[one]\n"
      "y=2\n"
      "k = v\n"
      "[]\n"
      "bare\n"
      "x=\n"
      "[ Two ]\n"
      "eq=a=b");
  (void)s.Rewind();
  kprofile p;
  ASSERT_EQ(p.Parse(&s), K_OK);
  // "[One]" and "[one]" are one section, kept under the spelling met first, and the line before
  // any section is dropped. That leaves two sections.
  ASSERT_EQ(p.GetCount(), 2);
  kprofilesection* one = p.SectionAt(0);
  EXPECT_STREQ(one->GetSectionName()->GetText(), "One");
  EXPECT_EQ(value_of(*one, "x"), "1");  // an empty value leaves the earlier one
  EXPECT_EQ(value_of(*one, "y"), "2");
  // Blanks around the equals sign are part of the key and of the value; only the section name in
  // "[ Two ]" is trimmed.
  EXPECT_EQ(value_of(*one, "k "), " v");
  // Empty brackets do not open a section. The line is stored like "bare", as a key with an empty
  // value in the current section.
  EXPECT_EQ(value_of(*one, "[]"), "");
  EXPECT_EQ(value_of(*one, "bare"), "");
  kstring out;
  EXPECT_EQ(p.GetValue("TWO", "eq", &out), K_OK);
  // The line is split at its first equals sign, so the second one belongs to the value.
  EXPECT_STREQ(out.GetText(), "a=b");
  EXPECT_EQ(p.GetValue("three", "eq", &out), K_NOTFOUND);
  EXPECT_EQ(p.GetValue("Two", "nope", &out), K_NOTFOUND);
  // An empty section name is a wrong argument, not a section that was not found.
  EXPECT_EQ(p.GetValue("", "eq", &out), K_BADARG);
  EXPECT_EQ(p.Parse(nullptr), K_BADARG);
}

// A profile of many sections and keys (skins, preferences and fetched documents are anyone's) is
// parsed through indexes, as the list searches would find them: 20,000 keys in one section, then
// 20,000 sections of one key, with sections met again under other cases and keys set twice. (The
// time, in proportion to the size, is bench/kprofile_bench's figure.)
TEST(kprofile, ManySectionsAndKeysAsTheListSearchWouldFindThem) {
  std::string text = "[Big]\n";
  constexpr int kKeys = 20000, kSections = 20000;
  for (int i = 0; i < kKeys; i++) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  for (int i = 0; i < kSections; i++) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  // The tail opens both kinds of section again in another case: k7 is replaced, k8 keeps its
  // value, "last" is new, and the k of S5 changes.
  text += "[big]\nk7=again\nk8=\nlast\n[s5]\nk=five\n";
  kstring s(text.c_str());
  (void)s.Rewind();
  kprofile p;
  ASSERT_EQ(p.Parse(&s), K_OK);
  // The two headings met again add no section, so the count is Big plus the 20,000 others.
  ASSERT_EQ(p.GetCount(), 1 + kSections);
  kprofilesection* big = p.SectionAt(0);
  EXPECT_STREQ(big->GetSectionName()->GetText(), "Big");
  // Of the three lines added to Big at the end only "last" is a new key.
  EXPECT_EQ(big->GetCount(), kKeys + 1);
  EXPECT_EQ(value_of(*big, "k7"), "again");
  EXPECT_EQ(value_of(*big, "k8"), "8");  // an empty value leaves the earlier one
  EXPECT_EQ(value_of(*big, "k19999"), "19999");
  EXPECT_EQ(value_of(*big, "last"), "");
  kstring out;
  EXPECT_EQ(p.GetValue("S5", "k", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "five");
  EXPECT_EQ(p.GetValue("s19999", "k", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "19999");
  // Big has index 0, so S0 is at 1 and S19999 at 20000.
  EXPECT_STREQ(p.SectionAt(kSections)->GetSectionName()->GetText(), "S19999");
}

TEST(kprofile, WritesAndRoundTripsThroughFiles) {
  std::string dir = qx7test::output_dir("kprofile");
  std::string path = dir + "/prefs.ini";
  unlink(path.c_str());
  kprofile p;
  EXPECT_EQ(p.SetValue("Main", "size", "10"), K_OK);
  EXPECT_EQ(p.SetValue("Main", "name", "a b"), K_OK);
  EXPECT_EQ(p.SetValue("Other", "k", ""), K_OK);
  // The refused calls must leave nothing behind; the written text below shows no trace of them in
  // Main.
  EXPECT_EQ(p.SetValue("Main", "", "x"), K_BADARG);
  EXPECT_EQ(p.SetValue("Main", "k", nullptr), K_BADARG);
  kstring text;
  EXPECT_EQ(p.Write(&text), K_OK);
  // Each section ends with an empty line, the last one too, and a key with an empty value is still
  // written as "k=".
  EXPECT_STREQ(text.GetText(), "[Main]\nsize=10\nname=a b\n\n[Other]\nk=\n\n");
  // A stream that takes only so many bytes: the writing fails with its error and stops at the piece it
  // refused (a value or a section after it would land out of place).
  struct short_stream final : kstreambase {
    size_t room = 0;
    std::string taken;
    kresult Write(const void* src, int32_t n, int32_t* written) override {
      *written = 0;
      // A piece is refused whole, never taken in part, so what was taken ends where one piece ends
      // and the next begins.
      if (static_cast<size_t>(n) > room) return K_NOROOM;
      taken.append(static_cast<const char*>(src), static_cast<size_t>(n));
      room -= static_cast<size_t>(n);
      *written = n;
      return K_OK;
    }
  };
  // Room for 12 bytes takes "[Main]" with its newline (7) and "size=" (5), and refuses the value.
  // Room for 30 takes 26 bytes up to the second bracket; the 4 left are too few for "Other".
  const std::pair<size_t, const char*> cuts[] = {
      {0, ""}, {7, "[Main]\n"}, {12, "[Main]\nsize="}, {30, "[Main]\nsize=10\nname=a b\n\n["}};
  for (const auto& [room, taken] : cuts) {
    short_stream cut;
    cut.room = room;
    EXPECT_EQ(p.Write(&cut), K_NOROOM) << room;
    EXPECT_EQ(cut.taken, taken);
  }
  EXPECT_EQ(p.SaveFile(nullptr), K_BADARG);  // no path yet
  EXPECT_EQ(p.SaveFile(path.c_str()), K_OK);

  // The section is found in spite of its case, so no third section appears when the file is loaded
  // below.
  EXPECT_EQ(profile_set(path.c_str(), "main", "size", "11"), K_OK);
  kstring out;
  EXPECT_EQ(profile_get(path.c_str(), "MAIN", "size", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "11");
  // Reading from a missing file is an error, while setting a value in one creates it, as the next
  // step shows.
  EXPECT_EQ(profile_get((dir + "/none.ini").c_str(), "Main", "size", &out), K_NOOPEN);
  // A missing file gives an empty profile that is then saved.
  std::string fresh = dir + "/fresh.ini";
  unlink(fresh.c_str());
  EXPECT_EQ(profile_set(fresh.c_str(), "S", "k", "v"), K_OK);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(fresh, &bytes));
  EXPECT_EQ(bytes, "[S]\nk=v\n\n");

  kprofile loaded;
  EXPECT_EQ(loaded.LoadFile(path.c_str()), K_OK);
  EXPECT_STREQ(loaded.GetPath()->GetText(), path.c_str());
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.LoadFile(""), K_BADARG);
}

// Each write reads, changes and rewrites the whole file: writers at once, in threads of one program
// and in two programs, lose none of each other's keys.
TEST(kprofile, WritersAtOnceLoseNothing) {
  const std::string path = qx7test::output_dir("kprofile") + "/busy.ini";
  // A file left by an earlier run would already hold the same keys and hide a lost one.
  unlink(path.c_str());
  auto write_keys = [&](const std::string& who, int count) {
    // Results are dropped here; a write that failed shows up as a missing key in the final count.
    for (int i = 0; i < count; i++) (void)profile_set(path.c_str(), "Busy", (who + std::to_string(i)).c_str(), "v");
  };
  // The fork comes before the threads start: a child gets only the calling thread, and a lock held
  // by another thread at that moment would stay locked in it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_keys("p", 100);
    // Leaves without running the rest of the tests or the exit handlers a second time in the
    // child.
    _exit(0);
  }
  std::vector<std::thread> threads;
  // The number t is captured by value because the loop changes it while the threads run. The rest
  // may be captured by reference, as the threads are joined before it goes out of scope.
  for (int t = 0; t < 8; t++) threads.emplace_back([&, t] { write_keys("t" + std::to_string(t) + "_", 25); });
  for (std::thread& th : threads) th.join();
  int status = 0;
  // The file is loaded only after the child has ended, so that all its keys are in.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  kprofile loaded;
  ASSERT_EQ(loaded.LoadFile(path.c_str()), K_OK);
  kprofilesection* busy = loaded.FindSection("Busy");
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->GetCount(), 8 * 25 + 100);
}

TEST(kprofile, SavingReplacesALinkInsteadOfWritingThroughIt) {
  std::string dir = qx7test::output_dir("kprofile");
  std::string victim = dir + "/victim.txt", link = dir + "/link.ini";
  qx7test::write_file(victim, "keep");
  // Gives the target set-user and set-group bits, so that a mode copied from it to the saved file
  // would be noticed.
  ASSERT_EQ(chmod(victim.c_str(), 06755), 0);
  // symlink fails if the name exists, and an earlier run leaves a regular file there.
  unlink(link.c_str());
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_EQ(profile_set(link.c_str(), "S", "k", "v"), K_OK);
  std::string bytes;
  qx7test::read_file(victim, &bytes);
  EXPECT_EQ(bytes, "keep");
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report a regular file either way.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask can be read only by setting it, so the second call puts the old one back.
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~unsigned(mask));  // the umask's, not the link target's
}

TEST(kheaders, ParsesTheHeaderBlockWithContinuations) {
  kstring s("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n more\r\nX-Two::  a b \r\n\r\nbody");
  (void)s.Rewind();
  kheaders h;
  ASSERT_EQ(h.Parse(&s, nullptr, nullptr), K_OK);
  // With no pointer given for the first line, that line is parsed as a header too: the name ends
  // at the first blank and the rest is the value.
  EXPECT_EQ(value_of(h, "HTTP/1.0"), "200 OK");
  EXPECT_EQ(value_of(h, "Content-Length:"), "5 more");
  // The name runs up to the blank, colons included, and the value is trimmed at both ends but not
  // inside.
  EXPECT_EQ(value_of(h, "X-Two::"), "a b");
  EXPECT_STREQ(h.GetFirstLine()->GetText(), "HTTP/1.0 200 OK\r\n");
  EXPECT_STREQ(h.GetRaw()->GetText(), "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n more\r\nX-Two::  a b \r\n\r\n");
  EXPECT_EQ(s.GetChar(), 'b');  // the body is left in the stream
}

TEST(kheaders, FirstLineHandedOutAndErrors) {
  kstring s("GET / HTTP/1.0\nHost: h\n\n");
  (void)s.Rewind();
  kheaders h;
  char* first = nullptr;
  kstring raw;
  ASSERT_EQ(h.Parse(&s, &raw, &first), K_OK);
  EXPECT_STREQ(first, "GET / HTTP/1.0\n");
  // A first line that is handed out is not stored as a header, so only Host is counted.
  EXPECT_EQ(h.GetCount(), 1);
  EXPECT_EQ(value_of(h, "Host:"), "h");
  EXPECT_STREQ(raw.GetText(), "GET / HTTP/1.0\nHost: h\n\n");

  kstring cut("A: 1\nB: 2");
  (void)cut.Rewind();
  kheaders c;
  // The text ends without the empty line that closes a block, which is a failure although both
  // headers were stored.
  EXPECT_EQ(c.Parse(&cut, nullptr, nullptr), K_FAIL);
  EXPECT_EQ(c.GetCount(), 2);  // kept what came

  kstring orphan(" continued\n\n");
  (void)orphan.Rewind();
  kheaders o;
  char* f = nullptr;
  EXPECT_EQ(o.Parse(&orphan, nullptr, &f), K_OK);  // the first line is not parsed
  kstring lead(" x\n\n");
  (void)lead.Rewind();
  kheaders o2;
  EXPECT_EQ(o2.Parse(&lead, nullptr, nullptr), K_FAIL);  // continuation without a header
  EXPECT_EQ(o2.Parse(nullptr, nullptr, nullptr), K_BADARG);
}

TEST(options, CommandLineIntoTheOptionList) {
  knamedlist l;
  const char* argv[] = {"prog", "file.qx7", "-gui", "guifltk", "-kplain"};
  // Five arguments make four entries, because "guifltk" is the value of "-gui".
  EXPECT_EQ(parse_command_line(&l, "-", 5, argv), 4);
  EXPECT_EQ(value_of(l, "arg0"), "prog");
  EXPECT_EQ(value_of(l, "arg1"), "file.qx7");
  EXPECT_EQ(value_of(l, "-gui"), "guifltk");
  EXPECT_EQ(value_of(l, "-kplain"), "");

  knamedlist r;
  const char* again[] = {"p", "-x", "a", "-", "-x", "b", "-y"};
  parse_command_line(&r, "-", 7, again);
  EXPECT_EQ(value_of(r, "-x"), "a - b");  // a lone "-" is a word; a repeated option keeps its words
  EXPECT_EQ(r.Find("-"), nullptr);
  // Only words before the first option get "arg" names; later ones belong to the option they
  // follow.
  EXPECT_EQ(r.Find("arg1"), nullptr);

  const char* mine[] = {"qx7", "-skin", "dark"};
  // This fills the shared list that kernel_option searches, not a local one.
  parse_command_line(option_list(), "-", 3, mine);
  kstring out;
  EXPECT_EQ(kernel_option("-skin", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "dark");
  EXPECT_EQ(kernel_option("-nothing", &out), K_NOTFOUND);
}

TEST(options, KernelInformationTexts) {
  kstring out;
  struct Case {
    int32_t index;
    const char* text;
  } cases[] = {{0, "qx7"}, {1, "windows"}, {2, "0.960"}, {3, "0"}, {4, "960"}, {19, "403703808 (little-endian)"}, {20, "20"}};
  for (const Case& c : cases) {
    ASSERT_EQ(kernel_info_text(c.index, &out), K_OK) << c.index;
    EXPECT_STREQ(out.GetText(), c.text) << c.index;
  }
  ASSERT_EQ(kernel_info_text(10, &out), K_OK);
  // The answer depends on the user who runs the test, so the expected text is chosen at run time.
  EXPECT_STREQ(out.GetText(), geteuid() == 0 ? "root priviledges" : "no special rights");
  // The system texts answer their items first.
  ASSERT_EQ(kernel_info_text(13, &out), K_OK);
  EXPECT_EQ(out.GetText()[out.GetLength() - 1], '/');
  ASSERT_EQ(kernel_info_text(5, &out), K_OK);
  EXPECT_NE(std::string(out.GetText()).find(" (Version 1500)"), std::string::npos);
  EXPECT_EQ(kernel_info_text(16, &out), K_NOTFOUND);  // no system folder here
  // 20 is the last index. One past it is a wrong argument, while 16 is a valid item that has no
  // text here.
  EXPECT_EQ(kernel_info_text(21, &out), K_BADARG);
  EXPECT_EQ(kernel_info_text(-1, &out), K_BADARG);
  EXPECT_EQ(kernel_info_text(0, nullptr), K_BADARG);
}

}  // namespace
