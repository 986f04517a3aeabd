// Tests of dynstring: the shared empty text, growth, clamps, setters, hex output and unquoting.
#include "sos/vekpix/dynstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sos/vekpix/fdstream.h"
#include "tests/support/testsupport.h"

// Checks dynstring through its public calls, pairing each returned status with the text, length or
// capacity it leaves behind. The tests share no strings, but inside a test the order matters: many
// expectations rest on the text, block or read position left by the calls before them. Several
// cases pass a string a pointer into its own text, where the source may move or be overwritten
// during the call. Only the loading test touches the disk, in its own output folder.
TEST(DynString, EmptyStringUsesSharedTextUntilWritten) {
  dynstring a, b(""), c(nullptr, 0);
  for (dynstring* s : {&a, &b, &c}) {
    EXPECT_FALSE(s->HasText());
    EXPECT_EQ(s->GetText(), dynstring::SharedEmpty());
    // The one byte is the terminating zero of the shared text; no block exists yet.
    EXPECT_EQ(s->GetCapacity(), 1u);
    EXPECT_EQ(s->GetBlock().GetData(), nullptr);
  }
  // Writes never touch the shared text; they create a block first.
  ASSERT_EQ(a.Append("x"), VX_OK);
  EXPECT_STREQ(dynstring::SharedEmpty(), "");
  EXPECT_NE(a.GetText(), dynstring::SharedEmpty());
  EXPECT_STREQ(a.GetText(), "x");
  (void)a.Clear();
  // Emptiness cannot be judged by comparing the pointer with SharedEmpty(): a cleared string
  // points into its own block.
  EXPECT_FALSE(a.HasText());
  EXPECT_NE(a.GetText(), dynstring::SharedEmpty());  // the block is kept
  EXPECT_EQ(a.GetCapacity(), 1024u);
  // A plain memstream on the shared text refuses everything.
  char c1 = 'q';
  // The qualified name runs memstream's own version, without the growth that dynstring adds; b has
  // not been written, so it still sits on the shared text.
  EXPECT_EQ(b.memstream::PutChar(&c1), VX_FAIL);
  EXPECT_EQ(b.memstream::Write("q", 1, nullptr), VX_NOROOM);
}

TEST(DynString, GrowsByteByByteThroughWholeBlocks) {
  dynstring s;
  char c = 'a';
  ASSERT_EQ(s.PutChar(&c), VX_OK);
  EXPECT_EQ(s.GetCapacity(), 1024u);
  // One byte is in already and the loop adds 1,022, so 1,023 bytes and the zero fill the
  // 1,024-byte block exactly.
  for (int i = 1; i < 1023; ++i) ASSERT_EQ(s.PutChar(&c), VX_OK);
  EXPECT_EQ(s.GetLength(), 1023u);
  EXPECT_EQ(s.GetCapacity(), 1024u);
  EXPECT_EQ(s.GetText()[1023], 0);
  ASSERT_EQ(s.PutChar(&c), VX_OK);  // the 1,024th byte moves the text
  EXPECT_EQ(s.GetCapacity(), 2048u);
  EXPECT_EQ(s.GetLength(), 1024u);
  EXPECT_EQ(std::strlen(s.GetText()), 1024u);
  // Big appends reserve size + growth + n, rounded to whole blocks.
  dynstring big(nullptr, 5000);
  std::string piece(3000, 'b');
  ASSERT_EQ(big.Append(piece.c_str()), VX_OK);
  EXPECT_EQ(big.GetCapacity(), 8192u);  // 0 + 5000 + 3000 -> 8192
}

TEST(DynString, GrowthIsClamped) {
  struct Case {
    uint64_t in, stored;
  } cases[] = {{5, 16}, {16, 16}, {300, 300}, {1048576, 1048576}, {2000000, 1048576}};
  dynstring s;
  EXPECT_EQ(s.GetGrowth(), 256u);
  // Values outside 16 to 1,048,576 move to the nearer limit, and the limits themselves pass
  // unchanged.
  for (const Case& c : cases) {
    s.SetGrowth(c.in);
    EXPECT_EQ(s.GetGrowth(), c.stored) << c.in;
  }
  // The constructor applies the same lower limit as SetGrowth.
  EXPECT_EQ(dynstring(nullptr, 3).GetGrowth(), 16u);
}

TEST(DynString, AppendingItsOwnTextWhileGrowing) {
  dynstring s;
  std::string text(1000, 'k');
  ASSERT_EQ(s.SetText(text.c_str()), VX_OK);
  ASSERT_EQ(s.Append(s.GetText()), VX_OK);  // needs a bigger block: the source moves too
  EXPECT_EQ(s.GetLength(), 2000u);
  EXPECT_EQ(std::string(s.GetText()), text + text);
  // The source is the last ten characters of the text being replaced, so they must survive until
  // they are copied to the front.
  ASSERT_EQ(s.SetText(s.GetText() + 1990), VX_OK);
  EXPECT_STREQ(s.GetText(), "kkkkkkkkkk");
  // Source and destination are the same address here; emptying the text before reading it would
  // lose it.
  ASSERT_EQ(s.SetText(s.GetText()), VX_OK);
  EXPECT_STREQ(s.GetText(), "kkkkkkkkkk");
}

TEST(DynString, ReserveAndBadSizes) {
  dynstring s("abc");
  EXPECT_EQ(s.Reserve(0), VX_BADARG);
  ASSERT_EQ(s.Reserve(5000), VX_OK);
  // 5,000 rounds up to five blocks of 1,024; the growth step is not added, as 5,256 would need
  // six.
  EXPECT_EQ(s.GetCapacity(), 5120u);
  EXPECT_STREQ(s.GetText(), "abc");
  // Sizes this close to the 64-bit limit would wrap to a small number when rounded up or added to,
  // so they must fail before any block is made.
  EXPECT_EQ(s.Reserve(~uint64_t(0)), VX_NOMEM);
  // The source holds far fewer bytes than the count claims, so the refusal has to come before
  // anything is read from it.
  EXPECT_EQ(s.Write("x", ~uint64_t(0) - 4, nullptr), VX_NOMEM);
  EXPECT_EQ(s.Write(nullptr, 3, nullptr), VX_BADARG);
  EXPECT_STREQ(s.GetText(), "abc");
  dynstring e;
  // The first block of an unwritten string must start with a zero, or GetText would show stray
  // bytes.
  ASSERT_EQ(e.Reserve(1), VX_OK);
  EXPECT_STREQ(e.GetText(), "");
  EXPECT_EQ(e.GetLength(), 0u);
}

TEST(DynString, TrimmingAndCharUnlessLast) {
  dynstring s;
  ASSERT_EQ(s.SetTrimmed(" \r\n\t\v\f\a\ba b \r\n "), VX_OK);
  EXPECT_STREQ(s.GetText(), "a b");
  ASSERT_EQ(s.SetTrimmed(" \r\n\t "), VX_OK);
  EXPECT_STREQ(s.GetText(), "");
  ASSERT_EQ(s.SetTrimmed(nullptr), VX_OK);
  EXPECT_STREQ(s.GetText(), "");
  ASSERT_EQ(s.SetText("  in place\n"), VX_OK);
  ASSERT_EQ(s.Trim(), VX_OK);
  EXPECT_STREQ(s.GetText(), "in place");
  // The source starts inside the string's own text, at the blank before "place".
  ASSERT_EQ(s.SetTrimmed(s.GetText() + 2), VX_OK);
  EXPECT_STREQ(s.GetText(), "place");

  dynstring path;
  // An empty text has no last character to match, so the backslash is added.
  ASSERT_EQ(path.AppendCharUnlessLast('\\'), VX_OK);
  EXPECT_STREQ(path.GetText(), "\\");
  ASSERT_EQ(path.AppendCharUnlessLast('\\'), VX_OK);
  EXPECT_STREQ(path.GetText(), "\\");
  ASSERT_EQ(path.SetText("c:\\dir"), VX_OK);
  ASSERT_EQ(path.AppendCharUnlessLast('\\'), VX_OK);
  EXPECT_STREQ(path.GetText(), "c:\\dir\\");
  // A zero character is accepted but adds nothing.
  ASSERT_EQ(path.AppendCharUnlessLast(0), VX_OK);
  EXPECT_STREQ(path.GetText(), "c:\\dir\\");
}

TEST(DynString, NumbersAndHex) {
  dynstring s;
  ASSERT_EQ(s.SetInt(-5), VX_OK);
  EXPECT_STREQ(s.GetText(), "-5");
  // The lowest value has no positive counterpart in 32 bits, so its sign cannot simply be stripped
  // by negation.
  ASSERT_EQ(s.SetInt(INT32_MIN), VX_OK);
  EXPECT_STREQ(s.GetText(), "-2147483648");
  ASSERT_EQ(s.SetHex64(255), VX_OK);
  EXPECT_STREQ(s.GetText(), "0x00000000000000ff");
  ASSERT_EQ(s.SetHex64(0x0123456789abcdefull), VX_OK);
  EXPECT_STREQ(s.GetText(), "0x0123456789abcdef");
  const uint8_t bytes[] = {0, 127, 255};
  ASSERT_EQ(s.SetHexBytes(bytes, 3), VX_OK);
  EXPECT_STREQ(s.GetText(), "007fff");
  // A count of zero or less reports VX_END and still empties the text.
  EXPECT_EQ(s.SetHexBytes(bytes, 0), VX_END);
  EXPECT_STREQ(s.GetText(), "");
  EXPECT_EQ(s.SetHexBytes(bytes, -4), VX_END);
  EXPECT_EQ(s.SetHexBytes(nullptr, 4), VX_BADARG);
  ASSERT_EQ(s.AppendHexText("ab"), VX_OK);
  EXPECT_STREQ(s.GetText(), "6162");
  ASSERT_EQ(s.AppendHexText(nullptr), VX_OK);
  ASSERT_EQ(s.PutHex(0xa5), VX_OK);
  EXPECT_STREQ(s.GetText(), "6162a5");
  // The source length must be fixed before the first digit is added, or the text would grow as it
  // is read. Each of the six characters gives two digits: '6' becomes 36, 'a' becomes 61.
  ASSERT_EQ(s.AppendHexText(s.GetText()), VX_OK);  // its own text
  EXPECT_STREQ(s.GetText(), "6162a5363136326135");
  dynstring d;
  ASSERT_EQ(d.AppendDouble(0.5), VX_OK);
  ASSERT_EQ(d.AppendInt(42), VX_OK);
  EXPECT_STREQ(d.GetText(), "0.542");
}

TEST(DynString, UnquotingLiterals) {
  struct Case {
    const char* literal;
    int32_t result;
    const char* text;
  } cases[] = {
      {"'it\\'s'", VX_OK, "it's"},
      {"\"tab\\there\"", VX_OK, "tab\there"},
      {"'\\q'", VX_OK, "\\q"},
      {"'a\\\\b'", VX_OK, "a\\b"},
      {"\"\\n\\v\\r\\f\\a\\\"\"", VX_OK, "\n\v\r\f\a\""},
      {"  'padded'\r\n", VX_OK, "padded"},
      {"''", VX_OK, ""},
      {"'\\'", VX_OK, "'"},  // the backslash escapes the closing quote
      {"'mixed\"", VX_BADARG, ""},
      {"plain", VX_BADARG, ""},
      {"'", VX_BADARG, ""},
      {"", VX_BADARG, ""},
      {nullptr, VX_BADARG, ""},
  };
  for (const Case& c : cases) {
    // The earlier text shows that a failed SetUnquoted empties the string instead of keeping it.
    dynstring s("previous");
    EXPECT_EQ(s.SetUnquoted(c.literal), c.result) << (c.literal ? c.literal : "(null)");
    EXPECT_STREQ(s.GetText(), c.text) << (c.literal ? c.literal : "(null)");
  }
  dynstring u("not quoted");
  // Unlike SetUnquoted, a failed Unquote leaves the text as it was.
  EXPECT_EQ(u.Unquote(), VX_BADARG);
  EXPECT_STREQ(u.GetText(), "not quoted");
  ASSERT_EQ(u.SetText("\"a\\tb\""), VX_OK);
  ASSERT_EQ(u.Unquote(), VX_OK);
  EXPECT_STREQ(u.GetText(), "a\tb");
  ASSERT_EQ(u.SetText("'x'"), VX_OK);
  ASSERT_EQ(u.SetUnquoted(u.GetText()), VX_OK);
  EXPECT_STREQ(u.GetText(), "x");
}

TEST(DynString, ReadUntilSplitsLines) {
  dynstring in;
  ASSERT_EQ(in.Write("a\n\nb", 4, nullptr), VX_OK);
  // Writing leaves the position at the end, so reading needs a rewind first.
  ASSERT_EQ(in.Rewind(), VX_OK);
  dynstring line;
  char found = 0;
  EXPECT_EQ(in.ReadUntil(&line, "\n", &found), VX_OK);
  EXPECT_STREQ(line.GetText(), "a");
  EXPECT_EQ(found, '\n');
  EXPECT_EQ(in.ReadUntil(&line, "\n", nullptr), VX_OK);
  EXPECT_STREQ(line.GetText(), "");
  found = 0;
  // The last piece ends with the text, not a delimiter: the call still succeeds, and only found
  // staying 0 tells the difference.
  EXPECT_EQ(in.ReadUntil(&line, "\n", &found), VX_OK);
  EXPECT_STREQ(line.GetText(), "b");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(in.ReadUntil(&line, "\n", &found), VX_FAIL);
  EXPECT_STREQ(line.GetText(), "");
  EXPECT_EQ(in.ReadUntil(nullptr, "\n", &found), VX_BADARG);

  dynstring words("k=v;x\r\n");
  ASSERT_EQ(words.Rewind(), VX_OK);
  // Any one character of the set ends a piece; it is consumed and reported but not stored.
  EXPECT_EQ(words.ReadUntil(&line, "=;", &found), VX_OK);
  EXPECT_STREQ(line.GetText(), "k");
  EXPECT_EQ(found, '=');
  EXPECT_EQ(words.ReadUntil(&line, "=;", &found), VX_OK);
  EXPECT_EQ(found, ';');
  EXPECT_EQ(words.ReadUntil(&line, "\n", &found), VX_OK);
  EXPECT_STREQ(line.GetText(), "x\r");  // a CR before the line feed stays
  EXPECT_EQ(words.ReadUntil(&line, nullptr, &found), VX_FAIL);
}

TEST(DynString, LoadFileGivesWholeFileAndTheZero) {
  std::string dir = qx7test::output_dir("dynstring");
  std::string path = dir + "/two_k.bin";
  // The size is exactly two 1,024-byte blocks, so the closing zero needs room beyond them.
  std::string bytes(2048, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(qx7test::write_file(path, bytes));
  dynstring s("old text");
  ASSERT_EQ(s.LoadFile(path.c_str()), VX_OK);
  EXPECT_EQ(s.GetLength(), 2048u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_EQ(std::string(s.GetText(), 2048), bytes);
  EXPECT_EQ(s.GetText()[2048], 0);
  EXPECT_EQ(s.LoadFile(""), VX_BADARG);
  EXPECT_EQ(s.LoadFile((dir + "/missing.bin").c_str()), VX_FAIL);
  EXPECT_STREQ(s.GetText(), "");
  // An empty file gives an empty text.
  ASSERT_TRUE(qx7test::write_file(dir + "/empty.bin", ""));
  EXPECT_EQ(s.LoadFile((dir + "/empty.bin").c_str()), VX_OK);
  EXPECT_FALSE(s.HasText());
  // Copying from another string replaces the text.
  dynstring src("copied"), dst("x");
  ASSERT_EQ(dst.CopyFrom(&src), VX_OK);
  EXPECT_STREQ(dst.GetText(), "copied");
  // A null source is an error here yet still empties the text, whereas SetString accepts null as
  // empty.
  EXPECT_EQ(dst.CopyFrom(nullptr), VX_BADARG);
  EXPECT_STREQ(dst.GetText(), "");
}

TEST(DynString, BinaryContentAndSetters) {
  dynstring s;
  ASSERT_EQ(s.Write("a\0b", 3, nullptr), VX_OK);
  // The length counts all written bytes, while C string functions stop at the inner zero.
  EXPECT_EQ(s.GetLength(), 3u);
  EXPECT_STREQ(s.GetText(), "a");
  EXPECT_TRUE(s.HasText());
  dynstring other("other");
  ASSERT_EQ(s.SetString(&other), VX_OK);
  EXPECT_STREQ(s.GetText(), "other");
  ASSERT_EQ(s.SetString(nullptr), VX_OK);
  EXPECT_FALSE(s.HasText());
  ASSERT_EQ(s.SetText("abc"), VX_OK);
  ASSERT_EQ(s.Close(), VX_OK);
  EXPECT_STREQ(s.GetText(), "");
}
