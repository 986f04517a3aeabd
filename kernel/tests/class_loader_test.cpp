// Class loader and class files: loading by "need", running the methods of a class file, body messages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kclassloader.h"
#include "kernel/kdll.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kpoll.h"

namespace {

k_process* root() { return ktest::the_kernel()->RootProcess(); }

// Writes a file below the data folder's class folder "c".
void write_class_file(const std::string& relative, const std::string& text) {
  const std::filesystem::path path = std::filesystem::path(ktest::the_kernel()->DataFolder()) / "c" / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const char* const counter_class = R"(// a counter with a running total
need "int";
class counter extends object {
   int total;
   static int made;
   int Add(int n) {
      total += n;
      made += 1;
      return total;
   }
   int Twice(int n) {
      int r = n * 2;
      return r;
   }
   int Quad(int n) {
      int t = Twice(n);
      return Twice(t);
   }
   /* 1 + 2 + ... + n */
   int Sum(int n) {
      int s = 0;
      int i = n;
      breakable {
         s += i;
         i -= 1;
         if (i) { continue; }
         break;
      }
      return s;
   }
   float Half(int n) {
      float h = n / 2.0;
      return h;
   }
   string Name(int n) {
      return 'counter';
   }
}
class ignored extends object { }
)";

// What a test makes on the heap, released when it ends (see ClassLoader::TearDown): the processes,
// then the references, newest first.
std::vector<std::unique_ptr<a_ref>> made_refs;
std::vector<std::unique_ptr<k_process>> made_processes;

k_process* new_process() { return made_processes.emplace_back(std::make_unique<k_process>()).get(); }

// A new object of the class on a reference kept until the test ends.
object* make(const char* class_name, const char* text = nullptr) {
  a_ref* ref = made_refs.emplace_back(std::make_unique<a_ref>(A_REF_HERE)).get();
  EXPECT_EQ(ref->Construct(class_name, "v", 0, A_REF_HERE), K_OK) << class_name;
  if (text && ref->member) (void)ref->member->SetText(text);
  return ref->member;
}

// Runs obj.method(argument) in a process and returns the result's text.
std::string run(object* obj, const char* method, const char* result_class, const char* argument) {
  k_process* process = new_process();
  object* result = make(result_class);
  object* input = make("int", argument);
  EXPECT_EQ(process->StartMethod(obj, nullptr, nullptr, nullptr, result, method, input), K_OK) << method;
  (void)poll_until([&] { return process->GetState() == PROC_ENDED; }, std::chrono::milliseconds(5),
                   std::chrono::milliseconds(2500));  // checked below
  EXPECT_EQ(process->GetState(), PROC_ENDED) << method;
  return result->GetText();
}

std::string report(const char* file, int line, const std::string& message) {
  return std::string("file: \"") + file + "\" line:" + std::to_string(line) + "\n" + message + "\n\n";
}

}  // namespace

class ClassLoader : public ::testing::Test {
 protected:
  void TearDown() override {
    // A process that has not ended (a failed test) may still be run by the kernel: it is left alone.
    for (auto& p : made_processes)
      if (p->GetState() != PROC_ENDED) (void)p.release();
    made_processes.clear();
    while (!made_refs.empty()) made_refs.pop_back();
  }
};

TEST_F(ClassLoader, ClassFileCompilesAndItsMethodsRun) {
  write_class_file("counter.klass", counter_class);
  kclassloader loader;
  testing::internal::CaptureStdout();
  a_class* counter = loader.Need(root(), "counter");
  const std::string reported = testing::internal::GetCapturedStdout();
  ASSERT_NE(counter, nullptr) << reported;
  EXPECT_STREQ(counter->GetName(), "counter");
  EXPECT_FALSE(counter->is_abstract);
  EXPECT_EQ(find_class("ignored"), nullptr);  // statements after the class statement are not read
  EXPECT_EQ(loader.GetCount(), 2);           // "int" from the need statement, then the class
  ASSERT_NE(counter->loader, nullptr);
  EXPECT_EQ(counter->loader->GetProcess(), root());

  object* obj = make("counter");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(run(obj, "Add", "int", "5"), "5");
  EXPECT_EQ(run(obj, "Add", "int", "7"), "12");
  EXPECT_EQ(run(obj, "Twice", "int", "21"), "42");
  EXPECT_EQ(run(obj, "Quad", "int", "3"), "12");
  EXPECT_EQ(run(obj, "Sum", "int", "100"), "5050");
  EXPECT_EQ(run(obj, "Half", "float", "7"), "3.5");
  EXPECT_EQ(run(obj, "Name", "string", "0"), "counter");
  a_ref* made = counter->FindMember("made");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->member->GetText(), "2");

  // The method listing shows the compiled body with its constants.
  kstring listing;
  (void)counter->FindMethodByTypes("Twice", "int", "int", true)->Print(&listing);
  EXPECT_STREQ(listing.GetText(),
               "   int Twice(int n)\n   {\n      int n;\n      int _r_;\n      int r;\n      float _r_1;\n"
               "      _r_1 = n.*(2);\n      r = r.=(_r_1);\n      _r_ = _r_.=(r);\n      return;\n   }\n");
}

TEST_F(ClassLoader, NeedCases) {
  kclassloader loader;
  EXPECT_EQ(loader.Need(nullptr, "int"), nullptr);
  EXPECT_EQ(loader.Need(root(), ""), nullptr);
  // A registered base name answers at once, whatever the folders hold.
  EXPECT_EQ(loader.Need(root(), "no/such/folder/int"), find_class("int"));

  // A class file naming an existing class returns it and parses nothing.
  write_class_file("dupint.klass", "class int extends object { foo x; }");
  testing::internal::CaptureStdout();
  EXPECT_EQ(loader.Need(root(), "dupint"), find_class("int"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // A missing need ends the whole load; so does a cycle of needs.
  write_class_file("needy.klass", "need \"nosuchclass\";\nclass needy extends object { int a; }");
  EXPECT_EQ(loader.Need(root(), "needy"), nullptr);
  EXPECT_EQ(find_class("needy"), nullptr);
  write_class_file("cyc_a.klass", "need 'cyc_b'; class cyc_a extends object { }");
  write_class_file("cyc_b.klass", "need 'cyc_a'; class cyc_b extends object { }");
  EXPECT_EQ(loader.Need(root(), "cyc_a"), nullptr);

  // Class files stay inside the class folders.
  EXPECT_EQ(loader.Need(root(), "../c/needy"), nullptr);
  EXPECT_EQ(loader.Need(root(), "/etc/passwd"), nullptr);
  EXPECT_EQ(loader.Need(root(), "nosuchfile"), nullptr);

  // An empty class file and one without a class statement give nothing.
  write_class_file("empty.klass", "");
  write_class_file("noclass.klass", "int a; need;");
  EXPECT_EQ(loader.Need(root(), "empty"), nullptr);
  EXPECT_EQ(loader.Need(root(), "noclass"), nullptr);

  // A class file in a sub-folder loads by its relative name.
  write_class_file("lib/deepone.klass", "class deepone extends object { int a; }");
  a_class* deep = loader.Need(root(), "lib/deepone");
  ASSERT_NE(deep, nullptr);
  EXPECT_STREQ(deep->GetName(), "deepone");
}

TEST_F(ClassLoader, LibrariesLoadOnlyByPlainNameAndNeverForPeers) {
  // A library file that is not a loadable library: found, not loaded, and no class file is tried.
  write_class_file("badlib.so", "this is not a library");
  write_class_file("badlib.klass", "class badlib extends object { int a; }");
  kclassloader loader;
  EXPECT_EQ(loader.Need(root(), "badlib"), nullptr);
  EXPECT_EQ(find_class("badlib"), nullptr);
  // A loader serving peers never looks at libraries: the class file loads.
  kclassloader peers;
  peers.SetPeerRequests(true);
  a_class* from_file = peers.Need(root(), "badlib");
  ASSERT_NE(from_file, nullptr);
  EXPECT_STREQ(from_file->GetName(), "badlib");
  // A name with a separator is no library name either.
  write_class_file("sub/badlib2.so", "not a library");
  write_class_file("sub/badlib2.klass", "class badlib2 extends object { }");
  EXPECT_NE(loader.Need(root(), "sub/badlib2"), nullptr);
}

TEST_F(ClassLoader, LibraryHandle) {
  const char* libm = "/lib/x86_64-linux-gnu/libm.so.6";
  kdll found("cos");
  ASSERT_EQ(found.Load(libm), K_OK);
  EXPECT_NE(found.entry, nullptr);
  kdll relative("cos");
  EXPECT_EQ(relative.Load("libm.so.6"), K_FAIL);  // no search of the system's library path
  kdll missing_entry("no_such_entry_here");
  EXPECT_EQ(missing_entry.Load(libm), K_FAIL);
  EXPECT_EQ(missing_entry.module, nullptr);
  free_library(nullptr);
}

TEST_F(ClassLoader, BodyMessages) {
  struct row {
    const char* body;
    int32_t result;
    std::string output;
    bool abstract_after;
  };
  ktest::the_kernel();
  const char* f = "body.klass";
  const row rows[] = {
      {"{\n int a;\n foo b;\n}", K_FAIL, report(f, 3, "Unknown Type in Property Declaration"), false},
      {"{ int a;\n int a; }", K_FAIL, report(f, 2, "Member already exists: \"a\""), false},
      {"{ foo F(int x); }", K_FAIL, report(f, 1, "Unknown Type in Method Declaration"), false},
      {"{ int F(foo x); }", K_FAIL, report(f, 1, "Unknown Argument Type in Method Declaration"), false},
      {"{ foo F(int x) { } }", K_FAIL, report(f, 1, "Unknown Type in Method Definition"), false},
      {"{ int F(foo x) { } }", K_FAIL, report(f, 1, "Unknown Argument Type in Method Definition"), false},
      {"{ int F(int x) { }\n int F(int x) { } }", K_FAIL, report(f, 2, "Member already exists: \"F\""), false},
      {"{\n int F(int x);\n int G(int x); }", K_OK,
       report(f, 2, "Warning: Due to Method Declaration \"int F(int);\" the class \"%\" has been demoted to \"abstract\"."),
       true},
      {"{ int F(int x) {\n break; } }", K_FAIL, report(f, 2, "invalid break;"), false},
      {"{ int F(int x) { ( } }", 12, "", false},
      {"{ noise; int a; }", K_OK, "", false},
  };
  int serial = 0;
  for (const row& r : rows) {
    const std::string name = "pb" + std::to_string(serial++);
    a_class* c = register_class(name.c_str(), "object", nullptr);
    ASSERT_NE(c, nullptr);
    const std::string text = "class " + name + " extends object " + r.body;
    kobjlist tokens;
    ASSERT_EQ(tokenize_script(text.c_str(), int32_t(text.size()), &tokens), K_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c->ParseBody(&tokens, "/somewhere/body.klass"), r.result) << r.body;
    std::string expected = r.output;
    if (const size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, name);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << r.body;
    EXPECT_EQ(c->is_abstract, r.abstract_after) << r.body;
    EXPECT_STREQ(c->body_path.GetText(), "/somewhere/body.klass");
  }
  // The class keeps the first of two properties of one name.
  EXPECT_NE(find_class("pb1")->FindDeclaration("a", true), nullptr);
  // A class declared abstract is not demoted again.
  a_class* shape = register_class("pbshape", "object", nullptr);
  const std::string text = "abstract class pbshape extends object { int Area(int x); }";
  kobjlist tokens;
  ASSERT_EQ(tokenize_script(text.c_str(), int32_t(text.size()), &tokens), K_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(shape->ParseBody(&tokens, "shape.klass"), K_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(shape->is_abstract);
}

TEST_F(ClassLoader, InterpretRunsTextInAChildWhileTheCallerWaits) {
  ktest::the_kernel();
  (void)register_object_methods();  // declares Interpret now that the test's string class exists
  write_class_file("interp.klass",
                   "class interp extends object {\n"
                   "   int v;\n"
                   "   int Set(string s) {\n"
                   "      result r = Interpret(s);\n"
                   "      return v;\n"
                   "   }\n"
                   "}\n");
  kclassloader loader;
  ASSERT_NE(loader.Need(root(), "interp"), nullptr);
  object* obj = make("interp");
  k_process* process = new_process();
  object* result = make("int");
  object* input = make("string", "v = 7; v += 5;");
  ASSERT_EQ(process->StartMethod(obj, nullptr, nullptr, nullptr, result, "Set", input), K_OK);
  (void)poll_until([&] { return process->GetState() == PROC_ENDED; }, std::chrono::milliseconds(5),
                   std::chrono::milliseconds(3000));  // checked below
  ASSERT_EQ(process->GetState(), PROC_ENDED);
  EXPECT_STREQ(result->GetText(), "12");
  EXPECT_EQ(process->children.GetCount(), 0);
}

namespace {
// A native method that calls Interpret directly, which runs it on the kernel thread.
class direct_caller : public object {
 public:
  object* CallMethod(k_process* p, a_classmember* m, object* in, object* out) override {
    if (m->Is("Go")) return Interpret(p, m, in, out);
    return object::CallMethod(p, m, in, out);
  }
};
object* direct_caller_factory() { return new direct_caller(); }
}  // namespace

TEST_F(ClassLoader, InterpretRefusesToWaitOnTheKernelThread) {
  ktest::the_kernel();
  a_class* c = register_class("ktest_direct_caller", "object", direct_caller_factory);
  ASSERT_NE(c, nullptr);
  c->AddProperty("int", "v", 0, nullptr, false, false, false);
  ASSERT_NE(c->AddMethod("result", "Go", "string", "text", false), nullptr);
  object* obj = make("ktest_direct_caller");
  object* result = make("result", "0");
  k_process* process = new_process();
  ASSERT_EQ(process->StartMethod(obj, nullptr, nullptr, nullptr, result, "Go", make("string", "v = 3;")), K_OK);
  (void)poll_until([&] { return process->GetState() == PROC_ENDED; }, std::chrono::milliseconds(5),
                   std::chrono::milliseconds(2000));  // checked below
  ASSERT_EQ(process->GetState(), PROC_ENDED);
  EXPECT_STREQ(result->GetText(), "1");
  EXPECT_STREQ(obj->GetMember("v")->GetText(), "0");
}
