// Tests of the kernel streams and strings: kstring growth and setters, quoting, memory streams, files.
#include "kernel/kfilestream.h"
#include "kernel/kmemstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>
#include <cstring>
#include <string>

namespace {

// Exercises the text stream that strings are built on, the fixed memory stream and the file
// stream: growth, number texts, quoting, bounds, short reads and loading. All of them share the
// notion of a current position, so a test that reads back a string it has just filled rewinds or
// seeks first. This helper takes the text by its length, not up to the first zero, so stray zero
// bytes would show in a comparison.
std::string text(kstring& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(kstring, StartsOnSharedEmptyTextAndTakesABlockOnFirstWrite) {
  kstring s("", 0);
  EXPECT_FALSE(s.HasBlock());
  // The one byte is the terminating zero of the shared text.
  EXPECT_EQ(s.GetCapacity(), 1);
  EXPECT_FALSE(s.HasText());
  EXPECT_STREQ(s.GetText(), "");
  kstring t("");
  // Compares the two addresses, not the characters.
  EXPECT_EQ(s.GetText(), t.GetText());  // one shared text
  EXPECT_EQ(s.SetText("x"), K_OK);
  EXPECT_TRUE(s.HasBlock());
  EXPECT_TRUE(s.HasText());
  EXPECT_STREQ(t.GetText(), "");  // the shared text was not written
  (void)s.Clear();
  EXPECT_TRUE(s.HasBlock());  // kept for reuse
  EXPECT_FALSE(s.HasText());
}

TEST(kstring, GrowthStepIsClamped) {
  // A step of 0 means the default of 256; others are kept between 16 and 1 MiB, so 8 is raised and
  // 2 MiB is lowered.
  EXPECT_EQ(kstring(nullptr, 0).GetGrowth(), 256);
  EXPECT_EQ(kstring(nullptr, 8).GetGrowth(), 16);
  EXPECT_EQ(kstring(nullptr, 2097152).GetGrowth(), 1048576);
}

TEST(kstring, GrowsAcrossBlocksAndStaysZeroTerminated) {
  kstring s(nullptr, 16);
  std::string expect;
  for (int i = 0; i < 5000; ++i) {
    // The letter depends on the position, so a byte lost or moved when the block grows shows up.
    char c = static_cast<char>('a' + i % 26);
    ASSERT_EQ(s.PutCharValue(c), K_OK);
    expect.push_back(c);
  }
  std::string big(3000, 'z');
  ASSERT_EQ(s.Append(big.c_str()), K_OK);
  expect += big;
  EXPECT_EQ(text(s), expect);
  EXPECT_EQ(s.GetText()[s.GetLength()], 0);
  // The length leaves out the terminating zero, so the block needs one byte more than the length.
  EXPECT_GE(s.GetCapacity(), s.GetLength() + 1);
}

TEST(kstring, AppendingItsOwnTextWhileGrowing) {
  kstring s(nullptr, 16);
  (void)s.SetText(std::string(1000, 'q').c_str());
  int32_t written = 0;
  // The source lies in the block that has to move.
  ASSERT_EQ(s.Write(s.GetText(), s.GetLength(), &written), K_OK);
  EXPECT_EQ(text(s), std::string(2000, 'q'));
  (void)s.SetText(s.GetText() + 1990);
  // The new text was the tail of the old one, 10 of 2000 characters, so it is read from the very
  // block it is written to.
  EXPECT_EQ(text(s), std::string(10, 'q'));
}

TEST(kstring, ValueSetters) {
  kstring s;
  (void)s.SetInt(-5);
  EXPECT_STREQ(s.GetText(), "-5");
  (void)s.SetDouble(0.1);
  EXPECT_STREQ(s.GetText(), "0.1");
  (void)s.SetDouble(1.0 / 3.0);
  EXPECT_STREQ(s.GetText(), "0.3333333333333333");
  (void)s.SetBool(true);
  EXPECT_STREQ(s.GetText(), "1");
  (void)s.SetInt64(INT64_MIN);
  EXPECT_STREQ(s.GetText(), "-9223372036854775808");
  (void)s.SetChar(static_cast<char>(0xff));
  // SetChar writes the number of a signed byte, not the character: 0xff gives -1.
  EXPECT_STREQ(s.GetText(), "-1");
  (void)s.SetTrimmed("  \t a b \r\n");
  EXPECT_STREQ(s.GetText(), "a b");
  (void)s.AppendCharUnlessLast('/');
  (void)s.AppendCharUnlessLast('/');
  // The second call finds the slash already last and adds nothing.
  EXPECT_STREQ(s.GetText(), "a b/");
}

TEST(kstring, ComparisonsIgnoreAsciiCase) {
  kstring a("Hello"), b("hELLO"), c("help");
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&c));
  // The first difference is the fourth letter, where l comes before p.
  EXPECT_TRUE(a.Less(&c));
  EXPECT_FALSE(c.Less(&a));
}

TEST(kstring, Unquoting) {
  struct Case {
    const char* in;
    int32_t result;
    const char* out;
  } cases[] = {
      {"'a\\tb'", K_OK, "a\tb"},
      {"abc", K_BADARG, ""},
      {"\"ab\\\"", K_OK, "ab\\"},         // backslash before the closing quote stays
      {"  \"x\\ny\"  ", K_OK, "x\ny"},     // trimmed first
      {"\"a\\qb\"", K_OK, "a\\qb"},        // unknown escape kept as written
      {"\"", K_BADARG, ""},
      {"'mixed\"", K_BADARG, ""},
      {"\"\"", K_OK, ""},
  };
  for (const Case& c : cases) {
    // Starts with a text so that the refused cases prove SetUnquoted empties the string when it
    // fails.
    kstring s("old");
    EXPECT_EQ(s.SetUnquoted(c.in), c.result) << c.in;
    EXPECT_STREQ(s.GetText(), c.out) << c.in;
  }
  kstring keep("no quotes");
  // Unlike SetUnquoted, a failed Unquote leaves the text as it was.
  EXPECT_EQ(keep.Unquote(), K_BADARG);
  EXPECT_STREQ(keep.GetText(), "no quotes");
  kstring own("'a\\\\b'");
  // The source is the string's own text, which shrinks in place as the doubled backslash becomes
  // one.
  EXPECT_EQ(own.Unquote(), K_OK);
  EXPECT_STREQ(own.GetText(), "a\\b");
}

TEST(kstring, QuotingRoundTrips) {
  kstring q;
  (void)q.AppendQuoted("line\nsays \"hi\"\\");
  // The newline becomes a backslash and an n; quotes and backslashes each get a backslash in
  // front, which SetUnquoted takes away again.
  EXPECT_STREQ(q.GetText(), "\"line\\nsays \\\"hi\\\"\\\\\"");
  kstring back;
  EXPECT_EQ(back.SetUnquoted(q.GetText()), K_OK);
  EXPECT_STREQ(back.GetText(), "line\nsays \"hi\"\\");
}

TEST(kstring, FromHex) {
  kstring s;
  EXPECT_EQ(s.SetFromHex("  4142 "), K_OK);
  EXPECT_STREQ(s.GetText(), "AB");
  EXPECT_EQ(s.SetFromHex("41x2"), K_FAIL);
  // The bytes decoded before the bad digit stay, although the call fails.
  EXPECT_STREQ(s.GetText(), "A");
  EXPECT_EQ(s.SetFromHex("414"), K_OK);
  // An odd digit at the end is dropped without an error.
  EXPECT_STREQ(s.GetText(), "A");
  EXPECT_EQ(s.SetFromHex("6a6B"), K_OK);
  EXPECT_STREQ(s.GetText(), "jk");
  kstring h;
  (void)h.PutHexByte(60);
  (void)h.PutHex(0xff);
  // Both write two lower-case digits: 60 is 3 * 16 + 12, so "3c".
  EXPECT_STREQ(h.GetText(), "3cff");
}

TEST(kstring, NumbersAndFormats) {
  kstring s;
  (void)s.AppendInt(INT32_MIN);
  (void)s.Append(" ");
  (void)s.AppendInt64(1234567890123LL);
  (void)s.Append(" ");
  (void)s.AppendFormatted(2.5, "%.2f");
  (void)s.Append(" ");
  (void)s.AppendBool(false);
  EXPECT_STREQ(s.GetText(), "-2147483648 1234567890123 2.50 0");
  // Appending null or an empty text counts as success and changes nothing.
  EXPECT_EQ(s.Append(nullptr), K_OK);
  EXPECT_EQ(s.Append(""), K_OK);
}

// Numbers are written as the C runtime's printf writes them, over edges and a spread of values.
TEST(kstring, NumberTextsAreThePrintfTexts) {
  auto printf_text = [](const char* format, auto value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  std::vector<double> doubles = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5, 1e16, 1e15, 123456789012345678.0, 1e-5, 1e-4,
                                 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1.0 / 3.0, -2.0 / 3.0,
                                 9007199254740993.0, 0.30000000000000004, 100.0, 1e21, 1e22,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; i++) {
    uint64_t bits = rng();
    double d;
    // The random bits are copied, not converted, so they can form any double, tiny numbers and
    // NaNs included.
    std::memcpy(&d, &bits, sizeof d);
    doubles.push_back(d);
    // Adds multiples of 1/64 from -15625 to 15625, numbers of ordinary size with a short exact
    // decimal form.
    doubles.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 64.0);
  }
  for (double d : doubles) {
    kstring s;
    (void)s.SetDouble(d);
    EXPECT_EQ(text(s), printf_text("%0.16g", d)) << "bits of " << d;
  }
  for (int64_t v : {int64_t(0), int64_t(-1), int64_t(INT64_MIN), int64_t(INT64_MAX), int64_t(1234567890123)}) {
    kstring s;
    (void)s.AppendInt64(v);
    EXPECT_EQ(text(s), printf_text("%lld", static_cast<long long>(v)));
  }
  for (int32_t v : {0, -7, 42, INT32_MIN, INT32_MAX}) {
    kstring s;
    (void)s.SetInt(v);
    EXPECT_EQ(text(s), printf_text("%i", v));
  }
}

TEST(kstring, ReadUntilSplitsLines) {
  kstring s("one\r\n\ntwo");
  (void)s.Rewind();
  kstring line;
  char found = 'x';
  EXPECT_EQ(s.ReadUntil(&line, "\n", &found), K_OK);
  // Only the separator is removed; the carriage return before it stays in the line.
  EXPECT_STREQ(line.GetText(), "one\r");
  EXPECT_EQ(found, '\n');
  EXPECT_EQ(s.ReadUntil(&line, "\n", &found), K_OK);  // an empty line is a line
  EXPECT_STREQ(line.GetText(), "");
  EXPECT_EQ(s.ReadUntil(&line, "\n", &found), K_OK);
  EXPECT_STREQ(line.GetText(), "two");
  // The last line ended with the text and not at a separator, which found reports as 0. Only the
  // next call fails.
  EXPECT_EQ(found, 0);
  EXPECT_EQ(s.ReadUntil(&line, "\n", &found), K_FAIL);
}

TEST(kstring, ReserveAndSetFromBuffer) {
  kstring s;
  EXPECT_EQ(s.Reserve(0), K_BADARG);
  EXPECT_EQ(s.Reserve(-3), K_BADARG);
  EXPECT_EQ(s.Reserve(5000), K_OK);
  EXPECT_GE(s.GetCapacity(), 5000);
  // Reserve makes room but does not change the text.
  EXPECT_STREQ(s.GetText(), "");
  kstring src("payload");
  (void)src.Rewind();
  EXPECT_EQ(s.SetFromBuffer(&src), K_OK);
  EXPECT_STREQ(s.GetText(), "payload");
  kstring empty;
  EXPECT_EQ(s.SetFromBuffer(&empty), K_OK);
  // An empty source replaces the old text with an empty one; it is not an error.
  EXPECT_STREQ(s.GetText(), "");
}

// Pieces of a text are appended without a look at each result; a piece that did not fit is recorded
// until the text is set anew, and whoever uses the text asks once.
TEST(kstring, TextStatusRecordsAPieceThatDidNotFit) {
  kstring s("abc");
  EXPECT_EQ(s.TextStatus(), K_OK);
  // A piece past the 2 GiB that positions address is refused for want of memory before a byte of it
  // is read.
  const char piece[1] = {'x'};
  int32_t written = 0;
  EXPECT_EQ(s.Write(piece, INT32_MAX - 1, &written), K_NOMEM);
  s.Append("def");
  EXPECT_STREQ(s.GetText(), "abcdef");
  // The later piece that did fit does not wipe out the recorded failure.
  EXPECT_EQ(s.TextStatus(), K_NOMEM);
  s.SetText("new");
  EXPECT_EQ(s.TextStatus(), K_OK);
  EXPECT_EQ(s.Write(piece, INT32_MAX - 1, &written), K_NOMEM);
  // Clear resets the status just as SetText does.
  s.Clear();
  EXPECT_EQ(s.TextStatus(), K_OK);
}

TEST(kmemstream, FixedBlockBoundsAndSeeks) {
  char block[4];
  kmemstream m;
  EXPECT_EQ(m.SetBuffer(nullptr, 4, 0), K_FAIL);
  EXPECT_EQ(m.SetBuffer(block, 0, 0), K_FAIL);
  // The text already in the block cannot be longer than the block.
  EXPECT_EQ(m.SetBuffer(block, 4, 5), K_FAIL);
  EXPECT_EQ(m.SetBuffer(block, 4, -1), K_FAIL);
  ASSERT_EQ(m.SetBuffer(block, 4, 0), K_OK);
  EXPECT_EQ(m.PutCharValue('a'), K_OK);
  EXPECT_EQ(m.PutCharValue('b'), K_OK);
  EXPECT_EQ(m.PutCharValue('c'), K_OK);
  EXPECT_EQ(m.PutCharValue('d'), K_FAIL);  // the last byte is kept for the zero
  EXPECT_STREQ(block, "abc");
  EXPECT_EQ(m.Seek(-1, 0), K_FAIL);
  int32_t pos = 9;
  (void)m.Tell(&pos);
  // A failed seek still moves: it stops at the nearest end, here 0 and below at 3, the length of
  // the text.
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(m.Seek(7, 0), K_FAIL);
  (void)m.Tell(&pos);
  EXPECT_EQ(pos, 3);
  // Origin 2 counts from the end of the text: 3 - 2 = 1.
  EXPECT_EQ(m.Seek(-2, 2), K_OK);
  (void)m.Tell(&pos);
  EXPECT_EQ(pos, 1);
  int32_t written = 0;
  // Three bytes at position 1 and the zero would need 5 bytes of a block of 4, so nothing is
  // written.
  EXPECT_EQ(m.Write("xyz", 3, &written), K_NOROOM);
  EXPECT_EQ(m.Write("x", 1, &written), K_OK);
  // The byte went to position 1 and the text after it was kept.
  EXPECT_STREQ(block, "axc");
}

TEST(kmemstream, NegativeAndHugeCountsAreRefused) {
  char block[16] = {};
  kmemstream m;
  ASSERT_EQ(m.SetBuffer(block, 16, 8), K_OK);
  int32_t n = 0;
  char buf[4];
  EXPECT_EQ(m.Write("abcd", -1, &n), K_BADARG);
  EXPECT_EQ(m.Read(buf, -1, &n), K_BADARG);
  // pos + n would wrap in 32 bits
  EXPECT_EQ(m.Seek(4, 0), K_OK);
  EXPECT_EQ(m.Write("abcd", INT32_MAX, &n), K_NOROOM);
  kstring s("x");
  EXPECT_EQ(s.Write("abcd", -4, &n), K_BADARG);
  EXPECT_EQ(s.Read(buf, -4, &n), K_BADARG);
  // The refused calls must not have touched the text.
  EXPECT_STREQ(s.GetText(), "x");
}

TEST(kmemstream, ReadPastTheEnd) {
  kstring s("abc");
  (void)s.Rewind();
  char buf[8] = {};
  int32_t count = 0;
  EXPECT_EQ(s.Read(buf, 2, &count), K_OK);
  EXPECT_EQ(count, 2);
  // Only "c" is left. It is delivered although the call reports the end, so a caller has to look
  // at the count as well.
  EXPECT_EQ(s.Read(buf, 5, &count), K_EMPTY);
  EXPECT_EQ(count, 3);  // raised by the one byte delivered, not reset
  char c;
  EXPECT_EQ(s.ReadChar(&c), K_FAIL);
  // GetChar has no result code and gives 0 at the end, where ReadChar reports a failure.
  EXPECT_EQ(s.GetChar(), 0);
}

TEST(kstring, CopyBytesAndCopyFromInBlocks) {
  std::string big;
  // The pattern repeats every 23 bytes, which does not divide a block of 4 KiB, so a block dropped
  // or copied twice is noticed.
  for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>('A' + i % 23));
  kstring src(big.c_str());
  kstring dst("junk");
  ASSERT_EQ(dst.CopyFrom(&src), K_OK);
  EXPECT_EQ(text(dst), big);
  // CopyFrom leaves the position at the start, ready to be read, and "junk" has been replaced.
  EXPECT_EQ(dst.GetPosition(), 0);
  // A short source: the bytes that came are written, the read error returned.
  (void)src.Seek(9000, 0);
  kstring part;
  // Only 1000 of the 5000 bytes asked for are left after position 9000.
  EXPECT_EQ(part.CopyBytes(&src, 5000), K_EMPTY);
  EXPECT_EQ(text(part), big.substr(9000));
  EXPECT_EQ(part.CopyFrom(nullptr), K_BADARG);
}

// A text read piece by piece (a file through CopyBytes, 4 KiB at a time) grows its block by half at
// least each time it must grow: a few dozen blocks for 16 MiB, not one per piece. A file loaded whole
// takes one block of its size.
TEST(kstring, GrowsGeometricallyWhenFilledInPieces) {
  const std::string piece(4096, 'p');
  kstring s;
  int32_t capacity = s.GetCapacity(), changes = 0;
  for (int i = 0; i < 4096; ++i) {
    int32_t written = 0;
    ASSERT_EQ(s.Write(piece.data(), static_cast<int32_t>(piece.size()), &written), K_OK);
    // A changed capacity means a new block was taken, so this counts the blocks.
    if (s.GetCapacity() != capacity) changes++, capacity = s.GetCapacity();
  }
  EXPECT_EQ(s.GetLength(), 4096 * 4096);
  // Growing by half each time, 4 KiB reaches 16 MiB in about 21 steps; one block per piece would
  // make 4096.
  EXPECT_LE(changes, 40);

  const std::string path = qx7test::output_dir("kstring") + "/eight.bin";
  std::string bytes(8 << 20, 'x');
  // The marks lie 4093 bytes apart, so they fall at a different place in each 4 KiB piece and show
  // bytes out of order.
  for (size_t i = 0; i < bytes.size(); i += 4093) bytes[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(qx7test::write_file(path, bytes));
  kstring loaded;
  ASSERT_EQ(loaded.LoadFile(path.c_str()), K_OK);
  EXPECT_EQ(text(loaded), bytes);
  // Growing by half would overshoot by far more than these 4096 bytes.
  EXPECT_LE(loaded.GetCapacity(), static_cast<int32_t>(bytes.size()) + 4096);
}

TEST(kfilestream, OpenModesReadWriteAndLoad) {
  std::string dir = qx7test::output_dir("kfilestream");
  std::string path = dir + "/f.bin";
  kfilestream f;
  EXPECT_EQ(f.Open("", "r"), K_BADARG);
  EXPECT_EQ(f.Open((dir + "/missing/none").c_str(), "r"), K_NOOPEN);
  int32_t n = 0;
  char c;
  EXPECT_EQ(f.Write("a", 1, &n), K_FAIL);  // no file
  EXPECT_EQ(f.ReadChar(&c), K_FAIL);
  ASSERT_EQ(f.Open(path.c_str(), "write"), K_OK);
  // The mode word is turned into a binary mode of the C library, so newlines are stored as they
  // are.
  EXPECT_STREQ(f.GetMode()->GetText(), "wb");
  EXPECT_STREQ(f.GetPath()->GetText(), path.c_str());
  EXPECT_EQ(f.Append("hello\nfile"), K_OK);
  EXPECT_EQ(f.Close(), K_OK);
  // Close forgets the path as well.
  EXPECT_STREQ(f.GetPath()->GetText(), "");

  ASSERT_EQ(f.Open(path.c_str(), "read"), K_OK);
  EXPECT_STREQ(f.GetMode()->GetText(), "rb");
  int32_t size = 0;
  EXPECT_EQ(f.GetSize(&size), K_OK);
  EXPECT_EQ(size, 10);
  char buf[16] = {};
  // A short read from a file fails with K_FAIL, where a string gives K_EMPTY. The count still
  // tells how many bytes came.
  EXPECT_EQ(f.Read(buf, 16, &n), K_FAIL);  // short read
  EXPECT_EQ(n, 10);
  (void)f.Close();

  kstring s("old");
  EXPECT_EQ(s.LoadFile(path.c_str()), K_OK);
  EXPECT_STREQ(s.GetText(), "hello\nfile");
  // Loading leaves the position at the end, so a reader has to rewind first.
  EXPECT_EQ(s.GetPosition(), 10);
  EXPECT_EQ(s.LoadFile(""), K_BADARG);
  EXPECT_EQ(s.LoadFile((dir + "/nothing-here").c_str()), K_NOOPEN);
}

TEST(kfilestream, WrapsABorrowedFile) {
  std::string path = qx7test::output_dir("kfilestream") + "/borrowed.txt";
  FILE* raw = std::fopen(path.c_str(), "wb");
  ASSERT_NE(raw, nullptr);
  {
    kfilestream f;
    // The stream only borrows the file: the test goes on using it after f is gone and closes it
    // itself.
    f.SetFile(raw);
    EXPECT_EQ(f.Append("x"), K_OK);
  }  // flushed, not closed
  EXPECT_EQ(std::fputs("y", raw), 1);
  std::fclose(raw);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  EXPECT_EQ(bytes, "xy");
}

TEST(kresult, MessagesCoverTheCodes) {
  EXPECT_STREQ(kresult_text(K_OK), "success");
  EXPECT_STREQ(kresult_text(K_TIMEOUT), "time-out");
  // A code without a message gets a fallback text.
  EXPECT_STREQ(kresult_text(99), "unknown result");
}

}  // namespace

// A short text takes the room it needs, not a whole 1 KiB block: every script object is a text and
// most hold a name or a number. Growing from there is as before (geometric, kept by Clear).
TEST(kstring, AShortTextTakesTheRoomItNeeds) {
  kstring one("x");
  EXPECT_LE(one.GetCapacity(), 16);
  kstring name;
  (void)name.SetText("qx7_OutputPositionX");
  // The name has 19 characters and needs 20 bytes with its zero.
  EXPECT_LE(name.GetCapacity(), 32);
  EXPECT_STREQ(name.GetText(), "qx7_OutputPositionX");
  kstring grown("a");
  for (int i = 0; i < 3000; i++) ASSERT_EQ(grown.PutChar("b"), K_OK);
  EXPECT_EQ(grown.GetLength(), 3001);
  EXPECT_EQ(std::string(grown.GetText()), "a" + std::string(3000, 'b'));
  grown.Clear();
  // 3001 characters and the zero need 3002 bytes, and Clear keeps that block.
  EXPECT_GE(grown.GetCapacity(), 3002);
}
