// The wide entry: empty texts, the code page conversion and the one error type.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/evaluate_condition.h"

namespace {

using condition::ConditionError;
using condition::EvaluateCondition;

TEST(EvaluateCondition, NullAndEmptyAreFalseWithoutParsing) {
  EXPECT_FALSE(EvaluateCondition(nullptr));
  EXPECT_FALSE(EvaluateCondition(L""));
}

TEST(EvaluateCondition, EvaluatesTheNarrowedText) {
  EXPECT_TRUE(EvaluateCondition(L"1 + 1 == 2"));
  EXPECT_FALSE(EvaluateCondition(L"0.0001"));
  EXPECT_TRUE(EvaluateCondition(L"nosuch(\"x\") == 0"));
}

TEST(EvaluateCondition, ErrorsRaiseTheConditionError) {
  try {
    EvaluateCondition(L"1/0");
    FAIL() << "no error raised";
  } catch (const ConditionError& e) {
    EXPECT_EQ("Divide by zero", e.message());
  }
  // A character outside the ANSI code page arrives as whatever the
  // conversion makes of it, and no such byte starts a token.
  EXPECT_THROW(EvaluateCondition(L"1 \u4E2D"), ConditionError);
}

}  // namespace

namespace {

std::uintptr_t g_deepest = 0;

bool NoteStackDepth(const std::string&, const std::vector<std::string>&, double* result, void*) {
  char here = 0;
  g_deepest = reinterpret_cast<std::uintptr_t>(&here);
  *result = 1.0;
  return true;
}

// The deepest text the evaluator accepts uses well under a quarter of the
// 1 MB stack of a default thread; a deeper one is refused before it could
// run the stack out.
TEST(EvaluateCondition, DeepestNestingUsesLittleStack) {
  const int depth = condition::kMaxNestingDepth;
  char base = 0;
  g_deepest = 0;
  const std::string text = std::string(depth / 2, '(') + std::string(depth / 2, '-') + "f()" +
                           std::string(depth / 2, ')');
  EXPECT_EQ(1.0, condition::EvaluateExpression(text, NoteStackDepth));
  ASSERT_NE(0u, g_deepest);
  const std::uintptr_t used = reinterpret_cast<std::uintptr_t>(&base) - g_deepest;
  EXPECT_LT(used, 256u * 1024u) << "stack used at the deepest level: " << used;
  RecordProperty("StackBytesAtMaxDepth", static_cast<int>(used));

  EXPECT_THROW(condition::EvaluateExpression(std::string(100000, '(') + "1", NoteStackDepth), ConditionError);
}

}  // namespace
