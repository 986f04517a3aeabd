// Tests of RIFF writing: chunk sizes and pad bytes, text chunks, four-character codes and the INFO list.
#include "sos/vekpix/media/riffwriter.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/platform/sysinfo.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

namespace {

// Writes chunks with riffwriter and the free functions beside it and compares the bytes with
// literals. A riffwriter puts out a header with a zero size at Begin, lets the caller write the
// body straight to the stream, and fills in the size at End. Where reading back is easier, as for
// the INFO list, the bytes go through riffnode and its outline is compared instead.
std::string text(const dynstring& s) { return std::string(s.GetText(), s.GetLength()); }
// Low byte first whatever the byte order of the machine: 6 becomes 06 00 00 00.
std::string le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

TEST(RiffWriter, ChunkSizeCountsThePadByte) {
  // An odd and an even body give the same size field: 5 + 1 pad byte and 6 are both written as 6.
  for (int body : {5, 6}) {
    dynstring out;
    riffwriter w;
    ASSERT_EQ(w.Begin("data", &out), VX_OK);
    ASSERT_EQ(out.Write("abcdef", static_cast<uint64_t>(body), nullptr), VX_OK);
    ASSERT_EQ(w.End(), VX_OK);
    EXPECT_EQ(text(out), "data" + le32(6) + std::string("abcdef", static_cast<size_t>(body)) +
                             (body == 5 ? std::string(1, '\0') : std::string()));
    // The member keeps the length without the pad byte, so for the odd body it differs from the
    // size in the file.
    EXPECT_EQ(w.body_size, body);
    uint64_t at = 0;
    ASSERT_EQ(out.Tell(&at), VX_OK);
    EXPECT_EQ(at, 14u) << "the stream is left after the chunk";
  }
}

// The inner chunk ends before the outer one, so that the outer size covers it: 4 for the type, 8
// for the inner header and 4 for its body make 16.
TEST(RiffWriter, NestedChunksAndRewrittenBody) {
  dynstring out;
  riffwriter riff, head;
  ASSERT_EQ(riff.Begin("RIFF", &out), VX_OK);
  ASSERT_EQ(out.Write("WAVE", 4, nullptr), VX_OK);
  ASSERT_EQ(head.Begin("fmt ", &out), VX_OK);
  ASSERT_EQ(out.Write("1234", 4, nullptr), VX_OK);
  ASSERT_EQ(head.End(), VX_OK);
  ASSERT_EQ(riff.End(), VX_OK);
  // Works after both chunks have ended. The new body has the length of the old one, so no size
  // changes.
  ASSERT_EQ(head.RewriteBody("wxyz"), VX_OK);
  EXPECT_EQ(text(out), "RIFF" + le32(16) + "WAVEfmt " + le32(4) + "wxyz");
  uint64_t at = 0;
  ASSERT_EQ(out.Tell(&at), VX_OK);
  EXPECT_EQ(at, 24u);
}

TEST(RiffWriter, RefusalsAreSticky) {
  dynstring out;
  riffwriter never;
  EXPECT_EQ(never.End(), VX_FAIL) << "no successful Begin";
  riffwriter bad;
  EXPECT_EQ(bad.Begin("abc", &out), VX_BADARG);
  // End repeats the error of the refused Begin instead of a general failure.
  EXPECT_EQ(bad.End(), VX_BADARG);
  EXPECT_EQ(bad.Begin("abcd", nullptr), VX_BADARG);
  // Neither refused Begin may leave a partial header in the stream.
  EXPECT_EQ(out.GetLength(), 0u);

  // A full memory stream: the first failing write is reported again at End and nothing is patched.
  uint8_t block[12] = {};
  memstream small;
  ASSERT_EQ(small.SetBuffer(block, sizeof block, 0), VX_OK);
  riffwriter w;
  ASSERT_EQ(w.Begin("LIST", &small), VX_OK);
  // The caller writes to the stream directly, so the writer learns of a failure only through Note,
  // which hands the same status back.
  EXPECT_EQ(w.Note(small.Write("too long", 8, nullptr)), VX_NOROOM);
  EXPECT_EQ(w.End(), VX_NOROOM);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "LIST" + le32(0));
}

TEST(RiffWriter, TextChunks) {
  // A zero byte is added only to make the length even: "abc" becomes 4 bytes, but "abcd" stays at
  // 4 with no terminator, so readers must go by the size. Empty and null text write no chunk and
  // still succeed.
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"abc", "INAM" + le32(4) + std::string("abc\0", 4)},
      {"abcd", "INAM" + le32(4) + "abcd"},
      {"a", "INAM" + le32(2) + std::string("a\0", 2)},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& k : cases) {
    dynstring out;
    ASSERT_EQ(write_riff_text_chunk(&out, "INAM", k.text), VX_OK);
    EXPECT_EQ(text(out), k.want) << (k.text ? k.text : "(null)");
  }
  dynstring out;
  EXPECT_EQ(write_riff_chunk(&out, "abc", "x", 1), VX_BADARG);
  EXPECT_EQ(write_riff_chunk(&out, "abcd", "x", 0), VX_OK);
  EXPECT_EQ(write_riff_chunk(&out, "abcd", "xyz", 3), VX_OK);
  // Only the third call wrote something. Here the size field is 3 without the pad byte, unlike the
  // one riffwriter fills in.
  EXPECT_EQ(text(out), "abcd" + le32(3) + std::string("xyz\0", 4));
}

// Letters, digits and the punctuation listed are printed as they are, while blanks, control bytes
// and bytes from 0x7f up become two hex digits. Codes shorter than four characters are filled up
// with zero bytes.
TEST(RiffWriter, FourCCText) {
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"avih", "a,v,i,h"}, {"00dc", "0,0,d,c"}, {"rec ", "r,e,c,20"},
      {"\x01\x7f\xff!", "01,7f,ff,!"}, {"\"'+-", "\",',+,-"}, {"/*=;", "/,*,=,;"}, {".:,?", ".,:,,,?"},
      {"", "00,00,00,00"}, {"MJ", "M,J,00,00"},
  };
  for (const Case& k : cases) {
    dynstring out("stale");
    fourcc_to_text(text_to_fourcc(k.code), &out);
    EXPECT_EQ(text(out), k.want) << k.code;
  }
  // The first character lands in the lowest byte: 'm' is 0x6D.
  EXPECT_EQ(text_to_fourcc("mjpg"), 0x67706A6Du);
  EXPECT_EQ(text_to_fourcc(nullptr), 0u);

  dynstring in;
  ASSERT_EQ(in.Write("\x01\x02\x03\x04\x05", 5, nullptr), VX_OK);
  ASSERT_EQ(in.Rewind(), VX_OK);
  uint32_t v = 0;
  ASSERT_EQ(read_uint32_le(&in, &v), VX_OK);
  EXPECT_EQ(v, 0x04030201u);
  // One byte is left after the first read, too few for a value.
  EXPECT_EQ(read_uint32_le(&in, &v), VX_FAIL);
}

// Parses the INFO list back and returns tag -> text of its chunks.
std::string info_outline(const dynstring& bytes) {
  // Parsing moves the read position and the argument is const, so the tree is built over a copy,
  // rewound first because writing leaves it at its end.
  dynstring copy;
  EXPECT_EQ(copy.Write(bytes.GetData(), bytes.GetLength(), nullptr), VX_OK);
  EXPECT_EQ(copy.Rewind(), VX_OK);
  riffnode tree(&copy);
  EXPECT_EQ(tree.GetStatus(), VX_OK);
  dynstring out;
  (void)tree.DumpTree(&out, 0);
  return text(out);
}

TEST(RiffWriter, InfoListFromProperties) {
  stringdict props;
  ASSERT_EQ(props.Set("Title", "  My film \t"), VX_OK);
  // A value of blanks only counts as absent, so no comment chunk is expected below.
  ASSERT_EQ(props.Set("Comment", "   "), VX_OK);
  ASSERT_EQ(props.Set("Copyright", "abc"), VX_OK);
  ASSERT_EQ(props.Set("CreationEngineer", "Ann"), VX_OK);
  ASSERT_EQ(props.Set("CreationSoftware", "tool"), VX_OK);
  dynstring out;
  ASSERT_EQ(write_info_list(&out, &props), VX_OK);
  std::string tree = info_outline(out);
  // The creation date is the last chunk; its text varies.
  std::string head = tree.substr(0, tree.find("     ICRD"));
  // The size includes the date chunk cut off here: 4 + 16 + 3 * 12 + 34 = 90. "My film" takes 8
  // bytes with its zero byte, after the blanks around it are trimmed.
  EXPECT_EQ(head,
            "LIST size=90\n"
            "     INFO\n"
            "     INAM size=8 value=My film\n"
            "     ICOP size=4 value=abc\n"
            "     IENG size=4 value=Ann\n"
            "     ISFT size=4 value=tool\n");
  EXPECT_NE(tree.find("     ICRD size=26 value="), std::string::npos) << tree;
  EXPECT_EQ(out.GetLength() % 2, 0u);
}

TEST(RiffWriter, InfoListDefaults) {
  dynstring out;
  ASSERT_EQ(write_info_list(&out, nullptr), VX_OK);
  std::string tree = info_outline(out);
  // The text has 13 characters with its leading blank, and a zero byte makes it 14. The outline
  // trims the blank, so the raw bytes are checked separately.
  EXPECT_NE(tree.find("     ISFT size=14 value=kernel 0.960\n"), std::string::npos) << tree;
  EXPECT_NE(text(out).find("ISFT" + le32(14) + " kernel 0.960"), std::string::npos);  // the leading blank is kept
  EXPECT_EQ(tree.find("INAM"), std::string::npos);
  // Without a "CreationEngineer" the engineer is the user.
  dynstring user;
  // The name depends on the machine, so the check is skipped where the system gives none.
  if (get_system_info(SYSINFO_USER_NAME, &user) == VX_OK && user.HasText()) {
    size_t at = tree.find("     IENG size=");
    ASSERT_NE(at, std::string::npos) << tree;
    // 7 is the length of " value=". The newline is compared too, so a longer value would not pass.
    EXPECT_EQ(tree.substr(tree.find(" value=", at) + 7, user.GetLength() + 1), text(user) + "\n");
  }
  EXPECT_EQ(write_info_list(nullptr, nullptr), VX_FAIL);
}

}  // namespace
