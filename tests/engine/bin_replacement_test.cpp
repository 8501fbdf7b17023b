// Program files replaced as one set, on real files: all now, or, once one
// of them is in use, all at the next restart; and never a mixture, even when
// a backup of an earlier run stands in the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <string>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/file_replacement.h"
#include "engine/replacement_lock.h"
#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::RunFixture;
using enginetest::Versioned;

using Calls = std::vector<std::string>;

// Three program files a.dll, b.dll and c.dll of module e11set, installed in
// version 1.2.3.4, and a manifest that brings version 2.0.0.0 of each.
class ProgramSet : public RunFixture {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) Put(std::wstring(L"bin\\") + name, old_);
  }

  void ServeRun(bool filesToo = true) {
    std::wstring text = L"[main]\nmodule=e11set\n[e11set]\nbinfile=a.dll,b.dll,c.dll\n";
    for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
      text += std::wstring(L"[") + name + L"]\npath={dir}\\bin\nver=2.0.0.0\nurl={url}/files/" + name +
              L".pack\ncrc=" + CrcOf(new_) + L"\nfilesize=" + std::to_wstring(new_.size()) + L"\naction=1\n";
    }
    ServeManifest(text);
    if (!filesToo) return;
    for (const char* name : {"a.dll", "b.dll", "c.dll"}) ServeFile(std::string("/files/") + name + ".pack", new_);
  }

  std::string Installed(const wchar_t* name) const { return Read(std::wstring(L"bin\\") + name); }
  std::string Downloaded(const wchar_t* name) const {
    const std::wstring place = DownloadedAt(L"e11set", name);
    return testsupport::FileExists(place) ? testsupport::ReadFileBytes(place) : std::string("(none)");
  }
  // The replacement calls of the program stage only.
  Calls Replacements() const {
    Calls found;
    for (const std::string& call : callback_.calls) {
      if (call.compare(0, 8, "replace ") == 0 || call.compare(0, 9, "replaced ") == 0) found.push_back(call);
    }
    return found;
  }

  const std::string old_ = Versioned(L"ver_1_2_3_4.dll");
  const std::string new_ = Versioned(L"ver_2_0_0_0.dll");
};

TEST_F(ProgramSet, IsReplacedNowWhenNoFileIsInUse) {
  ServeRun();
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(new_, Installed(name));
    EXPECT_EQ(old_, Read(std::wstring(L"update\\e11set\\") + name));
  }
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
}

// Three program files, the second in use: the first is replaced
// and then put back, all three wait for the restart, the run returns 1 and
// runs no action.
TEST_F(ProgramSet, SecondOfThreeInUseDefersTheWholeSetToTheRestart) {
  StartLog();
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::RunUpdate(run_));
  ReleaseHeld();

  EXPECT_EQ((Calls{"replace e11set {dir}\\bin\\a.dll a.dll 0 0",
                   "replace e11set {dir}\\bin\\a.dll a.dll 1 0",
                   "replaced e11set {dir}\\bin\\a.dll a.dll",
                   // b is in use: not even a copy of it can be made
                   "replace e11set {dir}\\bin\\b.dll b.dll 0 32",
                   "replace e11set {dir}\\bin\\b.dll b.dll 0 32",
                   "replace e11set {dir}\\bin\\b.dll b.dll 2 0",
                   "replaced e11set {dir}\\bin\\b.dll b.dll",
                   "replace e11set {dir}\\bin\\c.dll c.dll 0 0",
                   "replace e11set {dir}\\bin\\c.dll c.dll 2 0",
                   "replaced e11set {dir}\\bin\\c.dll c.dll",
                   // the second pass
                   "replace e11set {dir}\\bin\\a.dll a.dll 2 0"}),
            Replacements());
  EXPECT_EQ((Calls{"status 5 99", "status 7 99", "status 9 100"}),
            (Calls(callback_.calls.end() - 3, callback_.calls.end())));
  EXPECT_TRUE(callback_.Only("error").empty());

  // Every file is old now, and every new one waits at its download place.
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_EQ(new_, Downloaded(name));
  }
  EXPECT_EQ((Calls{"{dir}\\download\\e11set\\b.dll {dir}\\bin\\b.dll", "{dir}\\download\\e11set\\c.dll {dir}\\bin\\c.dll",
                   "{dir}\\download\\e11set\\a.dll {dir}\\bin\\a.dll"}),
            ops_.Of("restart-replace"));

  const std::vector<std::string> log = LogMessages();
  const auto logged = [&](const std::wstring& line) {
    return std::find(log.begin(), log.end(), Cp936(line)) != log.end();
  };
  EXPECT_TRUE(logged(L"UpdateBinFiles::bReplaceFaild = 1"));
  EXPECT_TRUE(logged(L"UpdateBinFiles::hr = 1"));
  EXPECT_TRUE(logged(L"UpdateBinFiles::\u5907\u4efd\u7a0b\u5e8f\u76ee\u5f55\u6587\u4ef6 MoveFile 0"));
  EXPECT_TRUE(logged(L"UpdateBinFiles::\u53ea\u5907\u4efd\u6587\u4ef6\uff0c\u540e\u7eed\u7684\u91cd\u542f\u66ff\u6362"));
  EXPECT_TRUE(logged(
      L"UpdateBinFiles::\u53ea\u5907\u4efd\u6587\u4ef6\uff0c\u540e\u7eed\u7684\u91cd\u542f\u66ff\u6362 MoveFileEx 1"));
  EXPECT_TRUE(logged(
      L"UpdateBinFiles::\u79fb\u52a8\u65b0\u4e0b\u8f7d\u7684\u6587\u4ef6\u5230\u7a0b\u5e8f\u76ee\u5f55 MoveFileEx 1"));
  // Deferred files have no actions in this run.
  for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("DoAction")) << line;
}

// Found in review: when a backup of an earlier run could be neither deleted
// nor renamed, the files replaced before it stayed new and the rest old.
// Now every file this run replaced goes back, nothing waits for a restart,
// and the stage fails once with the system error.
TEST_F(ProgramSet, AStuckEarlierBackupLeavesTheWholeSetOld) {
  StartLog();
  ServeRun();
  Put(L"update\\e11set\\b.dll", "an earlier run's backup");
  Hold(BackupOf(L"e11set", L"b.dll"));
  const HRESULT sharingViolation = result::FromWin32(ERROR_SHARING_VIOLATION);
  EXPECT_HR(sharingViolation, engine::RunUpdate(run_));
  ReleaseHeld();

  EXPECT_EQ((Calls{"error 4 " + enginetest::Hex(static_cast<DWORD>(sharingViolation)) + " b.dll"}),
            callback_.Only("error"));
  EXPECT_EQ("status 4 90", callback_.Only("status").back());
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_EQ(new_, Downloaded(name)) << "kept for the next run";
  }
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
  const std::vector<std::string> log = LogMessages();
  const auto logged = [&](const std::wstring& line) {
    return std::find(log.begin(), log.end(), Cp936(line)) != log.end();
  };
  EXPECT_TRUE(logged(L"UpdateBinFiles::\u5220\u9664\u5907\u4efd\u7684\u6587\u4ef6\u5931\u8d25"));
  EXPECT_TRUE(logged(L"UpdateBinFiles::hr = 80070020"));
  for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("DoAction")) << line;

  // The next run, with the backup free again, replaces the set and reuses
  // what was downloaded.
  callback_.calls.clear();
  UpdRunContext next;
  next.downloadFolder = run_.downloadFolder;
  next.manifestUrl = run_.manifestUrl;
  next.manifestName = run_.manifestName;
  next.callback = &callback_;
  ServeRun(false);
  EXPECT_HR(S_OK, engine::RunUpdate(next));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) EXPECT_EQ(new_, Installed(name));
}

// The same after a file in use had already sent the set towards the
// restart: what the restart would have replaced is taken back as well.
TEST_F(ProgramSet, AStuckBackupAfterAFileInUseSchedulesNothingThatStays) {
  ServeRun();
  Hold(At(L"bin\\a.dll"));
  Put(L"update\\e11set\\c.dll", "an earlier run's backup");
  Hold(BackupOf(L"e11set", L"c.dll"));
  EXPECT_HR(result::FromWin32(ERROR_SHARING_VIOLATION), engine::RunUpdate(run_));
  ReleaseHeld();
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) EXPECT_EQ(old_, Installed(name));
  // a and b were scheduled before c's backup stopped the pass; their
  // entries are gone from the restart list again, so the restart moves
  // nothing, and their new files wait for the next run.
  EXPECT_EQ(2u, ops_.Of("restart-replace").size());
  for (const wchar_t* name : {L"a.dll", L"b.dll"}) {
    EXPECT_EQ(new_, Downloaded(name));
    EXPECT_FALSE(enginetest::WaitsForTheRestart(DownloadedAt(L"e11set", name)));
  }
}

// Found by the full-disk run: with the set deferred, the second pass copies
// the files replaced before the failure back to their download places for
// the restart. When that copy runs out of room, the restart would have moved
// a file written only in part over the installed one, and replaced the rest
// of the set. Now the whole set stays old, nothing waits for the restart,
// and the stage fails with the copy's error.
TEST_F(ProgramSet, ANewVersionThatCannotBeKeptForTheRestartLeavesTheWholeSetOld) {
  // a's new version stops halfway on its way back to the download folder.
  class FullOnTheWayBack : public enginetest::RecordingFileOps {
   public:
    std::wstring failing;
    DWORD Copy(const std::wstring& from, const std::wstring& to) override {
      if (to != failing) return RecordingFileOps::Copy(from, to);
      testsupport::WriteFileBytes(to, "the first half");
      return ERROR_DISK_FULL;
    }
  } ops;
  ops.root = Dir();
  ops.failing = DownloadedAt(L"e11set", L"a.dll");
  engine::SetFileOperationsForTest(&ops);
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  const HRESULT diskFull = result::FromWin32(ERROR_DISK_FULL);
  EXPECT_HR(diskFull, engine::RunUpdate(run_));
  ReleaseHeld();
  engine::SetFileOperationsForTest(&ops_);

  EXPECT_EQ((Calls{"error 4 " + enginetest::Hex(static_cast<DWORD>(diskFull)) + " a.dll"}), callback_.Only("error"));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    // b and c were scheduled in the first pass and are taken out of the
    // restart list again; a's half copy is gone.
    EXPECT_FALSE(enginetest::WaitsForTheRestart(DownloadedAt(L"e11set", name)));
  }
  EXPECT_EQ("(none)", Downloaded(L"a.dll"));
  EXPECT_EQ(2u, ops.Of("restart-replace").size());
}

// A backup of an earlier run that cannot be deleted (read-only) is renamed
// aside under a temporary name and deleted at the next restart.
TEST_F(ProgramSet, ABackupThatCannotBeDeletedIsRenamedAside) {
  StartLog();
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock(&clock);
  ServeRun();
  Put(L"update\\e11set\\b.dll", "an earlier run's backup");
  ASSERT_TRUE(::SetFileAttributesW(BackupOf(L"e11set", L"b.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_HR(S_OK, engine::RunUpdate(run_));

  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) EXPECT_EQ(new_, Installed(name));
  EXPECT_EQ(old_, Read(L"update\\e11set\\b.dll"));
  // The system's temporary name starts with the first three characters of
  // the time stamp.
  const std::vector<std::string> moved = ops_.Of("move");
  const auto renamed = std::find_if(moved.begin(), moved.end(), [](const std::string& call) {
    return call.find("{dir}\\update\\e11set\\b.dll {dir}\\update\\e11set\\201") == 0;
  });
  ASSERT_NE(moved.end(), renamed);
  const std::string aside = renamed->substr(renamed->find(' ') + 1);
  EXPECT_EQ(".tmp_b.dll", aside.substr(aside.size() - 10));
  EXPECT_EQ("an earlier run's backup", Read(enginetest::Replace(std::wstring(aside.begin(), aside.end()), L"{dir}\\", L"")));
  EXPECT_EQ((Calls{aside}), ops_.Of("restart-delete"));
  const std::string asideName = aside.substr(aside.rfind('\\') + 1);
  const std::string tempName = asideName.substr(0, asideName.size() - 6);  // without "_b.dll"
  const std::vector<std::string> log = LogMessages();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 Cp936(L"UpdateBinFiles::_GetTempFileName\u4e34\u65f6\u6587\u4ef6\u540d:") + tempName));
  ::SetFileAttributesW(At(enginetest::Replace(std::wstring(aside.begin(), aside.end()), L"{dir}\\", L"")).c_str(),
                       FILE_ATTRIBUTE_NORMAL);
}

// --- Whole at the restart, and taken back whole ----------------------------------------

// Each file of a deferred set is in the system's list exactly once, and the
// record for the check after the restart names each with its new and its
// old version.
TEST_F(ProgramSet, ADeferredSetIsScheduledOnceAndRecordedForTheRestart) {
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::RunUpdate(run_));
  ReleaseHeld();
  std::vector<engine::PendingMove> moves;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::ReadRestartList(&moves));
  std::vector<engine::restart_record::File> recorded;
  ASSERT_EQ(engine::RecordRead::kRead, engine::ReadRestartRecord(engine::BackupRoot(), recorded));
  ASSERT_EQ(3u, recorded.size());
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    std::size_t entries = 0;
    for (const engine::PendingMove& move : moves) {
      if (engine::SamePath(move.source, DownloadedAt(L"e11set", name))) {
        ++entries;
        EXPECT_TRUE(engine::SamePath(move.target, At(std::wstring(L"bin\\") + name)));
      }
    }
    EXPECT_EQ(1u, entries) << enginetest::Narrow(name);
  }
  for (const engine::restart_record::File& file : recorded) {
    EXPECT_EQ(new_.size(), file.newVersion.size);
    EXPECT_EQ(CrcOf(new_), text::ToWide(checksum::Crc32Hex(file.newVersion.crc), CP_ACP));
    EXPECT_TRUE(file.newVersion.sha256.empty()) << "only a build for signed releases pins by SHA-256";
  }
  // In the order of the set; b was in use without sharing, so its old
  // version could not be read.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::wstring name = std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".dll";
    EXPECT_EQ(At(L"bin\\" + name), recorded[i].installed);
    EXPECT_EQ(DownloadedAt(L"e11set", name), recorded[i].newFile);
    EXPECT_EQ(BackupOf(L"e11set", name), recorded[i].backup);
    EXPECT_EQ(i == 1, recorded[i].oldVersion.unknown);
    if (i == 1) continue;
    EXPECT_EQ(old_.size(), recorded[i].oldVersion.size);
    EXPECT_EQ(CrcOf(old_), text::ToWide(checksum::Crc32Hex(recorded[i].oldVersion.crc), CP_ACP));
  }
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            engine::CancelRestartMoves({DownloadedAt(L"e11set", L"a.dll"), DownloadedAt(L"e11set", L"b.dll"),
                                        DownloadedAt(L"e11set", L"c.dll")},
                                       nullptr));
}

// A later run of the same set takes the waiting set back before it fetches
// anything; refused at the replace confirmation, it leaves the set old
// with nothing in the restart list, whatever it brought down.
TEST_F(ProgramSet, ASetWaitingForTheRestartIsTakenBackBeforeItIsFetchedAgain) {
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::RunUpdate(run_));
  ReleaseHeld();
  ASSERT_TRUE(enginetest::WaitsForTheRestart(DownloadedAt(L"e11set", L"a.dll")));

  StartLog();
  callback_.calls.clear();
  callback_.refuseBeforeReplace = enumUpdTypeBinUpdate;
  UpdRunContext next;
  next.downloadFolder = run_.downloadFolder;
  next.manifestUrl = run_.manifestUrl;
  next.manifestName = run_.manifestName;
  next.callback = &callback_;
  ServeRun(false);
  EXPECT_HR(result::kCancelled, engine::RunUpdate(next));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_EQ(new_, Downloaded(name));
    EXPECT_FALSE(enginetest::WaitsForTheRestart(DownloadedAt(L"e11set", name)));
  }
  EXPECT_FALSE(Exists(L"update\\programset.restart"));
  const std::vector<std::string> log = LogMessages();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "TakeBackWaitingSet: the set of 3 files that waited for the restart is taken back"));
}

// One file that the system will not schedule (its list cannot be written):
// the set does not wait at all, rather than wait in part.
TEST_F(ProgramSet, ASetThatCannotBeScheduledWholeIsPutBackNow) {
  struct NoRestartForC : enginetest::RecordingFileOps {
    DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) override {
      if (to.size() >= 5 && to.compare(to.size() - 5, 5, L"c.dll") == 0) return ERROR_ACCESS_DENIED;
      return RecordingFileOps::ReplaceAtRestart(from, to);
    }
  } ops;
  ops.root = Dir();
  engine::SetFileOperationsForTest(&ops);
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  const HRESULT denied = result::FromWin32(ERROR_ACCESS_DENIED);
  EXPECT_HR(denied, engine::RunUpdate(run_));
  ReleaseHeld();
  engine::SetFileOperationsForTest(&ops_);
  EXPECT_EQ((Calls{"error 4 " + enginetest::Hex(static_cast<DWORD>(denied)) + " c.dll"}), callback_.Only("error"));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_FALSE(enginetest::WaitsForTheRestart(DownloadedAt(L"e11set", name)));
  }
  EXPECT_FALSE(Exists(L"update\\programset.restart"));
}

// --- The set's lock and the host ---------------------------------------------------------

// Every report of the replacement reaches the host once the set's lock is
// let go: a host that waits in a callback for another run of the set keeps
// nobody waiting.
TEST_F(ProgramSet, NoReportIsMadeWhileTheSetIsHeld) {
  struct Probe : enginetest::RecordingCallback {
    std::wstring root;
    int heldDuringAReport = 0;
    void Look() {
      std::thread other([this] { heldDuringAReport += engine::ReplacementLock::TryAcquire(root).Held() ? 0 : 1; });
      other.join();
    }
    void __stdcall OnReplaceFile(const wchar_t* g, const wchar_t* p, const OrbilFileEntry* e, DWORD s,
                                 DWORD error) override {
      Look();
      RecordingCallback::OnReplaceFile(g, p, e, s, error);
    }
    void __stdcall OnFileReplaced(const wchar_t* g, const wchar_t* p, const OrbilFileEntry* e) override {
      Look();
      RecordingCallback::OnFileReplaced(g, p, e);
    }
  } probe;
  probe.root = engine::BackupRoot();
  probe.RecordingCallback::root = Dir();
  run_.callback = &probe;
  ServeRun();
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::RunUpdate(run_));
  ReleaseHeld();
  EXPECT_EQ(11u, probe.Only("replace").size());
  EXPECT_EQ(0, probe.heldDuringAReport);
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            engine::CancelRestartMoves({DownloadedAt(L"e11set", L"a.dll"), DownloadedAt(L"e11set", L"b.dll"),
                                        DownloadedAt(L"e11set", L"c.dll")},
                                       nullptr));
}

// Another replacement of the set holds it for longer than a run waits (the
// wait shortened): the program stage fails with its own code, naming the
// lock, before anything of the set is fetched.
TEST_F(ProgramSet, AProgramStageThatCannotHaveTheSetInTimeFails) {
  ServeRun(false);
  settings::SetProgramSetWaitForTest(200);
  const engine::ReplacementLock held = engine::ReplacementLock::Acquire(engine::BackupRoot(), nullptr);
  ASSERT_TRUE(held.Held());
  HRESULT hr = S_OK;
  // The lock is this thread's: the run waits on one of its own.
  std::thread other([&] { hr = engine::RunUpdate(run_); });
  other.join();
  settings::SetProgramSetWaitForTest(0);
  EXPECT_HR(result::kProgramSetBusy, hr);
  EXPECT_EQ((Calls{"error 3 " + enginetest::Hex(static_cast<DWORD>(result::kProgramSetBusy)) +
                   " {dir}\\update\\programset.lock"}),
            callback_.Only("error"));
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_EQ("(none)", Downloaded(name));
  }
}

TEST_F(RunFixture, MakeBackupTempNameAsksTheSystemOnlyForAFolderThatExists) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock(&clock);
  EXPECT_EQ(L"2011-03-07-09-05-03_vupfile", engine::MakeBackupTempName(At(L"missing")));
  Put(L"not a folder", "x");
  EXPECT_EQ(L"2011-03-07-09-05-03_vupfile", engine::MakeBackupTempName(At(L"not a folder")));

  const std::wstring name = engine::MakeBackupTempName(Dir());
  EXPECT_EQ(L"201", name.substr(0, 3));
  EXPECT_EQ(L".tmp", name.substr(name.size() - 4));
  // The file the system made for the name is gone again.
  EXPECT_FALSE(testsupport::FileExists(At(name)));
  EXPECT_NE(name, engine::MakeBackupTempName(Dir()));
}

TEST_F(RunFixture, ProgramFilesOfAFailedGroupAreNotReplaced) {
  manifest::FileEntry entry;
  entry.kind = manifest::kFileProgram;
  entry.group = L"e11failed";
  entry.fileName = entry.targetName = L"f.dll";
  entry.path = At(L"bin");
  run_.updateInfo.binFiles.Append(entry);
  MakeFolder(path::Join(run_.downloadFolder, L"e11failed"));
  testsupport::WriteFileBytes(DownloadedAt(L"e11failed", L"f.dll"), "new");
  Put(L"bin\\f.dll", "old");
  run_.failedGroups.insert(L"e11failed");
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  EXPECT_EQ("old", Read(L"bin\\f.dll"));
  EXPECT_TRUE(callback_.calls.empty());
  EXPECT_TRUE(ops_.calls.empty());
}

}  // namespace
