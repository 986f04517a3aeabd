// The translation editor: the heading, the spacer and three rows per text key ("translation" first),
// an edit typed into a text field reaching the class's text file at the next event the view receives,
// and the texts read back by a second run of this program (a fresh kernel over the same folders).
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/i_stringtext.h"
#include "kernel/kernel.h"
#include "plugin/gadclsview/tests/classview_fixture.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

constexpr const char* kReadBack = "CLASSVIEW_TEXTS_READBACK";

a_class* trans_class() {
  gtest_classview::setup();
  if (a_class* c = find_class("t_vttrans")) return c;
  a_class* c = gtest_classview::test_class("t_vttrans");
  EXPECT_EQ(c->SetText("translation", "a class with texts"), K_OK);
  for (const char* key : {"Alpha", "beta", "gamma"}) EXPECT_EQ(c->SetText(key, (std::string(key) + " text").c_str()), K_OK);
  return c;
}

// The class's text folder in the user's language.
std::string text_folder(a_class* c) {
  kstring path;
  EXPECT_EQ(c->GetTextPath(&path, user_language_code()), K_OK);
  return path.GetText();
}

struct trans_screen : tscreen {
  viewtrans* view = nullptr;
  trans_screen() : tscreen(600, 500) {
    (void)trans_class();
    view = dynamic_cast<viewtrans*>(root->CreateChild(g, "viewtrans", "vt"));
    EXPECT_NE(view, nullptr);
    if (!view) return;
    (void)view->SetSize(600, 500);
    EXPECT_NE(view->SetObject(find_class("t_vttrans")), nullptr);
    (void)view->Layout(g);
    (void)view->Draw(g);
  }
  std::vector<gadget*> rows() {
    return gtest_classview::child_gadgets(view->GetBody()->GetChildContainer());
  }
  // The editable field of a key's row: 0 short, 1 long.
  stringbox* field(int32_t key_index, int which) {
    std::vector<gadget*> r = rows();
    const size_t at = 2 + 3 * static_cast<size_t>(key_index) + 1;
    if (at >= r.size()) return nullptr;
    std::vector<gadget*> tokens = gtest_classview::child_gadgets(r[at]);
    return tokens.size() == 4 ? dynamic_cast<stringbox*>(tokens[which == 0 ? 1 : 3]) : nullptr;
  }
};

TEST(ClassTranslator, HeadingSpacerAndThreeRowsPerTextKey) {
  // The class's own texts only: no translations from an earlier run.
  std::filesystem::remove_all(text_folder(trans_class()));
  trans_screen s;
  ASSERT_NE(s.view, nullptr);
  const std::string code = user_language_code();
  std::vector<std::string> rows = gtest_classview::token_rows(s.view);
  ASSERT_EQ(rows.size(), 2u + 4u * 3u);
  EXPECT_EQ(rows[0], "N:class|S: |N:t_vttrans|S: (|S:" + code + "|S: Translations)");
  EXPECT_EQ(rows[1], "S: ");
  // Keys: "translation" first, then the text table's (lower-cased) keys.
  const char* keys[] = {"translation", "alpha", "beta", "gamma"};
  const char* shorts[] = {"t_vttrans", "alpha", "beta", "gamma"};
  const char* longs[] = {"a class with texts", "Alpha text", "beta text", "gamma text"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(rows[2 + 3 * i], std::string("S:") + keys[i]) << i;
    EXPECT_EQ(rows[3 + 3 * i], std::string("S:short:|S:") + shorts[i] + "|S:long:|S:" + longs[i]) << i;
    EXPECT_EQ(rows[4 + 3 * i], "S: ") << i;
  }
  // Font sizes: the heading's first three tokens 21, the key 16, the spacer row and its token 9.
  std::vector<gadget*> r = s.rows();
  std::vector<gadget*> heading = gtest_classview::child_gadgets(r[0]);
  for (int i = 0; i < 3; i++) EXPECT_EQ(heading[i]->GetFont()->GetHeight(), 21) << i;
  EXPECT_EQ(gtest_classview::child_gadgets(r[2])[0]->GetFont()->GetHeight(), 16);
  EXPECT_EQ(gtest_classview::child_gadgets(r[4])[0]->GetFont()->GetHeight(), 9);
  // The labels are read-only, the two fields editable, each field's peer a member of the key's text
  // object, redrawn with its row.
  std::vector<gadget*> edit_row = gtest_classview::child_gadgets(r[3]);
  EXPECT_TRUE(edit_row[0]->TestFlags(FBIT_READONLY));
  EXPECT_FALSE(edit_row[1]->TestFlags(FBIT_READONLY));
  EXPECT_TRUE(edit_row[2]->TestFlags(FBIT_READONLY));
  EXPECT_FALSE(edit_row[3]->TestFlags(FBIT_READONLY));
  EXPECT_EQ(edit_row[1]->GetRedrawRoot(s.g), r[3]);
  ASSERT_EQ(s.view->Texts().GetCount(), 4);
  EXPECT_STREQ(s.view->GetMember("language")->GetText(), code.c_str());
  // Nothing was edited: nothing is written.
  EXPECT_EQ(s.view->SaveChangedTexts(), 0);
}

TEST(ClassTranslator, AnEditReachesTheClassTextFileAtTheNextEvent) {
  a_class* c = trans_class();
  const std::string file = text_folder(c) + "translation";
  std::filesystem::remove(file);
  trans_screen s;
  ASSERT_NE(s.view, nullptr);
  stringbox* field = s.field(0, 0);
  ASSERT_NE(field, nullptr);
  // A release in the field gives it the input focus with the cursor at the end; then the typing.
  gfxrect r;
  (void)field->GetRect(&r);
  gfxpoint p = get_gui_position(field);
  s.g->Play({ev(GE_MOUSE_MOVE, p.x + 2, p.y + 2), ev(GE_MOUSE_DOWN, p.x + 2, p.y + 2), ev(GE_MOUSE_UP, p.x + 2, p.y + 2)});
  for (char ch : std::string(" (edited)")) s.g->Play(ev(GE_ASCII_CHAR, p.x + 2, p.y + 2, ch));
  EXPECT_STREQ(field->GetMember("Peer")->GetText(), "t_vttrans (edited)");
  // The edit goes to the text object at once; the file is written when an event reaches the view: a
  // press on the heading (the first ends the editing in the field, the next arrives at the view).
  gadget* heading = gtest_classview::child_gadgets(s.rows()[0])[0];
  gtest_classview::click(s.g, heading);
  gtest_classview::click(s.g, heading);
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.Construct("stringtext", "back", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(c->LoadTexts("translation", back.member, user_language_code()), K_OK);
  EXPECT_STREQ(back.member->GetMember("String")->GetText(), "t_vttrans (edited)");
  EXPECT_STREQ(back.member->GetMember("Text")->GetText(), "a class with texts");
  // Written once: the cache is refreshed.
  EXPECT_EQ(s.view->SaveChangedTexts(), 0);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(text_folder(c))) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);

  // A fresh kernel over the same folders (this program run again, for the read-back test only) shows
  // the edited text.
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  setenv(kReadBack, "t_vttrans (edited)", 1);
  std::string out, err;
  const int status =
      qx7test::run_tool({self, "--gtest_filter=ClassTranslator.ReadBackInAFreshKernel"}, &out, &err);
  unsetenv(kReadBack);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

// Runs only as the second program of the test above: the kernel starts over the folders of the first.
TEST(ClassTranslator, ReadBackInAFreshKernel) {
  const char* expected = std::getenv(kReadBack);
  if (!expected) GTEST_SKIP() << "run by AnEditReachesTheClassTextFileAtTheNextEvent";
  trans_screen s;
  ASSERT_NE(s.view, nullptr);
  stringbox* field = s.field(0, 0);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->GetMember("Peer")->GetText(), expected);
  object* texts = find_class("t_vttrans")->GetText("translation");
  ASSERT_NE(texts, nullptr);
  EXPECT_STREQ(texts->GetMember("String")->GetText(), expected);
}

TEST(ClassTranslator, ATextKeyThatIsNoPlainFileNameIsNotWritten) {
  (void)trans_class();
  a_class* c = gtest_classview::test_class("t_vtodd");
  ASSERT_EQ(c->SetText("../escape", "out of the folder"), K_OK);
  trans_screen s;
  ASSERT_NE(s.view, nullptr);
  ASSERT_NE(s.view->SetObject(c), nullptr);
  ASSERT_EQ(s.view->Texts().GetCount(), 2);
  auto* odd = dynamic_cast<stringtext*>(kitem<a_ref>(s.view->Texts().Items()[1])->member);
  ASSERT_NE(odd, nullptr);
  ASSERT_EQ(odd->SetMemberString("Text", "changed"), K_OK);
  EXPECT_EQ(s.view->SaveChangedTexts(), 0);
  kstring folder;
  ASSERT_EQ(c->GetTextPath(&folder, user_language_code()), K_OK);
  EXPECT_FALSE(std::filesystem::exists(std::string(folder.GetText()) + "../escape"));
}

}  // namespace
