// Splitting download URLs and the accepted-domain check.

#include "transfer/url_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/settings.h"

namespace {

// The first two rows name no port, so 80 and 443 must follow from the scheme; the last two show
// that a port written in the URL wins over it. The query stays part of the path.
TEST(SplitUrl, GivesHostPathWithQueryPortAndScheme) {
  struct Case {
    const wchar_t* url;
    const wchar_t* host;
    const wchar_t* path;
    WORD port;
    bool secure;
  };
  const Case cases[] = {
      {L"http://update.orbil.com/orbil/quick.pack?pid=1&ver=2", L"update.orbil.com", L"/orbil/quick.pack?pid=1&ver=2", 80,
       false},
      {L"https://update.orbil.com/orbil/msg.pack", L"update.orbil.com", L"/orbil/msg.pack", 443, true},
      {L"http://127.0.0.1:8081/a/b", L"127.0.0.1", L"/a/b", 8081, false},
      {L"https://h.orbil.net:9443/", L"h.orbil.net", L"/", 9443, true},
  };
  for (const Case& c : cases) {
    const transfer::UrlParts parts = transfer::SplitUrl(c.url);
    // A URL that does not split ends the whole test here, before its parts are compared. The
    // message narrows the text character by character, which is enough for these ASCII URLs.
    ASSERT_TRUE(parts.valid) << std::string(c.url, c.url + wcslen(c.url));
    EXPECT_EQ(c.host, parts.host);
    EXPECT_EQ(c.path, parts.path);
    EXPECT_EQ(c.port, parts.port);
    EXPECT_EQ(c.secure, parts.secure);
    EXPECT_EQ(c.url, parts.url);
  }
}

TEST(SplitUrl, RefusesWhatDoesNotSplitOrDoesNotFit) {
  // The host comes to 271 characters (261 and the 10 of ".orbil.com"), and the path below to 301
  // with its slash.
  const std::wstring longHost = L"http://" + std::wstring(261, L'a') + L".orbil.com/f";
  const std::wstring longPath = L"http://a.orbil.com/" + std::wstring(300, L'p');
  const std::wstring justFits = L"http://a.orbil.com/" + std::wstring(259, L'p');  // 260 with the slash
  EXPECT_FALSE(transfer::SplitUrl(nullptr).valid);
  EXPECT_FALSE(transfer::SplitUrl(L"no scheme at all").valid);
  EXPECT_FALSE(transfer::SplitUrl(longHost.c_str()).valid);
  EXPECT_FALSE(transfer::SplitUrl(longPath.c_str()).valid);
  const transfer::UrlParts fits = transfer::SplitUrl(justFits.c_str());
  ASSERT_TRUE(fits.valid);
  EXPECT_EQ(260u, fits.path.size());
}

TEST(SplitAcceptedUrl, ChecksTheHostAgainstTheAcceptedDomains) {
  settings::Values values;
  values.acceptedDomains = {L".first.test", L".second.test"};
  settings::OverrideForTest(&values);
  // The match is with the second entry, so the search must go past the first.
  EXPECT_TRUE(transfer::SplitAcceptedUrl(L"http://a.second.test/f").valid);
  // An entry begins with a dot, so the bare domain "second.test" does not end in ".second.test"
  // and is refused.
  EXPECT_FALSE(transfer::SplitAcceptedUrl(L"http://second.test/f").valid);
  EXPECT_FALSE(transfer::SplitAcceptedUrl(L"http://a.third.test/f").valid);
  // The override outlasts a test unless it is taken back. The checks above are EXPECTs, which go
  // on after a failure, so this line is still reached.
  settings::OverrideForTest(nullptr);
  EXPECT_FALSE(transfer::SplitAcceptedUrl(L"http://a.second.test/f").valid);
}

// The machine's policy adds suffixes for every request; the built-in ones
// stay, and an empty list takes the addition back.
TEST(SplitAcceptedUrl, APolicysSuffixesAreAddedToTheBuiltInOnes) {
  settings::Values values;
  values.acceptedDomains = {L".first.test"};
  settings::OverrideForTest(&values);
  transfer::SetPolicyAcceptedDomains({L".mirror.test"});
  // The order counts in this comparison: the settings' own suffixes come first, then the policy's.
  EXPECT_EQ((std::vector<std::wstring>{L".first.test", L".mirror.test"}), transfer::AcceptedDomainsInForce());
  EXPECT_TRUE(transfer::SplitAcceptedUrl(L"http://files.mirror.test/f").valid);
  EXPECT_TRUE(transfer::SplitAcceptedUrl(L"http://a.first.test/f").valid);
  EXPECT_FALSE(transfer::SplitAcceptedUrl(L"http://mirror.test/f").valid);

  // The empty list also keeps the policy's suffix from reaching later tests.
  transfer::SetPolicyAcceptedDomains({});
  EXPECT_FALSE(transfer::SplitAcceptedUrl(L"http://files.mirror.test/f").valid);
  EXPECT_TRUE(transfer::SplitAcceptedUrl(L"http://a.first.test/f").valid);
  settings::OverrideForTest(nullptr);
}

}  // namespace
