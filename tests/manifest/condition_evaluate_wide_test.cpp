// The wide entry: empty texts, the code page conversion and the one error type.

#include <windows.h>

#include <gtest/gtest.h>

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
