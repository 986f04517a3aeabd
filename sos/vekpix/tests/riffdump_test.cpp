// Structure dumps and outlines of WAV and AVI files made by sox and ffmpeg: the decoded fields are the
// ones the files were made with. The files and their dumps stay in the test output folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/ktext/kresult.h"
#include "tests/support/testsupport.h"

namespace {

// Makes small WAV and AVI files with sox and ffmpeg, parses each one with riffnode and looks for
// known pieces of text in its dump. A static table pairs the command for a file with those pieces,
// and a single test loops over the table: make the file, open it, parse it, dump it, save the
// dump, then compare. At the end the same open stream is parsed a second time as a list, and the
// child counts of the two trees must agree.
struct Format {
  const char* file;
  // The first element is also the name of the tool that is looked up before the run, so a row must
  // not leave this empty.
  std::vector<std::string> make;      // the command, the output path is appended
  // Pieces are searched for one by one, so their order and the text between them do not matter. A
  // leading newline with blanks pins a piece to the start of a line and to its nesting level in
  // the outline.
  std::vector<std::string> expected;  // pieces of the dump
};

// The data sizes follow from the duration. The sox rows last 0.05 seconds: 8000 Hz mono at 1 byte
// gives 400, 44100 Hz stereo at 3 bytes gives 2205 * 6 = 13230, and 48000 Hz mono at 4 bytes gives
// 9600. The ffmpeg WAV lasts 0.5 seconds: 22050 * 4 = 88200.
const std::vector<Format>& formats() {
  static const std::vector<Format> table = {
      {"sox_u8_mono_8000.wav",
       {"sox", "-n", "-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer"},
       {"\nfmt \n====\nstructure size=18 (0x00000012)\nwFormatTag=1 (0x00000001)\nnChannels=1 (0x00000001)\n"
        "nSamplesPerSec=8000 (0x00001f40)\nnAvgBytesPerSec=8000 (0x00001f40)\nnBlockAlign=1 (0x00000001)\n"
        "wBitsPerSample=8 (0x00000008)\n",
        "RIFF size=", "\n     WAVE\n     fmt  size=16\n", "\n     data size=400\n"}},
      {"sox_s24_stereo_44100.wav",
       {"sox", "-n", "-r", "44100", "-c", "2", "-b", "24"},
       {"nChannels=2 (0x00000002)\nnSamplesPerSec=44100 (0x0000ac44)\nnAvgBytesPerSec=264600 (0x00040998)\n"
        "nBlockAlign=6 (0x00000006)\nwBitsPerSample=24 (0x00000018)\n",
        "wFormatTag=-2 (0xfffffffe)\n", "cbSize=22 (0x00000016)\n", "\n     fmt  size=40\n", "\n     data size=13230\n"}},
      {"sox_f32_mono_48000.wav",
       {"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point"},
       {"wFormatTag=3 (0x00000003)\nnChannels=1 (0x00000001)\nnSamplesPerSec=48000 (0x0000bb80)\n"
        "nAvgBytesPerSec=192000 (0x0002ee00)\nnBlockAlign=4 (0x00000004)\nwBitsPerSample=32 (0x00000020)\n",
        "\n     fmt  size=18\n     fact size=4\n     data size=9600\n"}},
      {"sox_s16_6ch_22050.wav",
       {"sox", "-n", "-r", "22050", "-c", "6", "-b", "16"},
       {"wFormatTag=-2 (0xfffffffe)\nnChannels=6 (0x00000006)\nnSamplesPerSec=22050 (0x00005622)\n"
        "nAvgBytesPerSec=264600 (0x00040998)\nnBlockAlign=12 (0x0000000c)\nwBitsPerSample=16 (0x00000010)\n"
        "cbSize=22 (0x00000016)\n",
        "\n     fmt  size=40\n"}},
      {"ffmpeg_s16_stereo_44100.wav",
       {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t",
        "0.5", "-c:a", "pcm_s16le", "-y"},
       {"wFormatTag=1 (0x00000001)\nnChannels=2 (0x00000002)\nnSamplesPerSec=44100 (0x0000ac44)\n"
        "nAvgBytesPerSec=176400 (0x0002b110)\nnBlockAlign=4 (0x00000004)\nwBitsPerSample=16 (0x00000010)\n",
        "\n     LIST size=", "\n          INFO\n          ISFT size=", " value=Lavf", "\n     data size=88200\n"}},
      {"ffmpeg_mjpeg_pcm.avi",
       {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=22050", "-t", "1", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-y"},
       {"\navih\n====\nstructure size=56 (0x00000038)\ndwMicroSecPerFrame=100000 (0x000186a0)\n",
        "   (HASINDEX", "dwStreams=2 (0x00000002)\n", "dwWidth=64 (0x00000040)\ndwHeight=48 (0x00000030)\n",
        "\nstrh\n====\nstructure size=56 (0x00000038)\nfccType=1935960438 (0x73646976)\nfccType=v,i,d,s\n",
        "fccHandler=M,J,P,G\n", "dwScale=1 (0x00000001)\ndwRate=10 (0x0000000a)\n", "dwLength=10 (0x0000000a)\n",
        "right=64 (0x00000040)\nbottom=48 (0x00000030)\n",
        "\nstrf\n====\nstructure size=56 (0x00000038)\nStructSize=40 (0x00000028)\nImageWidth=64 (0x00000040)\n"
        "ImageHeight=48 (0x00000030)\nPlaneCount=1 (0x00000001)\nBitCount=24 (0x00000018)\n",
        "Compression=M,J,P,G\n", "fccType=a,u,d,s\n",
        "\nstrf\n====\nstructure size=18 (0x00000012)\nwFormatTag=1 (0x00000001)\nnChannels=1 (0x00000001)\n"
        "nSamplesPerSec=22050 (0x00005622)\n",
        "\n\nskipping contents of 'LIST' 'movi'\n\n", "\nidx1\n====\n", "dwChunkId=0,0,d,c\n",
        "   (AVIIF_KEYFRAME)\n", "RIFF size=", "\n     AVI \n     LIST size=", "\n          hdrl\n          avih size=56\n",
        "\n               strl\n               strh size=56\n               strf size=40\n",
        "\n          movi\n", "\n     idx1 size="}},
      {"ffmpeg_raw_bgr24.avi",
       {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=5", "-t", "1", "-c:v", "rawvideo",
        "-pix_fmt", "bgr24", "-y"},
       {"dwStreams=1 (0x00000001)\n", "dwMicroSecPerFrame=200000 (0x00030d40)\n",
        "ImageWidth=32 (0x00000020)\nImageHeight=-16 (0xfffffff0)\nPlaneCount=1 (0x00000001)\n"
        "BitCount=24 (0x00000018)\nCompression=0 (0x00000000)\nImageSize=1536 (0x00000600)\n",
        "dwChunkId=0,0,d,c\n", "\n          00dc size=1536\n", "\n     idx1 size=80\n"}},
  };
  return table;
}

TEST(RiffDump, FilesMadeBySoxAndFfmpeg) {
  const std::string dir = qx7test::output_dir("riffdump");
  for (const Format& f : formats()) {
    const std::string& tool = f.make[0];
    // A missing tool fails the test but the loop goes on to the other rows, while a failing ASSERT
    // further down ends the whole test at that file.
    if (!qx7test::have_tool(tool)) {
      ADD_FAILURE() << tool << " is not installed";
      continue;
    }
    const std::string path = dir + "/" + f.file;
    std::vector<std::string> argv = f.make;
    argv.push_back(path);
    // sox expects its effects after the output file, so the tone can't be part of the command in
    // the table; ffmpeg takes the output path last.
    if (tool == "sox") {
      for (const char* tail : {"synth", "0.05", "sine", "440"}) argv.push_back(tail);
    }
    std::string err;
    ASSERT_EQ(qx7test::run_tool(argv, nullptr, &err), 0) << f.file << ": " << err;

    fdstream file;
    ASSERT_EQ(file.OpenRead(path.c_str()), VX_OK) << f.file;
    riffnode tree(&file);
    ASSERT_EQ(tree.GetStatus(), VX_OK) << f.file;
    dynstring out;
    ASSERT_EQ(tree.DumpAll(&out), VX_OK) << f.file;
    const std::string dump(out.GetText(), out.GetLength());
    // Saved before the pieces are compared, so that the path named in a failure message leads to a
    // complete dump.
    ASSERT_TRUE(qx7test::write_file(path + ".txt", dump));
    for (const std::string& piece : f.expected)
      EXPECT_NE(dump.find(piece), std::string::npos) << f.file << " lacks:\n" << piece << "\n--- dump: " << path << ".txt";

    // The WAV reader's way of parsing gives the same tree below its list node.
    riffnode as_list;
    // The stream is not rewound after the first parse, so this relies on ParseStreamAsList
    // starting from the beginning by itself.
    ASSERT_EQ(as_list.ParseStreamAsList(&file), VX_OK);
    // ChildAt(0) below needs at least one child, so an empty list has to stop the test here.
    ASSERT_GE(as_list.GetCount(), 1u);
    // The RIFF chunk is the root of the first tree but the first child of the list. Only the
    // number of direct children is compared.
    EXPECT_EQ(as_list.ChildAt(0)->GetCount(), tree.GetCount()) << f.file;
  }
}

}  // namespace
