// Tests of the AVI and WAVE header structures: SetFormat bytes, the idx1 index and the text dumps.
#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/binstruct_avimainheader.h"
#include "sos/vekpix/media/binstruct_avistreamheader.h"
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"
#include "sos/vekpix/media/binstruct_idx1entry.h"
#include "sos/vekpix/media/binstruct_waveformatex.h"
#include "sos/vekpix/media/riffwriter.h"
#include "sos/ktext/kresult.h"

namespace {

// Checks the AVI and WAVE header structures in memory, without writing a file. A test fills a
// structure through its setters, then compares the stored bytes, taken with raw, or the printed
// form, taken with text. Both helpers build the string from a pointer and a length, because the
// bytes hold zeros that would cut a C string short. Where a test dumps twice into one dynstring,
// it empties it in between.
std::string text(const dynstring& s) { return std::string(s.GetText(), s.GetLength()); }
std::string raw(const binstruct& s) { return std::string(reinterpret_cast<const char*>(s.Raw()), s.StructSize()); }

TEST(AviHeaders, WaveFormat) {
  binstruct_waveformatex w;
  w.SetFormat(16, 2, 48000);
  // Fields are little-endian: 48000 is 80 BB 00 00, a block is 2 channels × 2 bytes = 4, and the
  // byte rate 48000 × 4 = 192000 is 00 EE 02 00. The length 18 is passed because the literal
  // contains zeros.
  EXPECT_EQ(raw(w), std::string("\x01\x00\x02\x00\x80\xBB\x00\x00\x00\xEE\x02\x00\x04\x00\x10\x00\x12\x00", 18));
  EXPECT_EQ(w.BlockAlign(), 4);
  EXPECT_EQ(w.Reset(), VX_OK);
  EXPECT_EQ(w.SamplesPerSec(), 48000) << "Reset leaves the bytes";
  dynstring out;
  w.Dump(&out);
  EXPECT_EQ(text(out),
            "structure size=18 (0x00000012)\n"
            "wFormatTag=1 (0x00000001)\n"
            "nChannels=2 (0x00000002)\n"
            "nSamplesPerSec=48000 (0x0000bb80)\n"
            "nAvgBytesPerSec=192000 (0x0002ee00)\n"
            "nBlockAlign=4 (0x00000004)\n"
            "wBitsPerSample=16 (0x00000010)\n"
            "cbSize=18 (0x00000012)\n"
            "\n\n");
  w.Clear();
  EXPECT_EQ(raw(w), std::string(18, '\0'));
}

TEST(AviHeaders, BitmapInfoHeader) {
  binstruct_bitmapinfoheader b;
  b.SetFormat(640, 480, 32);
  EXPECT_EQ(b.BitCount(), 32);
  EXPECT_EQ(b.Compression(), 0u);
  EXPECT_EQ(b.ImageSize(), 1228800);
  EXPECT_EQ(b.GetLE32(0), 40);
  EXPECT_EQ(b.Planes(), 1);

  // The low byte is stored first, so 0x67706A6D becomes 6D 6A 70 67, the letters "mjpg" at offset
  // 16. A compressed format counts as 24 bits: 640 × 480 × 3 = 921600.
  b.SetFormat(640, 480, 0x67706A6D);
  EXPECT_EQ(b.BitCount(), 24);
  EXPECT_EQ(b.ImageSize(), 921600);
  EXPECT_EQ(raw(b).substr(16, 4), "mjpg");

  // The setter clamps to 0..1, while Reset puts back 90.0, a value the setter would have cut to
  // 1.0.
  b.SetQuality(90.0);
  EXPECT_EQ(b.Quality(), 1.0);
  b.SetQuality(-3);
  EXPECT_EQ(b.Quality(), 0.0);
  b.SetQuality(0.25);
  EXPECT_EQ(b.Quality(), 0.25);
  EXPECT_EQ(b.Reset(), VX_OK);
  EXPECT_EQ(b.Quality(), 90.0);
  EXPECT_EQ(b.Width(), 0);

  b.SetFormat(2, 1, 0x67706A6D);
  b.SetMask(3, 0xff000000u);
  dynstring header;
  ASSERT_EQ(b.WriteHeader(&header), VX_OK);
  EXPECT_EQ(header.GetLength(), 40u) << "the masks are not written";

  dynstring out;
  b.Dump(&out);
  std::string dump = text(out);
  // ImageSize is 2 × 1 × 3 = 6, so rows are not padded to four bytes here.
  EXPECT_NE(dump.find("BitCount=24 (0x00000018)\n"
                      "Compression=1735420525 (0x67706a6d)\n"
                      "Compression=m,j,p,g\n"
                      "ImageSize=6 (0x00000006)\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("AlphaMask=-16777216 (0xff000000)\n\n\n"), std::string::npos) << dump;
  b.SetFormat(2, 1, 32);
  (void)out.Clear();
  // At 32 bits the compression is 0, which has no letters to print, so the second Compression line
  // must be absent.
  b.Dump(&out);
  EXPECT_EQ(text(out).find("Compression=m"), std::string::npos);
}

TEST(AviHeaders, MainHeaderFlags) {
  binstruct_avimainheader h;
  h.SetFlags(0x810);
  h.SetWidth(320);
  dynstring out;
  h.Dump(&out);
  std::string dump = text(out);
  // 0x810 is 0x10 (HASINDEX) plus 0x800 (TRUSTCKTYPE).
  EXPECT_NE(dump.find("dwFlags=2064 (0x00000810)\n   (HASINDEX TRUSTCKTYPE)\ndwTotalFrames=0"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("dwWidth=320 (0x00000140)\n"), std::string::npos);
  EXPECT_NE(dump.find("dwReserved3=0 (0x00000000)\n\n\n"), std::string::npos);
  h.SetFlags(0x30120);
  (void)out.Clear();
  h.Dump(&out);
  EXPECT_NE(text(out).find("   (MUSTUSEINDEX ISINTERLEAVED WASCAPTUREFILE COPYRIGHTED)\n"), std::string::npos);
  h.SetFlags(0x1);
  (void)out.Clear();
  h.Dump(&out);
  // Bit 0x1 has no name in the dump, and without a named flag the whole bracketed line is left
  // out.
  EXPECT_EQ(text(out).find("   ("), std::string::npos);
}

TEST(AviHeaders, StreamHeader) {
  binstruct_avistreamheader s;
  s.SetType(text_to_fourcc("vids"));
  s.SetFrame(0, -1, 640, 480);
  s.frame_count = 5;
  s.usec_per_frame = 40000;
  dynstring out;
  s.Dump(&out);
  std::string dump = text(out);
  EXPECT_NE(dump.find("fccType=1935960438 (0x73646976)\nfccType=v,i,d,s\nfccHandler=0 (0x00000000)\ndwFlags="),
            std::string::npos)
      << dump;
  // The rectangle prints as signed decimals beside the raw hex, so a top of -1 shows as
  // 0xffffffff.
  EXPECT_NE(dump.find("top=-1 (0xffffffff)\nright=640 (0x00000280)\nbottom=480 (0x000001e0)\n\n\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(s.Reset(), VX_OK);
  EXPECT_EQ(s.Type(), 0u);
  EXPECT_EQ(s.frame_count, 0);
  EXPECT_EQ(s.usec_per_frame, 0);
}

TEST(AviHeaders, Idx1Index) {
  binstruct_idx1entry index;
  dynstring out;
  EXPECT_EQ(index.WriteIndex(&out), VX_FAIL);
  EXPECT_EQ(out.GetLength(), 0u) << "an empty index writes nothing";

  ASSERT_EQ(index.AddEntry("00dc", binstruct_idx1entry::kKeyFrame, 4, 1000), VX_OK);
  ASSERT_EQ(index.AddEntry("01wb", 0x111, 1012, 3), VX_OK);
  ASSERT_EQ(index.WriteIndex(&out), VX_OK);
  std::string bytes = text(out);
  ASSERT_EQ(bytes.size(), 8u + 32u);
  // Two entries of 16 bytes make the chunk size 32, or 0x20; the eight header bytes are not
  // counted.
  EXPECT_EQ(bytes.substr(0, 8), std::string("idx1\x20\0\0\0", 8));
  EXPECT_EQ(bytes.substr(8, 16), std::string("00dc\x10\0\0\0\x04\0\0\0\xe8\x03\0\0", 16));

  binstruct_idx1entry second;
  ASSERT_EQ(index.EntryAt(1, &second), VX_OK);
  // The index past the end fails and leaves second as it was: the dump below still shows entry 1.
  EXPECT_EQ(index.EntryAt(2, &second), VX_FAIL);
  dynstring dump;
  second.Dump(&dump);
  EXPECT_EQ(text(dump),
            "structure size=16 (0x00000010)\n"
            "dwChunkId=1651978544 (0x62773130)\n"
            "dwChunkId=0,1,w,b\n"
            "dwFlags=273 (0x00000111)\n"
            "   (AVIIF_LIST AVIIF_KEYFRAME AVIIF_NO_TIME)\n"
            "dwOffset=1012 (0x000003f4)\n"
            "dwSize=3 (0x00000003)\n"
            "\n\n");
  index.ClearIndex();
  EXPECT_EQ(index.EntryCount(), 0u);
}

}  // namespace
