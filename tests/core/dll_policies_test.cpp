// The machine's policies as a managed machine's host meets them: a copy of
// orbilupd.dll in a folder of its own (portable, log on, its proxy settings
// file sending every request to the tests' server, which answers as a
// proxy, so the request line names the host each URL asked for), and the
// real policies key set for the test.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/engine/recording_callback.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/machine_policy_fixture.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/temp_folder.h"

namespace {

using testhttp::Response;
using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Upper limit handed to the waits, so a check that never finishes shows up as a failed assertion
// rather than a hung test.
constexpr DWORD kBounded = 20000;
// 12005 is 0x2EE5, so the value is 0xA0052EE5. Its top bit is set, which makes the cast HRESULT
// negative and FAILED() true.
constexpr HRESULT kRefusedBeforeConnecting = static_cast<HRESULT>(0xA0050000 | 12005);  // ERROR_INTERNET_INVALID_URL

std::string Narrow(const std::wstring& wide) { return text::ToNarrow(wide, CP_ACP); }

// The CRC runs from seed 0 over the unpacked bytes. Manifests carry this value, while the server
// sends the same bytes through testsupport::Packed, so the crc describes the file as installed and
// not as transferred.
std::wstring CrcOf(const std::string& bytes) {
  return text::ToWide(checksum::Crc32Hex(checksum::Crc32(0, bytes.data(), bytes.size())), CP_ACP);
}

std::string Fixture(const wchar_t* name) {
  return ReadFileBytes(path::Join(path::Join(folders::HostFolder(), L"version_fixtures"), name));
}

// Flattens each reported policy into one string, in the order of the calls, so a test can compare
// whole lines by index. Lines pile up over several reports, so a test uses a fresh sink for each
// report it checks.
class ReportedPolicies final : public IOrbilPolicySink {
 public:
  // With followed nonzero the line reads "RolloutRing = 0: effect"; with zero it reads "name =
  // value: (not followed) effect". The texts are copied into the string, so nothing here depends
  // on the pointers after the call returns.
  void __stdcall OnPolicy(const wchar_t* name, const wchar_t* value, const wchar_t* effect, DWORD followed) override {
    lines.push_back(Narrow(name) + " = " + Narrow(value) + (followed ? ": " : ": (not followed) ") + Narrow(effect));
  }
  std::vector<std::string> lines;
};

// Loads the copied DLL, creates its main object and hands it two recording sinks. Tests set
// policies and server answers first, then either start the object and wait on a sink, or call
// UpdateFromManifest or a utility and look at the result directly. What happened is read back from
// the server's requests, the installed files and the log.
class DllPoliciesTest : public ::testing::Test {
 protected:
  // The settings files and the temporary folder are in place before the DLL is loaded, so they are
  // there whenever its code first looks for them. A failed ASSERT here ends SetUp and skips the
  // test body, but TearDown still runs, so it has to cope with a half-built fixture.
  void SetUp() override {
    const std::wstring dll = folder_.Child(L"orbilupd.dll");
    ASSERT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), L"orbilupd.dll").c_str(), dll.c_str(), FALSE));
    WriteFileBytes(folder_.Child(L"zpd.ini"), "[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n");
    folders::CreateFolderTree(folder_.Child(L"AppData\\Config"));
    // The port is known only at run time, because server_ is a member that exists before SetUp
    // begins; that is why this file is written per test.
    WriteFileBytes(folder_.Child(L"AppData\\Config\\orbil_proxy.ini"),
                   "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + Narrow(server_.PortText()) + "\r\n");
    server_.EnableProxyMode();
    folders::CreateFolderTree(folder_.Child(L"tmp"));
    temp_ = std::make_unique<testsupport::ScopedTempFolder>(folder_.Child(L"tmp"));

    ASSERT_EQ(S_OK, module_.Load(dll.c_str()));
    create_ = module_.ProcAs<OrbilCreateObjectFn>("CreateObject");
    ASSERT_NE(nullptr, create_);
    void* object = nullptr;
    ASSERT_HR(S_OK, create_(IID_IFreshet2, &object));
    policy_ = static_cast<IFreshet2*>(object);
    // The object gets the addresses of two members, so it must be released before the fixture is
    // destroyed. TearDown sees to that.
    policy_->SetCallbacks(&updates_, &messages_);
    policy_->BindDecompressor();
  }
  // The order matters: every object made by the DLL has to go before module_.Free(), since its
  // Release code lives in the DLL. Utilities go first, then the main object is stopped and waited
  // for, and the temporary folder is given up last, when no DLL code can use it any more.
  void TearDown() override {
    utilities_.clear();
    // Null when SetUp stopped before the object was created.
    if (policy_ != nullptr) {
      policy_->Stop();
      policy_->Wait(kBounded);
      policy_->ReleaseDecompressor();
      // A count of zero shows that no reference to the object is left over when the DLL is
      // unloaded.
      EXPECT_EQ(0u, policy_->Release());
    }
    module_.Free();
    temp_.reset();
  }

  // The returned pointer is borrowed: utilities_ holds the reference until TearDown clears it, so
  // callers must not release it. Growth of the vector moves the holders, not the objects, so
  // earlier pointers stay valid.
  IUpdUtility* NewUtility() {
    void* object = nullptr;
    EXPECT_HR(S_OK, create_(IID_IUpdUtility, &object));
    utilities_.emplace_back(static_cast<IUpdUtility*>(object));
    return utilities_.back().get();
  }

  // A manifest of one library file from url, installed into the test's Lib.
  std::string LibraryManifest(const std::wstring& url, const std::string& bytes) const {
    // The sections form a chain: [main] names the module, the module's section names the file, and
    // the file's section gives folder, version, URL, CRC and size. The last two are taken from the
    // unpacked bytes, so they must come from the same string the test serves.
    return Narrow(L"[main]\r\nmodule=p24lib\r\n[p24lib]\r\nlibfile=p24.lib\r\n[p24.lib]\r\npath=" +
                  folder_.Child(L"Lib") + L"\r\nver=2.0.0.0\r\nurl=" + url + L"\r\ncrc=" + CrcOf(bytes) +
                  L"\r\nfilesize=" + std::to_wstring(bytes.size()) + L"\r\n");
  }
  // A manifest of one program file from the update service's own host.
  std::string ProgramManifest(const std::string& bytes) const {
    // Listing the file under binfile rather than libfile makes it part of a program set, the kind
    // of file ProgramReplaceHours governs.
    return Narrow(L"[main]\r\nmodule=p24bin\r\n[p24bin]\r\nbinfile=p24app.dll\r\n[p24app.dll]\r\npath=" +
                  folder_.Child(L"Program") + L"\r\nver=2.0.0.0\r\nurl=http://files.orbil.com/files/p24app.dll.pack"
                  L"\r\ncrc=" + CrcOf(bytes) + L"\r\nfilesize=" + std::to_wstring(bytes.size()) + L"\r\n");
  }

  // A missing file reads as "(none)", so a comparison can tell it from an empty one and a failure
  // message shows it plainly.
  std::string Read(const std::wstring& relative) const {
    return FileExists(folder_.Child(relative)) ? ReadFileBytes(folder_.Child(relative)) : std::string("(none)");
  }
  std::string Log() const { return Read(L"AppData\\Data\\Log\\update.log"); }
  // The search resumes one character after the last hit, so overlapping matches count too: "aa" in
  // "aaa" gives 2.
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  // Since the server acts as a proxy, a target is a complete URL with host and port, not just a
  // path.
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const testhttp::Request& request : server_.Requests()) targets.push_back(request.target);
    return targets;
  }

  testsupport::MachinePolicyFixture policies_;
  testsupport::TempFolder folder_;
  testhttp::HttpTestServer server_;
  WinMod::CWinModule module_;
  OrbilCreateObjectFn create_ = nullptr;
  IFreshet2* policy_ = nullptr;
  std::vector<handles::UniqueRef<IUpdUtility>> utilities_;
  testsupport::RecordingUpdateSink updates_;
  testsupport::RecordingMessageSink messages_;
  std::unique_ptr<testsupport::ScopedTempFolder> temp_;
};

// A check the host forces goes to the mirror the policy names, and the
// files its manifest names come from a host under the domain the policy
// adds.
TEST_F(DllPoliciesTest, AForcedQuickCheckFetchesFromTheMirrorAndItsFiles) {
  // This base ends in a slash and has a folder; the message check below uses a base with neither.
  // Both must join to a URL with exactly one slash before "orbil".
  policies_.Set(policy::kUpdateBaseUrl, L"http://mirror.p24corp.test/orbil-mirror/");
  policies_.Set(policy::kAcceptedDomains, L".p24corp.test");
  const std::string library = "p24 library, served by the mirror";
  server_.Expect("", Response::Ok(testsupport::Packed(
                         LibraryManifest(L"http://files.p24corp.test/files/p24.lib.pack", library))));
  server_.Expect("/files/p24.lib.pack", Response::Ok(testsupport::Packed(library)));

  // Asked for before Start, so the forced check is already pending when the object begins to work.
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(updates_.WaitEnded(kBounded));
  EXPECT_TRUE(updates_.Errors().empty());

  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(2u, targets.size());
  // Only the beginning is compared, because the query after "pid=" is not fixed here. The ":80"
  // appears in the request line although the policy's URL names no port.
  EXPECT_EQ(0u, targets[0].find("http://mirror.p24corp.test:80/orbil-mirror/orbil/quick.pack?pid=")) << targets[0];
  EXPECT_EQ("http://files.p24corp.test:80/files/p24.lib.pack", targets[1]);
  EXPECT_EQ(library, Read(L"Lib\\p24.lib"));
}

TEST_F(DllPoliciesTest, AForcedMessageCheckFetchesFromTheMirror) {
  policies_.Set(policy::kUpdateBaseUrl, L"http://mirror.p24corp.test");
  policies_.Set(policy::kAcceptedDomains, L".p24corp.test");
  // The manifest names a module but has no section for it, so there is nothing further to download
  // and one request is expected in all.
  server_.Expect("", Response::Ok(testsupport::Packed("[main]\r\nmodule=news\r\n")));

  policy_->CheckMessageNow();
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(messages_.WaitManifest(kBounded));
  ASSERT_EQ(1u, messages_.Manifests().size());
  EXPECT_HR(S_OK, messages_.Manifests()[0].result);
  EXPECT_EQ("[main]\r\nmodule=news\r\n", messages_.Manifests()[0].content);
  ASSERT_EQ(1u, Targets().size());
  EXPECT_EQ(0u, Targets()[0].find("http://mirror.p24corp.test:80/orbil/msg.pack?pid=")) << Targets()[0];
}

// A mirror whose host no accepted domain covers is refused before anything
// connects: the policy cannot send the checks to just any server.
TEST_F(DllPoliciesTest, AMirrorOutsideTheAcceptedDomainsIsRefusedBeforeItConnects) {
  policies_.Set(policy::kUpdateBaseUrl, L"http://mirror.p24corp.test");
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(updates_.WaitEnded(kBounded));
  ASSERT_EQ(1u, updates_.Errors().size());
  // A recorded error is a pair: the stage it happened in, then its HRESULT. The refusal belongs to
  // the download of the manifest, and the run still reports its end.
  EXPECT_EQ(static_cast<DWORD>(enumUpdStatusDownloadIni), updates_.Errors()[0].first);
  EXPECT_HR(kRefusedBeforeConnecting, updates_.Errors()[0].second);
  // All requests would go to this server whatever host they name, so a count of zero proves the
  // refusal came before any connection.
  EXPECT_EQ(0u, server_.RequestCount());
}

// The accepted domains count for the host's own downloads and runs too.
TEST_F(DllPoliciesTest, TheAddedDomainsCountForUtilityDownloadsAndHostRuns) {
  const std::wstring target = folder_.Child(L"fetched.txt");
  const std::wstring url = L"http://files.p24corp.test/fetched.txt";
  // The same URL is tried three times, before, during and after the policy, so only the policy can
  // account for the different results.
  EXPECT_HR(kRefusedBeforeConnecting, NewUtility()->UtilityDownload(url.c_str(), target.c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(0u, server_.RequestCount());

  policies_.Set(policy::kAcceptedDomains, L".p24corp.test");
  server_.Expect("/fetched.txt", Response::Ok("from the mirror"));
  EXPECT_HR(S_OK, NewUtility()->UtilityDownload(url.c_str(), target.c_str(), 0, nullptr, nullptr));
  EXPECT_EQ("from the mirror", ReadFileBytes(target));

  const std::string library = "p24 library";
  server_.Expect("/orbil/p24.pack", Response::Ok(testsupport::Packed(
                                        LibraryManifest(L"http://files.p24corp.test/p24.lib.pack", library))));
  server_.Expect("/p24.lib.pack", Response::Ok(testsupport::Packed(library)));
  // The manifest's host and the file's host differ, and both must pass under the one added suffix.
  EXPECT_HR(S_OK, policy_->UpdateFromManifest(L"http://mirror.p24corp.test/orbil/p24.pack", L"p24.ini", 0));
  EXPECT_EQ(library, Read(L"Lib\\p24.lib"));

  // Taken off the machine, the domain is refused again from the next
  // download on.
  policies_.Clear(policy::kAcceptedDomains);
  EXPECT_HR(kRefusedBeforeConnecting, NewUtility()->UtilityDownload(url.c_str(), target.c_str(), 0, nullptr, nullptr));
}

// Outside the hours the policy allows, a host run's program set waits for
// the restart; inside them it is replaced at once. The hours are set around
// the machine's clock, two hours wide, so a run that crosses an hour keeps
// its case.
TEST_F(DllPoliciesTest, AProgramSetOutsideItsHoursWaitsForTheRestartInsideIsReplaced) {
  // Local time, because the policy's hours are local too.
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  const unsigned hour = now.wHour;
  struct Case {
    const char* name;
    std::wstring hours;
    bool replacedNow;
  };
  // At 23 o'clock the cases are "1-2" and "23-1", the second running past midnight. If the clock
  // moves on to the next hour during the test, 0 is still outside the first range and inside the
  // second.
  const Case cases[] = {
      {"outside", std::to_wstring((hour + 2) % 24) + L"-" + std::to_wstring((hour + 3) % 24), false},
      {"inside", std::to_wstring(hour) + L"-" + std::to_wstring((hour + 2) % 24), true},
  };
  const std::string before = Fixture(L"ver_1_2_3_4.dll"), after = Fixture(L"ver_2_0_0_0.dll");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folders::CreateFolderTree(folder_.Child(L"Program"));
    // Put back for each case, so the second run also starts from the old version.
    WriteFileBytes(folder_.Child(L"Program\\p24app.dll"), before);
    policies_.Set(policy::kProgramReplaceHours, c.hours);
    server_.Expect("/orbil/p24.pack", Response::Ok(testsupport::Packed(ProgramManifest(after))));
    // The set that waited left its new file at the download place, where the
    // next run finds it current.
    server_.Optional("/files/p24app.dll.pack", Response::Ok(testsupport::Packed(after)));
    // Success to the host either way.
    EXPECT_HR(S_OK, policy_->UpdateFromManifest(L"http://files.orbil.com/orbil/p24.pack", L"p24.ini", 0));
    EXPECT_EQ(c.replacedNow ? after : before, Read(L"Program\\p24app.dll"));
    // A waiting set keeps its new file in the download folder; once replaced, nothing is left
    // there.
    EXPECT_EQ(c.replacedNow ? "(none)" : after, Read(L"AppData\\Update\\ORBIL\\update\\p24bin\\p24app.dll"));
    // The log grows over both cases, so the hours are part of the text searched for. At 10 o'clock
    // the first case logs "12-13" and the second looks for "10-12", which the earlier line cannot
    // match.
    EXPECT_EQ(c.replacedNow ? 0u : 1u, Count(Log(), " is outside ProgramReplaceHours " + Narrow(c.hours) +
                                                        ", the program set waits for the restart\r\n"));
  }
}

// Malformed values: each is ignored with one line in the log, however many
// runs read it, and the component does as built.
TEST_F(DllPoliciesTest, MalformedValuesAreIgnoredEachWithOneLogLine) {
  policies_.Set(policy::kUpdateBaseUrl, L"ftp://mirror.p24corp.test");
  // Two bad suffixes in one value, each refused for its own reason, so the six values set here
  // give seven log lines.
  policies_.Set(policy::kAcceptedDomains, L".com;p24corp.test");
  // Written as a string on purpose: the number itself would be valid, only the registry type is
  // wrong.
  policies_.SetString(policy::NameOf(policy::kScheduledUpdates), L"0");
  policies_.Set(policy::kQuickCheckMinutes, 30);
  policies_.Set(policy::kRolloutRing, 250);
  policies_.Set(policy::kProgramReplaceHours, L"8-8");
  const std::string before = Fixture(L"ver_1_2_3_4.dll"), after = Fixture(L"ver_2_0_0_0.dll");
  // Two runs read the same values, which is what gives the count of exactly one line below its
  // meaning.
  for (int run = 0; run < 2; ++run) {
    folders::CreateFolderTree(folder_.Child(L"Program"));
    WriteFileBytes(folder_.Child(L"Program\\p24app.dll"), before);
    server_.Expect("/orbil/p24.pack", Response::Ok(testsupport::Packed(ProgramManifest(after))));
    server_.Expect("/files/p24app.dll.pack", Response::Ok(testsupport::Packed(after)));
    EXPECT_HR(S_OK, policy_->UpdateFromManifest(L"http://files.orbil.com/orbil/p24.pack", L"p24.ini", 0));
    EXPECT_EQ(after, Read(L"Program\\p24app.dll")) << "replaced at once: the hours are ignored";
  }
  // Neither refused suffix lets its hosts in.
  const std::wstring target = folder_.Child(L"x.txt");
  // The first host ends in ".com". The second ends in "p24corp.test" without a dot before it, so
  // it would pass if the dotless suffix were compared as a plain ending.
  for (const wchar_t* url : {L"http://files.example.com/x.txt", L"http://filesp24corp.test/x.txt"}) {
    EXPECT_HR(kRefusedBeforeConnecting, NewUtility()->UtilityDownload(url, target.c_str(), 0, nullptr, nullptr));
  }

  const std::string log = Log();
  for (const char* line : {
           "ReadMachinePolicies: UpdateBaseUrl = \"ftp://mirror.p24corp.test\" ignored: not an http or https URL",
           "ReadMachinePolicies: AcceptedDomains suffix \".com\" refused: a top-level domain alone",
           "ReadMachinePolicies: AcceptedDomains suffix \"p24corp.test\" refused: no leading dot",
           "ReadMachinePolicies: ScheduledUpdates = REG_SZ \"0\" ignored: not a REG_DWORD value",
           "ReadMachinePolicies: QuickCheckMinutes = 30 ignored: below the least period of 60 minutes",
           "ReadMachinePolicies: RolloutRing = 250 ignored: above 100",
           "ReadMachinePolicies: ProgramReplaceHours = \"8-8\" ignored: it begins and ends at the same hour",
       }) {
    EXPECT_EQ(1u, Count(log, std::string("  ") + line)) << line << "\n" << log;
  }
}

// What a host shows of the policies: each value set and what it changes,
// or why it is ignored.
TEST_F(DllPoliciesTest, ThePolicyReportSaysWhatEachPolicyChanges) {
  void* object = nullptr;
  ASSERT_HR(S_OK, create_(IID_IOrbilPolicyReport, &object));
  // Held locally, so the report object is released at the end of the test body, before TearDown
  // unloads the DLL.
  handles::UniqueRef<IOrbilPolicyReport> report(static_cast<IOrbilPolicyReport*>(object));
  EXPECT_HR(E_POINTER, report->ReportPolicies(nullptr));
  ReportedPolicies none;
  // With no policy set the report succeeds and makes no call to the sink.
  EXPECT_HR(S_OK, report->ReportPolicies(&none));
  EXPECT_TRUE(none.lines.empty());

  policies_.Set(policy::kUpdateBaseUrl, L"http://mirror.p24corp.test");
  policies_.Set(policy::kAcceptedDomains, L".p24corp.test;.com");
  policies_.Set(policy::kScheduledUpdates, 0);
  policies_.Set(policy::kQuickCheckMinutes, 240);
  policies_.Set(policy::kRolloutRing, 0);
  policies_.Set(policy::kProgramReplaceHours, L"1-5");
  ReportedPolicies set;
  EXPECT_HR(S_OK, report->ReportPolicies(&set));
  // Six values give seven lines, because AcceptedDomains is reported once for the suffix taken and
  // once for the one refused.
  ASSERT_EQ(7u, set.lines.size());
  // The expected list is joined with ", " from the settings the test itself is built with, so the
  // comparison follows a change of the built-in domains.
  std::string builtInDomains;
  for (const std::wstring& suffix : settings::AcceptedDomains()) {
    builtInDomains += (builtInDomains.empty() ? "" : ", ") + Narrow(suffix);
  }
  EXPECT_EQ("UpdateBaseUrl = http://mirror.p24corp.test: the message, quick and slow checks fetch their packs from "
            "http://mirror.p24corp.test instead of " + Narrow(settings::UpdateBaseUrl()),
            set.lines[0]);
  EXPECT_EQ("AcceptedDomains = .p24corp.test: hosts under .p24corp.test are accepted besides the built-in " +
                builtInDomains,
            set.lines[1]);
  // For a refused suffix the value column holds the text suffix ".com" instead of the whole policy
  // value, and followed is zero.
  EXPECT_EQ("AcceptedDomains = suffix \".com\": (not followed) refused: a top-level domain alone: it would accept "
            "every host under it",
            set.lines[2]);
  EXPECT_EQ("ScheduledUpdates = 0: no scheduled quick or slow check runs; checks the host forces, the message check, "
            "the virus library and host-driven runs go on",
            set.lines[3]);
  // The line depends on a second policy: its last clause is there because ScheduledUpdates was set
  // to 0 above.
  EXPECT_EQ("QuickCheckMinutes = 240: the quick check, and the virus library with it, comes round every 240 minutes "
            "instead of every 60; while ScheduledUpdates is 0 only the virus library keeps to it",
            set.lines[4]);
  EXPECT_EQ("RolloutRing = 0: this machine counts as inside every rollout, whatever its own bucket (the early ring)",
            set.lines[5]);
  // Compared as a prefix only, since the line goes on with the current time.
  EXPECT_EQ(0u, set.lines[6].find("ProgramReplaceHours = 1-5: program sets are replaced at once only from 1:00 until "
                                  "5:00 local time, else they wait for the next restart; now, at "))
      << set.lines[6];

  // A mirror without its domain: the report says the checks will fail.
  policies_.Clear(policy::kAcceptedDomains);
  ReportedPolicies alone;
  EXPECT_HR(S_OK, report->ReportPolicies(&alone));
  ASSERT_FALSE(alone.lines.empty());
  // UpdateBaseUrl is still reported first, now with the warning added to its effect text.
  EXPECT_NE(std::string::npos, alone.lines[0].find("; but its host mirror.p24corp.test is under no accepted domain, "
                                                   "so every check is refused before it connects"))
      << alone.lines[0];
}

}  // namespace
