// The one reader of the machine's policies, through the real registry key
// that Group Policy writes: every value well-formed, each kind of wrong one
// ignored with its log line, and the log kept free of repeats.

#include "product/machine_policies.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "tests/support/log_lines.h"
#include "tests/support/machine_policy_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using policy::MachinePolicies;

class MachinePoliciesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    policy::ForgetLoggedPoliciesForTest();
    GetLog()->Configure(folder_.Child(L"update.log"), true);
  }
  void TearDown() override {
    GetLog()->Configure(L"", false);
    policy::ForgetLoggedPoliciesForTest();
  }

  std::vector<std::string> Logged() const { return testsupport::ReadLogMessages(folder_.Child(L"update.log")); }

  testsupport::TempFolder folder_;
  testsupport::MachinePolicyFixture policies_;
};

TEST_F(MachinePoliciesTest, NothingSetChangesNothing) {
  const MachinePolicies read = policy::ReadMachinePolicies();
  EXPECT_FALSE(read.Any());
  EXPECT_FALSE(read.ScheduledChecksOff());
  EXPECT_TRUE(Logged().empty());
}

TEST_F(MachinePoliciesTest, EveryValueWellFormed) {
  policies_.Set(policy::kUpdateBaseUrl, L"https://mirror.corp.example/orbil/");
  policies_.Set(policy::kAcceptedDomains, L".corp.example; .mirror.test");
  policies_.Set(policy::kScheduledUpdates, 0);
  policies_.Set(policy::kQuickCheckMinutes, 240);
  policies_.Set(policy::kRolloutRing, 100);
  policies_.Set(policy::kProgramReplaceHours, L"19-7");

  const MachinePolicies read = policy::ReadMachinePolicies();
  EXPECT_EQ(L"https://mirror.corp.example/orbil", read.updateBaseUrl.value_or(L"(none)"));
  EXPECT_EQ((std::vector<std::wstring>{L".corp.example", L".mirror.test"}), read.acceptedDomains);
  EXPECT_TRUE(read.ScheduledChecksOff());
  EXPECT_EQ(240u, read.quickCheckMinutes.value_or(0));
  EXPECT_EQ(100u, read.rolloutRing.value_or(0));
  ASSERT_TRUE(read.programReplaceHours.has_value());
  EXPECT_EQ(L"19-7", read.programReplaceHours->Text());
  EXPECT_TRUE(read.ignored.empty());
  EXPECT_TRUE(Logged().empty());

  policies_.Set(policy::kScheduledUpdates, 1);
  EXPECT_FALSE(policy::ReadMachinePolicies().ScheduledChecksOff());
}

// A value of the wrong type or out of range leaves its setting as built and
// is named in one log line.
struct IgnoredCase {
  const char* name;
  policy::PolicyValue value;
  DWORD type;
  std::string data;  // the value's bytes
  const char* logLine;
};

std::string Sz(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}
std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

class MachinePoliciesIgnoredTest : public MachinePoliciesTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(MachinePoliciesIgnoredTest, IsIgnoredWithOneLogLine) {
  const IgnoredCase& c = GetParam();
  policies_.SetRaw(policy::NameOf(c.value), c.type, c.data);
  const MachinePolicies read = policy::ReadMachinePolicies();

  EXPECT_FALSE(read.updateBaseUrl);
  EXPECT_TRUE(read.acceptedDomains.empty());
  EXPECT_FALSE(read.scheduledUpdates);
  EXPECT_FALSE(read.quickCheckMinutes);
  EXPECT_FALSE(read.rolloutRing);
  EXPECT_FALSE(read.programReplaceHours);
  ASSERT_EQ(1u, read.ignored.size());
  EXPECT_EQ(c.value, read.ignored[0].value);
  EXPECT_EQ((std::vector<std::string>{c.logLine}), Logged());
}

INSTANTIATE_TEST_SUITE_P(
    Values, MachinePoliciesIgnoredTest,
    ::testing::Values(
        IgnoredCase{"BaseUrlNotHttp", policy::kUpdateBaseUrl, REG_SZ, Sz(L"ftp://mirror.corp.example"),
                    "ReadMachinePolicies: UpdateBaseUrl = \"ftp://mirror.corp.example\" ignored: not an http or "
                    "https URL"},
        IgnoredCase{"BaseUrlExpandable", policy::kUpdateBaseUrl, REG_EXPAND_SZ, Sz(L"https://%MIRROR%"),
                    "ReadMachinePolicies: UpdateBaseUrl = REG_EXPAND_SZ \"https://%MIRROR%\" ignored: not a REG_SZ "
                    "value"},
        IgnoredCase{"DomainsAsNumber", policy::kAcceptedDomains, REG_DWORD, Dword(7),
                    "ReadMachinePolicies: AcceptedDomains = REG_DWORD 7 ignored: not a REG_SZ value"},
        IgnoredCase{"DomainWithoutItsDot", policy::kAcceptedDomains, REG_SZ, Sz(L"corp.example"),
                    "ReadMachinePolicies: AcceptedDomains suffix \"corp.example\" refused: no leading dot: it would "
                    "accept every host that merely ends in those letters"},
        IgnoredCase{"TopLevelDomain", policy::kAcceptedDomains, REG_SZ, Sz(L".com"),
                    "ReadMachinePolicies: AcceptedDomains suffix \".com\" refused: a top-level domain alone: it "
                    "would accept every host under it"},
        IgnoredCase{"ScheduledAsText", policy::kScheduledUpdates, REG_SZ, Sz(L"0"),
                    "ReadMachinePolicies: ScheduledUpdates = REG_SZ \"0\" ignored: not a REG_DWORD value"},
        IgnoredCase{"ScheduledTwo", policy::kScheduledUpdates, REG_DWORD, Dword(2),
                    "ReadMachinePolicies: ScheduledUpdates = 2 ignored: neither 0 nor 1"},
        IgnoredCase{"QuickTooOften", policy::kQuickCheckMinutes, REG_DWORD, Dword(30),
                    "ReadMachinePolicies: QuickCheckMinutes = 30 ignored: below the least period of 60 minutes"},
        IgnoredCase{"QuickAsBinary", policy::kQuickCheckMinutes, REG_BINARY, std::string("\x78\x00", 2),
                    "ReadMachinePolicies: QuickCheckMinutes = REG_BINARY ignored: not a REG_DWORD value"},
        IgnoredCase{"QuickShortDword", policy::kQuickCheckMinutes, REG_DWORD, std::string("\x78\x00", 2),
                    "ReadMachinePolicies: QuickCheckMinutes = REG_DWORD of 2 bytes ignored: not a REG_DWORD value"},
        IgnoredCase{"RingAbove100", policy::kRolloutRing, REG_DWORD, Dword(101),
                    "ReadMachinePolicies: RolloutRing = 101 ignored: above 100"},
        IgnoredCase{"RingAsQword", policy::kRolloutRing, REG_QWORD, Dword(5) + Dword(0),
                    "ReadMachinePolicies: RolloutRing = REG_QWORD ignored: not a REG_DWORD value"},
        IgnoredCase{"HoursEmpty", policy::kProgramReplaceHours, REG_SZ, Sz(L"8-8"),
                    "ReadMachinePolicies: ProgramReplaceHours = \"8-8\" ignored: it begins and ends at the same "
                    "hour: leave it unset to allow every hour"},
        IgnoredCase{"HoursWithMinutes", policy::kProgramReplaceHours, REG_SZ, Sz(L"19:00-7:00"),
                    "ReadMachinePolicies: ProgramReplaceHours = \"19:00-7:00\" ignored: not two hours from 0 to 23 "
                    "joined by \"-\", such as 19-7"}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

TEST_F(MachinePoliciesTest, ARefusedSuffixLeavesTheRestOfItsList) {
  policies_.Set(policy::kAcceptedDomains, L".com;.corp.example");
  const MachinePolicies read = policy::ReadMachinePolicies();
  EXPECT_EQ((std::vector<std::wstring>{L".corp.example"}), read.acceptedDomains);
  ASSERT_EQ(1u, read.ignored.size());
  EXPECT_TRUE(read.ignored[0].oneSuffix);
  EXPECT_EQ(L".com", read.ignored[0].shown);
}

// The policies are read as every check starts: a value that stays wrong is
// logged once, and again only once it has changed.
TEST_F(MachinePoliciesTest, AWrongValueIsLoggedOnceUntilItChanges) {
  policies_.Set(policy::kQuickCheckMinutes, 30);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(1u, policy::ReadMachinePolicies().ignored.size());
  policies_.Set(policy::kQuickCheckMinutes, 20);
  policy::ReadMachinePolicies();
  policies_.Set(policy::kQuickCheckMinutes, 120);
  EXPECT_TRUE(policy::ReadMachinePolicies().ignored.empty());
  policies_.Set(policy::kQuickCheckMinutes, 30);
  policy::ReadMachinePolicies();
  EXPECT_EQ((std::vector<std::string>{
                "ReadMachinePolicies: QuickCheckMinutes = 30 ignored: below the least period of 60 minutes",
                "ReadMachinePolicies: QuickCheckMinutes = 20 ignored: below the least period of 60 minutes",
                "ReadMachinePolicies: QuickCheckMinutes = 30 ignored: below the least period of 60 minutes"}),
            Logged());
}

TEST(RolloutRing, ARingDecidesAgainstTheReleasesPercentWithoutItTheBucket) {
  MachinePolicies policies;
  EXPECT_FALSE(policy::RolloutRingDecides(policies, 1000).has_value());
  struct Case {
    std::uint32_t ring, hundredths;
    bool inside;
  };
  const Case cases[] = {
      {0, 1000, true},     {0, 1, true},        {100, 1000, false}, {100, 9999, false}, {100, 10000, true},
      {30, 1000, false},   {10, 1000, true},    {10, 999, false},   {10, 1001, true},
  };
  for (const Case& c : cases) {
    policies.rolloutRing = c.ring;
    EXPECT_EQ(c.inside, policy::RolloutRingDecides(policies, c.hundredths).value_or(!c.inside))
        << "ring " << c.ring << ", release at " << c.hundredths << " hundredths of a percent";
  }
}

}  // namespace
