// Tests of the bottom text helpers: name tests, comparisons, paths, URLs, splitting, wrapping, type texts.
#include "sos/ktext/ksplit.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/ktext.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Receiver for both split_pieces and wrap_word_lines; context is the vector to fill. The string is
// built from pointer and length, so a piece needs no terminating zero. Returning true lets the
// walk go on.
bool collect(void* context, const char* piece, uint64_t length) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(piece, length);
  return true;
}

std::vector<std::string> split(const char* text, const char* seps, bool keep) {
  std::vector<std::string> out;
  split_pieces(text, kernel_separators(seps), keep, collect, &out);
  return out;
}

// Besides returning the lines, each call checks that the reported count equals the number of lines
// the receiver was given.
std::vector<std::string> wrap(const char* text, int indent, int width) {
  std::vector<std::string> out;
  int32_t n = wrap_word_lines(text, indent, width, collect, &out);
  EXPECT_EQ(n, static_cast<int32_t>(out.size()));
  return out;
}

}  // namespace

TEST(KText, NameTests) {
  EXPECT_TRUE(is_identifier("_a1"));
  EXPECT_FALSE(is_identifier("1a"));
  EXPECT_FALSE(is_identifier("a-b"));
  EXPECT_FALSE(is_identifier("a.b"));
  EXPECT_FALSE(is_identifier(""));
  EXPECT_FALSE(is_identifier(nullptr));
  EXPECT_TRUE(is_dotted_name("a.b"));
  // is_identifier accepts a leading underscore and is_dotted_name does not, while "a.b" is the
  // other way round, so neither test can stand in for the other.
  EXPECT_FALSE(is_dotted_name("_a"));
  EXPECT_TRUE(is_integer_text("-007"));
  EXPECT_FALSE(is_integer_text("-"));
  EXPECT_FALSE(is_integer_text("1e3"));
  EXPECT_TRUE(is_operator_name("*"));
  EXPECT_FALSE(is_operator_name("**"));
  EXPECT_TRUE(is_password_text("secret"));
  EXPECT_FALSE(is_password_text("short"));
  // Seven characters, one more than the accepted "secret", so it is the blank and not the length
  // that gets this text refused.
  EXPECT_FALSE(is_password_text("sec ret"));
}

TEST(KText, ComparisonsAndSearch) {
  EXPECT_EQ(compare_text("abc", "abc"), 0);
  EXPECT_LT(compare_text("abc", "abd"), 0);
  // The bound leaves room for a result that is the byte difference: 'B' - 'a' is 66 - 97 = -31.
  // Callers should rely on the sign alone.
  EXPECT_GT(compare_text("B", "a"), -100);
  EXPECT_LT(compare_text("B", "a"), 0);  // exact: 'B' < 'a'
  EXPECT_GT(compare_text_nocase("B", "a"), 0);
  EXPECT_EQ(compare_text_nocase("HeLLo", "hello"), 0);
  // The limit of 3 ends the comparison before X and y are reached.
  EXPECT_EQ(compare_text_nocase_n("abcX", "ABCy", 3), 0);
  EXPECT_LT(compare_text("ab", "abc"), 0);
  // Characters above 127 count as negative (signed bytes).
  EXPECT_LT(compare_text("\xe9", "a"), 0);

  const char* t = "abcbc";
  EXPECT_EQ(find_text(t, "bc"), t + 1);
  EXPECT_EQ(find_text(t, ""), t);
  EXPECT_EQ(find_text("", "x"), nullptr);
  EXPECT_EQ(find_char(t, 'c'), t + 2);
  // Unlike strchr, find_char does not find the terminating zero.
  EXPECT_EQ(find_char(t, 0), nullptr);
  EXPECT_EQ(count_char('b', t), 2);
  EXPECT_EQ(text_length(nullptr), 0u);
}

TEST(KText, CaseBlindTests) {
  // One pair of texts with the answers expected from the three case-blind tests: a is the text
  // examined, b the text looked for in it.
  struct row {
    const char* a;
    const char* b;
    bool equal, starts, ends;
  };
  const row rows[] = {
      {"Movie.WAV", "movie.wav", true, true, true},
      {"Movie.WAV", ".wav", false, false, true},
      {"HTTPS://x", "https:", false, true, false},
      {"ab", "abc", false, false, false},  // a test text longer than the text never matches
      {"", "", true, true, true},
      {"x\xe9", "X\xe9", true, true, true},  // bytes above 127 compare as they are
      {nullptr, "", false, false, false},
      {"", nullptr, false, false, false},
  };
  for (const row& r : rows) {
    // A null char pointer must not be streamed, so the failure message prints the word null in its
    // place.
    EXPECT_EQ(equal_nocase(r.a, r.b), r.equal) << (r.a ? r.a : "null") << " / " << (r.b ? r.b : "null");
    EXPECT_EQ(starts_with_nocase(r.a, r.b), r.starts) << (r.a ? r.a : "null") << " / " << (r.b ? r.b : "null");
    EXPECT_EQ(ends_with_nocase(r.a, r.b), r.ends) << (r.a ? r.a : "null") << " / " << (r.b ? r.b : "null");
  }
}

TEST(KText, ChangingTexts) {
  // These are arrays and not pointers to literals because strip_quotes changes the text in place.
  // Only a matching pair is removed: q2 opens with one kind of quote and closes with the other, so
  // it stays as it is.
  char q1[] = "\"quoted\"", q2[] = "'x\"", q3[] = "''";
  strip_quotes(q1);
  strip_quotes(q2);
  strip_quotes(q3);
  EXPECT_STREQ(q1, "quoted");
  EXPECT_STREQ(q2, "'x\"");
  EXPECT_STREQ(q3, "");

  char path[] = "a\\b/c\\";
  // The conversion runs from backslashes to forward slashes, and slashes already present are kept.
  to_backslashes(path);
  EXPECT_STREQ(path, "a/b/c/");

  char low[] = "MiXeD_09";
  lower_case_text(low);
  EXPECT_STREQ(low, "mixed_09");

  char dst[16];
  // Filling the buffer first shows which bytes the copy writes, and means the terminating zero can
  // only come from copy_text_n.
  std::memset(dst, 'z', sizeof dst);
  // A limit of 4 writes four characters and then a zero, so the destination needs one byte more
  // than the limit.
  copy_text_n(dst, "0123456789", 4);
  EXPECT_STREQ(dst, "0123");
  std::memset(dst, 'z', sizeof dst);
  // The text ends before the limit, so only dst[0] to dst[2] are written. strncpy would have
  // padded dst[3] with a zero as well.
  copy_text_n(dst, "ab", 4);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(dst[3], 'z');  // stops after the zero

  uint8_t b = 0;
  // The first digit is the high one and either case is accepted: 15 * 16 + 10 = 250, which is
  // 0xfa.
  EXPECT_EQ(parse_hex_pair('f', 'A', &b), 0);
  EXPECT_EQ(b, 0xfa);
  EXPECT_EQ(parse_hex_pair('g', '0', &b), 1);

  // The two arrays run in parallel: chars[i] is written as a backslash and letters[i]. The loop
  // ends at the zero of chars, so a new escape must be added to both at the same position.
  const char chars[] = "\n\t\v\r\f\a\\'\"";
  const char letters[] = "ntvrfa\\'\"";
  for (int i = 0; chars[i]; ++i) {
    EXPECT_EQ(escape_letter(chars[i]), letters[i]);
    EXPECT_EQ(unescape_letter(letters[i]), chars[i]);
  }
  // Zero is the answer for a character that has no escape form.
  EXPECT_EQ(escape_letter('x'), 0);
  EXPECT_EQ(unescape_letter('q'), 0);
}

TEST(KText, BaseNameAndSplitPath) {
  EXPECT_STREQ(base_name("C:\\x\\y.txt"), "y.txt");
  EXPECT_STREQ(base_name("dir/"), "");
  EXPECT_STREQ(base_name("plain"), "plain");
  EXPECT_STREQ(base_name("/a/b\\c"), "c");
  EXPECT_STREQ(base_name(nullptr), "");

  // A path and the two parts it must split into. Backslashes come back as slashes, except in the
  // root "C:\". In "/a//b/" the doubled slash collapses and the trailing one is dropped, which
  // leaves "/a/" and "b".
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\", "C:\\", ""},         {"/a/b/c", "/a/b/", "c"},   {"\\a\\b\\c", "/a/b/", "c"},
      {"a/b\\c", "a/b/", "c"},      {"name", "", "name"},       {"/a//b/", "/a/", "b"},
      {"/", "/", ""},               {"c:\\", "", "c:"},  // only an upper-case drive letter makes a root
  };
  for (const Case& c : cases) {
    // Both outputs start with old text, so a part that should be empty passes only if the function
    // really clears it.
    std::string folder = "old", name = "old";
    EXPECT_EQ(split_path_text(c.path, &folder, &name), 0) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
  std::string folder = "x", name = "y";
  // An empty path gives 8 and still clears the folder, while a null output pointer gives 9.
  EXPECT_EQ(split_path_text("", &folder, &name), 8);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(split_path_text("a", nullptr, &name), 9);
}

TEST(KText, ParseUrlRules) {
  std::string host, path;
  int32_t port = 0;
  // Leading blanks are skipped and the scheme is matched without regard to case.
  EXPECT_EQ(parse_url_text("http", 80, "  HTTP://h:8080/x/y", &host, &port, &path), 0);
  EXPECT_EQ(host, "h");
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(path, "/x/y");
  // With no port and no path in the address, the default port passed in and "/" are returned.
  EXPECT_EQ(parse_url_text("http", 80, "http://h", &host, &port, &path), 0);
  EXPECT_EQ(host, "h");
  EXPECT_EQ(port, 80);
  EXPECT_EQ(path, "/");

  // The refused forms are a wrong scheme, missing colon or slashes, an empty host, a port that is
  // empty, zero, not a number or above 65535, and control characters in the address.
  const char* refused[] = {"ftp://h/x",  "http:/h",          "http//h",       "http",          "http://",
                           "http:///x",  "http://:80/x",     "http://h:0/",   "http://h:65536", "http://h:x/",
                           "http://h:/", "http://h:99999999999/", "http://h/a\r\nHost: e", "http://h\t/"};
  for (const char* url : refused) {
    // A refusal must not leave an earlier host behind: the outputs come back as an empty host, the
    // default port and "/".
    host = "old";
    EXPECT_EQ(parse_url_text("http", 80, url, &host, &port, &path), 1) << url;
    EXPECT_EQ(host, "") << url;
    EXPECT_EQ(port, 80) << url;
    EXPECT_EQ(path, "/") << url;
  }
  EXPECT_EQ(parse_url_text("http", 80, "http://h:65535", &host, &port, &path), 0);
  EXPECT_EQ(port, 65535);
  // Code 9 reports arguments that cannot be used at all, such as an empty scheme, a default port
  // of 0 or a null output. Code 1 is kept for an address that was read and refused.
  EXPECT_EQ(parse_url_text("", 80, "http://h", &host, &port, &path), 9);
  EXPECT_EQ(parse_url_text("http", 0, "http://h", &host, &port, &path), 9);
  EXPECT_EQ(parse_url_text("http", 80, "", &host, &port, &path), 9);
  EXPECT_EQ(parse_url_text("http", 80, "http://h", nullptr, &port, &path), 9);
}

// Well-formed http addresses give the host, port and path (with query and fragment) that Python's
// urllib.parse.urlsplit finds.
TEST(KText, ParseUrlAgreesWithUrlsplit) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::vector<std::string> urls = {
      "http://example.com",          "http://example.com/",          "http://example.com:8080",
      "http://example.com:8080/a/b", "HTTP://Example.COM/Index.html", "http://10.0.0.1:1/x?q=1&r=2",
      "http://h/a/b/c.txt#frag",     "http://a.b.c:65535/deep/path/", "http://localhost:80/x/y/z?",
      "http://h/%41%20b",            "http://h-1.example.org/~user/",   "http://h:00080/p",
  };
  // The script takes the host from netloc because the hostname attribute of urlsplit is
  // lower-cased, and "Example.COM" must keep its case. urlsplit also drops an empty query, so a
  // "?" at the end of the address is looked for in the line itself and put back.
  std::string script =
      "import sys, urllib.parse\n"
      "for line in sys.stdin.read().splitlines():\n"
      "    u = urllib.parse.urlsplit(line)\n"
      "    host = u.netloc.rsplit(':', 1)[0] if ':' in u.netloc else u.netloc\n"
      "    p = u.path or '/'\n"
      "    if u.query or line.split('#')[0].endswith('?'): p += '?' + u.query\n"
      "    if u.fragment: p += '#' + u.fragment\n"
      "    print(host, u.port or 80, p)\n";
  std::string input;
  // One address per line goes in and one answer per line comes out in the same order, which lets
  // the loop below read the answers in step with urls.
  for (const std::string& u : urls) input += u + "\n";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script}, &out, nullptr, input), 0);
  std::istringstream lines(out);
  for (const std::string& u : urls) {
    std::string want_host, want_path;
    int want_port = 0;
    ASSERT_TRUE(lines >> want_host >> want_port >> want_path) << u;
    std::string host, path;
    int32_t port = 0;
    ASSERT_EQ(parse_url_text("http", 80, u.c_str(), &host, &port, &path), 0) << u;
    EXPECT_EQ(host, want_host) << u;
    EXPECT_EQ(port, want_port) << u;
    EXPECT_EQ(path, want_path) << u;
  }
}

TEST(KText, SplitPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("/a//b/", nullptr, false), (V{"a", "b"}));
  // With keep set, each separator becomes a piece of its own. Without it, separators and the empty
  // pieces between them vanish.
  EXPECT_EQ(split("/a//b/", "", true), (V{"/", "a", "/", "/", "b", "/"}));
  EXPECT_EQ(split("a\\b", nullptr, false), (V{"a", "b"}));
  // A blank as separator also covers tab, carriage return and line feed.
  EXPECT_EQ(split(" a\tb\r\nc ", " ", false), (V{"a", "b", "c"}));
  EXPECT_EQ(split("a,,b", ",", false), (V{"a", "b"}));
  EXPECT_EQ(split("", ",", false), V{});
  // A receiver that stops ends the walk.
  int seen = 0;
  // The counter becomes 1 on the first piece and 1 < 1 is false, so the receiver stops at once.
  // The walk then returns -1 in place of a count.
  auto stop_after_one = [](void* c, const char*, uint64_t) { return ++*static_cast<int*>(c) < 1; };
  EXPECT_EQ(split_pieces("a b c", " ", false, stop_after_one, &seen), -1);
  EXPECT_EQ(seen, 1);
}

TEST(KText, WrapWords) {
  using V = std::vector<std::string>;
  // The width is a point to reach, not a limit: "aaaa bbbb" has 9 characters, below 10, so "cccc"
  // still joins and the line closes at 14.
  EXPECT_EQ(wrap("aaaa bbbb cccc dd", 0, 10), (V{"aaaa bbbb cccc", "dd"}));
  // The indent counts towards the width: "  one" is 5, below 8, and adding "two" makes 9, which
  // closes the line. Runs of blanks shrink to one.
  EXPECT_EQ(wrap("  one   two\tthree\n", 2, 8), (V{"  one two", "  three"}));
  EXPECT_EQ(wrap("x y", -3, 0), (V{"x", "y"}));  // width below indent + 1: one word per line
  EXPECT_EQ(wrap(" \t\n ", 4, 10), V{});
  // A word longer than the width is never cut.
  EXPECT_EQ(wrap("averyveryverylongword", 4, 6), (V{"    averyveryverylongword"}));
}

TEST(KText, ParseTypeName) {
  struct Case {
    const char* text;
    int32_t result;
    const char* name;
    int dims;
  } cases[] = {
      {"int[][]", 0, "int", 2}, {"int[", 9, "", 0},     {"  float \t", 0, "float", 0},
      {" a b[]", 0, "a", 1},    {"x]", 9, "", 0},       {"", 0, "", 0},
  };
  for (const Case& c : cases) {
    std::string name;
    // No row expects 77, so a success that leaves dims unwritten is noticed.
    uint8_t dims = 77;
    EXPECT_EQ(parse_type_name(c.text, &name, &dims), c.result) << c.text;
    // Name and dims are compared only on success; for the refused texts the result code alone is
    // checked.
    if (c.result == 0) {
      EXPECT_EQ(name, c.name) << c.text;
      EXPECT_EQ(dims, c.dims) << c.text;
    }
  }
  std::string many(300, '[');
  many = "t" + many + std::string(300, ']');
  std::string name;
  uint8_t dims = 0;
  EXPECT_EQ(parse_type_name(many.c_str(), &name, &dims), 9);
  EXPECT_EQ(parse_type_name(nullptr, &name, &dims), 9);
}

TEST(KText, ReportErrorForm) {
  testing::internal::CaptureStdout();
  // Only the last part of the path is printed, and an empty line closes the report.
  EXPECT_EQ(report_error("/src/kernel/thing.cpp", 42, "it broke"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file: \"thing.cpp\" line:42\nit broke\n\n");
}

TEST(KText, ClockAdvances) {
  int32_t a = clock_milliseconds();
  sleep_ms(20);
  int32_t b = clock_milliseconds();
  // The bound is below the 20 ms slept to leave room for a coarse clock.
  EXPECT_GE(b - a, 15);  // the clock wraps only every 24 days
  EXPECT_GE(a, 0);
}

namespace {
// Guards the vector that collect_line fills, since several printing threads can reach the sink at
// once.
std::mutex sink_lines_lock;
void collect_line(void* user, diag_stream, const char* text) {
  std::lock_guard<std::mutex> hold(sink_lines_lock);
  static_cast<std::vector<std::string>*>(user)->emplace_back(text);
}
}  // namespace

// Lines printed in pieces reach standard output in order and byte for byte among the other ways of
// printing, and those of several threads stay whole, each given to the sink or to the stream, while the
// sink is set and taken away.
TEST(Diagnostics, LinesInPiecesStayWholeAndInOrder) {
  std::string expected;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3000; i++) {
    const std::string n = std::to_string(i);
    // The pieces point into n, which must therefore outlive the call.
    const char* const pieces[] = {"Executing method \"", n.c_str(), "\" in x_meth::Execute\n"};
    diag_print_pieces(pieces, 3);
    expected += std::string("Executing method \"") + n + "\" in x_meth::Execute\n";
    // The periods 7, 11 and 13 have no common factor, so 3000 rounds bring the ways of printing
    // together in every combination; all of them meet at 0, 1001 and 2002.
    if (i % 7 == 0) {
      std::printf("printf %d\n", i);
      expected += "printf " + n + "\n";
    }
    if (i % 11 == 0) {
      diag_print("flushed\n");
      expected += "flushed\n";
    }
    if (i % 13 == 0) {
      const std::string longer(300 + i % 50, 'x');
      const char* const two[] = {longer.c_str(), "\n"};
      diag_print_pieces(two, 2);
      expected += longer + "\n";
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

  std::vector<std::string> sunk;
  testing::internal::CaptureStdout();
  // The writers spin on this flag until all have been created, so their printing overlaps with the
  // switching of the sink below.
  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; t++)
    writers.emplace_back([t, &go] {
      while (!go.load()) std::this_thread::yield();
      const std::string id = std::to_string(t);
      for (int i = 0; i < 2000; i++) {
        const char* const pieces[] = {"line ", id.c_str(), " ", "end\n"};
        diag_print_pieces(pieces, 4);
      }
    });
  go = true;
  for (int i = 0; i < 200; i++) {
    // set_diag_sink returns the sink it replaces, so each call also proves that the one before
    // took effect. The loop ends with no sink set.
    EXPECT_EQ(set_diag_sink(collect_line, &sunk), nullptr);
    std::this_thread::yield();
    EXPECT_EQ(set_diag_sink(nullptr, nullptr), collect_line);
  }
  // Joining comes before the captured output and sunk are read: later lines would be missed, and
  // sunk is read without its lock.
  for (std::thread& w : writers) w.join();
  const std::string printed = testing::internal::GetCapturedStdout();
  std::vector<std::string> all = sunk;
  std::istringstream lines(printed);
  // getline removes the line feed, so it is put back to make these lines look like those the sink
  // received.
  for (std::string line; std::getline(lines, line);) all.push_back(line + "\n");
  int per_thread[3] = {};
  for (const std::string& line : all) {
    // A whole line is "line " (5), one digit and " end\n" (5), 11 characters together. Two lines
    // run into each other would break the length or the fixed parts. The digit at index 5 names
    // the thread.
    ASSERT_EQ(line.size(), 11u) << line;
    ASSERT_EQ(line.substr(0, 5), "line ");
    ASSERT_EQ(line.substr(6), " end\n");
    per_thread[line[5] - '0']++;
  }
  // Exact totals show that no line was lost or delivered both ways while the sink changed.
  EXPECT_EQ(per_thread[0], 2000);
  EXPECT_EQ(per_thread[1], 2000);
  EXPECT_EQ(per_thread[2], 2000);
}

// A line given with its length reaches standard output byte for byte whatever its length (short,
// within the sizes copied in two moves, longer, longer than the stream's room), followed in the
// text by bytes that are not part of it; with a sink set, the sink receives exactly the line.
TEST(Diagnostics, LinesOfKnownLengthArriveAsGiven) {
  std::string source;
  // Neighbouring bytes differ, and i / 26 shifts the pattern after every 26 letters, so a copy
  // from the wrong offset does not pass unnoticed.
  for (int i = 0; i < 6000; i++) source += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 130; n++) lengths.push_back(n);
  lengths.push_back(4095);
  lengths.push_back(5000);
  std::string expected;
  testing::internal::CaptureStdout();
  for (size_t round = 0; round < 3; round++)
    for (size_t n : lengths) {
      // The start moves with length and round to vary the alignment. It is at most 299, and 299 +
      // 5000 stays within the 6000 bytes of source.
      const size_t from = (n * 13 + round * 5) % 300;
      diag_print_line(source.data() + from, n);
      expected.append(source, from, n);
      if (n % 17 == 0) {
        std::printf("|%zu|", n);
        expected += "|" + std::to_string(n) + "|";
      }
    }
  const std::string printed = testing::internal::GetCapturedStdout();
  // Finding the first difference by hand makes a failure report a position instead of two very
  // long texts.
  size_t same = 0;
  while (same < printed.size() && same < expected.size() && printed[same] == expected[same]) same++;
  EXPECT_EQ(printed.size(), expected.size());
  EXPECT_EQ(same, expected.size()) << "first different byte";

  std::vector<std::string> sunk;
  testing::internal::CaptureStdout();
  EXPECT_EQ(set_diag_sink(collect_line, &sunk), nullptr);
  diag_print_line(source.data() + 3, 40);
  // A length of zero still calls the sink once, with an empty text.
  diag_print_line(source.data() + 9, 0);
  EXPECT_EQ(set_diag_sink(nullptr, nullptr), collect_line);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::vector<std::string> expected_sunk = {source.substr(3, 40), ""};
  EXPECT_EQ(sunk, expected_sunk);
}
