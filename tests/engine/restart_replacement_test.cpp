// Program sets that wait for the next restart, and the restart that
// carries them out. Each case is two halves of one test, run by
// run_restart_test.sh around a restart of the Wine prefix ("wineboot -r"):
// the first half leaves the set as a run leaves it, the second checks what
// the restart made of it and what the component's next start makes of
// that. Both are disabled in ordinary runs; the script asks for them by
// name.

#include <gtest/gtest.h>

#include <string>

#include "engine/file_operations.h"
#include "engine/replacement_recovery.h"
#include "engine/restart_list.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::Versioned;

const wchar_t* const kNames[] = {L"a.dll", L"b.dll", L"c.dll"};

std::string OldBytes() { return Versioned(L"ver_1_2_3_4.dll"); }
std::string NewBytes() { return Versioned(L"ver_2_0_0_0.dll"); }

// A folder that outlives the first half: the system moves the new files
// out of it when the prefix restarts. Taken once per case: the runs point
// the process's temporary folder into it.
class RestartCase {
 public:
  explicit RestartCase(const wchar_t* name) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = path::Join(temp, name);
  }

  std::wstring At(const std::wstring& relative) const { return path::Join(folder_, relative); }
  std::wstring Installed(const wchar_t* name) const { return At(std::wstring(L"bin\\") + name); }
  std::wstring Waiting(const wchar_t* name) const { return At(std::wstring(L"download\\e11restart\\") + name); }
  std::string Read(const std::wstring& path) const {
    return testsupport::FileExists(path) ? testsupport::ReadFileBytes(path) : "(none)";
  }
  // "old", "new", or each file when the set is mixed.
  std::string Set() const {
    std::string each;
    int old = 0, fresh = 0;
    for (const wchar_t* name : kNames) {
      const std::string bytes = Read(Installed(name));
      old += bytes == OldBytes();
      fresh += bytes == NewBytes();
      each += enginetest::Narrow(name) + (bytes == OldBytes() ? "=old " : bytes == NewBytes() ? "=new " : "=other ");
    }
    return old == 3 ? "old" : fresh == 3 ? "new" : each;
  }

  // The old set installed, and a run of a manifest that brings the new.
  void Prepare() const {
    testsupport::RemoveTree(folder_);
    for (const wchar_t* sub : {L"bin", L"tmp", L"download"}) folders::CreateFolderTree(At(sub));
    for (const wchar_t* name : kNames) testsupport::WriteFileBytes(Installed(name), OldBytes());
  }
  void Serve(testhttp::HttpTestServer& server, int times = 1) const {
    std::wstring manifest = L"[main]\nmodule=e11restart\n[e11restart]\nbinfile=a.dll,b.dll,c.dll\n";
    for (const wchar_t* name : kNames) {
      manifest += std::wstring(L"[") + name + L"]\npath=" + At(L"bin") + L"\nver=2.0.0.0\nurl=" +
                  server.Url("/files/") + name + L".pack\ncrc=" + CrcOf(NewBytes()) + L"\nfilesize=" +
                  std::to_wstring(NewBytes().size()) + L"\n";
    }
    server.Expect("/orbil/quick.pack", testhttp::Response::Ok(enginetest::Packed(text::ToNarrow(manifest, CP_ACP))),
                  times);
  }
  // A run of the manifest the server serves, reporting to callback.
  HRESULT Run(testhttp::HttpTestServer& server, enginetest::RecordingCallback& callback) const {
    UpdRunContext run;
    run.downloadFolder = At(L"download");
    run.manifestUrl = server.Url("/orbil/quick.pack");
    run.manifestName = L"quick.ini";
    run.callback = &callback;
    return engine::RunUpdate(run);
  }
  // Held without sharing until the object goes: in use.
  static handles::UniqueFile Hold(const std::wstring& path) {
    return handles::UniqueFile(
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  void Remove() const { testsupport::RemoveTree(folder_); }

 private:
  std::wstring folder_;
};

// The run of an ordinary host, in the folders of a case.
class InCase {
 public:
  explicit InCase(const RestartCase& restart) : temp_(restart.At(L"tmp")), work_(restart.At(L"")) {
    testsupport::AcceptLoopbackHost();
    BindDecompressor();
  }
  ~InCase() { testsupport::RestoreBuiltInSettings(); }

 private:
  enginetest::ScopedTempFolder temp_;
  enginetest::ScopedWorkFolder work_;
};

// --- The set deferred whole ------------------------------------------------------------

const RestartCase& Whole() {
  static const RestartCase folder(L"orbil-engine-restart");
  return folder;
}

TEST(RestartReplacement, DISABLED_FirstHalfLeavesTheSetWaitingForTheRestart) {
  Whole().Prepare();
  InCase in(Whole());
  testhttp::HttpTestServer server;
  Whole().Serve(server);
  for (const wchar_t* name : kNames) {
    server.Expect("/files/" + enginetest::Narrow(name) + ".pack",
                  testhttp::Response::Ok(enginetest::Packed(NewBytes())));
  }
  enginetest::RecordingCallback callback;
  {
    // b.dll is in use until the run has ended.
    const handles::UniqueFile held = RestartCase::Hold(Whole().Installed(L"b.dll"));
    ASSERT_TRUE(held.valid());
    EXPECT_HR(S_FALSE, Whole().Run(server, callback));
  }
  EXPECT_EQ("old", Whole().Set());
  for (const wchar_t* name : kNames) EXPECT_EQ(NewBytes(), Whole().Read(Whole().Waiting(name)));
}

TEST(RestartReplacement, DISABLED_SecondHalfFindsTheWholeSetReplaced) {
  EXPECT_EQ("new", Whole().Set());
  for (const wchar_t* name : kNames) EXPECT_FALSE(testsupport::FileExists(Whole().Waiting(name)));
  // The next start finds it whole, and tells the host nothing.
  {
    InCase in(Whole());
    GetLog()->Configure(Whole().At(L"check.log"), true);
    EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
    GetLog()->Configure(L"", false);
  }
  EXPECT_EQ((std::vector<std::string>{"RestartCheck: the restart replaced all 3 files of the set"}),
            testsupport::ReadLogMessages(Whole().At(L"check.log")));
  EXPECT_FALSE(testsupport::FileExists(Whole().At(L"update\\programset.restart")));
  Whole().Remove();
}

// --- A set put back, and fetched again by a run that replaces nothing -------------------

// Found by trying it as a host: the first run puts the set back (a.dll in
// use sends it towards the restart, then c.dll's earlier backup cannot be
// moved), the second brings the same files to the same places and is
// refused at the replace confirmation. The entries of the first run used
// to stay in the restart list, armed again by the second's downloads:
// after the restart a and b were new, c old.
const RestartCase& PutBack() {
  static const RestartCase folder(L"orbil-engine-restart-put-back");
  return folder;
}

TEST(RestartReplacement, DISABLED_FirstHalfPutsASetBackAndFetchesItAgain) {
  PutBack().Prepare();
  InCase in(PutBack());
  testhttp::HttpTestServer server;
  PutBack().Serve(server, 2);
  for (const wchar_t* name : kNames) {
    server.Route("/files/" + enginetest::Narrow(name) + ".pack",
                 testhttp::Response::Ok(enginetest::Packed(NewBytes())));
  }
  enginetest::RecordingCallback callback;
  {
    const handles::UniqueFile inUse = RestartCase::Hold(PutBack().Installed(L"a.dll"));
    folders::CreateFolderTree(PutBack().At(L"update\\e11restart"));
    testsupport::WriteFileBytes(PutBack().At(L"update\\e11restart\\c.dll"), "an earlier run's backup");
    const handles::UniqueFile stuck = RestartCase::Hold(PutBack().At(L"update\\e11restart\\c.dll"));
    ASSERT_TRUE(inUse.valid() && stuck.valid());
    EXPECT_HR(result::FromWin32(ERROR_SHARING_VIOLATION), PutBack().Run(server, callback));
  }
  // The files waiting at their places: a later download would put them there.
  for (const wchar_t* name : kNames) testsupport::WriteFileBytes(PutBack().Waiting(name), NewBytes());
  callback.refuseBeforeReplace = enumUpdTypeBinUpdate;
  EXPECT_HR(ORBIL_E_CANCELLED, PutBack().Run(server, callback));
  EXPECT_EQ("old", PutBack().Set());
  for (const wchar_t* name : kNames) EXPECT_FALSE(enginetest::WaitsForTheRestart(PutBack().Waiting(name)));
}

TEST(RestartReplacement, DISABLED_SecondHalfFindsThePutBackSetOld) {
  EXPECT_EQ("old", PutBack().Set());
  PutBack().Remove();
}

// --- A set whose restart replaced part of it --------------------------------------------

// An entry taken out of the restart list before the restart (by whatever
// else on the machine changes it): the restart replaces a and b, not c.
// The next start of the component moves c in and the next run tells the
// host once.
const RestartCase& LostEntry() {
  static const RestartCase folder(L"orbil-engine-restart-lost-entry");
  return folder;
}

TEST(RestartReplacement, DISABLED_FirstHalfDefersASetAndLosesAnEntry) {
  LostEntry().Prepare();
  InCase in(LostEntry());
  testhttp::HttpTestServer server;
  LostEntry().Serve(server);
  for (const wchar_t* name : kNames) {
    server.Expect("/files/" + enginetest::Narrow(name) + ".pack",
                  testhttp::Response::Ok(enginetest::Packed(NewBytes())));
  }
  enginetest::RecordingCallback callback;
  {
    const handles::UniqueFile held = RestartCase::Hold(LostEntry().Installed(L"b.dll"));
    ASSERT_TRUE(held.valid());
    EXPECT_HR(S_FALSE, LostEntry().Run(server, callback));
  }
  ASSERT_TRUE(testsupport::FileExists(LostEntry().At(L"update\\programset.restart")));
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({LostEntry().Waiting(L"c.dll")}, nullptr));
  ASSERT_FALSE(enginetest::WaitsForTheRestart(LostEntry().Waiting(L"c.dll")));
}

TEST(RestartReplacement, DISABLED_SecondHalfMendsTheSetAndTellsTheHostOnce) {
  EXPECT_EQ("a.dll=new b.dll=new c.dll=old ", LostEntry().Set());
  InCase in(LostEntry());
  GetLog()->Configure(LostEntry().At(L"check.log"), true);
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  EXPECT_EQ("new", LostEntry().Set());
  const std::string c = enginetest::Narrow(LostEntry().Installed(L"c.dll"));
  EXPECT_EQ((std::vector<std::string>{
                "RestartCheck: " + enginetest::Narrow(LostEntry().Installed(L"a.dll")) + ": replaced",
                "RestartCheck: " + enginetest::Narrow(LostEntry().Installed(L"b.dll")) + ": replaced",
                "RestartCheck: " + c + ": not replaced, the old version",
                "RestartCheck: 3 files, 1 not replaced by the restart: brought to the new version"}),
            testsupport::ReadLogMessages(LostEntry().At(L"check.log")));
  GetLog()->Configure(L"", false);

  testhttp::HttpTestServer server;
  server.Expect("/orbil/quick.pack", testhttp::Response::Ok(enginetest::Packed("[main]\nmodule=\n")), 2);
  enginetest::RecordingCallback callback;
  EXPECT_HR(S_OK, LostEntry().Run(server, callback));
  EXPECT_EQ("error 1 " + enginetest::Hex(static_cast<DWORD>(ORBIL_E_RESTART_INCOMPLETE)) + " " + c,
            callback.calls.front());
  callback.calls.clear();
  EXPECT_HR(S_OK, LostEntry().Run(server, callback));
  EXPECT_TRUE(callback.Only("error ").empty()) << "told once";
  LostEntry().Remove();
}

}  // namespace
