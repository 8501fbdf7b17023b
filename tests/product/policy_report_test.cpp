// What the printouts say of the machine's policies, from values: the parts
// that depend on the moment (the replacement hours now) and on the machine
// (a partner's own URLs, a mirror outside the accepted domains).

#include "product/policy_report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_bytes.h"

namespace {

using policy::MachinePolicies;

SYSTEMTIME LocalTime(WORD hour, WORD minute) {
  SYSTEMTIME time = {2024, 5, 2, 14, hour, minute, 0, 0};
  return time;
}

std::wstring EffectOf(const MachinePolicies& policies, const SYSTEMTIME& now = LocalTime(12, 0)) {
  const std::vector<policy::ReportEntry> entries = policy::DescribePolicies(policies, now);
  return entries.size() == 1 ? entries[0].effect : L"(" + std::to_wstring(entries.size()) + L" entries)";
}

bool Ends(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(PolicyReport, TheHoursSayWhatASetWouldDoNow) {
  MachinePolicies policies;
  policies.programReplaceHours = policy::HourWindow{19, 7};
  EXPECT_TRUE(Ends(EffectOf(policies, LocalTime(18, 59)), L"now, at 18:59, a set would wait for the restart"));
  EXPECT_TRUE(Ends(EffectOf(policies, LocalTime(6, 5)), L"now, at 6:05, a set would be replaced at once"));
}

TEST(PolicyReport, TheRingInWords) {
  MachinePolicies policies;
  policies.rolloutRing = 30;
  EXPECT_EQ(L"this machine counts as inside every rollout of at least 30%, and outside the others, whatever its own "
            L"bucket",
            EffectOf(policies));
}

TEST(PolicyReport, APartnersOwnUrlStillWinsAndIsSaid) {
  MachinePolicies policies;
  policies.updateBaseUrl = L"https://mirror.orbil.com";
  {
    testsupport::TempFolder empty;
    testsupport::ScopedPartnerFolder noPartner(empty.path());
    EXPECT_EQ(std::wstring::npos, EffectOf(policies).find(L"partner"));
  }
  testsupport::PartnerDouble partner;
  ASSERT_TRUE(partner.IsLoaded());
  partner.SetAnswer(27, L"http://partner.example/quick.pack");
  partner.SetAnswer(26, L"http://partner.example/slow.pack");
  EXPECT_TRUE(Ends(EffectOf(policies), L"; the partner library's own URL still wins for the quick and slow checks"))
      << testsupport::Visible(EffectOf(policies));
}

TEST(PolicyReport, NoneSetIsOneLine) {
  EXPECT_EQ((std::vector<std::wstring>{L"policies in force on this machine: none"}), policy::ReportLines({}));
  MachinePolicies policies;
  policies.scheduledUpdates = true;
  EXPECT_EQ((std::vector<std::wstring>{L"policies in force on this machine:",
                                       L"  ScheduledUpdates = 1: the scheduled checks run as built"}),
            policy::ReportLines(policy::DescribePolicies(policies, LocalTime(12, 0))));
}

}  // namespace
