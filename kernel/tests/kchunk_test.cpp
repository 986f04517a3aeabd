// Tests of the kernel chunk format: exact bytes written, the tree reader on good and damaged input,
// and a real RIFF WAVE file.
#include "kernel/chunkwriter.h"
#include "kernel/kchunk.h"
#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytes(kstring& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

// Low byte first whatever the host's byte order, so 10 becomes 0a 00 00 00.
std::string le32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// The length field counts the body without its pad. "abc" gives length 3 but takes 12 bytes: 4 of
// tag, 4 of length, 3 of body and 1 zero that keeps the next chunk at an even offset.
std::string chunk(const std::string& tag, const std::string& body) {
  return tag + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Parses the bytes as a tree (whole, or on demand); the kstring must outlive the tree.
struct parsed {
  explicit parsed(const std::string& data, bool on_demand = false) : text(nullptr, 0), root() {
    int32_t n = 0;
    if (!data.empty()) (void)text.Write(data.data(), static_cast<int32_t>(data.size()), &n);
    (void)text.Rewind();
    // Writing leaves the position at the end of the data, so this must follow the rewind or the
    // reader would find nothing to parse.
    status = on_demand ? root.ParseOnDemand(&text) : root.Parse(&text);
  }
  // Declared before root, so it is constructed first and destroyed last. Swapping the two members
  // would leave the tree with a dead stream during destruction.
  kstring text;
  kchunk root;
  int32_t status;
};

TEST(chunkwriter, TextChunkBytesWithPad) {
  kstring s;
  ASSERT_EQ(write_text_chunk(&s, "Knam", "abc"), K_OK);
  // The literal is split before "abc" because a hex escape takes in every hex digit that follows,
  // and a, b and c are all hex digits. The explicit 12 keeps the zeros, at which the string would
  // otherwise end.
  EXPECT_EQ(bytes(s), std::string("Knam\x03\x00\x00\x00" "abc\x00", 12));
  kstring empty;
  // An empty body counts as success but writes no header either. This matches the reader, which
  // refuses a chunk of length 0.
  EXPECT_EQ(write_text_chunk(&empty, "Knam", ""), K_OK);
  EXPECT_EQ(write_chunk(&empty, "Kval", "x", 0), K_OK);
  EXPECT_EQ(empty.GetLength(), 0);
}

TEST(chunkwriter, ContainerLengthIsPatched) {
  kstring s;
  chunkwriter w;
  ASSERT_EQ(w.Begin("Kobj", &s), K_OK);
  ASSERT_EQ(write_chunk(&s, "Kval", "hi", 2), K_OK);
  ASSERT_EQ(w.End(), K_OK);
  // The patched length is 0x0a, or 10: the child's 8 header bytes plus its 2 body bytes. The
  // container's own header is not counted.
  EXPECT_EQ(bytes(s), std::string("Kobj\x0a\x00\x00\x00" "Kval\x02\x00\x00\x00" "hi", 18));
  EXPECT_EQ(s.GetPosition(), 18);  // back at the end for what follows
}

TEST(chunkwriter, NestedContainersAfterOtherData) {
  kstring s("lead");
  chunkwriter outer, inner;
  ASSERT_EQ(outer.Begin("RIFF", &s), K_OK);
  ASSERT_EQ(inner.Begin("LIST", &s), K_OK);
  ASSERT_EQ(write_text_chunk(&s, "Knam", "x"), K_OK);
  // The inner container must end first, since the outer length has to cover it complete. Here Knam
  // takes 10 bytes with its pad, LIST 18 with its header, so RIFF gets length 18.
  ASSERT_EQ(inner.End(), K_OK);
  ASSERT_EQ(outer.End(), K_OK);
  EXPECT_EQ(bytes(s), "lead" + chunk("RIFF", chunk("LIST", chunk("Knam", "x"))));
}

TEST(chunkwriter, BadTagFailsAndEndWritesNothing) {
  kstring s;
  chunkwriter w;
  EXPECT_EQ(w.Begin("Kob", &s), K_BADARG);
  // End repeats the error that Begin gave, so a caller that checks only End still learns of the
  // failure.
  EXPECT_EQ(w.End(), K_BADARG);
  EXPECT_EQ(s.GetLength(), 0);
  chunkwriter none;
  EXPECT_EQ(none.Begin("Kobj", nullptr), K_BADARG);
  EXPECT_EQ(none.End(), K_BADARG);
  chunkwriter never;
  EXPECT_EQ(never.End(), K_FAIL);  // no Begin at all
}

TEST(chunkwriter, FixedBlockTooSmallReportsTheStreamError) {
  // Eight bytes hold exactly a tag and a length, so the body "abc" no longer fits.
  char block[8];
  kmemstream m;
  ASSERT_EQ(m.SetBuffer(block, 8, 0), K_OK);
  EXPECT_EQ(write_text_chunk(&m, "Knam", "abc"), K_FAIL);
  chunkwriter w;
  EXPECT_NE(w.Begin("Kobj", &m), K_OK);
  EXPECT_NE(w.End(), K_OK);
}

TEST(kchunk, ReadsAContainerLazily) {
  (void)register_chunk_tag("Kobj", KCHUNK_CONTAINER);
  parsed p(chunk("Kobj", chunk("Kcls", "string") + chunk("Knam", "abc") + chunk("Knam", "de")));
  ASSERT_EQ(p.status, K_OK);
  EXPECT_STREQ(p.root.GetTag(), "Kobj");
  EXPECT_EQ(p.root.GetKind(), KCHUNK_CONTAINER);
  ASSERT_EQ(p.root.GetCount(), 3);
  EXPECT_EQ(p.root.FindChild("kcls"), nullptr);  // exact comparison
  kchunk* cls = p.root.FindChild("Kcls");
  ASSERT_NE(cls, nullptr);
  EXPECT_FALSE(cls->IsBodyCached());
  // With nullptr the body is only loaded into the chunk itself, where GetBodyText then finds it.
  // Passing a string, as further down, also delivers a copy.
  ASSERT_EQ(cls->GetBody(nullptr), K_OK);
  EXPECT_STREQ(cls->GetBodyText()->GetText(), "string");
  klist names;
  void** items = nullptr;
  int32_t count = 0;
  EXPECT_EQ(p.root.FindChildren("Knam", &names, &items, &count), K_OK);
  ASSERT_EQ(count, 2);
  kstring body;
  // The list hands out untyped pointers to kcounted, so the cast goes through that type first.
  // Going straight from void* to kchunk* would be wrong if the base did not sit at the start of
  // the object.
  EXPECT_EQ(static_cast<kchunk*>(static_cast<kcounted*>(items[0]))->GetBody(&body), K_OK);
  EXPECT_STREQ(body.GetText(), "abc");
  klist none;
  EXPECT_EQ(p.root.FindChildren("Kmbr", &none, &items, &count), K_EMPTY);
  EXPECT_EQ(p.root.GetBody(&body), K_BADARG);  // a container has no body of its own
}

TEST(kchunk, BodyIsReadOnce) {
  parsed p(chunk("Kval", "1234"));
  ASSERT_EQ(p.status, K_OK);
  ASSERT_EQ(p.root.GetBody(nullptr), K_OK);
  // Offset 8 is the first body byte, after 4 bytes of tag and 4 of length. A second read of the
  // stream would give "X234".
  p.text.GetData()[8] = 'X';  // later changes of the stream are not seen: the body is cached
  ASSERT_EQ(p.root.GetBody(nullptr), K_OK);
  kstring copy;
  ASSERT_EQ(p.root.GetBody(&copy), K_OK);
  EXPECT_STREQ(copy.GetText(), "1234");
}

TEST(kchunk, DamagedInputGetsAStatus) {
  struct Case {
    const char* what;
    // Data with zeros that matter is built with an explicit length, because a plain literal
    // converts only up to its first zero.
    std::string data;
    int32_t status;
  } cases[] = {
      {"empty", "", K_BADARG},
      {"three bytes", "Kva", K_BADARG},
      {"zero in the tag", std::string("Kv\0l\x01\0\0\0x\0", 10), K_BADARG},
      {"short length", "Kval\x01\x00", K_SHORTREAD},
      {"empty body", std::string("Kval\0\0\0\0", 8), K_FAIL},
      {"body past the end", "Kval" + le32(5) + "abc", K_FAIL},
      {"length above 2^31-1", "Kval" + le32(0x80000000u) + "abcd", K_FAIL},
      {"length 2^32-1", "Kval" + le32(0xffffffffu) + "abcd", K_FAIL},
      {"missing pad byte", "Kval" + le32(3) + "abc", K_FAIL},
      {"empty container", std::string("LIST\0\0\0\0", 8), K_FAIL},
  };
  for (const Case& c : cases) {
    parsed p(c.data);
    EXPECT_EQ(p.status, c.status) << c.what;
    EXPECT_EQ(p.root.GetStatus(), c.status) << c.what;
    // A chunk that fails at the root has no children, even when its tag names a container.
    EXPECT_EQ(p.root.GetCount(), 0) << c.what;
  }
}

TEST(kchunk, ContainerKeepsTheChildrenBeforeDamage) {
  std::string good = chunk("Knam", "abc") + chunk("Kval", "xy");
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"last child cut short", "Kval" + le32(50) + "abcdef"},
      {"child with length 0", std::string("Kval\0\0\0\0", 8) + chunk("Kval", "zz")},
      {"child larger than the container", "Kval" + le32(0x7fffffffu) + "ab"},
      {"odd child without its pad", "Kval" + le32(1) + "q"},
  };
  for (const Case& c : cases) {
    // The outer length is computed from the damaged body, so the container itself is sound and
    // only a child is broken. In the last case the list body is 31 bytes, 22 of good children and
    // 9 of the odd one. The zero that follows pads the list and lies outside it, so it cannot
    // serve as the child's pad.
    parsed p(chunk("LIST", good + c.tail));
    EXPECT_EQ(p.status, K_OK) << c.what;
    // Reading stops at the first bad child. The intact "zz" chunk behind the one of length 0 is
    // therefore not picked up.
    EXPECT_EQ(p.root.GetCount(), 2) << c.what;
    EXPECT_EQ(p.text.GetPosition(), p.text.GetLength()) << c.what;  // past the whole container
  }
}

TEST(kchunk, TwoChunksInARowOnOneStream) {
  kstring s;
  (void)write_text_chunk(&s, "Knam", "a");
  (void)write_text_chunk(&s, "Kval", "bc");
  (void)s.Rewind();
  // Declarators are initialised left to right, so first reads before second. It must also step
  // over its pad: "a" makes a chunk of 10 bytes, and starting at offset 9 would give second a tag
  // with a leading zero.
  kchunk first(&s), second(&s);
  EXPECT_EQ(first.GetStatus(), K_OK);
  EXPECT_EQ(second.GetStatus(), K_OK);
  EXPECT_STREQ(second.GetTag(), "Kval");
}

TEST(kchunk, NestingDeeperThan64LevelsIsRefused) {
  auto nest = [](int levels) {
    std::string c = chunk("Kval", "x");
    for (int i = 0; i < levels; ++i) c = chunk("LIST", c);
    return c;
  };
  auto depth = [](kchunk* node) {
    int d = 0;
    while (node && node->GetKind() == KCHUNK_CONTAINER) {
      node = node->ChildAt(0);
      ++d;
    }
    // The walk ends either at a data chunk, which counts as one more level, or at null, when the
    // deepest container has lost its child. That is why 63 + 1 and 64 + 0 both give 64.
    return d + (node ? 1 : 0);
  };
  parsed ok(nest(63));  // 63 containers and the data chunk: 64 levels
  ASSERT_EQ(ok.status, K_OK);
  EXPECT_EQ(depth(&ok.root), 64);
  parsed deep(nest(64));  // the data chunk would be level 65: dropped
  ASSERT_EQ(deep.status, K_OK);
  EXPECT_EQ(depth(&deep.root), 64);
  // Far past the limit the result is the same, so the depth of the tree, and of any recursion over
  // it, does not grow with the input.
  parsed deeper(nest(5000));
  ASSERT_EQ(deeper.status, K_OK);
  EXPECT_EQ(depth(&deeper.root), 64);
}

// The tree, node by node (tag, kind, status, length, a data chunk's body), walked with ChildAt.
std::string dump(kchunk* node) {
  // The child count is left out of the text, as on demand it depends on how much has been asked
  // for so far.
  std::string out = std::string(node->GetTag()) + " " + std::to_string(node->GetKind()) + " " +
                    std::to_string(node->GetStatus()) + " " + std::to_string(node->GetBodyLength());
  kstring body;
  if (node->GetKind() == KCHUNK_DATA && node->GetBody(&body) == K_OK) out += " =" + bytes(body);
  out += " {";
  // ChildAt is what makes an on-demand tree parse its next child, so this loop must run until it
  // returns null instead of up to GetCount, which starts at 0 there.
  for (int32_t i = 0; kchunk* child = node->ChildAt(i); ++i) out += dump(child) + ",";
  return out + "}";
}

std::string nested(int levels) {
  std::string c = chunk("Kval", "x");
  for (int i = 0; i < levels; ++i) c = chunk("LIST", c);
  return c;
}

// Parsed on demand, a tree is the one Parse makes, node for node and damage for damage, and leaves the
// stream where Parse leaves it; only its children wait until they are asked for, in order, and those
// after one that fails never come.
TEST(kchunk, ParsedOnDemandATreeIsTheWholeParsesAndParsesOnlyWhatIsAskedFor) {
  (void)register_chunk_tag("Kobj", KCHUNK_CONTAINER);
  (void)register_chunk_tag("Kmbr", KCHUNK_CONTAINER);
  const std::string object =
      chunk("Kobj", chunk("Kcls", "string") +
                        chunk("Kmbr", chunk("Kobj", chunk("Kcls", "int") + chunk("Kval", "7")) + chunk("Knam", "abc")) +
                        chunk("Kval", "xyz"));
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"an object with members", object + chunk("Knam", "after")},
      {"a child cut short", chunk("LIST", chunk("Knam", "abc") + "Kval" + le32(50) + "abcdef")},
      {"a child with length 0",
       chunk("LIST", chunk("Knam", "a") + std::string("Kval\0\0\0\0", 8) + chunk("Kval", "zz"))},
      {"a child larger than the container", chunk("LIST", chunk("Knam", "a") + "Kval" + le32(0x7fffffffu) + "ab")},
      {"nesting past 64 levels", nested(70)},
      {"empty", ""},
      {"body past the end", "Kval" + le32(5) + "abc"},
      {"empty container", std::string("LIST\0\0\0\0", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    parsed whole(c.data), on_demand(c.data, true);
    EXPECT_EQ(on_demand.status, whole.status);
    // Compared before the dumps, which read bodies and pending children from these same streams
    // and so can move them.
    EXPECT_EQ(on_demand.text.GetPosition(), whole.text.GetPosition());
    EXPECT_EQ(dump(&on_demand.root), dump(&whole.root));
  }
  // A chunk after it on the same stream, parsed before the tree is walked, reads as it stands.
  parsed p(object + chunk("Knam", "after"), true);
  ASSERT_EQ(p.status, K_OK);
  // Starts where ParseOnDemand left the stream, just behind the object. The later walk must
  // therefore go back to the object's own offsets and not rely on the current position.
  kchunk after(&p.text);
  EXPECT_STREQ(after.GetTag(), "Knam");
  EXPECT_EQ(p.root.GetCount(), 0);  // nothing below the root is parsed yet
  // Kval is the last of three children, so the search has to parse the two before it as well, and
  // the count goes from 0 to 3.
  kchunk* value = p.root.FindChild("Kval");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(p.root.GetCount(), 3);
  kchunk* members = p.root.ChildAt(1);
  ASSERT_NE(members, nullptr);
  // Passing over this chunk on the way to Kval read its header but none of its children. Each
  // level waits separately.
  EXPECT_EQ(members->GetCount(), 0);
  kstring body;
  ASSERT_EQ(value->GetBody(&body), K_OK);
  EXPECT_EQ(bytes(body), "xyz");
  ASSERT_NE(members->ChildAt(0), nullptr);
  EXPECT_EQ(members->GetCount(), 1);  // up to the child asked for
  // There are only two children. Asking for a third parses the second, meets the end of the
  // container and returns null, which leaves the count at 2.
  EXPECT_EQ(members->ChildAt(2), nullptr);
  EXPECT_EQ(members->GetCount(), 2);
}

TEST(kchunk, LengthsAreCheckedAgainstAFile) {
  // A file stream accepts seeks past its end; the reader still refuses a body that is not there.
  std::string path = qx7test::output_dir("kchunk") + "/short.bin";
  // The header promises 1000 bytes but only 4 follow.
  qx7test::write_file(path, "Kval" + le32(1000) + "abcd");
  kfilestream f;
  ASSERT_EQ(f.Open(path.c_str(), "r"), K_OK);
  kchunk c(&f);
  EXPECT_EQ(c.GetStatus(), K_FAIL);
}

std::string make_wav() {
  std::string path = qx7test::output_dir("kchunk") + "/tone.wav";
  std::string err;
  // The bitexact options keep the encoder's version text out of the file, so its contents do not
  // vary with the installed ffmpeg.
  int rc = qx7test::run_tool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=8000:duration=0.05", "-ac", "1",
                              "-c:a", "pcm_s16le", "-bitexact", "-fflags", "+bitexact", path},
                             nullptr, &err);
  EXPECT_EQ(rc, 0) << err;
  return path;
}

TEST(kchunk, ParsesAWaveFileMadeByFfmpeg) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  (void)register_chunk_tag("WAVE", KCHUNK_BARE);
  std::string path = make_wav();
  kstring file;
  ASSERT_EQ(file.LoadFile(path.c_str()), K_OK);
  (void)file.Rewind();
  kchunk root(&file);
  ASSERT_EQ(root.GetStatus(), K_OK);
  EXPECT_STREQ(root.GetTag(), "RIFF");
  EXPECT_EQ(root.GetKind(), KCHUNK_CONTAINER);
  // The root's length leaves out its own tag and length field, 8 bytes together.
  EXPECT_EQ(root.GetBodyLength(), file.GetLength() - 8);
  ASSERT_GE(root.GetCount(), 3);
  EXPECT_STREQ(root.ChildAt(0)->GetTag(), "WAVE");
  // The form name after the RIFF length has no length of its own. It is registered as bare before
  // parsing so that the bytes of "fmt " are not taken for one.
  EXPECT_EQ(root.ChildAt(0)->GetKind(), KCHUNK_BARE);
  // Tags are four characters and compared exactly, so the trailing space is part of the name.
  kchunk* fmt = root.FindChild("fmt ");
  kchunk* data = root.FindChild("data");
  ASSERT_NE(fmt, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(fmt->GetBody(nullptr), K_OK);
  // Unsigned bytes keep values from 0x80 up from turning negative when they are combined. The
  // sample rate is stored as 40 1f, so 0x40 | 0x1f << 8 gives 8000.
  const unsigned char* f = reinterpret_cast<const unsigned char*>(fmt->GetBodyText()->GetText());
  EXPECT_EQ(f[0] | f[1] << 8, 1);            // PCM
  EXPECT_EQ(f[2] | f[3] << 8, 1);            // one channel
  EXPECT_EQ(f[4] | f[5] << 8, 8000);         // samples per second
  EXPECT_EQ(data->GetBodyLength(), 400 * 2);  // 0.05 s of 16-bit mono

  // The same file cut short fails at the root.
  std::string whole;
  ASSERT_TRUE(qx7test::read_file(path, &whole));
  // The root's length field still states the full size, which now runs past the end. Damage to the
  // root's own extent fails the whole parse, while a bad child inside a sound container only ends
  // the list.
  parsed cut(whole.substr(0, whole.size() - 100));
  EXPECT_EQ(cut.status, K_FAIL);
  EXPECT_EQ(cut.root.GetCount(), 0);
}

}  // namespace
