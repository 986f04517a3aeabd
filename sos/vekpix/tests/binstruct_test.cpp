// Tests of binstruct: raw bytes from memory and streams, the little-endian accessors and the dump lines.
#include "sos/vekpix/media/binstruct.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {

class eightbytes : public binstruct {
 public:
  eightbytes() { Bind(bytes_, 8); }

 private:
  uint8_t bytes_[8];
};

std::string text(const dynstring& s) { return std::string(s.GetText(), s.GetLength()); }

TEST(BinStruct, DumpLines) {
  binstruct plain;  // no raw bytes
  dynstring out;
  plain.DumpInt(&out, -1, "a", 0);
  plain.DumpUInt(&out, 2147483648u, "b", 31);
  plain.DumpInt(&out, -256, "c", 4);
  plain.DumpString(&out, "text", "d");
  plain.DumpString(&out, nullptr, "e");
  const uint8_t counted[] = {3, 'x', 'y', 'z', 'w'};
  plain.DumpCountedString(&out, counted, "f");
  plain.DumpCountedString(&out, nullptr, "g");
  plain.Dump(&out);
  EXPECT_EQ(text(out),
            "a=-1 (0xffffffff)\n"
            "b=1 (0x00000001)\n"
            "c=-16 (0xfffffff0)\n"
            "d=text\n"
            "e=\n"
            "f=xyz\n"
            "g=\n"
            "structure invalid\n");

  eightbytes valid;
  (void)out.Clear();
  valid.Dump(&out);
  EXPECT_EQ(text(out), "structure size=8 (0x00000008)\n");
}

TEST(BinStruct, MacTimeCountsFrom1904) {
  binstruct s;
  dynstring unix_line, mac_line;
  s.DumpTime(&unix_line, 0, "t");
  s.DumpMacTime(&mac_line, 2082844800u, "t");
  EXPECT_EQ(text(unix_line), text(mac_line));
  // asctime text: 24 characters and its own new line, then the line's.
  EXPECT_EQ(unix_line.GetLength(), 2u + 24u + 2u);
  EXPECT_EQ(text(unix_line).substr(text(unix_line).size() - 2), "\n\n");
  dynstring before_1970;
  s.DumpMacTime(&before_1970, 0, "t");  // wraps to a time after 2038 in 32 bits, never negative
  EXPECT_NE(text(before_1970), text(unix_line));
}

TEST(BinStruct, SetBytesAndReadFrom) {
  eightbytes s;
  const uint8_t all[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(s.SetBytes(all, 10), VX_OK);
  EXPECT_EQ(s.GetLength(), 10u) << "the text buffer keeps every byte given";
  EXPECT_EQ(s.GetLE32(4), 0x08070605);
  EXPECT_EQ(s.GetLE16(6), 0x0807);

  // Fewer bytes than the structure: the rest keeps its previous values.
  const uint8_t two[2] = {0xff, 0xfe};
  ASSERT_EQ(s.SetBytes(two, 2), VX_OK);
  EXPECT_EQ(s.GetLE16(0), static_cast<int16_t>(0xfeff));
  EXPECT_EQ(s.GetByte(2), 3);

  dynstring source;
  ASSERT_EQ(source.Write("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9, nullptr), VX_OK);
  ASSERT_EQ(source.Rewind(), VX_OK);
  ASSERT_EQ(s.ReadFrom(&source, 9), VX_OK);
  EXPECT_EQ(static_cast<uint32_t>(s.GetLE32(4)), 0x80706050u);
  EXPECT_NE(s.ReadFrom(&source, 1), VX_OK) << "nothing left to read";

  // Accessors outside the structure read 0 and write nothing.
  EXPECT_EQ(s.GetLE32(6), 0);
  s.SetLE32(6, -1);
  EXPECT_EQ(s.GetByte(7), 0x80);

  dynstring copy;
  ASSERT_EQ(s.WriteTo(&copy), VX_OK);
  EXPECT_EQ(text(copy), std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8));
  s.Clear();
  EXPECT_EQ(s.GetLE32(0), 0);
  EXPECT_EQ(s.GetLE32(4), 0);
}

}  // namespace
