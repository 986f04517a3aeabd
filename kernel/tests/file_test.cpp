// Tests of the file stream class: opening for reading and writing, and objects saved to and loaded
// from a file stream through the script methods Save and Load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_file.h"
#include "kernel/k_process.h"
#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    ktest::the_kernel();
    c = find_class("file");
    ASSERT_NE(c, nullptr);
    // Declared here: file itself declares no methods (class files and native callers name them).
    open_read = c->AddMethod("bool", "OpenRead", "string", "input", false);
    if (!open_read) open_read = c->FindMethod("OpenRead", "bool", 0, "string", 0, false);
    open_write = c->AddMethod("bool", "OpenWrite", "string", "input", false);
    if (!open_write) open_write = c->FindMethod("OpenWrite", "bool", 0, "string", 0, false);
    ASSERT_NE(open_read, nullptr);
    ASSERT_NE(open_write, nullptr);
    ASSERT_EQ(f.Construct("file", "f", 0, A_REF_HERE), K_OK);
    ASSERT_EQ(path.Construct("string", "path", 0, A_REF_HERE), K_OK);
    dir = qx7test::output_dir("file_stream");
  }

  // Calls OpenRead or OpenWrite with the path; the bool it answers.
  bool open(a_classmember* m, const std::string& p) {
    (void)path.member->SetText(p.c_str());
    object* answer = f.member->CallMethod(&process, m, path.member, nullptr);
    EXPECT_NE(answer, nullptr);
    EXPECT_TRUE(answer && answer->IsType("bool"));
    return answer && answer->GetBool();
  }

  kdevstream* device() { return stream_device_of(f.member); }

  a_class* c = nullptr;
  a_classmember* open_read = nullptr;
  a_classmember* open_write = nullptr;
  a_ref f{A_REF_HERE}, path{A_REF_HERE};
  k_process process;
  std::string dir;
};

TEST_F(FileStream, OpenWriteThenReadBack) {
  ASSERT_TRUE(open(open_write, dir + "/bytes.bin"));
  ASSERT_NE(device(), nullptr);
  int32_t count = 0;
  ASSERT_EQ(device()->Write("hello", 5, &count), K_OK);
  ASSERT_TRUE(open(open_read, dir + "/bytes.bin"));  // closes the written file first
  char buf[8] = {};
  ASSERT_EQ(device()->Read(buf, 5, &count), K_OK);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // A missing file answers false and leaves the stream without a device; so does an empty path.
  EXPECT_FALSE(open(open_read, dir + "/missing.bin"));
  EXPECT_EQ(device(), nullptr);
  EXPECT_FALSE(open(open_write, ""));
  EXPECT_EQ(device(), nullptr);
}

TEST_F(FileStream, ObjectsSaveAndLoadThroughAFileStream) {
  a_class* doc = find_class("file_test_doc");
  if (!doc) {
    doc = register_class("file_test_doc", "object", object_factory);
    ASSERT_NE(doc, nullptr);
    doc->AddProperty("string", "Title", 0, nullptr, false, false, false);
    doc->AddMethod("result", "Save", "stream", "input", false);
    doc->AddMethod("result", "Load", "stream", "input", false);
  }
  a_classmember* save = doc->FindMethod("Save", "result", 0, "stream", 0, false);
  a_classmember* load = doc->FindMethod("Load", "result", 0, "stream", 0, false);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(load, nullptr);
  a_ref d(A_REF_HERE), back(A_REF_HERE), result(A_REF_HERE);
  ASSERT_EQ(d.Construct("file_test_doc", "d", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(back.Construct("file_test_doc", "back", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(result.Construct("result", "r", 0, A_REF_HERE), K_OK);
  (void)d.member->SetMemberString("Title", "through a file");

  // Without a device the stream cannot carry the object.
  ASSERT_NE(d.member->CallMethod(&process, save, f.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_BADARG);

  ASSERT_TRUE(open(open_write, dir + "/doc.obj"));
  ASSERT_NE(d.member->CallMethod(&process, save, f.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_OK);
  ASSERT_TRUE(open(open_read, dir + "/doc.obj"));
  ASSERT_NE(back.member->CallMethod(&process, load, f.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_OK);
  kstring title;
  ASSERT_EQ(back.member->GetMemberString("Title", &title, ""), K_OK);
  EXPECT_STREQ(title.GetText(), "through a file");
}

}  // namespace
