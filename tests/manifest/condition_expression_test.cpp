// The condition expression language: values, errors and the arguments that
// reach the function dispatcher. Pure: builds natively and for the target.

#include "manifest/condition_evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using condition::ConditionError;
using condition::EvaluateConditionNarrow;
using condition::EvaluateExpression;

// Outcome of one evaluation as text: "true", "false" or "error: <message>".
std::string Outcome(const std::string& text, ConditionDispatcher dispatch = condition::DispatchNoFunctions) {
  // Only ConditionError is turned into text; an exception of another type leaves the function and
  // fails the test that called it.
  try {
    return EvaluateConditionNarrow(text, dispatch) ? "true" : "false";
  } catch (const ConditionError& e) {
    return "error: " + e.message();
  }
}

// One row of the tables below: the expression and the exact string Outcome must return for it,
// error message included.
struct ExpressionCase {
  std::string text;
  std::string outcome;
};

// googletest finds this overload by argument-dependent lookup and uses it to show a parameter in
// place of the struct's raw bytes. The cut at 60 characters keeps a long expression from flooding
// the report.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << "[" << c.text.substr(0, 60) << "]"; }

// Shared by the three tables Truth, Operators and Errors, which differ only in what they are meant
// to show.
class ConditionValues : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(ConditionValues, Evaluates) { EXPECT_EQ(GetParam().outcome, Outcome(GetParam().text)) << GetParam().text; }

// A value counts as true only when its magnitude exceeds 0.0001: 0.0001 is false and 0.00011 is
// true, with either sign. The comma yields its right side, so "1,0" is false and "0,1" true.
// Literals too large or too small for a double are no error: 1e999 is true and 1e-999 false. In
// the last row the exponent lifts a tiny fraction far above the threshold.
INSTANTIATE_TEST_SUITE_P(
    Truth, ConditionValues,
    ::testing::Values(ExpressionCase{"", "false"}, ExpressionCase{"1", "true"}, ExpressionCase{"-1", "true"},
                      ExpressionCase{"0", "false"}, ExpressionCase{"0.0001", "false"},
                      ExpressionCase{"-0.0001", "false"}, ExpressionCase{"0.00011", "true"},
                      ExpressionCase{"-0.00011", "true"}, ExpressionCase{"1,0", "false"},
                      ExpressionCase{"0,1", "true"}, ExpressionCase{" \t\r\n\v\f1 ", "true"},
                      ExpressionCase{"1.", "true"}, ExpressionCase{"1e999", "true"},
                      ExpressionCase{"-1e999 < 0", "true"}, ExpressionCase{"1e-999", "false"},
                      ExpressionCase{"0.000000000000000000001e25", "true"}));

// && and || share one level and group from the left: "1 || 0 && 0" is (1 || 0) && 0, so false.
// Comparisons chain as numbers: "3 > 2 > 1" becomes 1 > 1, false. Hexadecimal literals keep their
// low 32 bits, so 0x100000001 equals 1, and a bare 0x is 0. After a sign no hexadecimal is read:
// "-0x10" stops after its 0 and leaves x10 over.
INSTANTIATE_TEST_SUITE_P(
    Operators, ConditionValues,
    ::testing::Values(
        ExpressionCase{"1 || 0 && 0", "false"}, ExpressionCase{"0 && 0 || 1", "true"},
        ExpressionCase{"2 > 1 > 0", "true"}, ExpressionCase{"3 > 2 > 1", "false"}, ExpressionCase{"!0", "true"},
        ExpressionCase{"!5", "false"}, ExpressionCase{"!!5", "true"}, ExpressionCase{"-(2) == -2", "true"},
        ExpressionCase{"--1 == 1", "true"}, ExpressionCase{"0x1F == 31", "true"}, ExpressionCase{"0xff == 255", "true"},
        ExpressionCase{"0x", "false"}, ExpressionCase{"0xFFFFFFFF == 4294967295", "true"},
        ExpressionCase{"0x100000001 == 1", "true"}, ExpressionCase{"1/0.5 == 2", "true"},
        ExpressionCase{"5-3 == 2", "true"}, ExpressionCase{"5 + -3 == 2", "true"},
        ExpressionCase{"(5) - 3 == 2", "true"}, ExpressionCase{"1 - 2 - 3 == -4", "true"},
        ExpressionCase{"8 / 4 / 2 == 1", "true"}, ExpressionCase{"2 * 3 + 1 == 7", "true"},
        ExpressionCase{"1 + 2 * 3 == 7", "true"}, ExpressionCase{"(1 + 2) * 3 == 9", "true"},
        ExpressionCase{"1e5 == 100000", "true"}, ExpressionCase{"1.5E+2 == 150", "true"},
        ExpressionCase{"25e-1 == 2.5", "true"}, ExpressionCase{"1 <= 1", "true"}, ExpressionCase{"2 >= 3", "false"},
        ExpressionCase{"1 != 2", "true"}, ExpressionCase{"1 < 2 == 1", "true"}, ExpressionCase{"(1, 0) || 0", "false"},
        ExpressionCase{"2 && 3 == 1", "false"}, ExpressionCase{"(2 && 3) == 1", "true"}, ExpressionCase{"-0x10 < 0", "error: Unexpected text at end of expression: x10 < 0"},
        ExpressionCase{"nosuch(1) == 0", "true"},
        // An unclosed call whose last word meets the end is abandoned, not an error.
        ExpressionCase{"f(1", "false"}, ExpressionCase{"FBV(\"a\") == 0", "true"}));

// An "Unexpected text" message quotes the rest of the expression from the token that did not fit.
// Blanks matter after a closing parenthesis: in "(5)-3" the "-3" is read as one number and is left
// over, while "(5) - 3" in the table above subtracts. Control characters such as \x01 are named by
// their decimal value, since they cannot be shown. An argument list that ends right after "(" or
// "," is an error, unlike "f(1", which is abandoned.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConditionValues,
    ::testing::Values(
        ExpressionCase{"0X1F", "error: Unexpected text at end of expression: X1F"},
        ExpressionCase{"1/0", "error: Divide by zero"}, ExpressionCase{"1/-0", "error: Divide by zero"},
        ExpressionCase{"1/(1-1)", "error: Divide by zero"}, ExpressionCase{"(1", "error: ')' expected."},
        ExpressionCase{"(1 2)", "error: ')' expected."},
        ExpressionCase{"1 2", "error: Unexpected text at end of expression: 2"},
        ExpressionCase{"1 = 1", "error: Unexpected text at end of expression: = 1"},
        ExpressionCase{"1 += 2", "error: Unexpected text at end of expression: += 2"},
        ExpressionCase{"(5)-3", "error: Unexpected text at end of expression: -3"},
        ExpressionCase{"1 +", "error: Unexpected token: <end of expression>"},
        ExpressionCase{"   ", "error: Unexpected token: <end of expression>"},
        ExpressionCase{")", "error: Unexpected token: )"}, ExpressionCase{"*1", "error: Unexpected token: *"},
        ExpressionCase{"\"abc\"", "error: Unexpected token: abc"},
        ExpressionCase{"abc", "error: Unexpected token: abc"},
        ExpressionCase{"abc == 1", "error: Unexpected token: abc"},
        ExpressionCase{"\"abc", "error: string error"}, ExpressionCase{"1 & 2", "error: Unexpected character: &"},
        ExpressionCase{"1 | 2", "error: Unexpected character: |"}, ExpressionCase{".5", "error: Unexpected character: ."},
        ExpressionCase{"1 # 2", "error: Unexpected character: #"},
        ExpressionCase{"1.2.3", "error: Bad numeric literal: 1.2.3"},
        ExpressionCase{"1e", "error: Bad numeric literal: 1e"},
        ExpressionCase{"1e+", "error: Bad numeric literal: 1e+"},
        ExpressionCase{"1..", "error: Bad numeric literal: 1.."},
        ExpressionCase{"\x01", "error: Unexpected character (decimal 1)"},
        ExpressionCase{"1 \x1f", "error: Unexpected character (decimal 31)"},
        ExpressionCase{"\x7f", "error: Unexpected character: \x7f"},
        ExpressionCase{"1 \xb2\xe2", "error: Unexpected character: \xb2"},
        ExpressionCase{"f(", "error: Unexpected end of expression."},
        ExpressionCase{"f(1,", "error: Unexpected end of expression."},
        ExpressionCase{"f(1)+1", "error: Unexpected text at end of expression: +1"},
        ExpressionCase{"f(\"a\" \"b\")", "error: Unexpected text at end of expression: \"b\")"},
        ExpressionCase{"f(g(1))", "error: Unexpected text at end of expression: (1))"}));

// Where an error was found: the byte that starts no token, or the start of
// the token that does not fit; the tools turn it into a column.
TEST(ConditionErrors, SayWhereTheyWereFound) {
  // The offset counts bytes from 0, so it can equal the length of the text when the error lies at
  // its end.
  struct Where {
    std::string text;
    std::size_t offset;
  };
  // In "1 / (1 - 1)" the offset is 2, the division sign, and not the divisor that turned out to be
  // 0. In "1 == \"abc" it is 5, the opening quote of the string that never closes. "garbage((("
  // has ten bytes, so offset 10 means its end.
  const std::vector<Where> cases = {
      {"1 2", 2},         {"(1", 2},        {"(1 2)", 3},         {"1 +", 3},           {"garbage(((", 10},
      {"1 & 2", 2},       {"1 \x01", 2},    {"1 == \"abc", 5},    {"2 * 1.2.3", 4},      {"1 / (1 - 1)", 2},
      {"  abc == 1", 2},  {"f(1)+1", 4},    {"(((((((1", 8},      {"-(\"s\")", 2},
  };
  for (const Where& c : cases) {
    try {
      // With no dispatcher the call in "f(1)+1" is worth 0, so the error comes from the text
      // alone.
      EvaluateExpression(c.text, nullptr);
      // ADD_FAILURE records the miss and lets the loop go on, so one bad row does not hide the
      // rows after it.
      ADD_FAILURE() << c.text << " evaluated";
    } catch (const ConditionError& e) {
      EXPECT_EQ(c.offset, e.offset()) << c.text << ": " << e.message();
    }
  }
}

// Every call met, in the order of the text, with its arguments and where its
// name stands; an abandoned call is listed too, and its function not called.
TEST(ConditionCallSites, AreListedWhereTheyStand) {
  // The dispatcher receives this counter through its user pointer, which lets the lambda below do
  // without a capture.
  int dispatched = 0;
  // The result slot is left alone, so the calls are worth 0. The act call still runs after
  // "fbv(...) &&", because both sides of a logical operator are evaluated.
  const auto count = [](const std::string&, const std::vector<std::string>&, double*, void* user) {
    ++*static_cast<int*>(user);
    return true;
  };
  std::vector<condition::CallSite> calls;
  // The word after rck's argument meets the end of the text: abandoned.
  EvaluateExpression("fbv(\"a\", \"<\", 2) && !act(\"exec\", -1, 0x10) || rck(x", count, &dispatched, &calls);
  // ASSERT rather than EXPECT: the lines below index the vector and must not run when it is
  // shorter.
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("fbv", calls[0].name);
  EXPECT_EQ((std::vector<std::string>{"a", "<", "2"}), calls[0].arguments);
  EXPECT_EQ(0u, calls[0].offset);
  EXPECT_FALSE(calls[0].abandoned);
  // Arguments are the literal texts of the tokens: the sign of -1 is dropped, and a hexadecimal
  // literal arrives as an empty text.
  EXPECT_EQ((std::vector<std::string>{"exec", "1", ""}), calls[1].arguments);
  EXPECT_EQ(21u, calls[1].offset);
  EXPECT_FALSE(calls[1].abandoned);
  EXPECT_EQ("rck", calls[2].name);
  EXPECT_EQ(46u, calls[2].offset);
  EXPECT_TRUE(calls[2].abandoned);
  EXPECT_EQ(2, dispatched) << "the abandoned call reaches no function";
}

// A text handed over as a C string ends at its first zero byte.
TEST(ConditionText, EndsAtTheFirstZeroByte) {
  // The length is passed explicitly, because a std::string built from the bare literal would
  // itself stop at the zero byte and test nothing.
  EXPECT_EQ("true", Outcome(std::string("1\0 garbage", 10)));
  // The literal is split in two because "\01" would be read as a single octal escape, the byte 1,
  // instead of a zero followed by the digit.
  EXPECT_EQ("false", Outcome(std::string("\0" "1", 2)));
  EXPECT_EQ("error: Unexpected token: <end of expression>", Outcome(std::string("1 +\0" "1", 5)));
}

// EvaluateExpression returns the number itself, so this test sees what the true or false of
// EvaluateConditionNarrow hides: "7 && 9" is 1 and not 9, and a comma list is worth its last item.
TEST(ConditionValue, ComparisonsAndLogicGiveExactlyOneOrZero) {
  EXPECT_EQ(1.0, EvaluateExpression("7 && 9", nullptr));
  EXPECT_EQ(1.0, EvaluateExpression("0 || -3", nullptr));
  EXPECT_EQ(0.0, EvaluateExpression("!-3", nullptr));
  EXPECT_EQ(1.0, EvaluateExpression("5 > 2", nullptr));
  EXPECT_EQ(-2.5, EvaluateExpression("-(5 / 2)", nullptr));
  EXPECT_EQ(3.0, EvaluateExpression("1, 2, 3", nullptr));
}

// ---------------------------------------------------------------------------
// Nesting and size

TEST(ConditionNesting, DeepTextRaisesACleanError) {
  // Parentheses, "!" and "-" each open a level and must all meet the same limit. The missing ")"
  // in the first text does not matter, because the depth error comes first.
  const std::string tooDeep = "error: Expression nested too deeply.";
  EXPECT_EQ(tooDeep, Outcome(std::string(100000, '(')));
  EXPECT_EQ(tooDeep, Outcome(std::string(100000, '(') + "1" + std::string(100000, ')')));
  EXPECT_EQ(tooDeep, Outcome(std::string(100000, '!') + "1"));
  EXPECT_EQ(tooDeep, Outcome(std::string(100000, '-') + "1"));
  // One level above the limit, the smallest depth that must be refused; the next test takes the
  // limit itself.
  EXPECT_EQ(tooDeep, Outcome(std::string(condition::kMaxNestingDepth + 1, '(') + "1" +
                             std::string(condition::kMaxNestingDepth + 1, ')')));
}

TEST(ConditionNesting, DepthUpToTheLimitEvaluates) {
  const int depth = condition::kMaxNestingDepth;
  EXPECT_EQ("true", Outcome(std::string(depth, '(') + "1" + std::string(depth, ')')));
  // An odd number of negations turns 0 into 1, so "true" also rests on kMaxNestingDepth being
  // even. Changing the limit to an odd number would need another operand here.
  EXPECT_EQ("true", Outcome(std::string(depth - 1, '!') + "0"));
  // The limit counts open levels, not levels seen: many groups side by side are fine.
  std::string wide = "0";
  // Each round opens two levels and closes them again, so 20000 levels are opened in total but
  // only two at a time. The sum gains 1 per round.
  for (int i = 0; i < 10000; ++i) wide += " + ((1))";
  EXPECT_EQ(10000.0, EvaluateExpression(wide, nullptr));
}

TEST(ConditionSize, MegabyteExpressionsEvaluate) {
  // Long but flat: a chain of additions must not count as nesting. The text starts with one byte
  // and grows by two, so it stops at 1048577 bytes and holds 524288 ones, which is (size - 1) / 2.
  std::string sum = "0";
  while (sum.size() < (1u << 20)) sum += "+1";
  EXPECT_EQ(static_cast<double>((sum.size() - 1) / 2), EvaluateExpression(sum, nullptr));

  // An unclosed string and a single word, a megabyte each. The second message must carry the whole
  // word, so error texts are not cut to a fixed length.
  EXPECT_EQ("error: string error", Outcome("\"" + std::string(1 << 20, 'a')));
  EXPECT_EQ("error: Unexpected token: " + std::string(1 << 20, 'a'), Outcome(std::string(1 << 20, 'a')));
}

// ---------------------------------------------------------------------------
// Function calls and the dispatcher

struct Call {
  std::string name;
  std::vector<std::string> arguments;
  void* user;
};

// What Recorder saw, and the value it gives back. They are globals because Outcome hands no user
// pointer to the dispatcher; ConditionCalls resets both before each test.
std::vector<Call> g_calls;
double g_answer = 0.0;

// Stands in for the real functions: it notes the call and answers g_answer whatever the name is.
bool Recorder(const std::string& name, const std::vector<std::string>& arguments, double* result, void* user) {
  EXPECT_EQ(0.0, *result) << "the result slot starts at 0";
  g_calls.push_back({name, arguments, user});
  *result = g_answer;
  return false;  // ignored: only the slot counts
}

// Base of the tests that look at the calls. Without the reset, calls and answers of an earlier
// test would leak into the next one.
class ConditionCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_answer = 0.0;
  }
  std::string Evaluate(const std::string& text) { return Outcome(text, Recorder); }
};

// An expression holding one call, with the name and the argument texts Recorder must receive for
// it.
struct ArgumentCase {
  std::string text;
  std::string name;
  std::vector<std::string> arguments;
};

// ConditionCalls brings the reset and Evaluate, and WithParamInterface adds only GetParam.
// TestWithParam would bring in ::testing::Test a second time.
class ConditionArguments : public ConditionCalls, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ConditionArguments, ArriveAsLiteralTexts) {
  // With the answer 1 a completed call makes the expression true; an abandoned one would be worth
  // 0 and show as "false".
  g_answer = 1.0;
  EXPECT_EQ("true", Evaluate(GetParam().text));
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ(GetParam().name, g_calls[0].name);
  EXPECT_EQ(GetParam().arguments, g_calls[0].arguments);
  EXPECT_EQ(nullptr, g_calls[0].user);
}

// Operators, signs and an opening parenthesis inside the list are skipped, so "f( < , \"a\", (, 2
// ) " passes just a and 2. Places left blank between commas add no argument, while an explicit ""
// adds an empty one. Commas and parentheses within quotes belong to the text.
INSTANTIATE_TEST_SUITE_P(
    Table, ConditionArguments,
    ::testing::Values(
        ArgumentCase{"fbv(\"%apppath%\\a.dll\", \"<\", \"1.0.0.0\")", "fbv", {"%apppath%\\a.dll", "<", "1.0.0.0"}},
        ArgumentCase{"FBV(\"x\")", "FBV", {"x"}}, ArgumentCase{"f()", "f", {}},
        ArgumentCase{"f(-1)", "f", {"1"}}, ArgumentCase{"f(+1)", "f", {"1"}},
        ArgumentCase{"f(0x10)", "f", {""}}, ArgumentCase{"f(1.50, name_2, \"\")", "f", {"1.50", "name_2", ""}},
        ArgumentCase{"f(1,)", "f", {"1"}}, ArgumentCase{"f(,1)", "f", {"1"}},
        ArgumentCase{"f( < , \"a\", (, 2 ) ", "f", {"a", "2"}},
        ArgumentCase{"f(1 , , 2)", "f", {"1", "2"}},
        ArgumentCase{"f(\"a,b)\")", "f", {"a,b)"}}));

// Recorder returns false, yet "f() == 7" holds. The same truth threshold applies to a call's
// value: 0.00005 is not zero but still counts as false.
TEST_F(ConditionCalls, ValueIsWhatTheDispatcherLeftInTheSlot) {
  g_answer = 7.0;
  EXPECT_EQ("true", Evaluate("f() == 7"));
  g_answer = 0.00005;
  EXPECT_EQ("false", Evaluate("f()"));
}

// In "1 || act(...)" the left side already decides the result, but the call is made all the same.
// A function with an effect therefore cannot be guarded by a logical operator.
TEST_F(ConditionCalls, BothSidesOfLogicRun) {
  g_answer = 1.0;
  EXPECT_EQ("false", Evaluate("act(\"run\") && 0"));
  EXPECT_EQ("true", Evaluate("1 || act(\"run\")"));
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ("act", g_calls[0].name);
}

TEST_F(ConditionCalls, AbandonedCallCallsNothing) {
  g_answer = 1.0;
  EXPECT_EQ("error: Unexpected text at end of expression: \"b\")", Evaluate("f(\"a\" \"b\")"));
  EXPECT_EQ("error: Unexpected text at end of expression: (1))", Evaluate("f(g(1))"));
  // An abandoned call is worth 0 and evaluation goes on from the token that stopped it.
  // f(1 < 2 reads as 0 < 2.
  EXPECT_EQ("true", Evaluate("f(1 < 2"));
  // With the closing parenthesis present, 0 < 2 is evaluated first and the ")" is then left over,
  // which is an error.
  EXPECT_EQ("error: Unexpected text at end of expression: )", Evaluate("f(1 < 2)"));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ConditionCalls, NullDispatcherGivesZero) {
  EXPECT_EQ(0.0, EvaluateExpression("f(1) + 2", nullptr) - 2.0);
}

// Functions run while the expression is being evaluated, so act has already been called when the
// division fails, and nothing takes it back.
TEST_F(ConditionCalls, ErrorAfterACallKeepsTheCallsEffects) {
  g_answer = 1.0;
  EXPECT_EQ("error: Divide by zero", Evaluate("act(\"x\") / 0"));
  EXPECT_EQ(1u, g_calls.size());
}

}  // namespace

namespace {

// Every cut of a few expressions either evaluates or raises the one error
// type. The lexer also reads each cut straight from a buffer of its exact
// size, so that a read past its end is caught by the sanitizers.
TEST(ConditionText, EveryPrefixEvaluatesOrRaisesTheConditionError) {
  const std::string samples[] = {
      "fbv(\"%apppath%\\a.dll\", \"<\", \"1.2.0.0\") && !(0x1F == 31) || -2.5e+3 <= (1, 2) / 4",
      "ick(\"%appconfig%\\c.ini:main:n\", \">=\", 3) != 1e-2 - \"x",
      "0x",
      "1.5e",
  };
  for (const std::string& sample : samples) {
    // The bound is inclusive, so that both the empty text and the complete sample are tried.
    for (std::size_t size = 0; size <= sample.size(); ++size) {
      try {
        EvaluateConditionNarrow(sample.substr(0, size));
      } catch (const ConditionError&) {
      }
      // A std::string keeps a zero byte behind its text, which would hide a read one past the end.
      // This block has no such byte; only the empty cut gets one spare byte, outside the view.
      const std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
      std::copy(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
      // Each cut is read with both values of the flag that Next takes, by a fresh lexer that
      // starts again at the first byte.
      for (bool glue : {false, true}) {
        condition::Lexer lexer(std::string_view(exact.get(), size));
        try {
          // Next comes before the first look at current(), and the loop ends at the end token or
          // with a ConditionError.
          do {
            lexer.Next(glue);
          } while (lexer.current().kind != condition::TokenKind::kEnd);
        } catch (const ConditionError&) {
        }
      }
    }
  }
}

}  // namespace
