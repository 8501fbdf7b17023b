// The proxy settings file, the host proxy and which proxy a request uses.

#include "transfer/proxy_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;
using testsupport::WriteFileBytes;
using transfer::HttpRequestOptions;

// Checks how a request's proxy is read from an ini file, held as one record for the whole process,
// and chosen between the two. The file tests write a text into a temporary folder and load it into
// fresh options, so they share nothing. The host tests all work on the same process-wide record,
// which their fixture clears around each test. The last one replaces that record on one thread
// while copying it on another.
class ProxyFileTest : public ::testing::Test {
 protected:
  // keepAlive is set before the load so that a test can see whether fields outside the proxy
  // record survive it.
  HttpRequestOptions Load(const std::string& text) {
    const std::wstring path = folder_.Child(L"orbil_proxy.ini");
    WriteFileBytes(path, text);
    HttpRequestOptions options;
    options.keepAlive = 1;
    transfer::LoadProxyFileFrom(path, &options);
    return options;
  }
  TempFolder folder_;
};

TEST_F(ProxyFileTest, TypeOneWithAHostEnablesTheWholeRecord) {
  const HttpRequestOptions options =
      Load("[proxy]\r\ntype=1\r\nhost=proxy.lan\r\nport=3128\r\nvalidate=1\r\nuser=me\r\npassword=pw\r\n");
  EXPECT_EQ(1, options.keepAlive);
  EXPECT_EQ(1, options.proxy.enabled);
  EXPECT_EQ(1, options.proxy.type);
  EXPECT_EQ(1, options.proxy.validate);
  EXPECT_EQ(L"proxy.lan", options.proxy.host);
  EXPECT_EQ(L"3128", options.proxy.port);
  EXPECT_EQ(L"me", options.proxy.user);
  EXPECT_EQ(L"pw", options.proxy.password);
}

TEST_F(ProxyFileTest, OtherTypesOrNoHostLeaveTheOptionsAlone) {
  // Each text spoils one condition: a type other than 1, no host, no type, another section name,
  // an empty file. The first does name a host, yet host must stay empty, so a refused record is
  // not copied in part.
  for (const char* text : {"[proxy]\r\ntype=2\r\nhost=proxy.lan\r\nport=3128\r\n", "[proxy]\r\ntype=1\r\nport=3128\r\n",
                           "[proxy]\r\nhost=proxy.lan\r\nport=3128\r\n", "[other]\r\ntype=1\r\nhost=proxy.lan\r\n", ""}) {
    SCOPED_TRACE(text);
    const HttpRequestOptions options = Load(text);
    EXPECT_EQ(0, options.proxy.enabled);
    EXPECT_EQ(-1, options.proxy.type);
    EXPECT_EQ(-1, options.proxy.validate);
    EXPECT_TRUE(options.proxy.host.empty());
  }
}

TEST_F(ProxyFileTest, MissingValidateStaysMinusOne) {
  const HttpRequestOptions options = Load("[proxy]\r\ntype=1\r\nhost=p\r\nport=1\r\nuser=u\r\n");
  EXPECT_EQ(1, options.proxy.enabled);
  // -1 means the file said nothing, which keeps a missing validate distinct from validate=0.
  EXPECT_EQ(-1, options.proxy.validate);
}

TEST_F(ProxyFileTest, TextsAreCutAt258Characters) {
  const HttpRequestOptions options = Load("[proxy]\r\ntype=1\r\nhost=" + std::string(300, 'h') + "\r\nport=1\r\n");
  // A host of 300 characters is shortened to its first 258 and the record still counts; it is not
  // refused for its length.
  EXPECT_EQ(258u, options.proxy.host.size());
}

TEST_F(ProxyFileTest, AReadOnlyHiddenFileIsStillRead) {
  const std::wstring path = folder_.Child(L"orbil_proxy.ini");
  WriteFileBytes(path, "[proxy]\r\ntype=1\r\nhost=p\r\nport=1\r\n");
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  HttpRequestOptions options;
  transfer::LoadProxyFileFrom(path, &options);
  EXPECT_EQ(1, options.proxy.enabled);
  // Loading also clears both attributes from the file. INVALID_FILE_ATTRIBUTES has every bit set,
  // so a file that had vanished would fail here too.
  EXPECT_EQ(0u, ::GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// The Config folder is every test program's: a proxy file written there
// would send the downloads of the tests running beside this one to that
// proxy. So only the place is checked here; what is read from a file is
// checked above.
TEST(ProxyFile, IsReadFromTheConfigFolder) {
  EXPECT_EQ(path::Join(folders::ConfigFolder(), L"orbil_proxy.ini"), transfer::ProxyFilePath());
  // Stops the test before the load, whose result would otherwise depend on the leftover file.
  ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(transfer::ProxyFilePath().c_str()))
      << "a proxy file is left from elsewhere";
  HttpRequestOptions none;
  transfer::LoadProxyFile(&none);
  EXPECT_EQ(0, none.proxy.enabled);
}

class HostProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { transfer::ResetHostProxyForTest(); }
  // The record outlives the test, so without this a proxy set here would still be in force for
  // later tests in the same program.
  void TearDown() override { transfer::ResetHostProxyForTest(); }
};

TEST_F(HostProxyTest, StartsEmptyAndNullIsIgnored) {
  transfer::SetHostProxy(nullptr);
  const transfer::ProxySettings host = transfer::HostProxy();
  EXPECT_EQ(0, host.enabled);
  EXPECT_EQ(-1, host.type);
  EXPECT_EQ(-1, host.validate);
  EXPECT_TRUE(host.host.empty() && host.port.empty() && host.user.empty() && host.password.empty());
}

TEST_F(HostProxyTest, CopiesTheTextsAndTreatsNullAsEmpty) {
  wchar_t hostText[] = L"host.lan";
  // The caller's record holds bare pointers, in the order enabled, type, validate, user, password,
  // host, port. Type 3 is kept as given, though the file loader takes only 1.
  const ProxySettings given{1, 3, 1, L"user", nullptr, hostText, L"81"};
  transfer::SetHostProxy(&given);
  hostText[0] = L'X';  // the caller's buffer is not kept
  const transfer::ProxySettings host = transfer::HostProxy();
  EXPECT_EQ(1, host.enabled);
  EXPECT_EQ(3, host.type);
  EXPECT_EQ(L"host.lan", host.host);
  EXPECT_EQ(L"81", host.port);
  EXPECT_EQ(L"user", host.user);
  EXPECT_TRUE(host.password.empty());
}

TEST_F(HostProxyTest, TheRequestsOwnCompleteProxyWins) {
  const ProxySettings given{1, 0, 0, L"", L"", L"host.proxy", L"1"};
  transfer::SetHostProxy(&given);
  struct Case {
    LONG enabled;
    const wchar_t* host;
    const wchar_t* port;
    const wchar_t* used;
  };
  // Only the first row has enabled, host and port together. Each other row lacks one of them, and
  // the host proxy is used instead.
  for (const Case& c : {Case{1, L"file.proxy", L"2", L"file.proxy"}, Case{1, L"file.proxy", L"", L"host.proxy"},
                        Case{1, L"", L"2", L"host.proxy"}, Case{0, L"file.proxy", L"2", L"host.proxy"}}) {
    transfer::ProxySettings requested;
    requested.enabled = c.enabled;
    requested.host = c.host;
    requested.port = c.port;
    const transfer::ProxySettings used = transfer::EffectiveProxy(requested);
    EXPECT_EQ(c.used, used.host);
    EXPECT_TRUE(transfer::NamesProxy(used));
  }
  transfer::ResetHostProxyForTest();
  EXPECT_FALSE(transfer::NamesProxy(transfer::EffectiveProxy(transfer::ProxySettings{})));
}

TEST_F(HostProxyTest, AReplacementNeverTearsACopy) {
  // Each record's port repeats its host, so a copy mixing two records shows.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      // Length runs from 1 to 40 and the letter changes every round, so neighbouring records
      // always differ: i = 41 gives "pp". The text dies with its round, so the setter must have
      // copied it by then.
      const std::wstring text = std::wstring(static_cast<size_t>(1 + i % 40), L'a' + static_cast<wchar_t>(i % 26));
      const ProxySettings given{1, 0, 0, L"", L"", text.c_str(), text.c_str()};
      transfer::SetHostProxy(&given);
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const transfer::ProxySettings copy = transfer::HostProxy();
    // A copy taken before the first write has both texts empty and so counts as whole.
    if (copy.host != copy.port) ++torn;
  }
  // done only says that the loop is over; destroying a thread that was not joined would end the
  // program.
  writer.join();
  EXPECT_EQ(0, torn);
}

}  // namespace
