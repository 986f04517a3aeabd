// Shared set-up of the dig tests: the test program's kernel with the dig documents registered, entries
// made on their own references, a small writer of kernel chunk trees for hand-made ".vekdig" files,
// and a count of the kernel's objects by class.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_tcpip.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/document_dig/i_document_dig.h"
#include "tests/support/testsupport.h"

namespace digtest {

// The kernel and the dig documents, made on first use.
inline void setup() {
  static bool done = [] {
    (void)ktest::the_kernel();
    // The program registers the network classes too: hostile files name them.
    (void)register_tcpip_class(nullptr);
    return register_document_dig_classes() != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A fresh folder for one test under the suite's output folder.
inline std::string folder(const std::string& suite, const std::string& name) {
  const std::string dir = qx7test::output_dir(suite) + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A media file (its bytes do not matter to a dig); its path.
inline std::string media(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(qx7test::write_file(path, "media"));
  return path;
}

// An entry of the class on its own reference.
struct entry {
  a_ref ref{A_REF_HERE};
  explicit entry(const char* class_name, const std::string& path = "", int64_t start = 0, int64_t end = 0,
                 int32_t type = DIGTYPE_DIG) {
    EXPECT_EQ(ref.Construct(class_name, class_name, 0, A_REF_HERE), K_OK) << class_name;
    if (!ref.member) return;
    EXPECT_EQ(ref.member->SetMemberString("digfilename", path.c_str()), K_OK);
    EXPECT_EQ(ref.member->SetMemberLong("digstarttime", start), K_OK);
    EXPECT_EQ(ref.member->SetMemberLong("digendtime", end), K_OK);
    EXPECT_EQ(ref.member->SetMemberInt("digtype", type), K_OK);
  }
  digentry* get() { return dynamic_cast<digentry*>(ref.member); }
  digentry* operator->() { return get(); }
};

// A dig on its own reference.
struct made_dig_ref {
  a_ref ref{A_REF_HERE};
  made_dig_ref() { EXPECT_NE(create_dig_object(&ref, "dig"), nullptr); }
  dig* get() { return dynamic_cast<dig*>(ref.member); }
};

// The entries of a dig, in order.
inline std::vector<digentry*> entries_of(dig* d) {
  std::vector<digentry*> out;
  klist list;
  object** items = nullptr;
  const int32_t n = d ? d->ListEntries(&list, &items, nullptr) : 0;
  for (int32_t i = 0; i < n; i++) out.push_back(dynamic_cast<digentry*>(items[i]));
  return out;
}

// How many of the kernel's objects are of the class or a subclass.
inline int32_t count_objects(const char* class_name) {
  kernel* k = get_kernel();
  int32_t n = 0;
  scopedlock lock;
  k->objects.Lock(&lock);
  for (object* o : kitems<object>(k->objects))
    if (o->GetClass() && o->GetClass()->DerivesFrom(class_name)) n++;
  return n;
}

// A kernel chunk: a tag with either data or children.
struct chunk {
  std::string tag;
  std::string data;
  std::vector<chunk> kids;
  bool container = false;
  int64_t length_override = -1;  // a length field that lies

  std::string bytes() const {
    std::string body;
    if (container)
      for (const chunk& k : kids) body += k.bytes();
    else
      body = data;
    const uint32_t n = length_override >= 0 ? static_cast<uint32_t>(length_override) : static_cast<uint32_t>(body.size());
    std::string out = tag;
    for (int i = 0; i < 4; i++) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += body;
    if (!container && (body.size() & 1)) out += '\0';
    return out;
  }
};

inline chunk data(const std::string& tag, const std::string& text) { return chunk{tag, text, {}, false}; }
inline chunk container(const std::string& tag, std::vector<chunk> kids) { return chunk{tag, "", std::move(kids), true}; }

// An object as the kernel writes it: Kcls, Knam (when named), Kval (when not empty), Kmbr (when
// members are given).
inline chunk kobj(const std::string& class_name, const std::string& name = "", const std::string& value = "",
                  std::vector<chunk> members = {}) {
  std::vector<chunk> kids{data("Kcls", class_name)};
  if (!name.empty()) kids.push_back(data("Knam", name));
  if (!value.empty()) kids.push_back(data("Kval", value));
  if (!members.empty()) kids.push_back(container("Kmbr", std::move(members)));
  return container("Kobj", std::move(kids));
}

// An array member: Kdep, Kacl and the elements.
inline chunk karray(const std::string& name, const std::string& element_class, std::vector<chunk> elements,
                    const std::string& depth = "1") {
  std::vector<chunk> kids{data("Kcls", "array"), data("Knam", name), data("Kdep", depth), data("Kacl", element_class)};
  if (!elements.empty()) kids.push_back(container("Kmbr", std::move(elements)));
  return container("Kobj", std::move(kids));
}

// A dig entry of the class with its media path.
inline chunk kentry(const std::string& class_name, const std::string& path, std::vector<chunk> more = {}) {
  std::vector<chunk> members{kobj("localfile", "digfilename", path)};
  for (chunk& m : more) members.push_back(std::move(m));
  return kobj(class_name, "", "", std::move(members));
}

// A dig holding the entries, with any further members.
inline chunk kdig(std::vector<chunk> entries, std::vector<chunk> more = {}, const std::string& class_name = "dig") {
  std::vector<chunk> members{karray("Entries", "digentry", std::move(entries))};
  for (chunk& m : more) members.push_back(std::move(m));
  return kobj(class_name, "", "", std::move(members));
}

}  // namespace digtest
