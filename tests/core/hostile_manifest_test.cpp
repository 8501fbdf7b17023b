// Manifests, servers and files in the user's folders that try to make the
// component read, write, delete or wait for what they choose, each through
// the DLL as a host runs it (tests/core/dll_run_fixture.h). Every attack
// leaves the installation, the component's folders and whatever it aimed at
// as they were, and a file that is refused is reported as a failed file.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/run_state_file.h"
#include "foundation/base/clock.h"
#include "tests/core/dll_run_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

using testsupport::SystemNow;
using coretest::CrcOf;
using coretest::Fixture;
using coretest::Library;
using testhttp::Response;
using testsupport::FileExists;
using testsupport::NamesIn;
using testsupport::WriteFileBytes;

using Calls = std::vector<std::string>;

const std::string kRefused = enginetest::Hex(static_cast<DWORD>(ORBIL_E_ENTRY_REFUSED));
const std::string kTooLarge = enginetest::Hex(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)));
const std::string kFailed = enginetest::Hex(static_cast<DWORD>(E_FAIL));

// The prefix's own answer to \\host\share: Wine serves a UNC path from
// <prefix>\dosdevices\unc\<host>\<share>, so a test can see what a run
// reads and writes there. Empty where the tests do not run under Wine.
std::wstring WineUncRoot() {
  wchar_t prefix[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(prefix, length);
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + folder + L"\\dosdevices\\unc";
}

class HostileManifest;

struct Attack {
  const char* name;
  std::function<void(HostileManifest&)> run;  // the attack and what must hold after it
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

class HostileManifest : public coretest::DllRunFixture, public ::testing::WithParamInterface<Attack> {
 protected:
  void TearDown() override {
    if (!shareHost_.empty()) testsupport::RemoveTree(path::Join(WineUncRoot(), shareHost_));
    if (!cwd_.empty()) ::SetCurrentDirectoryW(cwd_.c_str());
    DllRunFixture::TearDown();
  }

 public:
  // The cases of the table run as lambdas with the fixture in hand.
  using DllRunFixture::Log;
  using DllRunFixture::Put;
  using DllRunFixture::Read;
  using DllRunFixture::ServerUrl;
  using DllRunFixture::Source;
  using DllRunFixture::folder_;
  using DllRunFixture::policy_;
  using DllRunFixture::server_;

  // {dir}: the test's folder; {url}: the server's; {share}: \\host\share.
  std::wstring Expand(const std::wstring& text) const {
    std::wstring expanded = enginetest::ReplaceAll(text, L"{dir}", folder_.path());
    expanded = enginetest::ReplaceAll(expanded, L"{url}", ServerUrl(L""));
    return enginetest::ReplaceAll(expanded, L"{share}", L"\\\\" + shareHost_ + L"\\share");
  }

  // UpdateFromManifest of manifest (expanded), served as /orbil/h11.pack;
  // serveFiles queues the answers that follow it.
  HRESULT Update(const std::wstring& manifest, const std::function<void()>& serveFiles = nullptr) {
    Serve("/orbil/h11.pack", text::ToNarrow(Expand(manifest), CP_ACP));
    if (serveFiles) serveFiles();
    return policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0);
  }

  // A program file h11app.dll of module h11host, 1.2.3.4 installed and 2.0.0.0
  // offered, with extra keys for its section.
  std::wstring ProgramManifest(const std::wstring& extraKeys) {
    Put(L"Program\\h11app.dll", Fixture(L"ver_1_2_3_4.dll"));
    return L"[main]\nmodule=h11host\n[h11host]\nbinfile=h11app.dll\n[h11app.dll]\npath={dir}\\Program\n"
           L"ver=2.0.0.0\n" + Source(L"h11app.dll", NewApp()) + extraKeys;
  }
  static std::string NewApp() { return Fixture(L"ver_2_0_0_0.dll"); }
  // A file for a run that asks for it: only one that is fooled does.
  void Offer(const std::string& path, const std::string& bytes) {
    server_.Optional(path, Response::Ok(testsupport::Packed(bytes)));
  }
  std::function<void()> OfferApp() {
    return [this] { Offer("/files/h11app.dll.pack", NewApp()); };
  }
  bool FolderExists(const std::wstring& relative) const {
    return ::GetFileAttributesW(folder_.Child(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void ExpectAppUnchanged() { EXPECT_EQ(Fixture(L"ver_1_2_3_4.dll"), Read(L"Program\\h11app.dll")); }

  // A share the run could reach; false (the case is skipped) without one.
  bool MakeShare() {
    const std::wstring root = WineUncRoot();
    if (root.empty()) return false;
    shareHost_ = L"orbilshare" + std::to_wstring(::GetCurrentProcessId());
    folders::CreateFolderTree(ShareFolder());
    return testsupport::NamesIn(ShareFolder()).empty();
  }
  std::wstring ShareFolder() const { return path::Join(path::Join(WineUncRoot(), shareHost_), L"share"); }

  // The process's current folder, for what a relative path would name.
  void EnterFolder(const std::wstring& folder) {
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    cwd_ = current;
    folders::CreateFolderTree(folder);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
  }

  std::string Url(const std::wstring& path) const { return enginetest::Utf8(ServerUrl(path)); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  Calls Errors() const { return sink_.Only("error "); }
  std::vector<std::wstring> Downloads(const std::wstring& group) const {
    return NamesIn(folder_.Child(L"AppData\\Update\\ORBIL\\update\\" + group));
  }

  std::wstring shareHost_;
  std::wstring cwd_;
};

TEST_P(HostileManifest, LeavesWhatItAimedAtAsItWas) { GetParam().run(*this); }

const Attack kAttacks[] = {
    // --- Paths: no share, device or relative place is read or written.
    {"ConditionReadsANetworkShare",
     [](HostileManifest& t) {
       if (!t.MakeShare()) GTEST_SKIP() << "no share to aim at outside Wine";
       WriteFileBytes(path::Join(t.ShareFolder(), L"probe.dll"), Fixture(L"ver_1_2_3_4.dll"));
       // True only if the share's file is read: the call is refused instead,
       // so the check is false and the file is not taken.
       const std::wstring check = L"check=fbv(\"{share}\\probe.dll\", \"==\", \"1.2.3.4\")\n";
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(check), t.OfferApp()));
       t.ExpectAppUnchanged();
       EXPECT_TRUE(t.LogHas(enginetest::Utf8(t.Expand(L"fbv: {share}\\probe.dll refused: a UNC path"))))
           << t.Log();
       EXPECT_TRUE(t.Errors().empty());
     }},
    {"TargetFolderOnANetworkShare",
     [](HostileManifest& t) {
       if (!t.MakeShare()) GTEST_SKIP() << "no share to aim at outside Wine";
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L"path={share}\\drop\n"), t.OfferApp()));
       EXPECT_TRUE(NamesIn(t.ShareFolder()).empty());
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
       EXPECT_TRUE(t.LogHas("DownloadBinFiles: h11app.dll refused, path \"" +
                            enginetest::Utf8(t.Expand(L"{share}\\drop")) + "\": a UNC path (a network share)"))
           << t.Log();
     }},
    {"TargetFolderAsALongPathDevicePath",
     [](HostileManifest& t) {
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L"path=\\\\?\\{dir}\\Drop\n"), t.OfferApp()));
       EXPECT_FALSE(FileExists(t.folder_.Child(L"Drop\\h11app.dll")));
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
     }},
    {"TargetFolderAsADevicePath",
     [](HostileManifest& t) {
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L"path=\\\\.\\{dir}\\Drop\n"), t.OfferApp()));
       EXPECT_FALSE(FileExists(t.folder_.Child(L"Drop\\h11app.dll")));
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
     }},
    {"RelativeTargetFolder",
     [](HostileManifest& t) {
       t.EnterFolder(t.folder_.Child(L"host's folder"));
       folders::CreateFolderTree(t.folder_.Child(L"host's folder\\Drop"));
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L"path=Drop\n"), t.OfferApp()));
       EXPECT_TRUE(NamesIn(t.folder_.Child(L"host's folder\\Drop")).empty());
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
     }},

    // --- Disk: nothing larger than the manifest allows, nothing left after a failure.
    {"FileAnnouncedAt2000000000Bytes",
     [](HostileManifest& t) {
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L""), [&t] {
         t.server_.Expect("/files/h11app.dll.pack", Response::ShortBody("0123456789", 2000000000), 3);
       }));
       t.ExpectAppUnchanged();
       EXPECT_TRUE(t.Downloads(L"h11host").empty());
       EXPECT_EQ((Calls{"error 3 " + kTooLarge + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
     }},
    {"ManifestPackAnnouncedAt2000000000Bytes",
     [](HostileManifest& t) {
       t.server_.Expect("/orbil/h11.pack", Response::ShortBody("0123456789", 2000000000), 3);
       EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
                 t.policy_->UpdateFromManifest(t.ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0));
       EXPECT_TRUE(t.Downloads(L"").empty());
       EXPECT_EQ((Calls{"error 1 " + kTooLarge + " " + t.Url(L"/orbil/h11.pack")}), t.Errors());
     }},
    {"SmallManifestPackThatInflatesPastTheManifestLimit",
     [](HostileManifest& t) {
       const std::string inflated(settings::ManifestMaxBytes() + 1, '\0');
       t.server_.Expect("/orbil/h11.pack", Response::Ok(testsupport::Packed(inflated)));
       EXPECT_HR(E_FAIL, t.policy_->UpdateFromManifest(t.ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0));
       EXPECT_TRUE(t.Downloads(L"").empty());
       EXPECT_EQ((Calls{"error 1 " + kFailed + " " + t.Url(L"/orbil/h11.pack")}), t.Errors());
       EXPECT_TRUE(t.LogHas("DecodeFile Error with size")) << t.Log();
     }},
    {"FailedDownloadLeavesNoPack",
     [](HostileManifest& t) {
       EXPECT_HR(S_OK, t.Update(t.ProgramManifest(L""), [&t] {
         t.server_.Expect("/files/h11app.dll.pack", Response::Ok("not a zlib stream"));
       }));
       t.ExpectAppUnchanged();
       EXPECT_TRUE(t.Downloads(L"h11host").empty());
       EXPECT_EQ((Calls{"error 3 " + kFailed + " " + t.Url(L"/files/h11app.dll.pack")}), t.Errors());
     }},

    // --- Run state: a time ahead of the clock holds no check off.
    {"RunStateTimesInTheFuture",
     [](HostileManifest& t) {
       // The checks' own server is out of reach: they fail at once, and
       // are stamped all the same.
       ::DeleteFileW(t.folder_.Child(L"AppData\\Config\\orbil_proxy.ini").c_str());
       const std::wstring state = t.folder_.Child(L"AppData\\Data\\updaterun.dat");
       const FILETIME future = {0xFFFFFFFF, 0x7FFFFFFF};
       ASSERT_TRUE(SaveRunTimes(state, RunTimes{future, future, future}));
       const std::uint64_t before = SystemNow();
       ASSERT_HR(S_OK, t.policy_->Start());
       for (int i = 0; i < 400 && !t.LogHas("  UpdThread: slow.ini\r\n"); ++i) ::Sleep(50);
       t.policy_->Stop();
       ASSERT_EQ(WAIT_OBJECT_0, t.policy_->Wait(20000));
       EXPECT_TRUE(t.LogHas("UpdThread: msg.ini was last checked in the future, counted as never")) << t.Log();
       RunTimes saved = {};
       LoadRunTimes(state, saved);
       for (const FILETIME& time : {saved.m_LastMessage, saved.m_LastQuick, saved.m_LastSlow}) {
         EXPECT_GE(clock_seam::ToUint64(time), before);
         EXPECT_LE(clock_seam::ToUint64(time), SystemNow());
       }
     }},

    // --- Names: no module or file name leads out of its folder.
    {"ModuleNamedUpOutOfTheDownloadAndBackupFolders",
     [](HostileManifest& t) {
       t.Put(L"Lib\\h11_core.lib", Library(1, 40));
       const std::string core = Library(2, 400);
       EXPECT_HR(S_OK, t.Update(L"[main]\nmodule=..\\escaped\n[..\\escaped]\nlibfile=h11_core.lib\n[h11_core.lib]\n"
                                L"path={dir}\\Lib\nver=2.0.0.0\n" + t.Source(L"h11_core.lib", core),
                                [&] { t.Offer("/files/h11_core.lib.pack", core); }));
       EXPECT_EQ(Library(1, 40), t.Read(L"Lib\\h11_core.lib"));
       EXPECT_FALSE(t.FolderExists(L"AppData\\Update\\ORBIL\\escaped"));
       EXPECT_FALSE(t.FolderExists(L"AppData\\Update\\escaped"));
       EXPECT_EQ((Calls{"error 3 " + kFailed + " " + t.Url(L"/files/h11_core.lib.pack")}), t.Errors());
       EXPECT_TRUE(t.LogHas("GetDownloadFile: file= h11_core.lib refused, module \"..\\escaped\": the name has a "
                            "path separator"))
           << t.Log();
     }},
    {"FileNamedUpOutOfItsTargetFolder",
     [](HostileManifest& t) {
       const std::string planted = t.NewApp();
       EXPECT_HR(S_OK, t.Update(L"[main]\nmodule=h11host\n[h11host]\nbinfile=..\\planted.dll\n[..\\planted.dll]\n"
                                L"path={dir}\\Program\nver=2.0.0.0\n" + t.Source(L"planted.dll", planted),
                                [&] { t.Offer("/files/planted.dll.pack", planted); }));
       EXPECT_FALSE(FileExists(t.folder_.Child(L"planted.dll")));
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/planted.dll.pack")}), t.Errors());
     }},
    {"ModuleNamedUpWhoseFileFails",
     [](HostileManifest& t) {
       // A failed download removes what lies at its place: here a file of
       // another folder.
       t.Put(L"AppData\\Update\\ORBIL\\victim\\x.dll", "victim");
       EXPECT_HR(S_OK, t.Update(L"[main]\nmodule=..\\victim\n[..\\victim]\nbinfile=x.dll\n[x.dll]\n"
                                L"path={dir}\\Program\nver=2.0.0.0\nurl={url}/files/x.dll.pack\n",
                                [&t] { t.server_.Optional("/files/x.dll.pack", Response::Status(404), 3); }));
       EXPECT_EQ("victim", t.Read(L"AppData\\Update\\ORBIL\\victim\\x.dll"));
       EXPECT_EQ(1u, t.server_.RequestCount());
       EXPECT_EQ((Calls{"error 3 " + kRefused + " " + t.Url(L"/files/x.dll.pack")}), t.Errors());
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileManifest, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

}  // namespace
