// The "call" class: its properties, and a spawn that fails cleanly when the method doesn't exist.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/k_call.h"
#include "kernel/k_process.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

// Builds a "call" object, checks that its five members can be found, then names a method that
// doesn't exist and tries both ways to spawn it. The direct SpawnService must return K_FAIL; the
// same method reached through CallMethod must still hand back the result object, with the outcome
// stored in it.
TEST(Call, SpawnServiceOfAMissingMethodGivesOneAndSetsTheResult) {
  ktest::the_kernel();
  ASSERT_EQ(register_call_class(), K_OK);  // adds the string properties now that "string" exists
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("call", "c", 0, A_REF_HERE), K_OK);
  auto* call = dynamic_cast<k_call*>(ref.member);
  ASSERT_NE(call, nullptr);
  for (const char* name : {"Context", "Output", "Method", "Input", "Text"})
    EXPECT_NE(call->FindMember(name), nullptr) << name;
  a_ref* method = call->FindMember("Method");
  a_ref* context = call->FindMember("Context");
  ASSERT_TRUE(method && method->member && context);
  (void)method->member->SetText("NoSuchMethod");
  EXPECT_EQ(call->SpawnService(), K_FAIL);
  a_ref result(A_REF_HERE);
  ASSERT_EQ(result.Construct("result", "r", 0, A_REF_HERE), K_OK);
  a_classmember* spawn = find_class("call")->FindMethodByTypes("SpawnService", "result", "object", true);
  ASSERT_NE(spawn, nullptr);
  (void)result.member->SetInt(5);
  EXPECT_EQ(call->CallMethod(nullptr, spawn, nullptr, result.member), result.member);
  // The 5 set beforehand is neither outcome, so reading "1" proves that the call wrote the result.
  EXPECT_EQ(std::string(result.member->GetText()), "1");
}
