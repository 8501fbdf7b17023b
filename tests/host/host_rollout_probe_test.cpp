// How eval finds a machine's bucket with nothing but EvaluateCondition: the
// calls it recognises in an expression, and the search over thresholds,
// against a utility that answers rollout() for a known bucket.

#include "host/rollout_probe.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Answers rollout(P, "SALT") as the component would for one bucket; every
// other expression, and another salt, is false. Counts the questions.
class BucketUtility : public IUpdUtility {
 public:
  BucketUtility(std::uint32_t bucket, std::wstring salt) : bucket_(bucket), salt_(std::move(salt)) {}
  HRESULT __stdcall QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG __stdcall AddRef() override { return 1; }
  ULONG __stdcall Release() override { return 1; }
  HRESULT __stdcall UtilityDownload(const wchar_t*, const wchar_t*, DWORD, const wchar_t*,
                                    IOrbilDownloadCallback*) override {
    return E_NOTIMPL;
  }
  int __stdcall EvaluateCondition(const wchar_t* expression) override {
    ++questions;
    // rollout(WHOLE.FRACTION, "SALT"), as the probe writes its questions.
    const std::wstring text = expression;
    const std::wstring tail = L", \"" + salt_ + L"\")";
    if (text.compare(0, 8, L"rollout(") != 0 || text.size() < 8 + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
      return 0;
    }
    const std::wstring percent = text.substr(8, text.size() - 8 - tail.size());
    const std::size_t dot = percent.find(L'.');
    if (dot == std::wstring::npos || percent.size() - dot != 3) return 0;
    const unsigned long hundredths = std::wcstoul(percent.substr(0, dot).c_str(), nullptr, 10) * 100 +
                                     std::wcstoul(percent.substr(dot + 1).c_str(), nullptr, 10);
    return bucket_ < hundredths ? 1 : 0;
  }
  int questions = 0;

 private:
  std::uint32_t bucket_;
  std::wstring salt_;
};

TEST(HostRolloutProbe, FindsTheExactBucketInFewQuestions) {
  for (const std::uint32_t bucket : {0u, 1u, 99u, 4213u, 9998u, 9999u}) {
    BucketUtility utility(bucket, L"r42");
    std::uint32_t found = 12345;
    ASSERT_TRUE(host::BucketOf(utility, L"r42", &found)) << bucket;
    EXPECT_EQ(bucket, found);
    EXPECT_LE(utility.questions, 15) << bucket;
  }
  // Outside even at 100%: the machine has no number to go by.
  BucketUtility other(10, L"r42");
  std::uint32_t found = 0;
  EXPECT_FALSE(host::BucketOf(other, L"another salt", &found));
}

TEST(HostRolloutProbe, RecognisesTheCallsAsWritten) {
  struct Case {
    const wchar_t* expression;
    std::vector<std::wstring> found;  // percent and salt of each call
  };
  const std::vector<Case> cases = {
      {L"rollout(10, \"r42\")", {L"10", L"r42"}},
      {L"(fbv(\"x\", \"<\", \"1\")) && ROLLOUT ( \"12.5\" , \"wave-1\" )", {L"12.5", L"wave-1"}},
      {L"rollout(1,\"a\") || rollout(2, \"b\")", {L"1", L"a", L"2", L"b"}},
      {L"xrollout(1, \"a\")", {}},
      {L"rollout(1)", {}},
      {L"rollout(1, \"a\"", {}},
      {L"rollout(1, a)", {}},
      {L"rollout", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> found;
    for (const host::RolloutCallText& call : host::RolloutCallsOf(c.expression)) {
      found.push_back(call.percent);
      found.push_back(call.salt);
    }
    EXPECT_EQ(c.found, found) << ::testing::PrintToString(std::wstring(c.expression));
  }
}

}  // namespace
