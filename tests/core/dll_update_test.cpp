// Whole updates as a host runs them (tests/core/dll_run_fixture.h):
// UpdateFromManifest and ParseMsgIniModuleUpdate through the public header,
// and the installation's files, registry values and backups afterwards.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/replacement_journal.h"
#include "tests/core/dll_run_fixture.h"

namespace {

using coretest::Fixture;
using coretest::Library;
using enginetest::RecordingCallback;
using testhttp::Response;
using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

using Calls = std::vector<std::string>;

// Looks up the version string recorded for name under coretest::kVersionsKey. The answer is false,
// with *version left as it was, when the value is absent, is not a REG_SZ or does not fit the
// buffer.
bool RecordedVersion(const std::wstring& name, std::wstring* version) {
  wchar_t buffer[64] = {};
  // One character less than the buffer holds is offered, 126 of 128 bytes, so the last element
  // stays zero whatever is read.
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, coretest::kVersionsKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                     &bytes) != ERROR_SUCCESS) {
    return false;
  }
  *version = buffer;
  return true;
}

class DllUpdateTest : public coretest::DllRunFixture {};

TEST_F(DllUpdateTest, UpdateFromManifestInstallsLibrariesAndProgramsWithBackupsAndVersions) {
  Put(L"Lib\\h11_core.lib", Library(1, 40));
  Put(L"Program\\h11app.dll", Fixture(L"ver_1_2_3_4.dll"));
  const std::string core = Library(2, 4000), sig = Library(2, 10), app = Fixture(L"ver_2_0_0_0.dll");
  const std::wstring manifest = Manifest({{L"h11_core.lib", core}, {L"h11_sig.lib", sig}}, {{L"h11app.dll", app}});
  Serve("/orbil/h11.pack", text::ToNarrow(manifest, CP_ACP));
  Serve("/files/h11_core.lib.pack", core);
  Serve("/files/h11_sig.lib.pack", sig);
  Serve("/files/h11app.dll.pack", app);

  EXPECT_HR(S_OK, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11quick.ini", 0));

  EXPECT_EQ(core, Read(L"Lib\\h11_core.lib"));
  EXPECT_EQ(sig, Read(L"Lib\\h11_sig.lib"));
  EXPECT_EQ(app, Read(L"Program\\h11app.dll"));
  // The backups hold the bytes from before the run. h11_sig.lib was not installed, so it has no
  // old file to look for here.
  EXPECT_EQ(Library(1, 40), Read(L"AppData\\Update\\update\\h11host\\h11_core.lib"));
  EXPECT_EQ(Fixture(L"ver_1_2_3_4.dll"), Read(L"AppData\\Update\\update\\h11host\\h11app.dll"));
  // The manifest lies decoded in the download folder.
  EXPECT_TRUE(FileExists(folder_.Child(L"AppData\\Update\\ORBIL\\update\\h11quick.ini")));
  std::wstring version;
  ASSERT_TRUE(RecordedVersion(L"h11_core.lib", &version));
  EXPECT_EQ(L"2.0.0.0", version);
  ASSERT_TRUE(RecordedVersion(L"h11_sig.lib", &version));
  EXPECT_EQ(L"2.0.0.0", version);

  // Libraries take the range from 10 to 49 and programs the one from 60 to 99. In each stage
  // status 3 comes once more than there are files, and the files share 30 points: with two
  // libraries the second stands at 10 + 30 / 2 = 25, with one program the only step is 60.
  EXPECT_EQ((Calls{"status 1 0", "status 2 5", "status 3 10", "status 3 10", "status 3 25", "status 4 40",
                   "status 5 49", "status 6 49", "status 8 49", "status 3 60", "status 3 60", "status 4 90",
                   "status 5 99", "status 7 99", "status 9 100"}),
            sink_.Only("status"));
  // A file that replaces an installed one is reported twice, with 0 and then with 1. h11_sig.lib
  // had nothing in its place and gets the 1 alone.
  EXPECT_EQ((Calls{"replace h11host {dir}\\Lib\\h11_core.lib h11_core.lib 0 0",
                   "replace h11host {dir}\\Lib\\h11_core.lib h11_core.lib 1 0",
                   "replace h11host {dir}\\Lib\\h11_sig.lib h11_sig.lib 1 0",
                   "replace h11host {dir}\\Program\\h11app.dll h11app.dll 0 0",
                   "replace h11host {dir}\\Program\\h11app.dll h11app.dll 1 0"}),
            sink_.Only("replace "));
  EXPECT_EQ(3u, sink_.Only("replaced ").size());
  EXPECT_TRUE(sink_.Only("error").empty());
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("  UpdateLibFiles: libCount=2\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("  UpdateBinFiles::hr = 0\r\n")) << log;

  // Run again: everything is current, nothing is fetched.
  sink_.calls.clear();
  Serve("/orbil/h11.pack", text::ToNarrow(manifest, CP_ACP));
  EXPECT_HR(S_OK, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11quick.ini", 0));
  // The last two calls of any kind are compared, not just the statuses, so nothing may be reported
  // between status 10 and the closing status 9, or after it.
  EXPECT_EQ((Calls{"status 10 99", "status 9 100"}),
            (Calls(sink_.calls.end() - 2, sink_.calls.end())));
}

// The run's own result 1 (the set waits for the restart) is success to the
// host.
TEST_F(DllUpdateTest, UpdateFromManifestAnswers0WhenTheProgramsWaitForTheRestart) {
  Put(L"Program\\h11busy.dll", Fixture(L"ver_1_2_3_4.dll"));
  const std::string app = Fixture(L"ver_2_0_0_0.dll");
  Serve("/orbil/h11.pack", text::ToNarrow(Manifest({}, {{L"h11busy.dll", app}}), CP_ACP));
  Serve("/files/h11busy.dll.pack", app);
  // Share mode 0 shuts out every other open of the file, including the delete access a rename
  // needs, so the run cannot move the old program away while this handle lives.
  handles::UniqueFile held(::CreateFileW(folder_.Child(L"Program\\h11busy.dll").c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  EXPECT_HR(S_OK, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11quick.ini", 0));
  // The handle has to go before the checks, since it would also keep this process from reading the
  // file.
  held.reset();
  EXPECT_EQ(Fixture(L"ver_1_2_3_4.dll"), Read(L"Program\\h11busy.dll"));
  // The new version stays in the download folder, where the replacement at the restart has to find
  // it.
  EXPECT_EQ(app, Read(L"AppData\\Update\\ORBIL\\update\\h11host\\h11busy.dll"));
  // The third possible outcome after 0 and 1: a 2 tells the host that this file waits for the
  // restart.
  EXPECT_EQ("replace h11host {dir}\\Program\\h11busy.dll h11busy.dll 2 0", sink_.Only("replace ").back());
  EXPECT_NE(std::string::npos, Log().find("  UpdateBinFiles::hr = 1\r\n"));
}

// The sink refuses at the "before" call, which comes when the library is downloaded but not yet
// moved in. That call must be the last one, and a refusal by the host is not reported back to it
// as an error.
TEST_F(DllUpdateTest, AHostThatRefusesTheReplacementGetsCancelledAndNoErrorReport) {
  Put(L"Lib\\h11_core.lib", Library(1, 40));
  const std::string core = Library(2, 400);
  Serve("/orbil/h11.pack", text::ToNarrow(Manifest({{L"h11_core.lib", core}}, {}), CP_ACP));
  Serve("/files/h11_core.lib.pack", core);
  sink_.refuseBeforeReplace = 0;
  EXPECT_HR(ORBIL_E_CANCELLED, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0));
  EXPECT_EQ("before 0", sink_.calls.back());
  EXPECT_EQ(Library(1, 40), Read(L"Lib\\h11_core.lib"));
  EXPECT_TRUE(sink_.Only("error").empty());
}

// A host run whose file comes from a server that sends a byte every 250 ms:
// Stop, from another thread of the host, ends UpdateFromManifest at once as
// cancelled, with no error report and nothing of the file installed. The
// host may unload the DLL right away: the request, still waiting for the
// server, keeps the DLL's code loaded until the server lets it go, and
// then the DLL goes.
TEST_F(DllUpdateTest, StopEndsAHostRunThatAServerHoldsAndTheDllGoesWhenTheServerLetsGo) {
  Put(L"Lib\\h11_core.lib", Library(1, 40));
  const std::string core = Library(2, 4000);
  Serve("/orbil/h11.pack", text::ToNarrow(Manifest({{L"h11_core.lib", core}}, {}), CP_ACP));
  // 3 s for the whole pack.
  server_.Expect("/files/h11_core.lib.pack", Response::Drip(std::string(14, 'x'), 2, 250));
  const std::wstring pack = folder_.Child(L"AppData\\Update\\ORBIL\\update\\h11host\\h11_core.lib.pack");

  HRESULT hr = E_FAIL;
  // The run blocks its caller, so it gets a thread of its own and this one is free to call Stop.
  // hr is written over there and may be read only after the join.
  std::thread host([&] { hr = policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0); });
  // Under way once the server has the request and has begun the drip.
  const auto asked = [&] {
    for (const testhttp::Request& request : server_.Requests()) {
      if (request.path == "/files/h11_core.lib.pack") return true;
    }
    return false;
  };
  // Waits at most 200 * 20 ms = 4 s for the request to show up. Stopping earlier would test a run
  // that has not reached the file yet.
  for (int i = 0; i < 200 && !asked(); ++i) ::Sleep(20);
  ::Sleep(100);
  const ULONGLONG stopped = ::GetTickCount64();
  policy_->Stop();
  host.join();
  // The bound lies below the 3 s that the whole drip takes, so a run that merely waited for the
  // server to finish would fail here.
  EXPECT_LT(::GetTickCount64() - stopped, 2000u);
  EXPECT_HR(ORBIL_E_CANCELLED, hr);
  EXPECT_TRUE(sink_.Only("error").empty());
  // No status follows the stop, not even the closing 9.
  EXPECT_EQ("type 0", sink_.calls.back());
  EXPECT_EQ(Library(1, 40), Read(L"Lib\\h11_core.lib"));
  EXPECT_FALSE(FileExists(pack));

  // The full path makes GetModuleHandleW look for this folder's copy of the DLL and not for
  // another module of the same name.
  const std::wstring dll = folder_.Child(L"orbilupd.dll");
  policy_->ReleaseDecompressor();
  // A count of 0 shows that the cancelled run left no reference on the object. The pointer is
  // cleared because both the object and, soon, its code are gone.
  EXPECT_EQ(0u, policy_->Release());
  policy_ = nullptr;
  module_.Free();
  // The test's own hold on the module has just been given up, so a handle found here proves that
  // the waiting request keeps the DLL loaded. GetModuleHandleW adds no reference, so asking does
  // not prolong that.
  EXPECT_NE(nullptr, ::GetModuleHandleW(dll.c_str()));
  // Up to 500 * 20 ms = 10 s, well past the end of the drip.
  for (int i = 0; i < 500 && ::GetModuleHandleW(dll.c_str()) != nullptr; ++i) ::Sleep(20);
  EXPECT_EQ(nullptr, ::GetModuleHandleW(dll.c_str()));
}

TEST_F(DllUpdateTest, AManifestThatIsNotThereIsReportedOnceAndReturned) {
  server_.Expect("/orbil/h11.pack", Response::Status(404), 3);
  // The low word carries the HTTP status: 0x0194 is 404.
  const HRESULT notFound = static_cast<HRESULT>(0xA0060194);
  EXPECT_HR(notFound, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), L"h11.ini", 0));
  // The whole call list is compared, so a second error report or a closing status would fail the
  // test.
  EXPECT_EQ((Calls{"status 1 0", "error 1 0xA0060194 " + enginetest::Utf8(ServerUrl(L"/orbil/h11.pack"))}),
            sink_.calls);
}

TEST_F(DllUpdateTest, UpdateFromManifestWithoutManifestNameIsInvalid) {
  EXPECT_HR(E_INVALIDARG, policy_->UpdateFromManifest(ServerUrl(L"/orbil/h11.pack").c_str(), nullptr, 0));
  EXPECT_HR(E_INVALIDARG, policy_->UpdateFromManifest(L"", L"h11.ini", 0));
  // Both calls are turned down before the first status, so the host hears of them only through the
  // result.
  EXPECT_TRUE(sink_.calls.empty());
}

// A message manifest already on disk: its modules run without a manifest
// download, so statuses 1, 2 and 10 never come.
TEST_F(DllUpdateTest, ParseMsgIniModuleUpdateRunsTheStagesOfAManifestOnDisk) {
  const std::string sig = Library(3, 64);
  const std::wstring message = folder_.Child(L"message.ini");
  WriteFileBytes(message, text::ToNarrow(Manifest({{L"h11_sig.lib", sig}}, {}), CP_ACP));
  Serve("/files/h11_sig.lib.pack", sig);
  EXPECT_HR(S_OK, policy_->ParseMsgIniModuleUpdate(message.c_str()));
  EXPECT_EQ(sig, Read(L"Lib\\h11_sig.lib"));
  // The program stage is walked through even though the manifest names no program: its single
  // status 3 at 60 belongs to no file. The one library adds the second status 3 at 10.
  EXPECT_EQ((Calls{"status 3 10", "status 3 10", "status 4 40", "status 5 49", "status 6 49", "status 8 49",
                   "status 3 60", "status 4 90", "status 5 99", "status 7 99", "status 9 100"}),
            sink_.Only("status"));

  // With nothing to do it still ends with status 9 alone.
  sink_.calls.clear();
  WriteFileBytes(message, "[main]\r\nmodule=h11none\r\n[h11none]\r\n");
  EXPECT_HR(S_OK, policy_->ParseMsgIniModuleUpdate(message.c_str()));
  EXPECT_EQ("status 9 100", sink_.calls.back());
  // UpdateFromManifest announces an up-to-date installation with status 10, this entry point does
  // not.
  EXPECT_TRUE(sink_.Only("status 10").empty());
}

TEST_F(DllUpdateTest, ParseMsgIniModuleUpdateEndsAsCancelledWhenTheHostRefuses) {
  const std::wstring message = folder_.Child(L"message.ini");
  WriteFileBytes(message, "[main]\r\nmodule=h11none\r\n[h11none]\r\n");
  // Status 4 comes twice in a run, at 40 and at 90. Naming the progress as well lets the library
  // stage pass and refuses at the end of the program downloads.
  sink_.refuseStatus = 4;
  sink_.refuseProgress = 90;
  EXPECT_HR(ORBIL_E_CANCELLED, policy_->ParseMsgIniModuleUpdate(message.c_str()));
  EXPECT_EQ("status 4 90", sink_.calls.back());
}

// A program set that a replacement of an earlier process left half-way:
// the first of two files moved in, the second still old. The host's run and
// the worker thread's start mend it before anything else.
class DllInterruptedSetTest : public DllUpdateTest {
 protected:
  // Rebuilds on disk what a process that died after the first file leaves behind: h11app.dll new
  // with its old version in the backup folder, h11two.dll old with its new version still in the
  // download folder, and a journal that names both files and one finished step.
  void LeaveSetHalfReplaced() {
    const std::wstring backupRoot = folder_.Child(L"AppData\\Update\\update");
    std::vector<engine::EntryPaths> paths;
    for (const wchar_t* name : {L"h11app.dll", L"h11two.dll"}) {
      engine::EntryPaths file;
      file.installed = folder_.Child(std::wstring(L"Program\\") + name);
      file.newFile = folder_.Child(std::wstring(L"AppData\\Update\\ORBIL\\update\\h11host\\") + name);
      file.backupFolder = path::Join(backupRoot, L"h11host");
      file.backupFile = path::Join(file.backupFolder, name);
      Put(std::wstring(L"Program\\") + name, OldOf(name));
      Put(std::wstring(L"AppData\\Update\\ORBIL\\update\\h11host\\") + name, NewOf(name));
      folders::CreateFolderTree(file.backupFolder);
      paths.push_back(file);
    }
    engine::ProgramSetJournal journal(backupRoot);
    // The journal is begun before any file moves, as recovery knows the set only from it.
    journal.Begin(paths);
    ASSERT_TRUE(::MoveFileExW(paths[0].installed.c_str(), paths[0].backupFile.c_str(), 0));
    // Without MOVEFILE_REPLACE_EXISTING this move succeeds only because the one before it has
    // emptied the place.
    ASSERT_TRUE(::MoveFileExW(paths[0].newFile.c_str(), paths[0].installed.c_str(), 0));
    journal.Record(engine::journal::StepKind::kMoved, 0);
    ASSERT_EQ(NewOf(L"h11app.dll"), Read(L"Program\\h11app.dll"));
  }
  // h11app.dll has to come back from its backup, while h11two.dll was never moved. The journal
  // must be gone, or the next start would find the same set to mend again.
  void ExpectSetMended() {
    EXPECT_EQ(OldOf(L"h11app.dll"), Read(L"Program\\h11app.dll"));
    EXPECT_EQ(OldOf(L"h11two.dll"), Read(L"Program\\h11two.dll"));
    EXPECT_FALSE(FileExists(folder_.Child(L"AppData\\Update\\update\\programset.journal")));
    const std::string line = "RecoverReplacement: 2 files, 1 steps done: back to the old version";
    EXPECT_NE(std::string::npos, Log().find(line)) << Log();
  }
  // The file name is part of the content, so a file restored to the other's place would not pass:
  // h11app.dll is 310 bytes when old and 610 when new.
  static std::string OldOf(const std::wstring& name) { return std::string(300, 'o') + text::ToNarrow(name, CP_ACP); }
  static std::string NewOf(const std::wstring& name) { return std::string(600, 'n') + text::ToNarrow(name, CP_ACP); }
};

TEST_F(DllInterruptedSetTest, ParseMsgIniModuleUpdateMendsTheSetFirst) {
  LeaveSetHalfReplaced();
  const std::wstring message = folder_.Child(L"message.ini");
  // The module lists no files, so whatever changes in the Program folder is the work of the
  // recovery.
  WriteFileBytes(message, "[main]\r\nmodule=h11none\r\n[h11none]\r\n");
  EXPECT_HR(S_OK, policy_->ParseMsgIniModuleUpdate(message.c_str()));
  ExpectSetMended();
}

TEST_F(DllInterruptedSetTest, TheWorkerThreadMendsTheSetWhenItStarts) {
  LeaveSetHalfReplaced();
  ASSERT_HR(S_OK, policy_->Start());
  // Stop comes straight after Start, and the set must be mended even so.
  policy_->Stop();
  // The files and the log are looked at only once the worker has ended, otherwise the checks would
  // race with it.
  EXPECT_EQ(WAIT_OBJECT_0, policy_->Wait(INFINITE));
  ExpectSetMended();
}

}  // namespace
