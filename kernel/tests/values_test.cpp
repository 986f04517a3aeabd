// Tests of the named value classes: bool, enum, flags, kernel_info, language, class names and bytes,
// their conversions from and to text and their round trips through the chunk format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_bool.h"
#include "kernel/i_bytes.h"
#include "kernel/i_classname.h"
#include "kernel/i_enum.h"
#include "kernel/i_flags.h"
#include "kernel/i_kernel_info.h"
#include "kernel/i_language.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "kernel/ksysinfo.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// Constructs an instance of cls named "v" in the caller's ref and returns ref->member. A failed
// Construct is reported as a non-fatal failure naming the class, and the test goes on with
// whatever ref->member holds, which is why several callers check the pointer or its cast
// themselves.
object* make(a_ref* ref, const char* cls) {
  EXPECT_EQ(ref->Construct(cls, "v", 0, A_REF_HERE), K_OK) << cls;
  return ref->member;
}

// An enumeration with A = 1 and B = 5, and a flag set with X = bit 0 and Y = bit 3.
void register_test_classes() {
  // The kernel comes first because the class lookup and the registrations below work on it.
  ktest::the_kernel();
  // Several tests call this in one process. Finding vt_enum means the whole set was registered
  // before, so a second call must not add the constants again.
  if (find_class("vt_enum")) return;
  // Makes classname_int available to the save and load rows. A failed ASSERT here leaves just this
  // function, not the test that called it.
  ASSERT_NE(register_classname_class("int"), nullptr);
  a_class* e = register_class("vt_enum", "enum", nullptr);
  ASSERT_NE(add_enum_value(e, "A", 1, "the first"), nullptr);
  ASSERT_NE(add_enum_value(e, "B", 5), nullptr);
  a_class* f = register_class("vt_flags", "flags", nullptr);
  // The second argument is a bit position, not a mask: X at 0 is worth 1 and Y at 3 is worth 8, so
  // both together read as 9.
  ASSERT_NE(add_flag_bit(f, "X", 0), nullptr);
  ASSERT_NE(add_flag_bit(f, "Y", 3, "why"), nullptr);
}

// Saves o into a chunk and loads that chunk into a new object of the same class.
std::string round_trip(object* o, a_ref* loaded) {
  // The loaded object is built from the class name of o and gets its content from the chunk alone,
  // so a value that was not saved shows up as a difference in the returned text.
  kstring bytes;
  klist saved;
  EXPECT_EQ(o->SaveToChunk(&bytes, &saved, "v"), K_OK);
  (void)bytes.Rewind();
  kchunk root;
  EXPECT_EQ(root.Parse(&bytes), K_OK);
  object* fresh = make(loaded, o->GetClass()->GetName());
  EXPECT_EQ(fresh->LoadFromChunk(&root), K_OK);
  // Built from pointer and length rather than as a C string, so NUL bytes inside the value survive
  // the comparison in BytesKeepNulBytes.
  return std::string(fresh->GetText(), static_cast<size_t>(fresh->GetLength()));
}

// Looks the method up by name, with null and zero for the remaining search arguments. The result
// can be null, so the caller has to check it before CallMethod.
a_classmember* method_of(object* o, const char* name) {
  return o->GetClass()->FindMethod(name, nullptr, 0, nullptr, 0, false);
}

// Returns the texts of the choices in list order, copied into std::string before the list goes out
// of scope. The class must be registered, since the lookup result is used directly; a failing
// GetChoices gives an empty vector.
std::vector<std::string> choices_of(const char* cls) {
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  std::vector<std::string> out;
  if (find_class(cls)->GetChoices(&list, &items, &count) != K_OK) return out;
  for (object* choice : kitems<object>(list)) out.push_back(choice->GetText());
  return out;
}

}  // namespace

TEST(Values, BoolFromAndToText) {
  ktest::the_kernel();
  struct row {
    const char* text;
    bool value;
  };
  // Numeric text counts by its leading number: " -1" and "7up" are nonzero, hence true. Words are
  // compared whole and without regard to case, so "truely" is false although it starts with
  // "true".
  const row rows[] = {{"TRUE", true}, {"true", true}, {"2", true},     {" -1", true}, {"7up", true},
                      {"0", false},   {"", false},    {nullptr, false}, {"false", false},
                      {"yes", false},  // only "true" and numbers are read
                      {"truely", false}};
  // keepalive has to convert text exactly as bool does, so both run through the same rows.
  for (const char* cls : {"bool", "keepalive"}) {
    for (const row& r : rows) {
      a_ref ref(A_REF_HERE);
      object* b = make(&ref, cls);
      // The null row needs its own label, because a std::string cannot be built from a null
      // pointer.
      SCOPED_TRACE(std::string(cls) + " <- " + (r.text ? r.text : "(null)"));
      (void)b->SetBool(!r.value);
      // The object starts with the opposite value and a cleared flag. SetText must therefore
      // change the value and set OBJ_MODIFIED itself for the checks below to pass.
      b->SetFlag(OBJ_MODIFIED, false);
      (void)b->SetText(r.text);
      EXPECT_EQ(b->GetBool(), r.value);
      EXPECT_STREQ(b->GetText(), r.value ? "1" : "0");
      EXPECT_TRUE(b->TestFlag(OBJ_MODIFIED));
    }
  }
  a_ref ref(A_REF_HERE);
  object* b = make(&ref, "bool");
  EXPECT_STREQ(b->GetText(), "0");
  // Number setters keep the byte and the text in step.
  (void)b->SetInt(5);
  EXPECT_TRUE(b->GetBool());
  EXPECT_STREQ(b->GetText(), "1");
  (void)b->SetDouble(0.0);
  EXPECT_FALSE(b->GetBool());
  (void)b->SetChar('x');
  // The value was false after SetDouble(0.0), so this "1" comes from SetChar.
  EXPECT_STREQ(b->GetText(), "1");
  kstring out;
  EXPECT_EQ(b->DescribeValues(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "true|false|0|1");
  EXPECT_EQ(b->DescribeValues(nullptr), K_BADARG);
  // The choices are bool elements made from "true" and "false".
  EXPECT_EQ(choices_of("bool"), (std::vector<std::string>{"1", "0"}));
  kstring word;
  EXPECT_EQ(find_class("bool")->TextTable().Get("disagree", &word), K_OK);
  EXPECT_STREQ(word.GetText(), "disagree");
}

TEST(Values, EnumFromTextAndInput) {
  register_test_classes();
  struct row {
    const char* text;
    int32_t value;
  };
  // Names match after trimming and without regard to case, but as a whole: "B2" is not B and gives
  // 0. A number is taken even when no constant has it, as with 7. Starting from 99 shows that
  // unknown and empty texts really write 0.
  const row rows[] = {{" b ", 5}, {"A", 1}, {"a\t", 1}, {"7", 7}, {"B2", 0}, {"junk", 0}, {"", 0}};
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    auto* e = dynamic_cast<num*>(make(&ref, "vt_enum"));
    ASSERT_NE(e, nullptr);
    (void)e->SetInt(99);
    (void)e->SetText(r.text);
    EXPECT_EQ(e->GetInt(), r.value) << r.text;
    EXPECT_EQ(e->GetText(), std::to_string(r.value));
  }
  a_ref ref(A_REF_HERE), five(A_REF_HERE), nine(A_REF_HERE), lower(A_REF_HERE), upper(A_REF_HERE);
  auto* e = dynamic_cast<num*>(make(&ref, "vt_enum"));
  (void)make(&five, "int")->SetInt(5);
  (void)make(&nine, "int")->SetInt(9);
  (void)make(&lower, "string")->SetText("b");
  (void)make(&upper, "string")->SetText("A");
  // Numbers choose by value, texts by exact name; no match changes nothing. The input comes back.
  EXPECT_EQ(e->Input(five.member), five.member);
  // Input is stricter than SetText. The number 5 selects B; 9 belongs to no constant and leaves 5
  // in place, where SetText would have stored it. The text "b" is refused for its case, while "A"
  // matches and gives 1.
  EXPECT_EQ(e->GetInt(), 5);
  EXPECT_EQ(e->Input(nine.member), nine.member);
  EXPECT_EQ(e->GetInt(), 5);
  EXPECT_EQ(e->Input(lower.member), lower.member);
  EXPECT_EQ(e->GetInt(), 5);
  EXPECT_EQ(e->Input(upper.member), upper.member);
  EXPECT_EQ(e->GetInt(), 1);
  EXPECT_EQ(e->Input(nullptr), nullptr);
  kstring out;
  (void)out.SetText("old");
  EXPECT_EQ(e->DescribeValues(&out), K_OK);
  // The earlier "old" is gone: the names replace the previous content of the output.
  EXPECT_STREQ(out.GetText(), "A|B");
  kstring text;
  // The description given when A was added is found under the lower-case key.
  EXPECT_EQ(find_class("vt_enum")->TextTable().Get("a", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "the first");

  // A plain enum has no constants: text is a number and the description is num's.
  a_ref plain(A_REF_HERE);
  auto* p = dynamic_cast<num*>(make(&plain, "enum"));
  (void)p->SetText("12");
  EXPECT_EQ(p->GetInt(), 12);
  (void)out.Clear();
  EXPECT_EQ(p->DescribeValues(&out), K_OK);
  EXPECT_STREQ(out.GetText(), " (-2147483648 to 2147483647, default is 0)");
}

TEST(Values, FlagsFromText) {
  register_test_classes();
  struct row {
    const char* text;
    int32_t value;
  };
  // Pieces are split at "|" or "+", and their bits are combined: "x|Y" is 1 + 8 = 9. Unknown names
  // and empty pieces add nothing, so "x+nobit" is 1 and "x||y+" is still 9. A number is stored as
  // it stands, even 12, whose bit 2 has no name.
  const row rows[] = {{"x|Y", 9}, {"x+nobit", 1}, {"Y", 8}, {"12", 12}, {"|", 0},
                      {"", 0},    {"x||y+", 9},   {"-1", -1}, {"nobit", 0}};
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    auto* f = dynamic_cast<num*>(make(&ref, "vt_flags"));
    ASSERT_NE(f, nullptr);
    (void)f->SetInt(77);
    (void)f->SetText(r.text);
    EXPECT_EQ(f->GetInt(), r.value) << r.text;
  }
  a_ref ref(A_REF_HERE), five(A_REF_HERE);
  object* f = make(&ref, "vt_flags");
  (void)f->SetText("Y");
  (void)make(&five, "int")->SetInt(5);
  EXPECT_EQ(f->Input(five.member), five.member);  // flags take no input
  // Still Y alone; the 5 passed in was handed back without being stored.
  EXPECT_STREQ(f->GetText(), "8");
  kstring out;
  EXPECT_EQ(f->DescribeValues(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "X|Y");
}

TEST(Values, ConstantsAreRefusedOutsideTheirRanges) {
  register_test_classes();
  a_class* e = find_class("vt_enum");
  a_class* f = find_class("vt_flags");
  // Enum constants may not be negative or unnamed, and the class must be an enumeration. A refusal
  // is a null return.
  EXPECT_EQ(add_enum_value(e, "Neg", -1), nullptr);
  EXPECT_EQ(add_enum_value(e, "", 2), nullptr);
  EXPECT_EQ(add_enum_value(f, "C", 2), nullptr);  // not an enumeration
  EXPECT_EQ(add_enum_value(nullptr, "C", 2), nullptr);
  // Bit positions run from 0 to 31, so 32 and -1 fall just outside.
  EXPECT_EQ(add_flag_bit(f, "Z", 32), nullptr);
  EXPECT_EQ(add_flag_bit(f, "Z", -1), nullptr);
  EXPECT_EQ(add_flag_bit(e, "Z", 1), nullptr);  // not a flag set
  // This extends the shared vt_flags class itself, so the bit is also there for whatever uses that
  // class later in the same process.
  object* top = add_flag_bit(f, "Top", 31);
  ASSERT_NE(top, nullptr);
  a_ref ref(A_REF_HERE);
  auto* v = dynamic_cast<num*>(make(&ref, "vt_flags"));
  (void)v->SetText("top");
  // Bit 31 is the sign bit of the 32-bit value, so GetInt is negative here; the cast allows
  // comparison with the plain mask.
  EXPECT_EQ(static_cast<uint32_t>(v->GetInt()), 0x80000000u);
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(f->ListFlagBits(&list, &items, &count), K_OK);
  // X, Y and Top. The refused calls for Z left nothing behind.
  EXPECT_EQ(count, 3);
}

// add_flags_class derives a class from the named flags class and ties it to an owner. With false
// the name ends in "_flags" and objects of the owner carry a member of it; with true it ends in
// "_flags_static" and one constant member sits on the class record.
TEST(Values, FlagsClassOfAnOwner) {
  register_test_classes();
  a_class* owner = register_class("vt_owner", "object", object_factory);
  a_class* made = add_flags_class(owner, false, "vt_flags");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetName(), "vt_owner_flags");
  EXPECT_EQ(made->GetParent(), find_class("vt_flags"));
  EXPECT_EQ(owner->instance_flags_class, made);
  EXPECT_EQ(add_flags_class(owner, false, "vt_flags"), nullptr);  // the class exists
  a_class* fixed = add_flags_class(owner, true, "flags");
  ASSERT_NE(fixed, nullptr);
  EXPECT_STREQ(fixed->GetName(), "vt_owner_flags_static");
  EXPECT_EQ(owner->GetFlagsClass(), fixed);
  EXPECT_EQ(add_flags_class(owner, true, "vt_flags"), nullptr);  // already has static flags
  EXPECT_EQ(add_flags_class(nullptr, false, "vt_flags"), nullptr);
  // A flags class cannot itself be the owner, and the two calls below show that the parent must
  // exist and be a flags class.
  EXPECT_EQ(add_flags_class(find_class("vt_flags"), false, "vt_flags"), nullptr);
  a_class* other = register_class("vt_owner2", "object", object_factory);
  EXPECT_EQ(add_flags_class(other, false, "no_such_class"), nullptr);
  EXPECT_EQ(add_flags_class(other, false, "int"), nullptr);

  // A new object copies the flags class and holds a member of it, which knows the inherited bits.
  a_ref ref(A_REF_HERE);
  // Created after both flags classes are attached, since the new object takes them over from its
  // class at construction.
  object* o = make(&ref, "vt_owner");
  EXPECT_EQ(o->GetFlagsClass(), made);
  object* member = o->GetMember("vt_owner_flags");
  ASSERT_NE(member, nullptr);
  EXPECT_TRUE(member->IsType("vt_owner_flags"));
  (void)member->SetText("y|x");
  // y is 8 and x is 1, both inherited from vt_flags, and the owner reads the sum 9 through the
  // member's name.
  EXPECT_EQ(o->GetMemberInt("vt_owner_flags", 0), 9);
  a_ref* fixed_member = owner->FindMember("vt_owner_flags_static");  // static: on the class record
  ASSERT_NE(fixed_member, nullptr);
  EXPECT_TRUE(fixed_member->member->TestFlag(OBJ_CONST));
  // The lookup through the object yields the very same pointer as the class record, so the static
  // member is shared, not copied per object.
  EXPECT_EQ(o->GetMember("vt_owner_flags_static"), fixed_member->member);
}

TEST(Values, KernelInfoItems) {
  ktest::the_kernel();
  a_class* c = kernel_info_class();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, find_class("kernel_info"));
  // Constants in declaration order: 16 stands before 15 and there is no 10.
  std::vector<int32_t> values;
  // Returning false lets the visit go on to the next constant; the full list below depends on it.
  visit_constants(c, "enumid", [&](const char*, num* v) {
    values.push_back(v->GetInt());
    return false;
  });
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 15, 17, 18, 19, 20}));
  kstring text;
  EXPECT_EQ(c->TextTable().Get("kernel_info_language", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "Langage");

  a_ref info(A_REF_HERE), in(A_REF_HERE), out(A_REF_HERE), word(A_REF_HERE);
  object* k = make(&info, "kernel_info");
  (void)k->SetText("kernel_info_homedir");
  // Setting the text of a constant's name stores its number, so the text reads back as 13, not as
  // the name.
  EXPECT_STREQ(k->GetText(), "13");
  a_classmember* get = method_of(k, "Get");
  ASSERT_NE(get, nullptr);
  object* n = make(&in, "int");
  object* o = make(&out, "string");
  kstring language;
  ASSERT_EQ(system_info_text(12, &language), K_OK);
  struct row {
    int32_t item;
    const char* expected;  // null: the system's own text
  };
  // Item 10 has no constant, and 0, 20 and 99 also give an empty text. Since the output holds
  // "old" before the call, an empty result proves that Get overwrote it.
  const row rows[] = {{10, ""}, {12, language.GetText()}, {0, ""}, {20, ""}, {99, ""}, {5, nullptr}};
  for (const row& r : rows) {
    (void)n->SetInt(r.item);
    (void)o->SetText("old");
    EXPECT_EQ(k->CallMethod(nullptr, get, n, o), o);
    kstring expected;
    if (!r.expected) {
      ASSERT_EQ(system_info_text(r.item, &expected), K_OK);
    }
    EXPECT_STREQ(o->GetText(), r.expected ? r.expected : expected.GetText()) << r.item;
  }
  // A text input is no item number: the output stays.
  (void)make(&word, "string")->SetText("12");
  (void)o->SetText("old");
  // The same 12 worked as an int above, so the type of the input decides here, not its content.
  EXPECT_EQ(k->CallMethod(nullptr, get, word.member, o), o);
  EXPECT_STREQ(o->GetText(), "old");
}

TEST(Values, LanguageAndClassNames) {
  ktest::the_kernel();
  a_ref lang(A_REF_HERE);
  object* l = make(&lang, "language");
  // A new language object starts as "en", reads as false and does not count as modified.
  EXPECT_STREQ(l->GetText(), "en");
  EXPECT_FALSE(l->GetBool());
  EXPECT_FALSE(l->TestFlag(OBJ_MODIFIED));
  const std::vector<std::string> codes = choices_of("language");
  // Must be an ASSERT, because the checks below index up to codes[19].
  ASSERT_EQ(codes.size(), 20u);
  EXPECT_EQ(codes[1], "en-ca");
  EXPECT_EQ(codes[19], "sv");
  kstring text, system;
  EXPECT_EQ(find_class("language")->TextTable().Get("de-ch", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "de-ch language code");
  // Default is found on the class record and holds the system's language, unlike a new object,
  // which starts as "en".
  a_ref* dflt = find_class("language")->FindMember("Default");
  ASSERT_NE(dflt, nullptr);
  ASSERT_EQ(system_language(&system), K_OK);
  EXPECT_STREQ(dflt->member->GetText(), system.GetText());
  kstring current;
  ASSERT_EQ(current_language_text(&current), K_OK);
  EXPECT_STREQ(current.GetText(), system.GetText());

  struct row {
    const char* cls;
    const char* text;
  };
  const row rows[] = {{"classname", "object"}, {"classname_classname", "classname"}};
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    object* o = make(&ref, r.cls);
    EXPECT_STREQ(o->GetText(), r.text) << r.cls;
    EXPECT_FALSE(o->TestFlag(OBJ_MODIFIED));
  }
  a_class* c = register_classname_class("int");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetName(), "classname_int");
  // Registering the same name again returns the existing class, so callers may repeat the call.
  EXPECT_EQ(register_classname_class("int"), c);
  EXPECT_EQ(register_classname_class("no_such_class"), nullptr);
  EXPECT_EQ(register_classname_class(""), nullptr);
  a_ref ref(A_REF_HERE);
  EXPECT_STREQ(make(&ref, "classname_int")->GetText(), "int");
  // The stream class is optional here; when it is registered, classname_stream has to exist too.
  if (find_class("stream")) {
    a_ref s(A_REF_HERE);
    EXPECT_STREQ(make(&s, "classname_stream")->GetText(), "stream");
  }
  kstring name;
  EXPECT_EQ(make_classname_name("x", &name), K_OK);
  EXPECT_STREQ(name.GetText(), "classname_x");
  EXPECT_EQ(make_classname_name("", &name), K_BADARG);
  EXPECT_EQ(make_classname_name("x", nullptr), K_BADARG);
}

TEST(Values, BytesKeepNulBytes) {
  ktest::the_kernel();
  // The explicit length 6 is needed, as the constructor would otherwise stop at the first NUL and
  // keep just "a".
  const std::string raw("a\0b\0\0c", 6);
  // A chunk written by hand: Kobj { Kcls "bytes", Kval with the NULs }.
  auto chunk = [](const char* tag, const std::string& body) {
    // Layout of a chunk: four tag bytes, the body size as four bytes with the lowest first, then
    // the body. An odd body gets one padding byte, which the size does not count.
    std::string s(tag, 4);
    for (int i = 0; i < 4; i++) s.push_back(static_cast<char>((body.size() >> (8 * i)) & 0xff));
    s += body;
    if (body.size() & 1) s.push_back('\0');
    return s;
  };
  // Each inner chunk takes 4 + 4 + 6 = 14 bytes, so Kobj has a body of 28 and the file is 36 bytes
  // long. The class name is stored with its closing NUL, which makes it 6 bytes.
  const std::string file = chunk("Kobj", chunk("Kcls", std::string("bytes\0", 6)) + chunk("Kval", raw));
  kstring data;
  int32_t written = 0;
  (void)data.Write(file.data(), static_cast<int32_t>(file.size()), &written);
  (void)data.Rewind();
  kchunk root;
  ASSERT_EQ(root.Parse(&data), K_OK);
  a_ref ref(A_REF_HERE), again(A_REF_HERE);
  object* b = make(&ref, "bytes");
  ASSERT_EQ(b->LoadFromChunk(&root), K_OK);
  ASSERT_EQ(b->GetLength(), 6);
  EXPECT_EQ(std::string(b->GetData(), 6), raw);
  EXPECT_EQ(round_trip(b, &again), raw);
  EXPECT_EQ(b->SetFromString(b), K_OK);  // from itself: nothing lost
  EXPECT_EQ(b->GetLength(), 6);
}

TEST(Values, SaveAndLoadRoundTrips) {
  register_test_classes();
  struct row {
    const char* cls;
    const char* set;
    const char* loaded;
  };
  // The third column is the text after loading, in stored form: names come back as numbers, such
  // as "x|y" as 9. Values without a constant, like 3 for vt_enum, and the empty string must
  // survive as well.
  const row rows[] = {
      {"bool", "TRUE", "1"},         {"bool", "no", "0"},        {"keepalive", "5", "1"},
      {"vt_enum", "b", "5"},         {"vt_enum", "3", "3"},      {"vt_flags", "x|y", "9"},
      {"vt_flags", "-2", "-2"},      {"kernel_info", "KERNEL_INFO_COUNT", "20"},
      {"string", "two words", "two words"}, {"language", "de-ch", "de-ch"},
      {"classname_int", "float", "float"},  {"string", "", ""},
  };
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE), loaded(A_REF_HERE);
    object* o = make(&ref, r.cls);
    ASSERT_NE(o, nullptr);
    (void)o->SetText(r.set);
    EXPECT_EQ(round_trip(o, &loaded), r.loaded) << r.cls << " " << r.set;
    // Compares the truth value too, so a load that restored the text but not the value behind it
    // would fail.
    EXPECT_EQ(loaded.member->GetBool(), o->GetBool()) << r.cls << " " << r.set;
  }
}
