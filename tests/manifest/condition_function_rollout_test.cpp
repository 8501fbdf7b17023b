// rollout(PERCENT, "SALT") in the condition language: inside exactly when
// the machine's bucket lies below PERCENT hundredths, refused (0) for
// arguments it does not take, outside without a machine number, and what a
// watched walk is told.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/ascii.h"
#include "manifest/condition_functions.h"
#include "manifest/evaluate_condition.h"
#include "manifest/rollout_bucket.h"
#include "manifest/walk_observer.h"
#include "product/machine_number.h"

namespace {

// The process's machine number for one test, through the seam.
class ScopedMachineNumber {
 public:
  explicit ScopedMachineNumber(const machine_number::Number* number) { machine_number::SetForTest(number); }
  ~ScopedMachineNumber() { machine_number::ForgetForTest(); }
  ScopedMachineNumber(const ScopedMachineNumber&) = delete;
  ScopedMachineNumber& operator=(const ScopedMachineNumber&) = delete;
};

// Bytes 00 to 0f: bucket 4874 for "r42" (rollout_bucket_test.cpp).
machine_number::Number CountingNumber() {
  machine_number::Number number;
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(i);
  return number;
}

TEST(RolloutFunction, TakesTheMachinesBelowThePercent) {
  const machine_number::Number number = CountingNumber();
  const ScopedMachineNumber machine(&number);
  struct Case {
    const wchar_t* expression;
    bool holds;
  };
  const Case cases[] = {
      {L"rollout(48.75, \"r42\")", true},   // bucket 4874 < 4875
      {L"rollout(48.74, \"r42\")", false},  // 4874 is not below 4874
      {L"rollout(100, \"r42\")", true},
      {L"rollout(0, \"r42\")", false},
      {L"ROLLOUT(\"48.75\", \"r42\")", true},  // a string argument reads the same
      {L"rollout(48.75, \"R42\")", false},     // the salt is bytes: another case is another salt
      {L"!rollout(48.74, \"r42\") && rollout(48.75, \"r42\")", true},
      // Refused, so 0: wrong counts, a percent it does not read.
      {L"rollout(100)", false},
      {L"rollout(100, \"r42\", \"x\")", false},
      {L"rollout(\"all\", \"r42\")", false},
      {L"rollout(100.5, \"r42\")", false},
      {L"rollout(1e2, \"r42\")", false},
      {L"rollout(0x64, \"r42\")", false},  // a hexadecimal literal arrives as an empty text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.holds, condition::EvaluateCondition(c.expression))
        << ::testing::PrintToString(std::wstring(c.expression));
  }
}

TEST(RolloutFunction, WithoutAMachineNumberEveryRolloutIsOutside) {
  const ScopedMachineNumber none(nullptr);
  EXPECT_FALSE(condition::EvaluateCondition(L"rollout(100, \"r42\")"));
  EXPECT_TRUE(condition::EvaluateCondition(L"!rollout(100, \"r42\")"));
}

// What an older component does with a staged file: it has no such function,
// so the call gives 0, and the guarded checks the release tool writes are
// false however the rest of the check comes out.
bool OlderDispatcher(const std::string& name, const std::vector<std::string>& arguments, double* result,
                     void* user) {
  if (ascii::EqualsNoCase(name, std::string("rollout"))) return false;
  return condition::DispatchConditionFunction(name, arguments, result, user);
}

TEST(RolloutFunction, AComponentWithoutItTakesNoStagedFile) {
  const machine_number::Number number = CountingNumber();
  const ScopedMachineNumber machine(&number);
  for (const char* guarded :
       {"rollout(100, \"r42\")", "(fbv(\"%apppath%\\no such.exe\", \"<\", \"1.0.0.0\")) && rollout(100, \"r42\")"}) {
    EXPECT_TRUE(condition::EvaluateConditionNarrow(guarded, condition::DispatchConditionFunction)) << guarded;
    EXPECT_FALSE(condition::EvaluateConditionNarrow(guarded, OlderDispatcher)) << guarded;
  }
}

class RolloutRecorder : public manifest::WalkObserver {
 public:
  void OnRollout(const manifest::RolloutReport& report) override { reports.push_back(report); }
  std::vector<manifest::RolloutReport> reports;
};

TEST(RolloutFunction, AWatchedWalkIsToldTheBucket) {
  const machine_number::Number number = CountingNumber();
  RolloutRecorder recorder;
  {
    const ScopedMachineNumber machine(&number);
    const manifest::ScopedWalkObserver watch(recorder);
    EXPECT_FALSE(condition::EvaluateCondition(L"rollout(10, \"r42\")"));
    EXPECT_TRUE(condition::EvaluateCondition(L"rollout(50, \"r42\")"));
  }
  {
    const ScopedMachineNumber none(nullptr);
    const manifest::ScopedWalkObserver watch(recorder);
    EXPECT_FALSE(condition::EvaluateCondition(L"rollout(50, \"r42\")"));
  }
  ASSERT_EQ(3u, recorder.reports.size());
  const auto fields = [](const manifest::RolloutReport& r) {
    return std::to_wstring(r.hundredths) + L" " + r.salt + L" " + (r.numbered ? L"numbered " : L"unnumbered ") +
           std::to_wstring(r.bucket) + (r.inside ? L" inside" : L" outside");
  };
  EXPECT_EQ(L"1000 r42 numbered 4874 outside", fields(recorder.reports[0]));
  EXPECT_EQ(L"5000 r42 numbered 4874 inside", fields(recorder.reports[1]));
  EXPECT_EQ(L"5000 r42 unnumbered 0 outside", fields(recorder.reports[2]));
}

}  // namespace
