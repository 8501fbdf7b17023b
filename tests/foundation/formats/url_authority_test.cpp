// How a download URL must write its server. Pure: built natively as well.

#include "foundation/formats/url_authority.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text_bytes.h"

namespace {

using url_authority::WrittenServer;

TEST(PlainDnsName, OnlyLettersDigitsAndInnerHyphensInNonEmptyLabels) {
  struct Case {
    const wchar_t* host;
    bool plain;
  };
  // Labels made of digits count as plain, so a dotted IPv4 address passes, and so does a single
  // label. A leading, trailing or doubled dot is refused because it leaves an empty label.
  // Characters outside ASCII are refused even when they look like a slash, as U+FF0F does.
  const Case cases[] = {
      {L"update.orbil.com", true},
      {L"A-1.b2.ORBIL.com", true},
      {L"127.0.0.1", true},
      {L"x", true},
      {L"", false},
      {L".orbil.com", false},
      {L"a.orbil.com.", false},
      {L"a..orbil.com", false},
      {L"-a.orbil.com", false},
      {L"a-.orbil.com", false},
      {L"a.-.com", false},
      {L"a_b.orbil.com", false},
      {L"a b.orbil.com", false},
      {L"a\\b.orbil.com", false},
      {L"a%2F.orbil.com", false},
      {L"a\xFF0F.orbil.com", false},
      {L"\x00E9.orbil.com", false},
      {L"a\r\n.orbil.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plain, url_authority::IsPlainDnsName(c.host)) << testsupport::Visible(c.host);
  }
  // The length is given because a plain literal would end at the zero character and the host would
  // be just "a". The 13 characters run to the end of "com".
  EXPECT_FALSE(url_authority::IsPlainDnsName(std::wstring(L"a\0b.orbil.com", 13)));
}

TEST(WrittenServer, HostAndPortAsWrittenBeforeThePath) {
  struct Case {
    const wchar_t* url;
    bool plain;
    const wchar_t* host;
    uint16_t port;
  };
  const Case cases[] = {
      {L"http://update.orbil.com/orbil/quick.pack", true, L"update.orbil.com", 0},
      {L"https://Update.Orbil.com:8443/x", true, L"Update.Orbil.com", 8443},
      {L"http://a.orbil.com", true, L"a.orbil.com", 0},
      {L"http://a.orbil.com?x=1", true, L"a.orbil.com", 0},
      {L"http://a.orbil.com#top", true, L"a.orbil.com", 0},
      {L"http://a.orbil.com:1/", true, L"a.orbil.com", 1},
      {L"http://a.orbil.com:65535/", true, L"a.orbil.com", 65535},
      {L"http://a.orbil.com:065535/", false, L"", 0},  // six digits
      {L"http://a.orbil.com:65536/", false, L"", 0},
      {L"http://a.orbil.com:0/", false, L"", 0},
      {L"http://a.orbil.com:/", false, L"", 0},
      {L"http://a.orbil.com:8o/", false, L"", 0},
      {L"http://a.orbil.com:80:80/", false, L"", 0},
      {L"http://user@a.orbil.com/", false, L"", 0},
      {L"http://a.orbil.com@evil.com/", false, L"", 0},
      {L"http://[::1]/", false, L"", 0},
      {L"http:/a.orbil.com/", false, L"", 0},
      {L"a.orbil.com/f", false, L"", 0},
      {L" http://a.orbil.com/", false, L"", 0},
      {L"1http://a.orbil.com/", false, L"", 0},
      {L"http://a.orbil.com/f\r\nX: y", false, L"", 0},  // a control character anywhere
      {L"http://a.orbil.com/f\x7F", false, L"", 0},
      {L"", false, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::Visible(c.url));
    WrittenServer server;
    // A refused URL must leave the host as it was, which this marker shows. The port is expected
    // to read 0 in the refused cases.
    server.host = L"untouched";
    ASSERT_EQ(c.plain, url_authority::ReadWrittenServer(c.url, &server));
    EXPECT_EQ(c.plain ? std::wstring(c.host) : L"untouched", server.host);
    EXPECT_EQ(c.port, server.port);
  }
}

using url_authority::HostHasAcceptedSuffix;

// The suffixes begin with a dot, and letter case is ignored. "update.orbil.com" has 16 characters
// and ends with the 10 of ".orbil.com", leaving "update" in front; ".orbil.com" alone leaves
// nothing and is refused. A suffix in the middle, as in "orbil.com.evil.net", does not count.
TEST(HostSuffix, MatchesOnlyAStrictlyLongerHostEndingWithASuffix) {
  const std::vector<std::wstring> suffixes = {L".orbil.com", L".orbil.net", L".orbilcdn.com", L".orbil-update.com"};
  struct Case {
    const wchar_t* host;
    bool accepted;
  };
  const Case cases[] = {
      {L"update.orbil.com", true},
      {L"UPDATE.Orbil.COM", true},
      {L"a.b.orbilcdn.com", true},
      {L"x.orbil-update.com", true},
      {L"dl.orbil.net", true},
      {L"orbil.com", false},         // the domain itself, no label before the dot
      {L".orbil.com", false},        // equal to the suffix
      {L"evilorbil.com", false},     // no dot before the name
      {L"orbil.com.evil.net", false},
      {L"update.orbil.co", false},
      {L"", false},
      {L"x.orbil.org", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, HostHasAcceptedSuffix(c.host, suffixes)) << testsupport::Visible(c.host);
  }
}

// Any text ends with the empty string, so a bare comparison of endings would accept "anything"; an
// empty suffix must therefore be refused explicitly. An empty list accepts no host either.
TEST(HostSuffix, EmptySuffixAcceptsNothing) {
  EXPECT_FALSE(HostHasAcceptedSuffix(L"anything", {L""}));
  EXPECT_FALSE(HostHasAcceptedSuffix(L"a.orbil.com", {}));
}

}  // namespace
