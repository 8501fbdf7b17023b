// The program set's journal in a replacement that nothing stops (written
// before the first move, one line per step, gone at the end, nothing else
// of the run changed), and the recovery of sets left half-way in the states
// the crash matrix does not reach: a lost backup or new file, a restart in
// the middle, a set that cannot be mended yet, a journal that cannot be
// read, a replacement still running.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/file_replacement.h"
#include "engine/replacement_journal.h"
#include "engine/replacement_lock.h"
#include "engine/replacement_recovery.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::RunFixture;
using Calls = std::vector<std::string>;

const wchar_t* const kNames[] = {L"a.dll", L"b.dll", L"c.dll"};

std::string OldOf(const std::wstring& name) { return std::string(500, 'o') + enginetest::Narrow(name); }
std::string NewOf(const std::wstring& name) { return std::string(900, 'n') + enginetest::Narrow(name); }

// Three program files of group e11jset, installed in bin and downloaded,
// replaced by UpdateBinFiles directly.
class ProgramSetJournalTest : public RunFixture {
 protected:
  void SetUp() override {
    for (const wchar_t* name : kNames) {
      Put(std::wstring(L"bin\\") + name, OldOf(name));
      Put(std::wstring(L"download\\e11jset\\") + name, NewOf(name));
      manifest::FileEntry entry;
      entry.kind = manifest::kFileProgram;
      entry.group = L"e11jset";
      entry.fileName = entry.targetName = name;
      entry.path = At(L"bin");
      run_.updateInfo.binFiles.Append(entry);
    }
  }

  std::wstring Journal() const { return engine::JournalPath(engine::BackupRoot()); }
  std::string JournalText() const { return testsupport::ReadFileBytes(Journal()); }

  std::vector<engine::EntryPaths> Paths() const {
    std::vector<engine::EntryPaths> paths;
    for (std::size_t i = 0; i < run_.updateInfo.binFiles.Count(); ++i) {
      paths.push_back(engine::PathsOf(run_, engine::BackupRoot(), run_.updateInfo.binFiles[i]));
    }
    return paths;
  }

  // "old", "new", or each file's version.
  std::string Installed() const {
    std::string each;
    int old = 0, fresh = 0;
    for (const wchar_t* name : kNames) {
      const std::string bytes = Read(std::wstring(L"bin\\") + name);
      old += bytes == OldOf(name);
      fresh += bytes == NewOf(name);
      each += enginetest::Narrow(name) + (bytes == OldOf(name) ? "=old " : bytes == NewOf(name) ? "=new " : "=other ");
    }
    return old == 3 ? "old" : fresh == 3 ? "new" : each;
  }
  // How many new files wait at their download places.
  int NewFilesWaiting() const {
    int waiting = 0;
    for (const wchar_t* name : kNames) waiting += Read(std::wstring(L"download\\e11jset\\") + name) == NewOf(name);
    return waiting;
  }

  std::vector<std::string> RecoveryLines() const {
    std::vector<std::string> found;
    for (const std::string& line : LogMessages()) {
      if (line.find("RecoverReplacement") != std::string::npos || line.find("ProgramSetJournal") != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

  // The journal's lines of file operations, in order.
  Calls JournalCalls() const {
    Calls found;
    for (const std::string& call : ops_.calls) {
      if (call.find("programset.journal") != std::string::npos || call.compare(0, 16, "restart-replace ") == 0) {
        found.push_back(call);
      }
    }
    return found;
  }
};

// --- A replacement that nothing stops --------------------------------------------------

TEST_F(ProgramSetJournalTest, APlanBeforeTheFirstMoveAStepPerFileAndNoJournalAfter) {
  StartLog();
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  EXPECT_EQ("new", Installed());
  EXPECT_FALSE(Exists(L"update\\programset.journal"));
  const std::string journal = "{dir}\\update\\programset.journal";
  EXPECT_EQ((Calls{"write " + journal + " = 0",
                   "delete {dir}\\update\\e11jset\\a.dll = 2",
                   "move {dir}\\bin\\a.dll {dir}\\update\\e11jset\\a.dll = 0",
                   "move-open {dir}\\download\\e11jset\\a.dll {dir}\\bin\\a.dll = 0",
                   "append " + journal + " = 0",
                   "delete {dir}\\update\\e11jset\\b.dll = 2",
                   "move {dir}\\bin\\b.dll {dir}\\update\\e11jset\\b.dll = 0",
                   "move-open {dir}\\download\\e11jset\\b.dll {dir}\\bin\\b.dll = 0",
                   "append " + journal + " = 0",
                   "delete {dir}\\update\\e11jset\\c.dll = 2",
                   "move {dir}\\bin\\c.dll {dir}\\update\\e11jset\\c.dll = 0",
                   "move-open {dir}\\download\\e11jset\\c.dll {dir}\\bin\\c.dll = 0",
                   "append " + journal + " = 0",
                   "delete " + journal + " = 0"}),
            ops_.calls);
  EXPECT_TRUE(RecoveryLines().empty());
}

// What the journal holds just before the set is complete: the plan as it was
// before the first move, and the three moves.
TEST_F(ProgramSetJournalTest, TheJournalNamesEveryPathAndBothVersionsOfEachFile) {
  std::vector<engine::journal::PlannedFile> expected;
  for (const engine::EntryPaths& paths : Paths()) {
    engine::journal::PlannedFile file;
    file.oldVersion = engine::MarkOf(paths.installed);
    file.newVersion = engine::MarkOf(paths.newFile);
    file.installed = paths.installed;
    file.backup = paths.backupFile;
    file.newFile = paths.newFile;
    expected.push_back(file);
  }
  // Read as the journal is about to go.
  struct Snapshot : enginetest::RecordingFileOps {
    std::wstring journal;
    engine::journal::Journal seen;
    engine::JournalRead read = engine::JournalRead::kNone;
    DWORD Delete(const std::wstring& path) override {
      if (path == journal) read = engine::ReadJournal(journal, seen);
      return RecordingFileOps::Delete(path);
    }
  } snapshot;
  snapshot.journal = Journal();
  snapshot.root = Dir();
  engine::SetFileOperationsForTest(&snapshot);
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  engine::SetFileOperationsForTest(&ops_);

  ASSERT_EQ(engine::JournalRead::kRead, snapshot.read);
  ASSERT_EQ(3u, snapshot.seen.files.size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(expected[i].oldVersion == snapshot.seen.files[i].oldVersion) << i;
    EXPECT_TRUE(expected[i].newVersion == snapshot.seen.files[i].newVersion) << i;
    EXPECT_TRUE(snapshot.seen.files[i].oldVersion.present);
    EXPECT_EQ(expected[i].installed, snapshot.seen.files[i].installed);
    EXPECT_EQ(expected[i].backup, snapshot.seen.files[i].backup);
    EXPECT_EQ(expected[i].newFile, snapshot.seen.files[i].newFile);
  }
  ASSERT_EQ(3u, snapshot.seen.steps.size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(engine::journal::StepKind::kMoved, snapshot.seen.steps[i].kind);
    EXPECT_EQ(i, snapshot.seen.steps[i].file);
  }
}

// b.dll in use: the switch to the restart is on the disk before the first
// replacement is scheduled, and each scheduled file gets its line.
TEST_F(ProgramSetJournalTest, TheSwitchToTheRestartIsFlushedBeforeAnythingIsScheduled) {
  StartLog();
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::UpdateBinFiles(run_));
  ReleaseHeld();
  EXPECT_EQ("old", Installed());
  EXPECT_EQ(3, NewFilesWaiting());
  const std::string journal = "{dir}\\update\\programset.journal";
  EXPECT_EQ((Calls{"write " + journal + " = 0", "append " + journal + " = 0",
                   "append-flushed " + journal + " = 0",
                   "restart-replace {dir}\\download\\e11jset\\b.dll {dir}\\bin\\b.dll = 0",
                   "append " + journal + " = 0",
                   "restart-replace {dir}\\download\\e11jset\\c.dll {dir}\\bin\\c.dll = 0",
                   "append " + journal + " = 0",
                   "restart-replace {dir}\\download\\e11jset\\a.dll {dir}\\bin\\a.dll = 0",
                   "append " + journal + " = 0", "delete " + journal + " = 0"}),
            JournalCalls());
  EXPECT_TRUE(RecoveryLines().empty());
}

// A journal that cannot be written (a full disk) leaves the replacement as
// it would be without one.
TEST_F(ProgramSetJournalTest, AJournalThatCannotBeWrittenDoesNotStopTheReplacement) {
  StartLog();
  struct NoJournal : enginetest::RecordingFileOps {
    DWORD WriteWhole(const std::wstring&, const std::string&) override { return ERROR_DISK_FULL; }
  } full;
  full.root = Dir();
  engine::SetFileOperationsForTest(&full);
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  engine::SetFileOperationsForTest(&ops_);
  EXPECT_EQ("new", Installed());
  for (const std::string& call : full.calls) EXPECT_EQ(std::string::npos, call.find("programset")) << call;
  EXPECT_EQ((std::vector<std::string>{"ProgramSetJournal: " + enginetest::Narrow(Journal()) +
                                      " not written, system error 112"}),
            RecoveryLines());
}

// Nor one whose switch to the restart cannot be written: that journal would
// have the set put back while the restart still replaces files, so it goes.
TEST_F(ProgramSetJournalTest, AJournalThatMissesTheSwitchToTheRestartIsRemoved) {
  StartLog();
  struct NoFlushedLine : enginetest::RecordingFileOps {
    DWORD Append(const std::wstring& path, const std::string& bytes, bool flush) override {
      return flush ? ERROR_DISK_FULL : RecordingFileOps::Append(path, bytes, flush);
    }
  } full;
  full.root = Dir();
  engine::SetFileOperationsForTest(&full);
  Hold(At(L"bin\\b.dll"));
  EXPECT_HR(S_FALSE, engine::UpdateBinFiles(run_));
  ReleaseHeld();
  engine::SetFileOperationsForTest(&ops_);
  EXPECT_EQ("old", Installed());
  EXPECT_EQ(3, NewFilesWaiting());
  EXPECT_EQ(3u, full.Of("restart-replace").size());
  EXPECT_FALSE(Exists(L"update\\programset.journal"));
  const std::vector<std::string> written = full.Of("append");
  EXPECT_EQ(1u, written.size()) << "the move of a.dll only";
  EXPECT_EQ((std::vector<std::string>{"ProgramSetJournal: " + enginetest::Narrow(Journal()) +
                                      " not written, system error 112"}),
            RecoveryLines());
}

// A journal nobody can read tells nothing to mend: the next replacement
// goes on and writes its own in its place.
TEST_F(ProgramSetJournalTest, AnUnreadableJournalDoesNotStopTheNextReplacement) {
  folders::CreateFolderTree(engine::BackupRoot());
  testsupport::WriteFileBytes(Journal(), "not a journal");
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  EXPECT_EQ("new", Installed());
  EXPECT_FALSE(Exists(L"update\\programset.journal"));
}

// --- Recovery ---------------------------------------------------------------------------

// The state a replacement stopped in, made by hand: the plan written as the
// replacement writes it, then the files moved and the steps added.
class InterruptedSet : public ProgramSetJournalTest {
 protected:
  void SetUp() override {
    ProgramSetJournalTest::SetUp();
    folders::CreateFolderTree(engine::BackupRoot());
    for (const engine::EntryPaths& paths : Paths()) folders::CreateFolderTree(paths.backupFolder);
    journal_.Begin(Paths());
    StartLog();
    ops_.calls.clear();
  }

  const engine::EntryPaths Of(std::size_t i) const { return Paths()[i]; }
  // The first pass's moves for file i, and its step.
  void Moved(std::size_t i) {
    ASSERT_TRUE(::MoveFileExW(Of(i).installed.c_str(), Of(i).backupFile.c_str(), 0));
    ASSERT_TRUE(::MoveFileExW(Of(i).newFile.c_str(), Of(i).installed.c_str(), 0));
    journal_.Record(engine::journal::StepKind::kMoved, i);
  }
  // What a restart does with a scheduled file.
  void RestartReplaces(std::size_t i) {
    ASSERT_TRUE(::MoveFileExW(Of(i).newFile.c_str(), Of(i).installed.c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  void Scheduled(std::size_t i) {
    ASSERT_TRUE(::CopyFileW(Of(i).installed.c_str(), Of(i).backupFile.c_str(), FALSE));
    journal_.Record(engine::journal::StepKind::kScheduled, i);
  }
  // As a fresh process does; only the recovery's own operations are kept.
  HRESULT Recover() {
    ops_.calls.clear();
    return engine::RecoverInterruptedReplacement();
  }

  engine::ProgramSetJournal journal_{engine::BackupRoot()};
};

TEST_F(InterruptedSet, ARunMendsTheSetBeforeItFetchesAnything) {
  Moved(0);
  ServeManifest(L"[main]\nmodule=e11none\n[e11none]\n");
  UpdRunContext next;
  next.downloadFolder = run_.downloadFolder;
  next.manifestUrl = run_.manifestUrl;
  next.manifestName = run_.manifestName;
  next.callback = &callback_;
  EXPECT_HR(S_OK, engine::RunUpdate(next));
  EXPECT_EQ("old", Installed());
  EXPECT_EQ(3, NewFilesWaiting()) << "the new file went back to its download place";
  EXPECT_FALSE(Exists(L"update\\programset.journal"));
  const std::vector<std::string> log = LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("RecoverReplacement: 3 files, 1 steps done: back to the old version", log.front());
  EXPECT_EQ("status 1 0", callback_.calls.front()) << "nothing told to the host";
}

// The set was complete; only the journal's removal did not happen.
TEST_F(InterruptedSet, ACompleteSetOnlyLosesItsJournal) {
  for (std::size_t i = 0; i < 3; ++i) Moved(i);
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("new", Installed());
  // Whole now: no entry of it may move anything at the restart.
  EXPECT_EQ((Calls{"restart-cancel {dir}\\download\\e11jset\\a.dll,{dir}\\download\\e11jset\\b.dll,"
                   "{dir}\\download\\e11jset\\c.dll = 0",
                   "delete {dir}\\update\\programset.journal = 0"}),
            ops_.calls);
  EXPECT_EQ((std::vector<std::string>{"RecoverReplacement: 3 files, 3 steps done: in the new version"}),
            RecoveryLines());
}

// Without a's backup the old version cannot come back: the set is made new.
TEST_F(InterruptedSet, ALostBackupMakesTheSetNew) {
  Moved(0);
  ASSERT_TRUE(::DeleteFileW(Of(0).backupFile.c_str()));
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("new", Installed());
  EXPECT_EQ((std::vector<std::string>{"RecoverReplacement: 3 files, 1 steps done: in the new version"}),
            RecoveryLines());
}

// The set had begun to wait for the restart, but a's new file is gone (its
// version is nowhere): all old, and no new file left for the restart.
TEST_F(InterruptedSet, ADeferralThatCannotBeCompletedIsCancelled) {
  Moved(0);
  journal_.Record(engine::journal::StepKind::kDeferred, 1);
  Scheduled(1);
  ASSERT_TRUE(::CopyFileW(Of(0).backupFile.c_str(), Of(0).installed.c_str(), FALSE));  // a put back, lost
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("old", Installed());
  EXPECT_EQ(0, NewFilesWaiting());
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
  EXPECT_EQ((std::vector<std::string>{
                "RecoverReplacement: 3 files, 3 steps done: back to the old version, nothing replaced at the restart"}),
            RecoveryLines());
}

// The process stopped while the set went to the restart: a, replaced now,
// goes back to old, and the whole set is scheduled anew, one entry each,
// and recorded for the check after the restart.
TEST_F(InterruptedSet, ADeferralThatHadBegunIsCompleted) {
  Moved(0);
  journal_.Record(engine::journal::StepKind::kDeferred, 1);
  Scheduled(1);
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("old", Installed());
  EXPECT_EQ(3, NewFilesWaiting());
  EXPECT_EQ((Calls{"{dir}\\download\\e11jset\\a.dll,{dir}\\download\\e11jset\\b.dll,{dir}\\download\\e11jset\\c.dll"}),
            ops_.Of("restart-cancel"));
  EXPECT_EQ(
      (Calls{"{dir}\\download\\e11jset\\a.dll {dir}\\bin\\a.dll", "{dir}\\download\\e11jset\\b.dll {dir}\\bin\\b.dll",
             "{dir}\\download\\e11jset\\c.dll {dir}\\bin\\c.dll"}),
      ops_.Of("restart-replace"));
  EXPECT_EQ((Calls{"{dir}\\update\\programset.restart"}), ops_.Of("write"));
  EXPECT_EQ((std::vector<std::string>{
                "RecoverReplacement: 3 files, 3 steps done: old version until the restart replaces it"}),
            RecoveryLines());
}

// The machine restarted in the middle: b, scheduled, is new, a was replaced
// now, c not yet touched. The rest is moved in.
TEST_F(InterruptedSet, AfterARestartInTheMiddleTheRestIsMovedIn) {
  Moved(0);
  journal_.Record(engine::journal::StepKind::kDeferred, 1);
  Scheduled(1);
  RestartReplaces(1);
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("new", Installed());
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
  EXPECT_EQ((std::vector<std::string>{"RecoverReplacement: 3 files, 3 steps done: in the new version"}),
            RecoveryLines());
}

// Files in use both ways: the journal stays, and the program stage leaves
// the set alone until the set can be mended.
TEST_F(InterruptedSet, ASetThatCannotBeMendedKeepsItsJournalAndStopsTheProgramStage) {
  Moved(0);
  Hold(Of(0).installed);
  Hold(Of(1).installed);
  const std::string before = JournalText();
  const HRESULT inUse = Recover();
  EXPECT_TRUE(inUse == result::FromWin32(ERROR_SHARING_VIOLATION) || inUse == E_ACCESSDENIED)
      << enginetest::Hex(static_cast<DWORD>(inUse));
  EXPECT_EQ(before, JournalText());
  ASSERT_EQ(1u, RecoveryLines().size());
  EXPECT_EQ("RecoverReplacement: 3 files, 1 steps done: not one version, system error " +
                std::to_string(HRESULT_CODE(inUse)) + ", " + enginetest::Narrow(Journal()) + " kept",
            RecoveryLines()[0]);

  ops_.calls.clear();
  EXPECT_HR(inUse, engine::UpdateBinFiles(run_));
  EXPECT_EQ(Journal(), run_.failedUrl);
  EXPECT_TRUE(callback_.calls.empty());
  EXPECT_TRUE(ops_.Of("write").empty());
  EXPECT_EQ(before, JournalText());

  ReleaseHeld();
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("old", Installed());
  EXPECT_FALSE(Exists(L"update\\programset.journal"));
}

TEST_F(InterruptedSet, AJournalThatCannotBeReadIsLeftAlone) {
  Moved(0);
  testsupport::WriteFileBytes(Journal(), "orbil program set journal 1\nfile\tnonsense\n");
  EXPECT_HR(S_OK, Recover());
  EXPECT_EQ("orbil program set journal 1\nfile\tnonsense\n", JournalText());
  EXPECT_TRUE(ops_.calls.empty());
  EXPECT_EQ((std::vector<std::string>{"RecoverReplacement: " + enginetest::Narrow(Journal()) +
                                      " cannot be read, left alone"}),
            RecoveryLines());
}

// The journal of a replacement that is running is its own.
TEST_F(InterruptedSet, AReplacementInProgressKeepsItsJournal) {
  Moved(0);
  HANDLE taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  handles::UniqueHandle takenOwner(taken), doneOwner(done);
  const std::wstring root = engine::BackupRoot();
  std::thread other([&] {
    const engine::ReplacementLock lock = engine::ReplacementLock::Acquire(root, nullptr);
    ::SetEvent(taken);
    ::WaitForSingleObject(done, 10000);
  });
  ::WaitForSingleObject(taken, 10000);
  EXPECT_HR(S_OK, Recover());
  ::SetEvent(done);
  other.join();
  EXPECT_TRUE(ops_.calls.empty());
  EXPECT_TRUE(Exists(L"update\\programset.journal"));
  EXPECT_EQ((std::vector<std::string>{"RecoverReplacement: a replacement in progress holds " +
                                      enginetest::Narrow(Journal())}),
            RecoveryLines());

  // Nor does a run started from inside a replacement, on its thread, take it.
  {
    const engine::ReplacementLock lock = engine::ReplacementLock::Acquire(root, nullptr);
    EXPECT_FALSE(lock.Nested());
    EXPECT_HR(S_OK, Recover());
    EXPECT_TRUE(Exists(L"update\\programset.journal"));
    EXPECT_FALSE(engine::ReplacementLock::TryAcquire(root).Held());
  }
  EXPECT_TRUE(engine::ReplacementLock::TryAcquire(root).Held());
}

// --- Telling the versions apart --------------------------------------------------------

// Two files of one size and one write time are told apart by their content.
TEST_F(ProgramSetJournalTest, VersionsOfOneSizeAndTimeAreToldApartByContent) {
  Put(L"same\\old.dll", std::string(700, 'o'));
  Put(L"same\\new.dll", std::string(700, 'n'));
  Put(L"same\\copy.dll", std::string(700, 'o'));
  FILETIME stamp = {0x12345678, 0x01d00000};
  for (const wchar_t* name : {L"same\\old.dll", L"same\\new.dll", L"same\\copy.dll"}) {
    handles::UniqueFile file(::CreateFileW(At(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                           nullptr));
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &stamp));
  }
  engine::journal::PlannedFile file;
  engine::MarkVersions(At(L"same\\old.dll"), At(L"same\\new.dll"), file);
  EXPECT_TRUE(file.oldVersion.hasCrc);
  EXPECT_TRUE(file.newVersion.hasCrc);
  EXPECT_TRUE(engine::IsVersion(At(L"same\\copy.dll"), file.oldVersion));
  EXPECT_FALSE(engine::IsVersion(At(L"same\\copy.dll"), file.newVersion));
  EXPECT_TRUE(engine::IsVersion(At(L"same\\missing.dll"), engine::journal::VersionMark()));
  EXPECT_FALSE(engine::IsVersion(At(L"same\\copy.dll"), engine::journal::VersionMark()));

  // Sizes or times that differ need no content.
  engine::MarkVersions(At(L"bin\\a.dll"), At(L"download\\e11jset\\a.dll"), file);
  EXPECT_FALSE(file.oldVersion.hasCrc);
  EXPECT_FALSE(file.newVersion.hasCrc);
}

}  // namespace
