// Tests of member declarations on class records: properties, constants, methods, enum values, flag
// bits, lookups, texts and the class listing.
#include "kernel/a_classmember.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

// Refused calls come first and the same name is accepted afterwards, which shows that a refusal
// leaves no half-made declaration behind on the class.
TEST(ClassMembers, PropertyDeclarationRules) {
  ktest::the_kernel();
  a_class* c = register_class("decl_props", "object", object_factory);
  EXPECT_EQ(c->AddProperty("int[]", "A", 0, nullptr, false, false, false), nullptr);  // dims are separate
  EXPECT_EQ(c->AddProperty("", "A", 0, nullptr, false, false, false), nullptr);
  EXPECT_EQ(c->AddProperty("int", "", 0, nullptr, false, false, false), nullptr);
  EXPECT_EQ(c->AddProperty("int", "not-a-name", 0, nullptr, false, false, false), nullptr);
  EXPECT_EQ(c->AddProperty("no_such_type", "A", 0, nullptr, false, false, false), nullptr);
  // "A" was passed to two of the refused calls above, once with a type holding dimensions and once
  // with an unknown type, and is still free here. The member returned becomes the yardstick for
  // the lookups below.
  a_classmember* a = c->AddProperty("int", "A", 0, nullptr, false, false, false);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->instance);
  EXPECT_TRUE(a->IsInstanceProperty());
  EXPECT_EQ(a->owner, c);
  EXPECT_EQ(c->AddProperty("string", "A", 0, nullptr, false, false, false), nullptr);  // same class: refused
  // The subclass redeclares "A" with another type. Both declarations then exist side by side: a
  // lookup on the parent still gives the int member, while one on the subclass gives its own
  // before the inherited one.
  a_class* sub = register_class("decl_props_sub", "decl_props", nullptr);
  EXPECT_NE(sub->AddProperty("string", "A", 0, nullptr, false, false, false), nullptr);  // subclass: fine
  EXPECT_EQ(c->FindDeclaration("A", false), a);
  EXPECT_EQ(sub->FindDeclaration("A", false)->owner, sub);
  EXPECT_EQ(c->FindDeclaration("a", false), nullptr);  // exact case
}

TEST(ClassMembers, StaticAndConstantMembersLiveOnTheRecord) {
  ktest::the_kernel();
  a_class* c = register_class("decl_static", "object", object_factory);
  a_ref* ref = nullptr;
  // The last three arguments are flags. Setting just the second gives a constant, and a constant
  // comes back static and volatile as well, although the static flag passed is false.
  a_classmember* k = c->AddProperty("int", "LIMIT", 0, &ref, false, true, false);
  ASSERT_NE(k, nullptr);
  // The out argument receives the reference that holds the value on the class record. The flags
  // are checked twice, on the declaration and on the object behind this reference, because both
  // carry them.
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(k->is_static && k->is_volatile && k->is_const && !k->instance);
  EXPECT_TRUE(ref->member->TestFlag(OBJ_STATIC));
  EXPECT_TRUE(ref->member->TestFlag(OBJ_CONST));
  EXPECT_TRUE(ref->member->TestFlag(OBJ_VOLATILE));
  a_ref* sref = nullptr;
  // With just the first flag set the member is static but neither constant nor volatile, so its
  // value can differ from a constant's in how it is treated.
  ASSERT_NE(c->AddProperty("int", "Count", 0, &sref, true, false, false), nullptr);
  EXPECT_TRUE(sref->member->TestFlag(OBJ_STATIC));
  EXPECT_FALSE(sref->member->TestFlag(OBJ_CONST));
  EXPECT_FALSE(sref->member->TestFlag(OBJ_VOLATILE));
  EXPECT_EQ(c->FindMember("Count"), sref);
  // Every object of the class finds the static member on the record.
  a_ref obj("decl_static", "o", 0, A_REF_HERE);
  // The very same reference is expected, not an equal one: a value written through one object is
  // seen by the others. The object's own member list stays empty because the class declares no
  // instance property.
  EXPECT_EQ(obj.member->FindMember("Count"), sref);
  EXPECT_EQ(obj.member->Members().GetCount(), 0);
}

TEST(ClassMembers, MethodsAreFoundByTheirTypes) {
  ktest::the_kernel();
  a_class* c = register_class("decl_methods", "object", object_factory);
  // The declared result "string[]" is stored in two parts, the bare type text "string" and a
  // dimension count of 1. Lookups by type text have to match both, so asking for plain "string"
  // fails below.
  a_classmember* m = c->AddMethod("string[]", "Split", "string", "text", false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dims, 1);
  EXPECT_STREQ(m->type_text.GetText(), "string");
  EXPECT_STREQ(m->arg_name.GetText(), "text");
  EXPECT_EQ(c->FindMethodByTypes("Split", "string[]", "string", false), m);
  EXPECT_EQ(c->FindMethodByTypes("Split", "string", "string", false), nullptr);  // dims differ
  // Another argument name does not make another method. Name, result type and argument type are
  // the same as in the first declaration, so this one is refused.
  EXPECT_EQ(c->AddMethod("string[]", "Split", "string", "other", false), nullptr);  // declared already
  EXPECT_EQ(c->AddMethod("int", "Bad name", "int", nullptr, false), nullptr);
  // Operators can be method names, but not every one is accepted: "==" is refused here while "+"
  // is taken next.
  EXPECT_EQ(c->AddMethod("int", "==", "int", nullptr, false), nullptr);
  a_classmember* plus = c->AddMethod("int", "+", "int", "7", false);
  ASSERT_NE(plus, nullptr);
  EXPECT_STREQ(plus->arg_name.GetText(), "input");  // not an identifier
  EXPECT_TRUE(plus->IsMethod());
  EXPECT_EQ(c->FindDeclaration("Split", false), nullptr);  // methods are not properties

  // A subclass finds its ancestor's method; the argument may be a subclass of the declared one.
  a_class* sub = register_class("decl_methods_sub", "decl_methods", nullptr);
  // The last parameter asks for an exact match. Without it a float argument fits the declared int,
  // since float derives from int; with it the same call finds nothing.
  EXPECT_EQ(sub->FindMethod("+", "int", 0, "float", 0, false), plus);
  EXPECT_EQ(sub->FindMethod("+", "int", 0, "float", 0, true), nullptr);
  // For the result the rule runs the other way: the declared class must be the one asked for or
  // derive from it. An int result serves a caller who wants num, but not one who wants float. The
  // null argument type does not stand in the way of a match.
  EXPECT_EQ(sub->FindMethod("+", "num", 0, nullptr, 0, false), plus);  // int derives from num
  EXPECT_EQ(sub->FindMethod("+", "float", 0, nullptr, 0, false), nullptr);
}

TEST(ClassMembers, AssignmentFallsBackToObjects) {
  ktest::the_kernel();
  a_class* c = register_class("decl_assign", "object", object_factory);
  // This class declares no "=" itself, so a successful lookup must hand back the one assignment
  // method shared through object.
  a_classmember* assign = object_assign_method();
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(c->FindMethod("=", "int", 0, "float", 0, false), assign);  // float derives from int
  // The fallback still looks at the types: an int does not go into a float, a one-dimensional
  // array does not go into a plain int, and an unknown class name gives nothing even without exact
  // matching.
  EXPECT_EQ(c->FindMethod("=", "float", 0, "int", 0, true), nullptr);
  EXPECT_EQ(c->FindMethod("=", "int", 0, "float", 1, true), nullptr);
  EXPECT_EQ(c->FindMethod("=", "no_such_class", 0, "int", 0, false), nullptr);
}

TEST(ClassMembers, EnumValuesAndFlagBits) {
  ktest::the_kernel();
  a_class* plain = register_class("decl_plain", "object", object_factory);
  // Enum values and flag bits depend on the ancestor: a class derived from plain object refuses
  // both, while those below derive from enum and flags.
  EXPECT_EQ(plain->AddEnumValue("RED", 1), nullptr);
  EXPECT_EQ(plain->AddFlagBit("BIT", 1), nullptr);
  a_class* colour = register_class("decl_colour", "enum", nullptr);
  // Negative values and empty names are refused. Zero is the lowest value accepted, and "RED" can
  // still be added after this refusal.
  EXPECT_EQ(colour->AddEnumValue("RED", -1), nullptr);
  EXPECT_EQ(colour->AddEnumValue("", 1), nullptr);
  object* red = colour->AddEnumValue("RED", 0);
  object* green = colour->AddEnumValue("GREEN", 7);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(green, nullptr);
  EXPECT_STREQ(green->GetText(), "7");
  EXPECT_TRUE(green->TestFlag(OBJ_CONST));
  a_class* bits = register_class("decl_bits", "flags", nullptr);
  // Bit numbers run from 0 to 31, so the checks sit on both sides of the range: 32 and -1 fail, 31
  // succeeds.
  EXPECT_EQ(bits->AddFlagBit("TOO_FAR", 32), nullptr);
  EXPECT_EQ(bits->AddFlagBit("NEGATIVE", -1), nullptr);
  object* b31 = bits->AddFlagBit("LAST", 31);
  ASSERT_NE(b31, nullptr);
  // The object's text is the bit's number, not its mask: "31" rather than 2147483648.
  EXPECT_STREQ(b31->GetText(), "31");

  klist out;
  void** items = nullptr;
  int32_t count = 0;
  EXPECT_EQ(colour->ListEnumIds(&out, &items, &count), K_OK);
  EXPECT_EQ(count, 2);
  klist none;
  // A class without flag bits answers K_EMPTY, which callers must tell apart from the K_BADARG
  // given for a missing output list.
  EXPECT_EQ(colour->ListFlagBits(&none, &items, &count), K_EMPTY);
  EXPECT_EQ(colour->ListConstants(nullptr, &items, &count, nullptr), K_BADARG);
}

TEST(ClassMembers, ListingsOfDeclarations) {
  ktest::the_kernel();
  a_class* c = register_class("decl_list", "object", object_factory);
  // "zed" is declared before "Alpha" on purpose, so that the listing below shows sorting by name
  // and not the order of declaration.
  c->AddProperty("int", "zed", 0, nullptr, false, false, false);
  c->AddProperty("int", "Alpha", 0, nullptr, false, false, false);
  c->AddProperty("int", "Shared", 0, nullptr, true, false, false);
  c->AddMethod("int", "Run", "int", nullptr, false);
  a_class* sub = register_class("decl_list_sub", "decl_list", nullptr);
  sub->AddProperty("int", "beta", 0, nullptr, false, false, false);
  klist out;
  void** items = nullptr;
  int32_t count = 0;
  // Instance properties are gathered from the ancestors too: "beta" is the subclass's own and
  // lands between the two inherited names. The static "Shared" and the method "Run" are left out,
  // hence three.
  EXPECT_EQ(sub->ListProperties(&out, &items, &count), K_OK);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(kitem<a_classmember>(items[0])->GetName(), "Alpha");
  EXPECT_STREQ(kitem<a_classmember>(items[1])->GetName(), "beta");
  EXPECT_STREQ(kitem<a_classmember>(items[2])->GetName(), "zed");
  EXPECT_EQ(c->ListStaticProperties(&out, &items, &count), K_OK);
  EXPECT_EQ(count, 1);
  // Static properties are listed for the class asked alone. "Shared" belongs to the parent, so the
  // subclass has none to show, unlike the instance listing above.
  EXPECT_EQ(sub->ListStaticProperties(&out, &items, &count), K_EMPTY);
  EXPECT_EQ(sub->ListMembers(&out, false), K_OK);
  // Five are declared here: zed, Alpha, Shared, Run and beta. The declarations of object are
  // counted at run time, so the test holds when that class gains or loses some.
  EXPECT_EQ(out.GetCount(), 5 + find_class("object")->Declarations().GetCount());
  // With true the ancestors are left out and just "beta" remains. The count of 1 also shows that
  // the list is emptied before it is filled, as it held the longer listing a moment ago.
  EXPECT_EQ(sub->ListMembers(&out, true), K_OK);
  EXPECT_EQ(out.GetCount(), 1);
  EXPECT_EQ(sub->ListMembers(nullptr, true), K_BADARG);
}

TEST(ClassMembers, PrintToLaysOutTheClass) {
  ktest::the_kernel();
  a_class* shape = register_class("shape", "object", object_factory);
  shape->is_abstract = true;
  kstring out;
  ASSERT_EQ(shape->PrintTo(&out, 0), K_OK);
  // The whole text is compared, so blanks, the braces of an empty body and the blank line that
  // ends the class all count.
  EXPECT_STREQ(out.GetText(), "abstract class shape extends object\n{\n}\n\n");

  // A class with members, enum values and flag bits: one listing per declaration, in order.
  a_class* mode = register_class("print_mode", "enum", nullptr);
  ASSERT_NE(mode->AddEnumValue("MODE_FAST", 1), nullptr);
  ASSERT_NE(mode->AddProperty("string", "Title", 0, nullptr, false, false, false), nullptr);
  // The last argument makes the method static, which is where the word "static" in the expected
  // listing comes from. The next method passes no argument name and is printed with "input" in its
  // place.
  ASSERT_NE(mode->AddMethod("int", "Count", "string[]", "items", true), nullptr);
  ASSERT_NE(mode->AddMethod("string", "Name", "object", nullptr, false), nullptr);
  a_class* opts = register_class("print_opts", "flags", nullptr);
  ASSERT_NE(opts->AddFlagBit("OPT_A", 0), nullptr);
  kstring listing;
  ASSERT_EQ(mode->PrintTo(&listing, 0), K_OK);
  EXPECT_STREQ(listing.GetText(),
               "class print_mode extends enum\n"
               "{\n"
               "   Interpreting...\n"
               "   {\n"
               "   }\n"
               "   Interpreting...\n"
               "   {\n"
               "   }\n"
               "   Interpreting...\n"
               "   {\n"
               "   }\n"
               "   static int Count(string items);\n"
               "   string Name(object input);\n"
               "}\n\n");
  kstring flags_listing;
  ASSERT_EQ(opts->PrintTo(&flags_listing, 0), K_OK);
  EXPECT_STREQ(flags_listing.GetText(), "class print_opts extends flags\n{\n   Interpreting...\n   {\n   }\n}\n\n");
  EXPECT_EQ(mode->PrintTo(nullptr, 0), K_BADARG);

  kstring debug;
  ASSERT_EQ(mode->GetDebugText(&debug), K_OK);
  EXPECT_STREQ(debug.GetText(), "class print_mode extends enum");
  // The debug text is the class's head without a body. The class object has no ancestor, so
  // "extends" is missing, and the former content of the string is replaced.
  ASSERT_EQ(find_class("object")->GetDebugText(&debug), K_OK);
  EXPECT_STREQ(debug.GetText(), "class object");
}

TEST(ClassMembers, TextsByKey) {
  ktest::the_kernel();
  a_class* c = register_class("text_class", "object", object_factory);
  EXPECT_EQ(c->SetText("", "x"), K_BADARG);
  EXPECT_EQ(c->SetText("k", ""), K_BADARG);
  ASSERT_EQ(c->SetText("Size", "How big it is"), K_OK);
  // Keys are matched without regard to case, so this writes over the entry made as "Size". The
  // later lookup by "size" must give the second wording.
  ASSERT_EQ(c->SetText("SIZE", "How large it is"), K_OK);  // replaces
  ASSERT_EQ(c->SetTextForNumber(3, "three"), K_OK);
  knamedlist listed;
  int32_t n = 0;
  // Three entries: "size" once despite two calls, the number 3 as the key "3", and "translation",
  // which the test did not set itself.
  EXPECT_EQ(c->ListTexts(&listed, &n), 3);
  kstring v;
  EXPECT_EQ(listed.Get("translation", &v), K_OK);
  // The listing gives a one-letter mark for a key, not its text; the texts themselves are read
  // through ApplyText below.
  EXPECT_STREQ(v.GetText(), "t");
  EXPECT_EQ(listed.Get("size", &v), K_OK);
  EXPECT_STREQ(v.GetText(), "r");
  EXPECT_EQ(listed.Get("3", &v), K_OK);

  // ApplyText fills a text object's String, Text and Language members.
  a_class* st = register_class("text_holder", "object", object_factory);
  st->AddProperty("string", "String", 0, nullptr, false, false, false);
  st->AddProperty("string", "Text", 0, nullptr, false, false, false);
  st->AddProperty("string", "Language", 0, nullptr, false, false, false);
  a_ref holder("text_holder", "h", 0, A_REF_HERE);
  ASSERT_EQ(c->ApplyText("size", holder.member), K_OK);
  kstring s;
  (void)holder.member->GetMemberString("String", &s, nullptr);
  EXPECT_STREQ(s.GetText(), "size");
  (void)holder.member->GetMemberString("Text", &s, nullptr);
  EXPECT_STREQ(s.GetText(), "How large it is");
  ASSERT_EQ(c->ApplyText("translation", holder.member), K_OK);
  (void)holder.member->GetMemberString("String", &s, nullptr);
  // The key "translation" is a special case: String receives the class name and Text is emptied,
  // so nothing of the "size" text applied before is left in the holder.
  EXPECT_STREQ(s.GetText(), "text_class");
  (void)holder.member->GetMemberString("Text", &s, nullptr);
  EXPECT_STREQ(s.GetText(), "");

  kstring path;
  // The language becomes a lower-case folder name, so "DE" leads to "de", and an empty language
  // means "en". The path ends with a separator, which lets a key be appended directly as the file
  // name.
  ASSERT_EQ(c->GetTextPath(&path, "DE"), K_OK);
  EXPECT_NE(std::string(path.GetText()).find("/c/t/de/text_class/"), std::string::npos);
  ASSERT_EQ(c->GetTextPath(&path, ""), K_OK);
  EXPECT_NE(std::string(path.GetText()).find("/c/t/en/text_class/"), std::string::npos);
  // Without the text class, GetText hands out a stand-in showing the key.
  object* t = c->GetText("Size");
  ASSERT_NE(t, nullptr);
}

TEST(ClassMembers, HelperThreadNamesAndChoices) {
  ktest::the_kernel();
  a_class* c = register_class("helper_names", "object", object_factory);
  EXPECT_EQ(c->AddHelperThread("", true), K_BADARG);
  // The helper thread is declared on the class before an object exists. An object constructed
  // afterwards has one thread of its own to match.
  EXPECT_EQ(c->AddHelperThread("Pump", true), K_OK);
  EXPECT_EQ(c->HelperThreadNames().GetCount(), 1);
  a_ref obj("helper_names", "o", 0, A_REF_HERE);
  ASSERT_TRUE(obj.IsAttached());
  EXPECT_EQ(obj.member->Threads().GetCount(), 1);
  // Choices need a class derived from primitive.
  EXPECT_EQ(c->AddChoice("red"), K_BADARG);
  klist out;
  void** items = nullptr;
  int32_t count = 0;
  // Without choices the answer is K_NOTFOUND, not the K_EMPTY that the member listings use.
  EXPECT_EQ(c->GetChoices(&out, &items, &count), K_NOTFOUND);
  EXPECT_FALSE(c->IsChoice("red"));
}

// Stand-ins for the text classes: a text object with String, Text and Language members.
static void register_text_stand_ins() {
  // Registered classes outlast a test and more than one test calls this helper, so a second call
  // must not declare them again.
  if (find_class("stringtext")) return;
  a_class* st = register_class("stringtext", "object", object_factory);
  // The class "language" has to exist before the property of that type is added below, since
  // AddProperty refuses an unknown type.
  register_class("language", "string", nullptr);
  st->AddProperty("string", "String", 0, nullptr, false, false, false);
  st->AddProperty("string", "Text", 0, nullptr, false, false, false);
  st->AddProperty("language", "Language", 0, nullptr, false, false, false);
}

TEST(ClassMembers, TranslationsAreSavedAndLookedUpByLanguage) {
  ktest::the_kernel();
  register_text_stand_ins();
  a_class* c = register_class("translated", "object", object_factory);
  ASSERT_EQ(c->SetText("Size", "built-in size text"), K_OK);
  kstring english;  // no English file left from an earlier run
  ASSERT_EQ(c->GetTextPath(&english, "en"), K_OK);
  std::filesystem::remove_all(english.GetText());

  a_ref german("stringtext", "de", 0, A_REF_HERE);
  (void)german.member->SetMemberString("String", "size");
  (void)german.member->SetMemberString("Text", "Groesse");
  (void)german.member->GetMember("Language")->SetText("");
  // SaveTexts takes the language from the object's Language member, as that decides the folder to
  // write to. With the member empty there is no folder to choose, so the call is refused.
  EXPECT_EQ(c->SaveTexts("Size", german.member), K_BADARG);  // no language
  (void)german.member->GetMember("Language")->SetText("de");
  // The key is given as "Size" but the file is named "size", which is the name read back below.
  ASSERT_EQ(c->SaveTexts("Size", german.member), K_OK);
  kstring path;
  ASSERT_EQ(c->GetTextPath(&path, "de"), K_OK);
  (void)path.Append("size");
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path.GetText(), &bytes));
  EXPECT_EQ(bytes.substr(0, 4), "Kobj");

  // "de-at" is tried first, then "de", which has the file.
  a_ref found("stringtext", "f", 0, A_REF_HERE);
  ASSERT_EQ(c->LookupText("SIZE", found.member, "de;at"), K_OK);
  kstring text;
  (void)found.member->GetMemberString("Text", &text, nullptr);
  EXPECT_STREQ(text.GetText(), "Groesse");
  // A language without files falls back to the class's own table.
  a_ref fallback("stringtext", "g", 0, A_REF_HERE);
  ASSERT_EQ(c->LookupText("size", fallback.member, "fr"), K_OK);
  (void)fallback.member->GetMemberString("Text", &text, nullptr);
  EXPECT_STREQ(text.GetText(), "built-in size text");
  // GetText reuses one text object per class.
  object* t1 = c->GetText("size");
  object* t2 = c->GetText("translation");
  ASSERT_NE(t1, nullptr);
  // Both calls return one object, so a caller who needs the first text must read it before calling
  // GetText on this class again.
  EXPECT_EQ(t1, t2);
  // A file that holds no text object is refused.
  ASSERT_EQ(c->GetTextPath(&path, "xx"), K_OK);
  ASSERT_EQ(make_folder_path(path.GetText()), K_OK);
  (void)path.Append("size");
  // The length is given because the bytes contain zeros, at which a string built from the bare
  // literal would end. The content is laid out as an object file but names the class int.
  ASSERT_TRUE(qx7test::write_file(path.GetText(), std::string("Kobj\x0c\0\0\0Kcls\x03\0\0\0int\0", 20)));
  // LoadTexts looks at files alone. The class has a built-in "Size" text, yet this call fails
  // where LookupText would have fallen back to it.
  EXPECT_EQ(c->LoadTexts("size", fallback.member, "xx"), K_NOTFOUND);
}

TEST(ClassMembers, AMissingTranslationIsLookedForOnceUntilTextsAreSavedAgain) {
  ktest::the_kernel();
  register_text_stand_ins();
  a_class* c = register_class("translated_once", "object", object_factory);
  ASSERT_EQ(c->SetText("Hint", "built-in hint"), K_OK);
  kstring german, french;
  ASSERT_EQ(c->GetTextPath(&german, "de"), K_OK);
  ASSERT_EQ(c->GetTextPath(&french, "fr"), K_OK);
  // Folders left by an earlier run would turn the expected misses into hits, so both languages
  // start without files.
  std::filesystem::remove_all(german.GetText());
  std::filesystem::remove_all(french.GetText());
  const std::string french_file = std::string(french.GetText()) + "hint";

  a_ref saved("stringtext", "s", 0, A_REF_HERE);
  (void)saved.member->SetMemberString("String", "hint");
  (void)saved.member->SetMemberString("Text", "Hinweis");
  (void)saved.member->GetMember("Language")->SetText("de");
  ASSERT_EQ(c->SaveTexts("Hint", saved.member), K_OK);
  std::string bytes;
  // The German file's bytes are kept to be written as the French file later. Finding "Hinweis"
  // under "fr" then proves that the file was read, as the built-in text differs.
  ASSERT_TRUE(qx7test::read_file((std::string(german.GetText()) + "hint").c_str(), &bytes));

  a_ref looked("stringtext", "l", 0, A_REF_HERE);
  // All lookups fill the same object, so the text is copied out and returned before the next call
  // overwrites it.
  auto text_in = [&](const char* language) {
    kstring text;
    EXPECT_EQ(c->LookupText("hint", looked.member, language), K_OK);
    (void)looked.member->GetMemberString("Text", &text, nullptr);
    return std::string(text.GetText());
  };
  // This first miss is what gets remembered. Without it the file written next would simply be
  // found, and the test would prove nothing.
  EXPECT_EQ(text_in("fr"), "built-in hint");
  // A file put there by hand afterwards is not looked for on every call...
  ASSERT_EQ(make_folder_path(french.GetText()), K_OK);
  ASSERT_TRUE(qx7test::write_file(french_file.c_str(), bytes));
  EXPECT_EQ(text_in("fr"), "built-in hint");
  EXPECT_EQ(text_in("de"), "Hinweis");  // a file that is there is still read
  // ...but once the misses are forgotten (a skin loaded again).
  forget_missing_class_texts();
  EXPECT_EQ(text_in("fr"), "Hinweis");

  // Saving texts forgets the misses too: the translation saved is found at once.
  std::filesystem::remove(french_file);
  // With the file removed, this lookup falls back and records the miss afresh. That sets up the
  // last step, where SaveTexts has to clear it without a call to forget_missing_class_texts.
  EXPECT_EQ(text_in("fr"), "built-in hint");
  (void)saved.member->SetMemberString("Text", "Indice");
  (void)saved.member->GetMember("Language")->SetText("fr");
  ASSERT_EQ(c->SaveTexts("Hint", saved.member), K_OK);
  EXPECT_EQ(text_in("fr"), "Indice");
}
