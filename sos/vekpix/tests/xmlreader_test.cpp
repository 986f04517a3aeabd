// Tests of xmlreader and exp_etc_fonts: element texts at end tags, errors, and the fonts configuration.
#include "sos/vekpix/xmlreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sos/ktext/ktext.h"
#include "sos/vekpix/exp_etc_fonts.h"
#include "tests/support/testsupport.h"

namespace {

// Records "name=text" at every end tag.
class recorder : public xmlreader {
 public:
  std::vector<std::string> seen;
  void OnElementEnd() override { seen.push_back(std::string(CurrentElement()) + "=" + GetText()); }
};

std::vector<std::string> folders_of(const exp_etc_fonts& fonts) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < fonts.folders.GetCount(); ++i)
    out.push_back(static_cast<dynstring*>(fonts.folders.At(i))->GetText());
  return out;
}

}  // namespace

TEST(XmlReader, TextsAtEndTags) {
  using V = std::vector<std::string>;
  recorder r;
  EXPECT_STREQ(r.GetClassName(), "expat");
  ASSERT_EQ(r.Parse("<?xml version='1.0'?><root x='1'><a>x<b>y</b>z</a><c>\n \t padded \r\n</c>"
                    "<d>&lt;&amp;&#65;</d><e/></root>"),
            0);
  // Character data after a child's end tag joins the child's text (a sees "yz"); every start tag
  // clears it (root sees only what follows <e/>).
  EXPECT_EQ(r.seen, (V{"b=y", "a=yz", "c=padded", "d=<&A", "e=", "root="}));
}

TEST(XmlReader, MalformedTextsAreErrors) {
  const char* bad[] = {"<a>", "<a></b>", "<a><b></a></b>", "not xml", "<a x=1></a>", "<a></a><b></b>",
                       "<a>&undefined;</a>", "\xff\xfe<\x00"};
  for (const char* xml : bad) {
    recorder r;
    EXPECT_EQ(r.Parse(xml), 1) << xml;
  }
  recorder r;
  EXPECT_EQ(r.Parse(""), 1);
  EXPECT_EQ(r.Parse(nullptr), 1);
  // Elements completed before the error stay reported.
  EXPECT_EQ(r.Parse("<a><b>1</b><c>2</c>"), 1);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"b=1", "c=2"}));
  // The reader can parse again after an error.
  r.seen.clear();
  EXPECT_EQ(r.Parse("<z>ok</z>"), 0);
  EXPECT_EQ(r.seen, std::vector<std::string>{"z=ok"});
}

TEST(XmlReader, NestingIsLimited) {
  std::string ok, deep;
  for (uint64_t i = 0; i < xmlreader::kMaxDepth; ++i) ok += "<n>";
  for (uint64_t i = 0; i < xmlreader::kMaxDepth; ++i) ok += "</n>";
  recorder r;
  EXPECT_EQ(r.Parse(ok.c_str()), 0);
  deep = "<n>" + ok + "</n>";
  EXPECT_EQ(r.Parse(deep.c_str()), 1);
}

TEST(XmlReader, EntityExpansionIsRefused) {
  // A small "billion laughs": expat's amplification limit stops it with an error.
  std::string xml = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>";
  std::string prev = "a";
  for (int i = 0; i < 9; ++i) {
    std::string name(1, static_cast<char>('b' + i));
    xml += "<!ENTITY " + name + " '";
    for (int j = 0; j < 10; ++j) xml += "&" + prev + ";";
    xml += "'>";
    prev = name;
  }
  xml += "]><l>&" + prev + ";</l>";
  recorder r;
  EXPECT_EQ(r.Parse(xml.c_str()), 1);
}

TEST(ExpEtcFonts, FoldersOnceInOrder) {
  std::string dir = qx7test::output_dir("xmlreader");
  std::string path = dir + "/fonts.conf";
  ASSERT_TRUE(qx7test::write_file(path,
                                  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                  "<fontconfig>\n <dir> /usr/share/fonts </dir>\n <dir prefix=\"xdg\">fonts</dir>\n"
                                  " <dir>/usr/share/fonts</dir>\n <cachedir>/var/cache</cachedir>\n</fontconfig>\n"));
  exp_etc_fonts fonts;
  EXPECT_STREQ(fonts.GetClassName(), "exp_etc_fonts");
  EXPECT_STREQ(fonts.GetConfigPath(), "/etc/fonts/fonts.conf");
  fonts.SetConfigPath(path.c_str());
  EXPECT_EQ(fonts.Load(), 0);
  EXPECT_EQ(folders_of(fonts), (std::vector<std::string>{"/usr/share/fonts", "fonts"}));
  // Each folder's "prefix" attribute, in step with the folders.
  ASSERT_EQ(fonts.prefixes.GetCount(), 2u);
  EXPECT_STREQ(static_cast<dynstring*>(fonts.prefixes.At(0))->GetText(), "");
  EXPECT_STREQ(static_cast<dynstring*>(fonts.prefixes.At(1))->GetText(), "xdg");

  // A document cut short keeps the folders of the complete elements.
  ASSERT_TRUE(qx7test::write_file(path, "<fontconfig><dir>/a</dir><dir>/b</dir><dir>/c"));
  EXPECT_EQ(fonts.Load(), 0);
  EXPECT_EQ(folders_of(fonts), (std::vector<std::string>{"/a", "/b"}));

  // Missing or empty files leave the folders as they were.
  fonts.SetConfigPath((dir + "/missing.conf").c_str());
  EXPECT_EQ(fonts.Load(), 1);
  EXPECT_EQ(fonts.folders.GetCount(), 2u);
  ASSERT_TRUE(qx7test::write_file(path, ""));
  fonts.SetConfigPath(path.c_str());
  EXPECT_EQ(fonts.Load(), 1);
  EXPECT_EQ(fonts.folders.GetCount(), 2u);
  ASSERT_TRUE(qx7test::write_file(path, "<fontconfig/>"));
  EXPECT_EQ(fonts.Load(), 1);
  EXPECT_EQ(fonts.folders.GetCount(), 0u);
}

// The system's fonts configuration gives the same dir texts, in the same order, as xmllint.
TEST(ExpEtcFonts, SystemConfigAgreesWithXmllint) {
  const char* conf = exp_etc_fonts::kDefaultConfigPath;
  std::string bytes;
  if (!qx7test::read_file(conf, &bytes)) GTEST_SKIP() << conf << " missing";
  if (!qx7test::have_tool("xmllint")) GTEST_SKIP() << "xmllint missing";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"xmllint", "--xpath", "//dir/text()", conf}, &out), 0);
  std::vector<std::string> want;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    size_t b = 0, e = line.size();
    while (b < e && is_white_space(line[b])) ++b;
    while (e > b && is_white_space(line[e - 1])) --e;
    line = line.substr(b, e - b);
    bool seen = false;
    for (const std::string& w : want) seen = seen || w == line;
    if (!line.empty() && !seen) want.push_back(line);
  }
  exp_etc_fonts fonts;
  ASSERT_EQ(fonts.Load(), want.empty() ? 1 : 0);
  EXPECT_EQ(folders_of(fonts), want);
}
