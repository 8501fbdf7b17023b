// What a policy value must look like to be followed. Pure: built natively
// as well.

#include "product/policy_values.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text_bytes.h"

namespace {

using testsupport::Visible;

TEST(PolicyBaseUrl, AnHttpOrHttpsUrlWithAPlainServerAndAPlainPath) {
  struct Case {
    const wchar_t* text;
    const wchar_t* url;  // null: refused
  };
  const Case cases[] = {
      {L"https://mirror.corp.example", L"https://mirror.corp.example"},
      {L"http://mirror.corp.example:8080", L"http://mirror.corp.example:8080"},
      {L"  HTTPS://Mirror.Corp.Example/  ", L"HTTPS://Mirror.Corp.Example"},
      {L"https://mirror.corp.example/orbil-mirror/v1/", L"https://mirror.corp.example/orbil-mirror/v1"},
      {L"http://10.1.2.3", L"http://10.1.2.3"},
      {L"ftp://mirror.corp.example", nullptr},
      {L"mirror.corp.example", nullptr},
      {L"https://", nullptr},
      {L"https://user:secret@mirror.corp.example", nullptr},
      {L"https://mirror corp.example", nullptr},
      {L"https://mirror.corp.example:0", nullptr},
      {L"https://mirror.corp.example:http", nullptr},
      {L"https://mirror.corp.example\r\nHost: evil.example", nullptr},
      {L"https://mirror.corp.example/a b", nullptr},
      {L"https://mirror.corp.example/../x", nullptr},
      {L"https://mirror.corp.example/a//b", nullptr},
      {L"https://mirror.corp.example/x?y=1", nullptr},
      {L"https://mirror.corp.example?y=1", nullptr},
      {L"https://mirror.corp.example/%2e%2e", nullptr},
      {L"https://mirror.corp.example#top", nullptr},
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    std::wstring url, reason;
    ASSERT_EQ(c.url != nullptr, policy::CheckBaseUrl(c.text, &url, &reason)) << Visible(c.text);
    if (c.url != nullptr) {
      EXPECT_EQ(c.url, url) << Visible(c.text);
    } else {
      EXPECT_FALSE(reason.empty()) << Visible(c.text);
    }
  }
}

TEST(PolicyDomainSuffixes, EachSuffixNeedsItsDotAndADomainBelowTheTopLevel) {
  const policy::SuffixList list = policy::CheckDomainSuffixes(
      L" .corp.example ;;.Mirror-1.Example.NET;corp.example;.com;.;.a..b;.10.0.0.1;.x.1;.bad_name.example; ");
  EXPECT_EQ((std::vector<std::wstring>{L".corp.example", L".Mirror-1.Example.NET"}), list.accepted);
  ASSERT_EQ(7u, list.refused.size());
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"corp.example", L"no leading dot"},
      {L".com", L"a top-level domain alone"},
      {L".", L"not a plain domain name"},
      {L".a..b", L"not a plain domain name"},
      {L".10.0.0.1", L"ends in a number"},
      {L".x.1", L"ends in a number"},
      {L".bad_name.example", L"not a plain domain name"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].first, list.refused[i].first);
    EXPECT_EQ(0u, list.refused[i].second.find(expected[i].second)) << Visible(list.refused[i].second);
  }
  EXPECT_TRUE(policy::CheckDomainSuffixes(L"").accepted.empty());
  EXPECT_TRUE(policy::CheckDomainSuffixes(L" ; ").refused.empty());
}

TEST(PolicyHourWindow, TwoDifferentHoursOfTheDay) {
  struct Case {
    const wchar_t* text;
    bool taken;
    unsigned start, end;
  };
  const Case cases[] = {
      {L"19-7", true, 19, 7},   {L"8-17", true, 8, 17},   {L" 07 - 19 ", true, 7, 19}, {L"0-23", true, 0, 23},
      {L"23-0", true, 23, 0},   {L"8-8", false, 0, 0},    {L"0-24", false, 0, 0},      {L"19", false, 0, 0},
      {L"19-7-9", false, 0, 0}, {L"-7", false, 0, 0},     {L"19-", false, 0, 0},       {L"19:00-7:00", false, 0, 0},
      {L"+1-5", false, 0, 0},   {L"001-5", false, 0, 0},  {L"a-b", false, 0, 0},       {L"", false, 0, 0},
  };
  for (const Case& c : cases) {
    policy::HourWindow window;
    std::wstring reason;
    ASSERT_EQ(c.taken, policy::CheckHourWindow(c.text, &window, &reason)) << Visible(c.text);
    if (c.taken) {
      EXPECT_EQ(c.start, window.start) << Visible(c.text);
      EXPECT_EQ(c.end, window.end) << Visible(c.text);
    } else {
      EXPECT_FALSE(reason.empty());
    }
  }
  std::wstring reason;
  policy::HourWindow window;
  EXPECT_FALSE(policy::CheckHourWindow(L"8-8", &window, &reason));
  EXPECT_NE(std::wstring::npos, reason.find(L"same hour")) << Visible(reason);
}

TEST(PolicyHourWindow, ContainsFromItsStartUpToItsEndAcrossMidnight) {
  const policy::HourWindow night{19, 7};
  const policy::HourWindow day{8, 17};
  for (unsigned hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(hour >= 19 || hour < 7, night.Contains(hour)) << hour;
    EXPECT_EQ(hour >= 8 && hour < 17, day.Contains(hour)) << hour;
  }
  EXPECT_EQ(L"19-7", night.Text());
}

TEST(PolicyNumbers, TheRangeOfEachNumber) {
  std::wstring reason;
  EXPECT_TRUE(policy::CheckScheduledUpdates(0, &reason));
  EXPECT_TRUE(policy::CheckScheduledUpdates(1, &reason));
  EXPECT_FALSE(policy::CheckScheduledUpdates(2, &reason));
  EXPECT_FALSE(policy::CheckQuickCheckMinutes(59, &reason));
  EXPECT_FALSE(policy::CheckQuickCheckMinutes(0, &reason));
  EXPECT_TRUE(policy::CheckQuickCheckMinutes(60, &reason));
  EXPECT_TRUE(policy::CheckQuickCheckMinutes(0xFFFFFFFFu, &reason));
  EXPECT_TRUE(policy::CheckRolloutRing(0, &reason));
  EXPECT_TRUE(policy::CheckRolloutRing(100, &reason));
  EXPECT_FALSE(policy::CheckRolloutRing(101, &reason));
}

}  // namespace
