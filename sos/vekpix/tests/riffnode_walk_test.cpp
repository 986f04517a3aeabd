// Tests of the riffnode walk over many chunks: every node of a movi-sized file and of its damaged copies
// (cut at every length, bytes overwritten, sizes past the end, deep nesting) gives the same tree as the
// reference outlines recorded from the plain node-by-node walk. The outline of a tree lists each node's
// tag, kind, size, status, child count and where its body lies in the file, and hashes each body read
// through its window, so any difference in the walk or in the node storage shows.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tests/riffbytes.h"
#include "tests/support/testsupport.h"

namespace {

using rifftest::chunk;
using rifftest::le16;
using rifftest::le32;
using rifftest::list;
using rifftest::load;

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Where a body starts and ends in the root stream: windows of nested chunks count from their parent's body.
void absolute_range(streamwindow* w, int64_t* start, int64_t* end) {
  *start = w->Start();
  *end = w->End();
  for (auto* parent = dynamic_cast<streamwindow*>(w->Target()); parent != nullptr;
       parent = dynamic_cast<streamwindow*>(parent->Target())) {
    *start += parent->Start();
    *end += parent->Start();
  }
}

void outline(riffnode* node, int depth, std::string* out) {
  int64_t start = 0, end = 0;
  if (node->GetBodyStream()->Target() != nullptr) absolute_range(node->GetBodyStream(), &start, &end);
  uint64_t body_hash = 0;
  if (node->GetKind() == riff_kind_data) {
    dynstring body;
    const int32_t rc = node->GetBody(&body);
    body_hash = fnv(static_cast<uint64_t>(rc), body.GetData(), body.GetLength());
  }
  char line[200];
  const auto* t = reinterpret_cast<const uint8_t*>(node->GetTag());
  snprintf(line, sizeof line, "%d %02x%02x%02x%02x %s %d %d %" PRIu64 " %" PRId64 "-%" PRId64 " %016" PRIx64 "\n", depth,
           t[0], t[1], t[2], t[3], node->GetKind(), node->GetBodySize(), node->GetStatus(), node->GetCount(), start, end,
           body_hash);
  *out += line;
  for (uint64_t i = 0; i < node->GetCount(); ++i) outline(node->ChildAt(i), depth + 1, out);
}

// The tree of Parse and the list of ParseStreamAsList over the bytes, with their status and where the
// stream was left.
std::string parse_outline(const std::string& bytes) {
  std::string out;
  dynstring in;
  load(&in, bytes);
  riffnode root(&in);
  uint64_t at = 0;
  (void)in.Tell(&at);
  out += "parse " + std::to_string(root.GetStatus()) + " at " + std::to_string(at) + "\n";
  outline(&root, 0, &out);
  riffnode as_list;
  out += "list " + std::to_string(as_list.ParseStreamAsList(&in)) + "\n";
  outline(&as_list, 0, &out);
  return out;
}

// A movi-like file: headers, an INFO list, and a movi list of many chunks of even and odd sizes with a
// "rec " list, an empty list, a zero-sized chunk and an index among them.
std::string avi_like(int chunks, int big_every) {
  std::string strl = list("strl", chunk("strh", std::string(56, 'h')) + chunk("strf", std::string(40, 'f')) +
                                      chunk("JUNK", std::string(37, 'j')));
  std::string hdrl = list("hdrl", chunk("avih", std::string(56, 'a')) + strl);
  std::string movi;
  for (int i = 0; i < chunks; ++i) {
    const int size = (big_every > 0 && i % big_every == big_every - 1) ? 70001 + i : 3 + (i * 37) % 301;
    std::string body(static_cast<size_t>(size), static_cast<char>('a' + i % 26));
    movi += chunk(i % 3 == 0 ? "00dc" : "01wb", body);
    if (i % 17 == 5) movi += list("rec ", chunk("00dc", "xyz") + chunk("01wb", "12"));
    if (i % 23 == 7) movi += chunk("LIST", "");
    if (i % 29 == 11) movi += chunk("00db", "");
    if (i % 31 == 13) movi += chunk("ix00", std::string(24, 'i'));
  }
  std::string idx;
  for (int i = 0; i < chunks; ++i) idx += "00dc" + le32(16) + le32(4u + static_cast<uint32_t>(i)) + le32(8);
  return list("AVI ", hdrl + list("INFO", chunk("ISFT", "maker")) + chunk("JUNK", std::string(13, 0)) +
                          list("movi", movi) + chunk("idx1", idx),
              "RIFF");
}

std::string hash_text(const std::string& s) {
  char text[32];
  snprintf(text, sizeof text, "%016" PRIx64, fnv(0xcbf29ce484222325ull, s.data(), s.size()));
  return text;
}

void put32(std::string* bytes, size_t at, uint32_t v) { bytes->replace(at, 4, le32(v)); }

TEST(RiffNodeWalk, SmallFileCutAtEveryLengthAndWithEveryByteChanged) {
  const std::string file = avi_like(40, 0);
  ASSERT_GT(file.size(), 2000u);
  std::string cuts;
  for (size_t n = 0; n <= file.size(); ++n) cuts += hash_text(parse_outline(file.substr(0, n)));
  std::string changed;
  for (size_t at = 0; at < file.size(); ++at) {
    std::string bytes = file;
    bytes[at] = static_cast<char>(bytes[at] ^ 0xa5);
    changed += hash_text(parse_outline(bytes));
  }
  EXPECT_EQ(hash_text(parse_outline(file)), "45f64f1c350548a0");
  EXPECT_EQ(hash_text(cuts), "fc5be9d0e1c08beb");
  EXPECT_EQ(hash_text(changed), "234e376e568c542d");
}

TEST(RiffNodeWalk, DamagedSizesAndDeepNesting) {
  const std::string file = avi_like(40, 0);
  const size_t movi = file.find("movi") - 8;
  const size_t first = movi + 12;  // the first chunk in movi
  std::string all;
  struct change {
    size_t at;
    uint32_t value;
  };
  const change changes[] = {
      {movi + 4, 0x7ffffff0u},  // movi past the end
      {movi + 4, 0xfffffff0u},  // negative size
      {first + 4, 0x7ffffff0u}, // a chunk past the end of its list
      {first + 4, 0x80000001u},
      {first + 4, 1u},          // odd size: the pad byte is a header byte
      {first, 0x5453494cu},     // "LIST" where a data chunk was
      {first + 4, 0u},
      {4, static_cast<uint32_t>(file.size())},  // RIFF one byte past the end
      {4, static_cast<uint32_t>(file.size() - 9)},  // odd RIFF size, no pad byte at the end
  };
  for (const change& c : changes) {
    std::string bytes = file;
    put32(&bytes, c.at, c.value);
    all += hash_text(parse_outline(bytes));
  }
  // An odd last chunk without its pad byte, and the same with the pad byte.
  all += hash_text(parse_outline(list("WAVE", chunk("data", "abc"), "RIFF").substr(0, 20)));
  all += hash_text(parse_outline(list("WAVE", chunk("data", "abc"), "RIFF")));
  // Nesting past the depth limit, and a bare "LIST" of 4 bytes at each level.
  std::string deep = chunk("data", "x");
  for (int i = 0; i < RIFF_MAX_DEPTH + 3; ++i) deep = list(i % 2 ? "abcd" : "movi", deep + chunk("LIST", "wxyz"));
  all += hash_text(parse_outline(list("AVI ", deep, "RIFF")));
  EXPECT_EQ(hash_text(all), "8d156ab5c88221c2");
}

// A file of about 1.7 MB: chunk headers straddle the read blocks at several places; cut inside headers
// and bodies at and around the block edges, parsed from memory and from a file.
TEST(RiffNodeWalk, LargeFileFromMemoryAndFromDisk) {
  std::string all;
  const std::string path = qx7test::output_dir("riffnode_walk") + "/large.avi";
  for (int shift = 0; shift < 4; ++shift) {
    std::string file = avi_like(900 + shift, 40);
    ASSERT_GT(file.size(), 1500000u);
    std::string from_memory = parse_outline(file);
    all += hash_text(from_memory);
    ASSERT_TRUE(qx7test::write_file(path, file));
    fdstream disk;
    ASSERT_EQ(disk.OpenRead(path.c_str()), VX_OK);
    riffnode tree(&disk);
    std::string from_disk;
    outline(&tree, 0, &from_disk);
    EXPECT_NE(from_memory.find(from_disk), std::string::npos) << "the file gives the tree of the same bytes";
    riffnode* movi = tree.FindList("movi");
    ASSERT_NE(movi, nullptr);
    EXPECT_GT(movi->GetCount(), 900u);
    for (size_t cut : {size_t{262140}, size_t{262144}, size_t{262150}, size_t{524288 + 3}, file.size() - 7}) {
      all += hash_text(parse_outline(file.substr(0, cut)));
    }
  }
  EXPECT_EQ(hash_text(all), "511b1c20a810a911");
}

}  // namespace

namespace {

// Nodes share blocks of memory: a node taken out of its tree outlives the tree, nodes of one tree are
// deleted on another thread, and a thread that made nodes ends before they are deleted.
TEST(RiffNodeWalk, NodesOutliveTheirTreeAndTheirThread) {
  const std::string file = avi_like(300, 0);
  dynstring in;
  load(&in, file);
  auto* tree = new riffnode(&in);
  ASSERT_EQ(tree->GetStatus(), VX_OK);
  riffnode* movi = tree->FindList("movi");
  ASSERT_NE(movi, nullptr);
  const uint64_t count = movi->GetCount();
  ASSERT_GT(count, 300u);
  riffnode* kept = movi->ChildAt(count / 2);
  const std::string tag = kept->GetTag();
  const int32_t size = kept->GetBodySize();
  ASSERT_EQ(movi->Remove(kept), VX_OK);
  delete tree;  // every other node of its blocks goes
  EXPECT_EQ(tag, kept->GetTag());
  EXPECT_EQ(size, kept->GetBodySize());
  delete kept;

  // Made on a thread that has ended, deleted here; made here, deleted on another thread.
  riffnode* made_there = nullptr;
  dynstring there;  // the windows' stream outlives the thread
  load(&there, file);
  std::thread([&] { made_there = new riffnode(&there); }).join();
  ASSERT_NE(made_there, nullptr);
  EXPECT_EQ(made_there->GetStatus(), VX_OK);
  std::string expect;
  outline(made_there, 0, &expect);
  delete made_there;

  (void)in.Rewind();
  auto* made_here = new riffnode(&in);
  std::string got;
  outline(made_here, 0, &got);
  EXPECT_EQ(got, expect);
  std::thread([made_here] { delete made_here; }).join();

  // Two threads parse and delete at once, each deleting the other's earlier trees.
  riffnode* trees[2][20] = {};
  dynstring streams[2][20];
  std::thread workers[2];
  for (int t = 0; t < 2; ++t) {
    workers[t] = std::thread([&, t] {
      for (int i = 0; i < 20; ++i) {
        load(&streams[t][i], file);
        trees[t][i] = new riffnode(&streams[t][i]);
        std::string text;
        outline(trees[t][i], 0, &text);
        EXPECT_EQ(text, expect);
      }
    });
  }
  for (auto& w : workers) w.join();
  std::thread deleters[2];
  for (int t = 0; t < 2; ++t)
    deleters[t] = std::thread([&, t] {
      for (riffnode* tree_of_other : trees[1 - t]) delete tree_of_other;
    });
  for (auto& d : deleters) d.join();
}

}  // namespace
