// The check after the restart, on real files: a set recorded as waiting
// for the restart is compared with what is installed once the system's
// list no longer holds its entries, and brought to one version however the
// restart left it; the host hears of a restart that did not replace the
// whole set once.

#include "engine/restart_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/replacement_recovery.h"
#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::RunFixture;

const wchar_t* const kCheckedNames[] = {L"a.dll", L"b.dll", L"c.dll"};

std::string OldContentOf(const std::wstring& name) { return std::string(700, 'o') + enginetest::Narrow(name); }
std::string NewContentOf(const std::wstring& name) { return std::string(1100, 'n') + enginetest::Narrow(name); }

// Three files recorded as a deferral leaves them: old installed and in the
// backups, new at the download places; the restart is then played by hand.
class RestartCheck : public RunFixture {
 protected:
  void SetUp() override {
    std::vector<engine::WaitingFile> files;
    for (const wchar_t* name : kCheckedNames) {
      Put(std::wstring(L"bin\\") + name, OldContentOf(name));
      Put(std::wstring(L"update\\e19chk\\") + name, OldContentOf(name));
      Put(std::wstring(L"download\\e19chk\\") + name, NewContentOf(name));
      files.push_back(
          engine::WaitingFile{Installed(name), Waiting(name), At(std::wstring(L"update\\e19chk\\") + name)});
    }
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::RecordRestart(engine::BackupRoot(), files));
    StartLog();
  }

  std::wstring Installed(const wchar_t* name) const { return At(std::wstring(L"bin\\") + name); }
  std::wstring Waiting(const wchar_t* name) const { return DownloadedAt(L"e19chk", name); }
  // What the restart does for a file whose entry it carries out.
  void Restarted(const wchar_t* name) {
    ASSERT_TRUE(::MoveFileExW(Waiting(name).c_str(), Installed(name).c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  std::string Set() const {
    std::string each;
    int old = 0, fresh = 0;
    for (const wchar_t* name : kCheckedNames) {
      const std::string bytes = Read(std::wstring(L"bin\\") + name);
      old += bytes == OldContentOf(name);
      fresh += bytes == NewContentOf(name);
      each += enginetest::Narrow(name) + (bytes == OldContentOf(name) ? "=old " : bytes == NewContentOf(name) ? "=new " : "=other ");
    }
    return old == 3 ? "old" : fresh == 3 ? "new" : each;
  }
  bool Recorded() const { return Exists(L"update\\programset.restart"); }
  // The host's view: what the next run's start tells it.
  std::vector<std::string> Told() {
    enginetest::RecordingCallback told;
    told.root = Dir();
    engine::ReportRestartOutcome(&told);
    return told.calls;
  }
  static std::string Error(HRESULT code, const std::string& path) {
    return "error 1 " + enginetest::Hex(static_cast<DWORD>(code)) + " " + path;
  }
};

TEST_F(RestartCheck, AWholeRestartLosesTheRecordAndTellsNothing) {
  for (const wchar_t* name : kCheckedNames) Restarted(name);
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  EXPECT_EQ("new", Set());
  EXPECT_FALSE(Recorded());
  EXPECT_EQ((std::vector<std::string>{"RestartCheck: the restart replaced all 3 files of the set"}), LogMessages());
  EXPECT_TRUE(Told().empty());
}

// c's entry was lost (or its move failed): the restart moved a and b in.
struct Mixed {
  const char* name;
  bool newFileLost;  // c's new file is gone too
  bool allInUse;     // every installed file is in use at the check
  const char* set;   // the set after the check
  const char* outcome;
  HRESULT told;
  bool waitsAgain;   // c is scheduled for the next restart, and the record stays
};

class MixedRestart : public RestartCheck, public ::testing::WithParamInterface<Mixed> {};

// The new file is moved in now, or, without it, the old ones come back
// from the backups; with every file in use both ways, c waits for the next
// restart.
TEST_P(MixedRestart, IsBroughtToOneVersionAndToldOnce) {
  const Mixed& c = GetParam();
  Restarted(L"a.dll");
  Restarted(L"b.dll");
  if (c.newFileLost) {
    ASSERT_TRUE(::DeleteFileW(Waiting(L"c.dll").c_str()));
  }
  // In use as a loaded program is: others may read it, not replace it.
  std::vector<handles::UniqueFile> inUse;
  if (c.allInUse) {
    for (const wchar_t* name : kCheckedNames) {
      inUse.emplace_back(::CreateFileW(Installed(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(inUse.back().valid());
    }
  }
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  inUse.clear();
  EXPECT_EQ(c.set, Set());
  const auto line = [this](const wchar_t* name, const char* state) {
    return "RestartCheck: " + enginetest::Narrow(Installed(name)) + ": " + state;
  };
  EXPECT_EQ((std::vector<std::string>{line(L"a.dll", "replaced"), line(L"b.dll", "replaced"),
                                      line(L"c.dll", "not replaced, the old version"),
                                      std::string("RestartCheck: 3 files, 1 not replaced by the restart: ") +
                                          c.outcome}),
            LogMessages());
  EXPECT_EQ(c.waitsAgain, Recorded());
  EXPECT_EQ(c.waitsAgain, enginetest::WaitsForTheRestart(Waiting(L"c.dll")));
  EXPECT_EQ((std::vector<std::string>{Error(c.told, "{dir}\\bin\\c.dll")}), Told());
  EXPECT_TRUE(Told().empty()) << "told once";
  if (c.waitsAgain) {
    // Until the next restart the set waits: nothing more is done or told.
    EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
    EXPECT_TRUE(Told().empty());
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({Waiting(L"c.dll")}, nullptr));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixedRestart,
    ::testing::Values(Mixed{"AnEntryLost", false, false, "new", "brought to the new version",
                            ORBIL_E_RESTART_INCOMPLETE, false},
                      Mixed{"ANewFileLostToo", true, false, "old", "back to the old version",
                            ORBIL_E_RESTART_INCOMPLETE, false},
                      Mixed{"EveryFileInUse", false, true, "a.dll=new b.dll=new c.dll=old ",
                            "mixed until the next restart, which replaces the rest", ORBIL_E_RESTART_STILL_MIXED,
                            true}),
    [](const ::testing::TestParamInfo<Mixed>& info) { return std::string(info.param.name); });

// A restart that has not come yet: the set's entries are still in the
// system's list. Nothing is looked at, changed or told.
TEST_F(RestartCheck, ASetStillWaitingIsLeftAlone) {
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            engine::FileOps().ReplaceAtRestart(Waiting(L"c.dll"), Installed(L"c.dll")));
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  EXPECT_EQ("old", Set());
  EXPECT_TRUE(Recorded());
  EXPECT_TRUE(LogMessages().empty());
  EXPECT_TRUE(Told().empty());
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({Waiting(L"c.dll")}, nullptr));
}

// A record the component did not write: one that names a file outside
// the product's folders and the work folder is set aside untouched, one
// that does not read goes; nothing is changed either way.
TEST_F(RestartCheck, ARecordItDidNotWriteChangesNothing) {
  const std::wstring record = engine::RestartRecordPath(engine::BackupRoot());
  // A folder of the machine that is none of the product's.
  const std::wstring elsewhere = text::Format(L"C:\\orbil-e19-elsewhere-%lu", ::GetCurrentProcessId());
  folders::CreateFolderTree(elsewhere);
  const std::wstring victim = path::Join(elsewhere, L"victim.dll");
  testsupport::WriteFileBytes(victim, "not the product's");
  engine::restart_record::File outside;
  outside.installed = victim;
  outside.newFile = Waiting(L"a.dll");
  outside.backup = At(L"update\\e19chk\\a.dll");
  ASSERT_TRUE(engine::VersionOf(Waiting(L"a.dll"), &outside.newVersion));
  testsupport::WriteFileBytes(record, text::ToNarrow(engine::restart_record::Encode({outside}), CP_UTF8));
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  EXPECT_EQ("not the product's", testsupport::ReadFileBytes(victim));
  testsupport::RemoveTree(elsewhere);
  EXPECT_TRUE(testsupport::FileExists(record + L".refused"));
  ASSERT_EQ(1u, LogMessages().size());
  EXPECT_EQ(0u, LogMessages()[0].find("RestartCheck: " + enginetest::Narrow(record) + " names " +
                                      enginetest::Narrow(victim) +
                                      ", outside the product's folders and the work folder: set aside as "));

  testsupport::WriteFileBytes(record, "orbil program set restart 1\nfile\tnonsense\n");
  EXPECT_HR(S_OK, engine::RecoverInterruptedReplacement());
  EXPECT_FALSE(testsupport::FileExists(record));
  EXPECT_EQ("RestartCheck: " + enginetest::Narrow(record) + " cannot be read, removed", LogMessages().back());
  EXPECT_EQ("old", Set());
  EXPECT_TRUE(Told().empty());
}

}  // namespace
