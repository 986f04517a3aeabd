// Tests of riffnode: parsing, pad bytes, list types per parse, recovery, damaged input, searches and dumps.
#include "sos/vekpix/media/riffnode.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tests/riffbytes.h"

namespace {

using rifftest::chunk;
using rifftest::le16;
using rifftest::le32;
using rifftest::list;
using rifftest::load;
using rifftest::text;

// A 16-byte format body with values that fit together: 2 channels of 16 bits make 4 bytes per
// frame, and 48000 * 4 = 192000 bytes per second. Builds small RIFF files in memory and checks
// what riffnode makes of them, mostly by comparing the indented text of DumpTree with a literal
// outline. The first tests take well-formed chunks, the middle ones damaged or oversized input,
// and the last ones the searches and the structure dump. A node reads its body through a window on
// the stream it was parsed from, so each stream has to outlive the reads from its tree.
std::string fmt16() { return chunk("fmt ", le16(1) + le16(2) + le32(48000) + le32(192000) + le16(4) + le16(16)); }
std::string wav(const std::string& data) { return list("WAVE", fmt16() + chunk("data", data), "RIFF"); }

// Checks the status with EXPECT, so a failed dump is reported and the comparison in the caller
// still runs.
std::string outline(riffnode* node) {
  dynstring out;
  EXPECT_EQ(node->DumpTree(&out, 0), VX_OK);
  return text(out);
}

TEST(RiffNode, MinimalWave) {
  dynstring in;
  // The four extra bytes lie behind the RIFF chunk and must neither show up in the tree nor be
  // consumed. The RIFF size is 4 for the label, 24 for the format chunk and 8 + 6 for the data,
  // which makes 42.
  load(&in, wav("abcdef") + "tail");
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  EXPECT_STREQ(root.GetTag(), "RIFF");
  EXPECT_EQ(root.GetKind(), riff_kind_dir);
  EXPECT_EQ(outline(&root),
            "RIFF size=42\n"
            "     WAVE\n"
            "     fmt  size=16\n"
            "     data size=6\n");
  EXPECT_EQ(root.ChildAt(0)->GetKind(), riff_kind_label);
  EXPECT_EQ(root.ChildAt(1)->GetKind(), riff_kind_data);
  uint64_t at = 0;
  ASSERT_EQ(in.Tell(&at), VX_OK);
  // 8 header bytes and 42 body bytes; the extra text starts here.
  EXPECT_EQ(at, 50u) << "the stream is left after the chunk";

  riffnode* data = root.FindChild("data");
  ASSERT_NE(data, nullptr);
  dynstring body;
  ASSERT_EQ(data->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "abcdef");
  // Without a target the body goes into the node's own cache, which GetCache then returns.
  ASSERT_EQ(data->GetBody(nullptr), VX_OK);
  EXPECT_EQ(text(data->GetCache()), "abcdef");
  EXPECT_EQ(root.GetBody(&body), VX_BADARG) << "containers have no byte body";
  EXPECT_EQ(root.ChildAt(0)->GetBody(&body), VX_BADARG);

  // The body window reads in place.
  streamwindow* w = data->GetBodyStream();
  char c = 0;
  // Offsets count from the start of the body, not of the file, so offset 2 is the third data byte.
  ASSERT_EQ(w->Seek(2, 0), VX_OK);
  ASSERT_EQ(w->ReadChar(&c), VX_OK);
  EXPECT_EQ(c, 'c');
}

TEST(RiffNode, OddAndZeroSizedChunks) {
  dynstring in;
  // The odd chunk takes 8 + 3 + 1 bytes because of its pad byte, yet reports size 3. If the pad
  // were not skipped, the header of the next chunk would be read one byte early. The empty LIST
  // has no label and must not swallow the chunk behind it.
  load(&in, list("WAVE", chunk("odd ", "xyz") + chunk("zero", "") + chunk("LIST", "") + chunk("next", "12"), "RIFF"));
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  EXPECT_EQ(outline(&root),
            "RIFF size=42\n"
            "     WAVE\n"
            "     odd  size=3\n"
            "     zero size=0\n"
            "     LIST size=0\n"
            "     next size=2\n");
  // Starts with text in it to show that reading an empty body clears the target.
  dynstring body("stale");
  ASSERT_EQ(root.FindChild("zero")->GetBody(&body), VX_OK);
  EXPECT_EQ(body.GetLength(), 0u);
  ASSERT_EQ(root.FindChild("next")->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "12");
}

TEST(RiffNode, ListTypesAreLabelsForOneParseOnly) {
  // The second "abcd" stands alone, without a size. It can be read as a label only because the
  // list before it used the same four characters as its type; otherwise the next four bytes would
  // be taken for its size.
  const std::string with_list = list("WAVE", list("abcd", chunk("innr", "")) + "abcd" + chunk("more", "1"), "RIFF");
  dynstring in;
  load(&in, with_list);
  riffnode first(&in);
  ASSERT_EQ(first.GetStatus(), VX_OK);
  EXPECT_EQ(outline(&first),
            "RIFF size=38\n"
            "     WAVE\n"
            "     LIST size=12\n"
            "          abcd\n"
            "          innr size=0\n"
            "     abcd\n"
            "     more size=1\n");
  // Another parse does not know "abcd": here it is a data chunk.
  load(&in, chunk("abcd", "xy"));
  riffnode second(&in);
  ASSERT_EQ(second.GetStatus(), VX_OK);
  EXPECT_EQ(second.GetKind(), riff_kind_data);
  // The lookup outside a parse knows the fixed types only, so the type met by the first parse has
  // left no trace in it.
  EXPECT_EQ(riff_chunk_type("abcd"), riff_kind_data);
  EXPECT_EQ(riff_chunk_type("movi"), riff_kind_label);
  EXPECT_EQ(riff_chunk_type("LIST"), riff_kind_dir);
}

TEST(RiffNode, MoviListIsShortenedInDumps) {
  std::string frames;
  for (int i = 0; i < 500; ++i) frames += chunk("00dc", "f");
  dynstring in;
  load(&in, list("AVI ", list("movi", frames), "RIFF"));
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  riffnode* movi = root.FindList("movi");
  ASSERT_NE(movi, nullptr);
  // The label counts as a child: 1 + 500 frames.
  EXPECT_EQ(movi->GetCount(), 501u);
  std::string tree = outline(&root);
  size_t lines = 0;
  for (char c : tree) lines += c == '\n';
  // The label is one of the 20 children shown, so 19 frames are listed.
  EXPECT_EQ(lines, 3u + 20u) << "RIFF, AVI, LIST and the first 20 children of the movi list";
  dynstring dump;
  ASSERT_EQ(root.Dump(&dump), VX_OK);
  // The containers and labels add nothing of their own to the structure dump, so the notice is all
  // there is.
  EXPECT_EQ(text(dump), "\n\nskipping contents of 'LIST' 'movi'\n\n");
}

TEST(RiffNode, RecoversAtTheNextList) {
  // A chunk claiming more than its parent holds, then junk, then a LIST and a chunk after it. The rest
  // of the parent is searched in blocks: the junk lengths put the LIST inside, across and after block
  // boundaries.
  for (size_t junk : {30u, 65532u, 65533u, 65534u, 65535u, 200000u}) {
    // The claimed 1000000 bytes exceed the parent's body even with the longest junk, so the size
    // is wrong in each round. The outline ends with the recovered LIST: neither the bad chunk nor
    // the JUNK chunk behind the list appears in it.
    std::string body = "AVI " + chunk("avih", std::string(8, 'h')) + "bad!" + le32(1000000) + std::string(junk, 'j') +
                       list("hdrl", chunk("strh", "s")) + chunk("JUNK", "after");
    dynstring in;
    load(&in, chunk("RIFF", body));
    riffnode root(&in);
    ASSERT_EQ(root.GetStatus(), VX_OK);
    EXPECT_EQ(outline(&root),
              "RIFF size=" + std::to_string(body.size()) +
                  "\n"
                  "     AVI \n"
                  "     avih size=8\n"
                  "     LIST size=14\n"
                  "          hdrl\n"
                  "          strh size=1\n")
        << junk;
    // Index 2 follows the label and avih, so the bad chunk has left no node behind.
    EXPECT_EQ(root.FindList("hdrl"), root.ChildAt(2));
    uint64_t at = 0;
    ASSERT_EQ(in.Tell(&at), VX_OK);
    // The stream ends up behind the whole RIFF chunk although parsing inside it stopped early. An
    // odd junk length makes the body odd too, so the pad byte has to be passed as well.
    EXPECT_EQ(at, in.GetLength());
  }
}

TEST(RiffNode, DamagedInput) {
  const std::string good = wav("0123456789");
  std::string deep = chunk("data", "x");
  for (int i = 0; i < 100; ++i) deep = list("deep", deep);
  // The rows show two rules. A top chunk with an incomplete header gives VX_BADARG, and one that
  // claims more bytes than there are, or a negative size, gives VX_FAIL. Damage inside a container
  // only drops the damaged chunk: the parent keeps its earlier children, its size and VX_OK.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t status;
    const char* tree;  // outline, when parsed
  } cases[] = {
      {"empty", "", VX_BADARG, ""},
      {"three bytes", "RIF", VX_BADARG, ""},
      {"tag without size", "RIFF", VX_BADARG, ""},
      {"cut short inside the body", good.substr(0, good.size() - 4), VX_FAIL, ""},
      {"size past the end", "RIFF" + le32(0xfffffff0u) + "WAVE", VX_FAIL, ""},
      {"negative size", "data" + le32(0x80000000u) + "abcd", VX_FAIL, ""},
      {"inner size past the end", list("WAVE", fmt16() + "data" + le32(1000) + "abc", "RIFF"), VX_OK,
       "RIFF size=39\n     WAVE\n     fmt  size=16\n"},
      {"header cut inside the parent", list("WAVE", fmt16() + "da", "RIFF"), VX_OK,
       "RIFF size=30\n     WAVE\n     fmt  size=16\n"},
      {"odd last chunk without its pad byte", "RIFF" + le32(39) + "WAVE" + fmt16() + "data" + le32(3) + "abc", VX_OK,
       "RIFF size=39\n     WAVE\n     fmt  size=16\n     data size=3\n"},
      {"zero-size list", chunk("LIST", ""), VX_OK, "LIST size=0\n"},
  };
  for (const Case& k : cases) {
    dynstring in;
    load(&in, k.bytes);
    riffnode root(&in);
    EXPECT_EQ(root.GetStatus(), k.status) << k.what;
    if (k.status == VX_OK) {
      EXPECT_EQ(outline(&root), k.tree) << k.what;
    }
  }

  // The WAV reader's way: the whole stream as a list. A cut RIFF leaves an empty list.
  dynstring in;
  // The same cut file gives VX_FAIL when parsed as a single chunk. As a list the parse succeeds
  // and the damaged chunk is just not added.
  load(&in, good.substr(0, good.size() - 4));
  riffnode as_list;
  ASSERT_EQ(as_list.ParseStreamAsList(&in), VX_OK);
  EXPECT_EQ(as_list.GetCount(), 0u);
  load(&in, "R");
  EXPECT_EQ(as_list.ParseStreamAsList(&in), VX_FAIL);
  EXPECT_EQ(as_list.ParseStreamAsList(nullptr), VX_FAIL);
  load(&in, good + chunk("JUNK", "1234"));
  // The object has been through failed parses by now; they must not affect this one.
  ASSERT_EQ(as_list.ParseStreamAsList(&in), VX_OK);
  // The stream holds no LIST header. The size shown is the length of the whole stream, here 54 +
  // 12 = 66, where 12 is the JUNK chunk with its header.
  EXPECT_EQ(outline(&as_list), "LIST size=" + std::to_string(good.size() + 12) +
                                   "\n     RIFF size=46\n          WAVE\n          fmt  size=16\n"
                                   "          data size=10\n     JUNK size=4\n");

  // Deep nesting: containers below 64 levels are left out; the file still parses.
  load(&in, deep);
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  int levels = 1;
  // Child 0 is the label and child 1 the nested list, so the walk goes down until a container has
  // nothing but its label. The 100 lists built above are more than the limit allows.
  for (riffnode* n = &root; n->GetCount() > 1; n = n->ChildAt(1)) ++levels;
  EXPECT_EQ(levels, RIFF_MAX_DEPTH);
}

TEST(RiffNode, Searches) {
  // The two strl lists lie one level below hdrl, which separates the searches among direct
  // children from the one through the whole tree.
  std::string avi = list("AVI ",
                         list("hdrl", chunk("avih", "1234") + list("strl", chunk("strh", "v")) +
                                          list("strl", chunk("strh", "a"))) +
                             list("movi", chunk("00dc", "x") + chunk("01wb", "y") + chunk("00dc", "z")),
                         "RIFF");
  dynstring in;
  load(&in, avi);
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  riffnode* hdrl = root.FindList("hdrl");
  ASSERT_NE(hdrl, nullptr);
  EXPECT_STREQ(hdrl->ChildAt(0)->GetTag(), "hdrl");
  EXPECT_EQ(root.FindList("strl"), nullptr) << "only direct children";
  // A type has to match in full; a prefix finds nothing.
  EXPECT_EQ(root.FindList("hdr"), nullptr);
  EXPECT_NE(hdrl->FindList("strl"), nullptr);

  ptrarray found;
  rootobject** items = nullptr;
  int32_t count = 0;
  riffnode* movi = root.FindList("movi");
  ASSERT_EQ(movi->FindChildren("00dc", &found, &items, &count), VX_OK);
  ASSERT_EQ(count, 2);
  dynstring body;
  // Matches come in file order, so the second one is the last frame, with the body "z".
  ASSERT_EQ(static_cast<riffnode*>(items[1])->GetBody(&body), VX_OK);
  EXPECT_EQ(text(body), "z");
  // FindChildren reports no match as VX_END, whereas FindAll below returns VX_NOTFOUND.
  EXPECT_EQ(movi->FindChildren("02wb", &found, &items, &count), VX_END);

  ptrarray all;
  ASSERT_EQ(root.FindAll("strh", &all), VX_OK);
  EXPECT_EQ(all.GetCount(), 2u);
  ptrarray none;
  EXPECT_EQ(root.FindAll("zzzz", &none), VX_NOTFOUND);
  // The search includes the node it starts from. Finding the root at index 0 also shows that the
  // failed search before it added nothing to the array.
  ASSERT_EQ(root.FindAll("RIFF", &none), VX_OK);
  EXPECT_EQ(none.At(0), &root);
}

TEST(RiffNode, InfoValuesInTheOutline) {
  dynstring in;
  // The three values cover trailing blanks and a zero byte, which are cut from the value, a blank
  // text, which shows no value, and a tag whose value is not shown. Sizes still count the raw
  // bytes: 4 + 16 + 10 + 14 = 44.
  load(&in, list("INFO", chunk("INAM", std::string("Title  \0", 8)) + chunk("ISFT", "  ") + chunk("IXYZ", "hidden")));
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  dynstring out;
  ASSERT_EQ(root.DumpAll(&out), VX_OK);
  EXPECT_EQ(text(out),
            "LIST size=44\n"
            "     INFO\n"
            "     INAM size=8 value=Title\n"
            "     ISFT size=2\n"
            "     IXYZ size=6\n");
  riffnode empty;
  // A node that has parsed nothing refuses to dump.
  EXPECT_EQ(empty.DumpAll(&out), VX_FAIL);
}

TEST(RiffNode, StructureDump) {
  std::string strf_video = std::string(40, '\0');
  // Fields are little-endian, so setting the low bytes at offsets 0 and 4 gives StructSize 40 and
  // ImageWidth 2.
  strf_video[0] = 40;
  strf_video[4] = 2;
  std::string idx;
  // Entries are 16 bytes long and their offsets grow by 10: 4, 14, up to 74 for the eighth.
  for (int i = 0; i < 8; ++i) idx += "00dc" + le32(0x10) + le32(4 + 10 * i) + le32(2);
  std::string avi = list("AVI ",
                         list("hdrl", chunk("avih", std::string(56, '\0')) +
                                          list("strl", chunk("strh", "vids" + std::string(52, '\0')) +
                                                           chunk("strf", strf_video)) +
                                          list("strl", chunk("strf", std::string(17, '\0')))) +
                             chunk("idx1", idx),
                         "RIFF");
  dynstring in;
  load(&in, avi);
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  dynstring out;
  ASSERT_EQ(root.Dump(&out), VX_OK);
  std::string dump = text(out);
  // Position 0 means that the dump starts with this text.
  EXPECT_EQ(dump.find("\navih\n====\nstructure size=56 (0x00000038)\ndwMicroSecPerFrame=0"), 0u) << dump;
  EXPECT_NE(dump.find("\nstrh\n====\nstructure size=56 (0x00000038)\nfccType=1935960438 (0x73646976)\nfccType=v,i,d,s\n"),
            std::string::npos);
  // The size printed is 56 although the chunk holds 40 bytes, so it must not be read as the chunk
  // size.
  EXPECT_NE(dump.find("\nstrf\n====\nstructure size=56 (0x00000038)\nStructSize=40 (0x00000028)\nImageWidth=2"),
            std::string::npos);
  EXPECT_NE(dump.find("\nstrf\n====\n\nidx1\n====\n"), std::string::npos) << "a 17-byte strf has no structure";
  size_t entries = 0;
  for (size_t at = dump.find("dwChunkId=0,0,d,c"); at != std::string::npos; at = dump.find("dwChunkId=0,0,d,c", at + 1))
    ++entries;
  // Only the first six of the eight entries are dumped. The sixth has offset 4 + 10 * 5 = 54, and
  // 64, the offset of the seventh, must be absent.
  EXPECT_EQ(entries, 6u);
  EXPECT_NE(dump.find("dwOffset=54 (0x00000036)"), std::string::npos);
  EXPECT_EQ(dump.find("dwOffset=64"), std::string::npos);
}

}  // namespace
