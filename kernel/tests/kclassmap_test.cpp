// Tests of the class association map: adding handler classes and finding them for derived classes.
#include "kernel/kclassmap.h"
#include "kernel/kobjlist.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds two separate branches under "object": cm_value with cm_sub below it, and cm_handler with
// cm_tween and cm_ease below it; cm_stranger belongs to neither. The kernel must exist first, and
// each parent is registered before the classes that name it.
void register_map_classes() {
  ktest::the_kernel();
  register_class("cm_value", "object", object_factory);
  register_class("cm_sub", "cm_value", object_factory);
  register_class("cm_handler", "object", object_factory);
  register_class("cm_tween", "cm_handler", object_factory);
  register_class("cm_ease", "cm_handler", object_factory);
  register_class("cm_stranger", "object", object_factory);
}

// Returns the names in the order FindHandlers put them in the list, so callers can check order and
// repeats as well as content. The result code goes out separately, because an empty list can come
// with success or with failure.
std::vector<std::string> handlers(kclassmap& map, const char* cls, int32_t* result) {
  kobjlist out;
  void** items = nullptr;
  int32_t count = -1;
  *result = map.FindHandlers(&out, cls, &items, &count);
  std::vector<std::string> names;
  for (kstring* name : kitems<kstring>(out)) names.push_back(name->GetText());
  return names;
}

TEST(kclassmap, AddsAndFindsHandlersThroughDerivation) {
  register_map_classes();
  kclassmap map;
  int32_t r = 0;
  EXPECT_EQ(map.Add("cm_value", "cm_tween"), K_FAIL);  // before InitClasses
  handlers(map, "cm_value", &r);
  EXPECT_EQ(r, K_FAIL);
  EXPECT_EQ(map.Init("", "cm_handler", false), K_BADARG);
  EXPECT_EQ(map.Init("cm_value", "no_such_class", false), K_BADARG);
  // The same map accepts a valid pair of base classes after two refused attempts, so a failed Init
  // must leave it ready for another.
  ASSERT_EQ(map.Init("cm_value", "cm_handler", false), K_OK);

  EXPECT_TRUE(handlers(map, "cm_sub", &r).empty());  // nothing yet
  EXPECT_EQ(r, K_OK);

  EXPECT_EQ(map.Add("cm_value", "cm_tween"), K_OK);
  EXPECT_EQ(map.Add("cm_value", "cm_tween"), K_OK);  // repeats are kept
  EXPECT_EQ(map.Add("cm_sub", "cm_ease"), K_OK);
  EXPECT_EQ(map.Add("cm_stranger", "cm_tween"), K_BADARG);  // not a value class
  EXPECT_EQ(map.Add("cm_value", "cm_stranger"), K_BADARG);  // not a handler class
  EXPECT_EQ(map.Add("cm_value", "no_such_class"), K_BADARG);
  kstring entry;
  ASSERT_EQ(map.GetTable()->Get("cm_value", &entry), K_OK);
  // Handlers are kept as one string under the exact class name, joined by slashes. cm_ease is
  // absent here because it was added under cm_sub.
  EXPECT_STREQ(entry.GetText(), "cm_tween/cm_tween");

  // The lookup gathers handlers from the base class down: the two of cm_value come first, then
  // cm_sub's own.
  EXPECT_EQ(handlers(map, "cm_sub", &r), (std::vector<std::string>{"cm_tween", "cm_tween", "cm_ease"}));
  EXPECT_EQ(handlers(map, "cm_value", &r), (std::vector<std::string>{"cm_tween", "cm_tween"}));
  handlers(map, "cm_stranger", &r);
  EXPECT_EQ(r, K_BADARG);
  handlers(map, "no_such_class", &r);
  EXPECT_EQ(r, K_BADARG);
}

TEST(kclassmap, PairFlagAddsTheBasesThemselves) {
  register_map_classes();
  kclassmap map;
  EXPECT_EQ(map.InitClasses(nullptr, find_class("cm_handler"), true), K_BADARG);
  ASSERT_EQ(map.InitClasses(find_class("cm_value"), find_class("cm_handler"), true), K_OK);
  int32_t r = 0;
  // No Add was made: with the flag set, the pair cm_value and cm_handler is already in the map,
  // and cm_sub inherits it.
  EXPECT_EQ(handlers(map, "cm_sub", &r), (std::vector<std::string>{"cm_handler"}));
}

}  // namespace
