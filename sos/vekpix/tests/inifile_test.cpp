// Tests of inifile: the reading rules, writing, and a round trip through Python's configparser.
#include "sos/vekpix/inifile.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

// The text passes through c_str(), so a test input ends at its first NUL byte. Read's own result
// is returned for the caller to assert on.
kresult read_text(inifile* ini, const std::string& text) {
  dynstring in(text.c_str());
  (void)in.Rewind();
  return ini->Read(&in);
}

// The returned text alone does not tell a failed lookup from an empty value, so tests of failures
// pass result and check the code.
std::string value_of(inifile* ini, const char* section, const char* key, int32_t* result = nullptr) {
  dynstring out;
  int32_t r = ini->GetValue(section, key, &out);
  if (result) *result = r;
  return out.GetText();
}

// The stream's text is returned even when Write fails, which lets a test check what reached the
// stream before the refusal.
std::string written(inifile* ini, int32_t* result = nullptr) {
  dynstring out;
  int32_t r = ini->Write(&out);
  if (result) *result = r;
  return out.GetText();
}

}  // namespace

TEST(IniFile, SectionsMeetWithoutCase) {
  inifile ini;
  // One input covers a pair before the first header, CRLF and LF endings, an empty line, and a
  // second header that differs from the first only in case.
  ASSERT_EQ(read_text(&ini, "ignored=1\n[Sequence]\r\nwidth=640\n\n[sequence]\nheight=480"), 0);
  ASSERT_EQ(ini.GetCount(), 1u);
  inisection* s = ini.FindSection("SEQUENCE");
  ASSERT_NE(s, nullptr);
  // The merged section keeps the spelling of its first header.
  EXPECT_STREQ(s->name.GetText(), "Sequence");
  EXPECT_EQ(s->GetCount(), 2u);
  int32_t r = -1;
  EXPECT_EQ(value_of(&ini, "SEQUENCE", "width", &r), "640");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(value_of(&ini, "sequence", "height"), "480");  // last line without a line feed
  // Keys, unlike section names, are matched with case: "Width" misses "width" and gives 29, while
  // an unknown section gives 7 and an empty section name 9.
  value_of(&ini, "SEQUENCE", "Width", &r);
  EXPECT_EQ(r, 29);
  value_of(&ini, "other", "width", &r);
  EXPECT_EQ(r, 7);
  value_of(&ini, "", "width", &r);
  EXPECT_EQ(r, 9);
  // A pair before the first header is dropped, not carried into the section that follows.
  EXPECT_EQ(s->Find("ignored"), nullptr);
}

TEST(IniFile, PairLinesAsWritten) {
  inifile ini;
  ASSERT_EQ(read_text(&ini,
                      "[s]\n"
                      "key = value\n"
                      "a=1=2\n"
                      "flag\n"
                      "flag=\n"
                      ";comment\n"
                      "#hash=x\n"
                      "[]\n"
                      "  padded=v  \n"),
            0);
  inisection* s = ini.FindSection("s");
  ASSERT_NE(s, nullptr);
  // Blanks are trimmed at the ends of the line but not around "=", so "key = value" splits into
  // "key " and " value".
  ASSERT_NE(s->Find("key "), nullptr);
  EXPECT_STREQ(s->Find("key ")->value.GetText(), " value");
  EXPECT_EQ(value_of(&ini, "s", "a"), "1=2");
  ASSERT_NE(s->Find("flag"), nullptr);
  EXPECT_STREQ(s->Find("flag")->value.GetText(), "");
  EXPECT_NE(s->Find(";comment"), nullptr);
  EXPECT_EQ(value_of(&ini, "s", "#hash"), "x");
  EXPECT_NE(s->Find("[]"), nullptr);
  EXPECT_EQ(value_of(&ini, "s", "padded"), "v");
  // Nine lines follow the header's name down to seven pairs at most: "flag" and "flag=" share one
  // entry, while the comment-like lines and "[]" are stored as ordinary keys.
  EXPECT_EQ(s->GetCount(), 7u);

  // Within one section a later duplicate replaces the value, so "flag" ends as "x". The name in "[
  // x ]" loses its blanks.
  ASSERT_EQ(read_text(&ini, "[s]\nflag\nflag=x\n[ x ]\nk=1\n[ ]\n"), 0);
  EXPECT_EQ(value_of(&ini, "s", "flag"), "x");
  inisection* x = ini.FindSection("x");
  ASSERT_NE(x, nullptr);
  // A header of blanks only sets an empty pair in the current section.
  ASSERT_EQ(x->GetCount(), 2u);
  EXPECT_STREQ(x->PairAt(1)->key.GetText(), "");
  EXPECT_EQ(ini.GetCount(), 2u);
}

TEST(IniFile, ReadReplacesAndRefusesNull) {
  inifile ini;
  ASSERT_EQ(read_text(&ini, "[a]\nk=1\n"), 0);
  // A null stream is refused with 9, yet the sections read before are gone.
  EXPECT_EQ(ini.Read(nullptr), 9);
  EXPECT_EQ(ini.GetCount(), 0u);
}

TEST(IniFile, WriteLayout) {
  inifile ini;
  inisection* s = ini.GetOrAddSection("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ini.GetOrAddSection("S"), s);
  EXPECT_EQ(ini.GetOrAddSection(""), nullptr);
  (void)s->Set("a", "1");
  (void)s->Set("b", "");
  // new_inisection attaches the section to the inifile passed in: "t" appears in the output below
  // without a further call.
  ASSERT_NE(new_inisection("t", &ini), nullptr);
  EXPECT_EQ(new_inisection("", &ini), nullptr);
  EXPECT_EQ(new_inisection("u", nullptr), nullptr);
  int32_t r = -1;
  // An empty value keeps its "=", and an empty line closes a section even when it has no pairs.
  EXPECT_EQ(written(&ini, &r), "[s]\na=1\nb=\n\n[t]\n\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ini.Write(nullptr), 9);
}

TEST(IniFile, WriteRefusesTextsThatWouldNotReadBack) {
  // Written plainly, such pairs would come back changed: "a=b" with "c" gives "a=b=c", which reads
  // as key "a" and value "b=c", and "[x" with "y]" gives a header line.
  const char* bad[][2] = {{"k", "line\nbreak"}, {"k\r", "v"}, {"a=b", "c"}, {"[x", "y]"}, {" k", "v"}, {"k", "v "}};
  for (auto& kv : bad) {
    inifile ini;
    (void)ini.GetOrAddSection("s")->Set(kv[0], kv[1]);
    int32_t r = 0;
    // Not even the "[s]" header reaches the stream when a pair is refused.
    EXPECT_EQ(written(&ini, &r), "") << kv[0] << "=" << kv[1];
    EXPECT_EQ(r, 32);
  }
  inifile ini;
  // This name would be written as two headers, "[a]" and "[b]".
  ASSERT_NE(new_inisection("a]\n[b", &ini), nullptr);
  // The null stream is reported before the bad name, hence 9 and not 32.
  EXPECT_EQ(ini.Write(nullptr), 9);
  dynstring out;
  EXPECT_EQ(ini.Write(&out), 32);
}

TEST(IniFile, WriteReportsAFullStream) {
  inifile ini;
  (void)ini.GetOrAddSection("section")->Set("key", "a value that does not fit");
  // The header line "[section]" takes 10 of the 16 bytes with its line feed, and the pair line
  // needs 30.
  char block[16];
  memstream small;
  ASSERT_EQ(small.SetBuffer(block, sizeof block, 0), 0);
  EXPECT_NE(ini.Write(&small), 0);
}

TEST(IniFile, LoadKeepsContentOnMissingFile) {
  std::string dir = qx7test::output_dir("inifile");
  std::string path = dir + "/seq.ini";
  ASSERT_TRUE(qx7test::write_file(path, "[sequence]\r\nfirst=img001.png\r\n"));
  inifile ini;
  ASSERT_EQ(ini.Load(path.c_str()), 0);
  EXPECT_STREQ(ini.GetFileName(), path.c_str());
  EXPECT_EQ(value_of(&ini, "Sequence", "first"), "img001.png");
  // Unlike Read with a null stream, a failed Load leaves both the sections and the file name of
  // the last successful one.
  EXPECT_EQ(ini.Load((dir + "/missing.ini").c_str()), 1);
  EXPECT_EQ(ini.GetCount(), 1u);
  EXPECT_STREQ(ini.GetFileName(), path.c_str());
  EXPECT_EQ(ini.Load(""), 9);
}

// What inifile writes, configparser (no interpolation, keys kept as written, "=" as the only
// delimiter) reads back with the same sections, keys and values in the same order.
TEST(IniFile, ConfigparserReadsWhatWeWrite) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  inifile ini;
  inisection* a = ini.GetOrAddSection("sequence");
  (void)a->Set("first", "img%03d.png");
  (void)a->Set("Frames", "120");
  (void)a->Set("empty", "");
  (void)a->Set("url", "http://h/x?a=b;c=d");
  (void)a->Set("spaced", "a  b  c");
  inisection* b = ini.GetOrAddSection("Second Section");
  (void)b->Set("key.with.dots", "caf\xc3\xa9");
  (void)b->Set("x", "[not a section]");
  ini.GetOrAddSection("empty section");
  std::string path = qx7test::output_dir("inifile") + "/roundtrip.ini";
  {
    dynstring out;
    ASSERT_EQ(ini.Write(&out), 0);
    ASSERT_TRUE(qx7test::write_file(path, out.GetText()));
  }
  // Without optionxform = str the parser would lower-case "Frames", and interpolation would trip
  // over "img%03d.png". The doubled backslash leaves the escape for Python to resolve, so no NUL
  // byte enters the argument.
  std::string script =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, delimiters=('=',), comment_prefixes=(),\n"
      "                              empty_lines_in_values=False, default_section='\\x00')\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-8')\n"
      "for s in c.sections():\n"
      "    print('[' + s + ']')\n"
      "    for k, v in c.items(s):\n"
      "        print(k + '=' + v)\n";
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script, path}, &out, &err), 0) << err;
  std::string expect;
  // The expected text comes from the sections in memory, not from the written file, and has no
  // empty lines between sections because the script prints none.
  for (uint64_t i = 0; i < ini.GetCount(); ++i) {
    inisection* s = static_cast<inisection*>(ini.At(i));
    expect += std::string("[") + s->name.GetText() + "]\n";
    for (uint64_t j = 0; j < s->GetCount(); ++j)
      expect += std::string(s->PairAt(j)->key.GetText()) + "=" + s->PairAt(j)->value.GetText() + "\n";
  }
  EXPECT_EQ(out, expect);

  // And we read our own file back the same way.
  inifile back;
  ASSERT_EQ(back.Load(path.c_str()), 0);
  // Comparing the written forms checks names, keys, values and their order in one step.
  EXPECT_EQ(written(&back), written(&ini));
}
