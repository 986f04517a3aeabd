// The allow-list check of a ".vekdig" chunk tree, on the raw bytes, before the kernel parses them.
#include "plugin/document_dig/dig_filecheck.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

namespace {

constexpr uint32_t kMaxNameBytes = 255;  // class and member names
constexpr int32_t kMaxDims = 8;

struct chunk {
  char tag[5] = {0, 0, 0, 0, 0};
  const uint8_t* body = nullptr;
  uint32_t length = 0;
  bool is(const char* t) const { return std::memcmp(tag, t, 4) == 0; }
};

class checker {
 public:
  explicit checker(kstring* why) : why_(why) {}

  bool fail(const std::string& reason) {
    if (why_ && !failed_) why_->SetText(reason.c_str());
    failed_ = true;
    return false;
  }

  // The children of a body, back to back, each padded to an even length inside the body.
  bool split(const uint8_t* p, uint64_t n, int32_t level, std::vector<chunk>* out) {
    if (level > kChunkMaxDepth) return fail("nested deeper than 64 levels");
    uint64_t at = 0;
    while (at < n) {
      if (n - at < 8) return fail("a chunk header is cut");
      if (++chunks_ > kDigMaxChunks) return fail("more than " + std::to_string(kDigMaxChunks) + " chunks");
      chunk c;
      std::memcpy(c.tag, p + at, 4);
      if (!known_tag(c)) return fail(std::string("unknown chunk tag"));
      c.length = static_cast<uint32_t>(p[at + 4]) | static_cast<uint32_t>(p[at + 5]) << 8 |
                 static_cast<uint32_t>(p[at + 6]) << 16 | static_cast<uint32_t>(p[at + 7]) << 24;
      at += 8;
      if (c.length > n - at) return fail(std::string(c.tag) + " is longer than what holds it");
      c.body = p + at;
      at += c.length;
      if (c.length & 1) {
        if (at >= n) return fail(std::string(c.tag) + " lacks its pad byte");
        at++;
      }
      out->push_back(c);
    }
    return true;
  }

  // One "Kobj" at the level given, for a slot declared as `declared` with dims dimensions. Inside the
  // key list of a primitive, value_class is the primitive's class: the keys' values must be of it.
  bool object_node(const chunk& node, const char* declared, int32_t dims, int32_t level, const char* value_class) {
    if (!node.is("Kobj")) return fail("a slot holds no Kobj");
    std::vector<chunk> parts;
    if (!split(node.body, node.length, level + 1, &parts)) return false;
    const chunk *kcls = nullptr, *kmbr = nullptr, *kdep = nullptr, *kacl = nullptr, *kobj = nullptr;
    int32_t names = 0, values = 0;
    for (const chunk& c : parts) {
      const chunk** slot = c.is("Kcls") ? &kcls : c.is("Kmbr") ? &kmbr : c.is("Kdep") ? &kdep
                           : c.is("Kacl") ? &kacl : c.is("Kobj") ? &kobj : nullptr;
      if (slot) {
        if (*slot) return fail(std::string("two ") + c.tag + " in one object");
        *slot = &c;
      } else if ((c.is("Knam") && ++names > 1) || (c.is("Kval") && ++values > 1)) {
        return fail(std::string("two ") + c.tag + " in one object");
      }
    }
    std::string class_name;
    if (!kcls || !text_of(*kcls, &class_name)) return fail("an object without a readable class");
    a_class* c = find_class(class_name.c_str());
    if (!c || c->is_abstract) return fail("class \"" + class_name + "\" cannot be made");
    objects_ += c->DerivesFrom("array") ? 1 : made_with(c, 0);
    if (objects_ > kDigMaxObjects) return fail("it would make more than " + std::to_string(kDigMaxObjects) + " objects");
    if (dims == 0) {
      if (!c->DerivesFrom(declared) || !may_load_into(c, declared))
        return fail("class \"" + class_name + "\" in a slot of \"" + declared + "\"");
    } else if (!c->DerivesFrom("array")) {
      return fail("class \"" + class_name + "\" in an array slot");
    }

    if (c->DerivesFrom("array")) {
      if (kobj) return fail("an array with a loose object");
      std::string dep_text, element_name;
      int32_t dep = 0;
      if (!kdep || !text_of(*kdep, &dep_text) || !count_of(dep_text, &dep)) return fail("an array without its depth");
      if (!kacl || !text_of(*kacl, &element_name)) return fail("an array without its element class");
      a_class* element = find_class(element_name.c_str());
      if (!element) return fail("element class \"" + element_name + "\" is not registered");
      if (dims > 0 && (dep != dims || !element->DerivesFrom(declared)))
        return fail("array of \"" + element_name + "\" in a slot of \"" + declared + "\"");
      if (!kmbr) return true;
      std::vector<chunk> elements;
      if (!split(kmbr->body, kmbr->length, level + 2, &elements)) return false;
      const int32_t most = element->DerivesFrom("point") ? kDigMaxPoints : kDigMaxEntries;
      if (elements.size() > static_cast<size_t>(most))
        return fail("an array of more than " + std::to_string(most) + " " + element_name + " elements");
      for (const chunk& e : elements)
        if (!object_node(e, element->GetName(), dep - 1, level + 2, value_class)) return false;
      return true;
    }
    if (kdep || kacl) return fail("array chunks in an object that is no array");

    if (c->DerivesFrom("primitive")) {
      // A primitive keeps only its key list, directly inside it.
      if (kmbr) return fail("members in a primitive");
      return !kobj || object_node(*kobj, "timevalues", 0, level + 1, c->GetName());
    }
    if (kobj) return fail("a loose object outside the members");
    if (!kmbr) return true;
    std::vector<chunk> members;
    if (!split(kmbr->body, kmbr->length, level + 2, &members)) return false;
    for (const chunk& m : members)
      if (!member_node(m, c, level + 2, value_class)) return false;
    return true;
  }

 private:
  // How many objects making one of class c makes: itself, then every instance property its class and
  // its ancestors declare (an array as one object), each made in turn; a helper thread counts as many.
  // Past the cap (or nested past the kernel's making depth) the answer is the cap and one.
  int64_t made_with(a_class* c, int32_t depth) {
    constexpr int64_t kTooMany = kDigMaxObjects + 1;
    if (!c || depth > 64) return kTooMany;
    if (auto known = made_.find(c); known != made_.end()) return known->second;
    made_[c] = kTooMany;  // a class that contains itself never ends
    int64_t n = 1;
    for (a_class* level = c; level && n < kTooMany; level = level->GetParent()) {
      for (a_classmember* d : kitems<a_classmember>(level->Declarations())) {
        if (d->is_method || d->is_static || !d->IsProperty()) continue;
        n += d->dims > 0 ? 1 : made_with(find_class(d->type_text.GetText()), depth + 1);
        if (n >= kTooMany) break;
      }
      n += static_cast<int64_t>(level->HelperThreadNames().GetCount()) * 64;
    }
    n = std::min(n, kTooMany);
    made_[c] = n;
    return n;
  }

  static bool known_tag(const chunk& c) {
    for (const char* t : {"Kobj", "Kmbr", "Kcls", "Knam", "Kval", "Kdep", "Kacl"})
      if (c.is(t)) return true;
    return false;
  }

  // A name: 1 to 255 bytes without a zero byte.
  static bool text_of(const chunk& c, std::string* out) {
    if (c.length == 0 || c.length > kMaxNameBytes || std::memchr(c.body, 0, c.length)) return false;
    out->assign(reinterpret_cast<const char*>(c.body), c.length);
    return true;
  }

  static bool count_of(const std::string& text, int32_t* out) {
    if (text.empty() || text.size() > 2) return false;
    int32_t n = 0;
    for (char ch : text) {
      if (ch < '0' || ch > '9') return false;
      n = n * 10 + (ch - '0');
    }
    if (n < 1 || n > kMaxDims) return false;
    *out = n;
    return true;
  }

  // One member of an object of class c: stored under a name that c (or a base) declares as an
  // instance property, checked against every such declaration.
  bool member_node(const chunk& node, a_class* c, int32_t level, const char* value_class) {
    if (!node.is("Kobj")) return fail("the members hold something else than objects");
    std::vector<chunk> parts;
    if (!split(node.body, node.length, level + 1, &parts)) return false;
    std::string name;
    const chunk* knam = nullptr;
    for (const chunk& p : parts)
      if (p.is("Knam")) knam = &p;
    if (!knam || !text_of(*knam, &name)) return fail("a member without a name");
    bool declared = false;
    for (a_class* level_class = c; level_class; level_class = level_class->GetParent()) {
      for (a_classmember* d : kitems<a_classmember>(level_class->Declarations())) {
        if (!d->IsInstanceProperty() || std::strcmp(d->GetName(), name.c_str()) != 0) continue;
        if (d->is_volatile) return fail("volatile member \"" + name + "\" is never written");
        declared = true;
        const char* type = d->type_text.GetText();
        // The value of a key is of the class of the primitive the key list belongs to.
        if (value_class && c->DerivesFrom("timevalue") && name == "Object") type = value_class;
        if (!find_class(type)) return fail("member \"" + name + "\" has an unknown type");
        if (!object_node(node, type, d->dims, level, nullptr)) return false;
      }
    }
    if (!declared) return fail("class \"" + std::string(c->GetName()) + "\" declares no member \"" + name + "\"");
    return true;
  }

  kstring* why_;
  bool failed_ = false;
  int32_t chunks_ = 0;
  int64_t objects_ = 0;
  std::unordered_map<a_class*, int64_t> made_;
};

}  // namespace

kresult check_dig_file(const void* data, int64_t size, kstring* why) {
  checker check(why);
  if (!data || size < 8) return check.fail("too short for a chunk"), K_FAIL;
  if (size > kDigFileMaxBytes) return check.fail("larger than 16 MiB"), K_FAIL;
  std::vector<chunk> roots;
  if (!check.split(static_cast<const uint8_t*>(data), static_cast<uint64_t>(size), 1, &roots)) return K_FAIL;
  if (roots.size() != 1) return check.fail("more than one root chunk"), K_FAIL;
  if (!roots[0].is("Kobj")) return check.fail("the root is no Kobj"), K_FAIL;
  return check.object_node(roots[0], "dig", 0, 1, nullptr) ? K_OK : K_FAIL;
}
