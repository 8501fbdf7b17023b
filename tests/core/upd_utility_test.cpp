// The utility object: directly, and as a host sees it through a copy of the
// DLL loaded from a folder of its own.

#include "core/upd_utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/com_object.h"
#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/md5.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Records what the utility reports, so a test can compare the whole order of calls at once. The
// utility keeps the raw pointer after UtilityDownload returns, so an instance has to outlive any
// later OnProgress call that goes through it.
class HostCallback : public IOrbilDownloadCallback {
 public:
  // Zero cancels the download; the default of 1 lets it go on.
  int answer = 1;  // what OnProgress answers
  // Progress reports are kept out of this list, so the expected sequence does not depend on how
  // many of them arrive.
  std::vector<std::string> calls;
  std::vector<std::pair<DWORD, DWORD>> progress;
  // Starts as S_OK, so only a failure code found here proves that OnEnd delivered a result.
  HRESULT endResult = S_OK;

  void __stdcall OnBegin() override { calls.push_back("begin"); }
  void __stdcall OnTry(DWORD tryIndex) override { calls.push_back("try " + std::to_string(tryIndex)); }
  int __stdcall OnProgress(DWORD total, DWORD sofar) override {
    progress.emplace_back(total, sofar);
    return answer;
  }
  void __stdcall OnEnd(HRESULT result) override {
    calls.push_back("end");
    endResult = result;
  }
};

// Gives the digest as the wide hex text UtilityDownload takes. Hex digits are plain ASCII, so the
// code page conversion loses nothing. For a pack, pass the packed bytes, because the check is made
// on what was downloaded.
std::wstring Md5Of(const std::string& bytes) {
  checksum::Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return text::ToWide(md5.FinishHex(), CP_ACP);
}

// --- The object itself --------------------------------------------------------------

class UpdUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::AcceptLoopbackHost();
    // The object comes with one reference, which the fixture owns until TearDown gives it back.
    utility_ = com::CreateWithFirstReference<CUpdUtility>();
    ASSERT_NE(nullptr, utility_);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no object yet.
    if (utility_ != nullptr) {
      // A count of zero shows that the test gave back each reference it took and that the utility
      // holds none on itself.
      EXPECT_EQ(0u, utility_->Release());
    }
    // The settings override outlives the fixture object, so it is cleared here before the next
    // test runs.
    settings::OverrideForTest(nullptr);
  }

  // The side the HTTP request reports progress to.
  IZrDownloadCallback* ProgressSide() { return static_cast<CUpdUtility*>(utility_); }

  HttpTestServer server_;
  testsupport::TempFolder folder_;
  IUpdUtility* utility_ = nullptr;
};

TEST_F(UpdUtilityTest, AnswersItsOwnIdentifierOnly) {
  void* object = nullptr;
  EXPECT_HR(S_OK, utility_->QueryInterface(IID_IUpdUtility, &object));
  EXPECT_EQ(static_cast<void*>(utility_), object);
  // Gives back the reference QueryInterface added; otherwise the Release in TearDown would return
  // 1 instead of 0.
  utility_->Release();
  EXPECT_HR(E_NOINTERFACE, utility_->QueryInterface(IID_IFreshet2, &object));
  // The variable still held the pointer from the first query, so null here proves that a refused
  // query clears its output.
  EXPECT_EQ(nullptr, object);
}

TEST_F(UpdUtilityTest, EvaluatesConditionsToOneOrZero) {
  struct Case {
    const wchar_t* expression;
    int value;
  };
  // The size of the value decides, not its sign: -1 counts as true. 0.0001 still counts as zero
  // while 0.0002 does not. Null, empty and malformed expressions all give 0, so this method cannot
  // tell an error from false.
  const Case cases[] = {
      {nullptr, 0}, {L"", 0},      {L"1", 1},   {L"0", 0},         {L"0.0001", 0},
      {L"-1", 1},   {L"0.0002", 1}, {L"(1", 0}, {L"1 +", 0},       {L"nosuchfunction(1)", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value, utility_->EvaluateCondition(c.expression)) << (c.expression ? c.expression : L"(null)");
}

TEST_F(UpdUtilityTest, ProgressGoesOnWithoutAHostCallback) { EXPECT_EQ(1, ProgressSide()->OnProgress(10, 5)); }

TEST_F(UpdUtilityTest, MissingUrlOrPathIsRefusedAndStoresNothing) {
  HostCallback host;
  const std::wstring target = folder_.Child(L"t.bin");
  EXPECT_HR(E_INVALIDARG, utility_->UtilityDownload(server_.Url("/t").c_str(), nullptr, 0, nullptr, &host));
  EXPECT_HR(E_INVALIDARG, utility_->UtilityDownload(nullptr, target.c_str(), 0, nullptr, &host));
  // The host's own answer is 1 as well, so this line alone proves little. The empty progress list
  // below is what shows that the refused calls did not store the callback: a stored one would have
  // recorded the pair 10 and 5.
  EXPECT_EQ(1, ProgressSide()->OnProgress(10, 5));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.progress.empty());
}

TEST_F(UpdUtilityTest, DownloadReportsProgressToTheHostCallback) {
  const std::string body(3000, 'p');
  server_.Expect("/t", Response::Ok(body));
  HostCallback host;
  const std::wstring target = folder_.Child(L"t.bin");
  EXPECT_HR(S_OK, utility_->UtilityDownload(server_.Url("/t").c_str(), target.c_str(), 0, Md5Of(body).c_str(), &host));
  EXPECT_EQ(body, ReadFileBytes(target));
  // Tries are numbered from 0, so a download that succeeds at once reports only "try 0".
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "end"}), host.calls);
  ASSERT_FALSE(host.progress.empty());
  // The last report has the total equal to the bytes received, 3000 of 3000.
  EXPECT_EQ(std::make_pair(DWORD{3000}, DWORD{3000}), host.progress.back());
  // The callback stays stored until the next download.
  host.answer = 7;
  // An answer of 7, rather than the 1 given without a callback, can only have come from the host.
  EXPECT_EQ(7, ProgressSide()->OnProgress(1, 1));
}

TEST_F(UpdUtilityTest, HostAnsweringZeroCancelsAfterOneTry) {
  server_.Expect("/t", Response::Ok(std::string(3000, 'c')));
  HostCallback host;
  host.answer = 0;
  const std::wstring target = folder_.Child(L"t.bin");
  // A cancel ends the download at once, unlike a wrong MD5 or a short body, which are tried three
  // times.
  EXPECT_HR(result::kCancelled, utility_->UtilityDownload(server_.Url("/t").c_str(), target.c_str(), 0, nullptr, &host));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "end"}), host.calls);
  // The host is told the same code that the call returns.
  EXPECT_HR(result::kCancelled, host.endResult);
  EXPECT_EQ(1u, server_.RequestCount());
}

// --- As a host sees it ------------------------------------------------------------

// A copy of orbilupd.dll in a folder of its own, with a "zpd.ini" that makes
// its layout portable: its proxy settings file then lies in that folder and
// points its downloads at the test's server, and no other test running at
// the same time sees that file.
class UtilityHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring dll = folder_.Child(L"orbilupd.dll");
    // The copy and both ini files are put in place before the module loads, so the DLL finds them
    // whenever it reads them.
    ASSERT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), L"orbilupd.dll").c_str(), dll.c_str(), FALSE));
    WriteFileBytes(folder_.Child(L"zpd.ini"), "[protable]\r\nappdata=1\r\n");
    folders::CreateFolderTree(folder_.Child(L"AppData\\Config"));
    const std::string proxy = "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + text::ToNarrow(server_.PortText(), CP_ACP) +
                              "\r\n";
    WriteFileBytes(folder_.Child(L"AppData\\Config\\orbil_proxy.ini"), proxy);
    // Requests reach the server as a proxy, for a host name that is not its own, so expectations
    // are still set by path alone.
    server_.EnableProxyMode();

    ASSERT_SUCCEEDED(module_.Load(dll.c_str()));
    const auto create = module_.ProcAs<OrbilCreateObjectFn>("CreateObject");
    ASSERT_NE(nullptr, create);
    void* object = nullptr;
    ASSERT_HR(S_OK, create(IID_IUpdUtility, &object));
    utility_ = static_cast<IUpdUtility*>(object);
  }
  void TearDown() override {
    if (utility_ != nullptr) {
      // The object's code lives in the DLL, so the last reference has to go before Free unloads
      // it.
      EXPECT_EQ(0u, utility_->Release());
    }
    module_.Free();  // before the folder goes
  }

  // A host under the first accepted domain, as the build has them.
  static std::wstring ServerUrl(const std::wstring& path) {
    // The domain is joined directly to "files", so an entry has to bring its own leading dot. At
    // least one accepted domain must exist.
    return L"http://files" + settings::AcceptedDomains()[0] + path;
  }

  // Declared first and so destroyed last, after the module that was loaded from it.
  testsupport::TempFolder folder_;
  HttpTestServer server_;
  WinMod::CWinModule module_;
  IUpdUtility* utility_ = nullptr;
};

TEST_F(UtilityHostTest, DownloadsAPackCheckedByItsMd5) {
  const std::string content = "[message]\r\ntitle=hello\r\n";
  const std::string packed = testsupport::Packed(content);
  ASSERT_FALSE(packed.empty());

  // Two expectations for one path are answered in turn: first the 500, then the pack. This makes
  // the download need a second try.
  server_.Expect("/orbil/tool.ini.pack", Response::Status(500));
  server_.Expect("/orbil/tool.ini.pack", Response::Ok(packed));
  HostCallback host;
  const std::wstring target = folder_.Child(L"tool.ini");
  // The 1 marks the download as a pack, and the MD5 is that of the packed bytes, not of the
  // content that ends up at the target.
  EXPECT_HR(S_OK, utility_->UtilityDownload(ServerUrl(L"/orbil/tool.ini.pack").c_str(), target.c_str(), 1,
                                            Md5Of(packed).c_str(), &host));
  EXPECT_EQ(content, ReadFileBytes(target));
  // The pack is kept beside the target under this name while it is decoded, and is gone after
  // success.
  EXPECT_FALSE(testsupport::FileExists(target + L".pack"));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "try 1", "end"}), host.calls);
  EXPECT_FALSE(host.progress.empty());
}

// A failed download leaves nothing: not what it wrote at the path, not the
// pack beside it, not what a pack that does not decode was decoded into.
// A file at the path that the download never reached stays.
TEST_F(UtilityHostTest, AFailedDownloadLeavesNothingBehind) {
  struct Case {
    const char* what;
    Response response;
    DWORD pack;
    const wchar_t* md5;
    HRESULT code;
    bool fileBefore;
    int tries;
  };
  // Has to outlive the table below, which holds bare pointers into this string.
  const std::wstring wrongMd5 = L"00000000000000000000000000000000";
  const std::vector<Case> cases = {
      {"the wrong MD5", Response::Ok("abc"), 0, wrongMd5.c_str(), result::kMd5Mismatch, false, 3},
      {"the wrong MD5 of a pack", Response::Ok(testsupport::Packed("abc")), 1, wrongMd5.c_str(),
       result::kMd5Mismatch, false, 3},
      // A pack that came down whole is not fetched again.
      {"a pack that does not decode", Response::Ok("no zlib stream"), 1, nullptr, E_FAIL, false, 1},
      {"a body cut short over an older file", Response::ShortBody("abc", 10), 0, nullptr,
       HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), true, 3},
      {"no answer at all, beside a file of the user's", Response::Status(404), 1, nullptr, result::HttpStatus(404),
       true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring target = folder_.Child(L"f.bin");
    ::DeleteFileW(target.c_str());
    if (c.fileBefore) WriteFileBytes(target, "the user's own");
    // The server is set to give the same response for as many tries as the case expects.
    server_.Expect("/f.bin", c.response, c.tries);
    HostCallback host;
    EXPECT_HR(c.code, utility_->UtilityDownload(ServerUrl(L"/f.bin").c_str(), target.c_str(), c.pack, c.md5, &host));
    EXPECT_FALSE(testsupport::FileExists(target + L".pack"));
    // Only the 404 case keeps its file, since no body was ever written over it. The short body
    // case also starts with a file, but the download had begun to replace it, so nothing may
    // remain there.
    const bool untouched = c.fileBefore && c.response.status == 404;
    EXPECT_EQ(untouched, testsupport::FileExists(target));
  }
}

// The second interface says why an expression does not evaluate, and where.
TEST_F(UtilityHostTest, TheSecondInterfaceTellsTheValueOrTheErrorAndItsColumn) {
  IUpdUtility2* second = nullptr;
  ASSERT_HR(S_OK, utility_->QueryInterface(IID_IUpdUtility2, reinterpret_cast<void**>(&second)));
  struct Case {
    const wchar_t* expression;
    HRESULT code;
    double value;
    std::wstring message;
    DWORD column;
  };
  // Columns count from 1, and 0 means no error. An error at the end points one past the last
  // character: "1 +" has three characters and gives 4. "1/0" gives 2, the place of the slash. An
  // empty expression is no error here and evaluates to 0.
  const std::vector<Case> cases = {
      {L"2 * 3", S_OK, 6.0, L"", 0},
      {L"", S_OK, 0.0, L"", 0},
      {L"garbage(((", ORBIL_E_CONDITION_INVALID, 0.0, L"Unexpected end of expression.", 11},
      {L"1 +", ORBIL_E_CONDITION_INVALID, 0.0, L"Unexpected token: <end of expression>", 4},
      {L"\u00E9 == 1", ORBIL_E_CONDITION_INVALID, 0.0, L"Unexpected character: \u00E9", 1},
      {L"1/0", ORBIL_E_CONDITION_INVALID, 0.0, L"Divide by zero", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // No case expects -1, "untouched" or 99, so a match proves that the call wrote all three
    // outputs, on success as well as on failure.
    double value = -1.0;
    wchar_t message[64] = L"untouched";
    DWORD column = 99;
    EXPECT_HR(c.code, second->EvaluateConditionText(c.expression, &value, message, 64, &column));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.message, std::wstring(message));
    EXPECT_EQ(c.column, column);
  }
  // A message cut to the buffer, still terminated.
  wchar_t shortMessage[5] = {};
  double value = 0.0;
  // Five characters leave room for four and the terminator, so the message is cut after the quoted
  // bracket and a space. The column output may be null.
  EXPECT_HR(ORBIL_E_CONDITION_INVALID, second->EvaluateConditionText(L"(1", &value, shortMessage, 5, nullptr));
  EXPECT_EQ(std::wstring(L"')' "), std::wstring(shortMessage));

  // The build's settings, as a host shows them.
  wchar_t buffer[512] = {};
  DWORD needed = 0;
  EXPECT_HR(S_OK, second->GetBuildInfo(enumBuildAcceptedDomains, buffer, 512, &needed));
  std::wstring domains;
  // Rebuilds the expected text: the domains joined by commas, with none before the first.
  for (const std::wstring& domain : settings::AcceptedDomains()) domains += (domains.empty() ? L"" : L",") + domain;
  EXPECT_EQ(domains, std::wstring(buffer));
  // The needed size counts the terminator too.
  EXPECT_EQ(domains.size() + 1, needed);
  // Room for two characters is too small for the version, yet the full size is still reported, so
  // a host can call again with a large enough buffer.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), second->GetBuildInfo(enumBuildVersion, buffer, 2, &needed));
  EXPECT_EQ(settings::ComponentVersion().size() + 1, needed);
  EXPECT_HR(S_OK, second->GetBuildInfo(enumBuildSignedPrograms, buffer, 512, &needed));
  EXPECT_EQ(std::wstring(settings::RequireSignedPrograms() ? L"1" : L"0"), std::wstring(buffer));
  EXPECT_HR(E_INVALIDARG, second->GetBuildInfo(99, buffer, 512, &needed));
  // Balances the QueryInterface above, so that TearDown sees the count reach zero.
  second->Release();
}

// Checks that the rules tested on the object directly also hold through the loaded DLL: a true
// value, the near-zero limit, a malformed expression and an empty one.
TEST_F(UtilityHostTest, EvaluatesConditions) {
  EXPECT_EQ(1, utility_->EvaluateCondition(L"1"));
  EXPECT_EQ(0, utility_->EvaluateCondition(L"0.0001"));
  EXPECT_EQ(0, utility_->EvaluateCondition(L"(1"));
  EXPECT_EQ(0, utility_->EvaluateCondition(L""));
}

}  // namespace
