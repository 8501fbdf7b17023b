// Library files replaced one by one, on real files: the backup, the move,
// the registry version, and what happens to a file that cannot be moved.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file_replacement.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/registry_fixture.h"

namespace {

using enginetest::RunFixture;
using manifesttest::InstalledVersions;
using manifesttest::LibraryFile;

using Calls = std::vector<std::string>;

class LibraryReplacement : public RunFixture {
 protected:
  // A library entry of group e11lib whose new file is already downloaded.
  manifest::FileEntry& Add(const std::wstring& name, const std::string& newBytes, std::uint32_t registryFlag = 0) {
    manifest::FileEntry entry;
    entry.kind = manifest::kFileFullLibrary;
    entry.group = L"e11lib";
    entry.fileName = name;
    entry.targetName = name;
    entry.path = At(L"lib");
    entry.version = L"3.0.0.1";
    entry.registryFlag = registryFlag;
    run_.updateInfo.libFiles.Append(entry);
    if (!newBytes.empty()) {
      MakeFolder(path::Join(run_.downloadFolder, L"e11lib"));
      testsupport::WriteFileBytes(DownloadedAt(L"e11lib", name), newBytes);
    }
    versions_.Track(name);
    return run_.updateInfo.libFiles.Entries().back();
  }
  static std::string Recorded(const std::wstring& name) {
    std::wstring version;
    return InstalledVersions::Get(name, &version) ? enginetest::Narrow(version) : "(none)";
  }
};

TEST_F(LibraryReplacement, EachFileIsBackedUpMovedInAndRecordedWhenFlagged) {
  StartLog();
  Put(L"lib\\e11_flagged.lib", LibraryFile(1, 0, 0, 0));
  Add(L"e11_flagged.lib", LibraryFile(3, 0, 0, 1), 1);
  Add(L"e11_plain.lib", LibraryFile(3, 0, 0, 1));

  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ((Calls{"replace e11lib {dir}\\lib\\e11_flagged.lib e11_flagged.lib 0 0",
                   "replace e11lib {dir}\\lib\\e11_flagged.lib e11_flagged.lib 1 0",
                   "replaced e11lib {dir}\\lib\\e11_flagged.lib e11_flagged.lib",
                   "replace e11lib {dir}\\lib\\e11_plain.lib e11_plain.lib 1 0",
                   "replaced e11lib {dir}\\lib\\e11_plain.lib e11_plain.lib"}),
            callback_.calls);
  EXPECT_EQ(LibraryFile(3, 0, 0, 1), Read(L"lib\\e11_flagged.lib"));
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"update\\e11lib\\e11_flagged.lib"));
  EXPECT_EQ(LibraryFile(3, 0, 0, 1), Read(L"lib\\e11_plain.lib"));
  EXPECT_EQ("3.0.0.1", Recorded(L"e11_flagged.lib"));
  EXPECT_EQ("(none)", Recorded(L"e11_plain.lib"));
  EXPECT_EQ((std::vector<std::string>{"UpdateLibFiles: libCount=2", "DownloadLibFile: file=e11_flagged.lib, url=",
                                      "DownloadLibFile: file=e11_plain.lib, url="}),
            LogMessages());
}

// Found in use (opened without sharing), the installed library cannot be
// moved aside: it keeps its old version and gets no registry value; the
// next library is replaced all the same.
TEST_F(LibraryReplacement, AFileInUseKeepsItsOldVersionAndNoRegistryValue) {
  Put(L"lib\\e11_busy.lib", LibraryFile(1, 0, 0, 0));
  Add(L"e11_busy.lib", LibraryFile(3, 0, 0, 1), 1);
  Add(L"e11_free.lib", LibraryFile(3, 0, 0, 1), 1);
  Hold(At(L"lib\\e11_busy.lib"));

  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ((Calls{"replace e11lib {dir}\\lib\\e11_busy.lib e11_busy.lib 0 32",
                   "replace e11lib {dir}\\lib\\e11_free.lib e11_free.lib 1 0",
                   "replaced e11lib {dir}\\lib\\e11_free.lib e11_free.lib"}),
            callback_.calls);
  ReleaseHeld();
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_busy.lib"));
  EXPECT_EQ("(none)", Recorded(L"e11_busy.lib"));
  EXPECT_EQ("3.0.0.1", Recorded(L"e11_free.lib"));
  // The new file stays downloaded for the next run.
  EXPECT_TRUE(testsupport::FileExists(DownloadedAt(L"e11lib", L"e11_busy.lib")));
}

TEST_F(LibraryReplacement, ABackupOfAnEarlierRunIsReplacedByThisRunsOne) {
  Put(L"lib\\e11_again.lib", LibraryFile(2, 0, 0, 0));
  Put(L"update\\e11lib\\e11_again.lib", LibraryFile(1, 0, 0, 0));
  Add(L"e11_again.lib", LibraryFile(3, 0, 0, 1));
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ(LibraryFile(2, 0, 0, 0), Read(L"update\\e11lib\\e11_again.lib"));
  EXPECT_EQ(LibraryFile(3, 0, 0, 1), Read(L"lib\\e11_again.lib"));
}

// Without room for its own backup the run leaves the library alone.
TEST_F(LibraryReplacement, AnEarlierBackupThatCannotBeDeletedSkipsTheFile) {
  Put(L"lib\\e11_stuck.lib", LibraryFile(2, 0, 0, 0));
  Put(L"update\\e11lib\\e11_stuck.lib", LibraryFile(1, 0, 0, 0));
  Add(L"e11_stuck.lib", LibraryFile(3, 0, 0, 1), 1);
  Hold(BackupOf(L"e11lib", L"e11_stuck.lib"));
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_TRUE(callback_.calls.empty());
  EXPECT_EQ(LibraryFile(2, 0, 0, 0), Read(L"lib\\e11_stuck.lib"));
  EXPECT_EQ("(none)", Recorded(L"e11_stuck.lib"));
}

TEST_F(LibraryReplacement, EntriesWithoutGroupOrDownloadedFileArePassedOver) {
  Put(L"lib\\e11_nogroup.lib", "old");
  Add(L"e11_nogroup.lib", "").group.clear();
  Put(L"lib\\e11_notdownloaded.lib", "old");
  Add(L"e11_notdownloaded.lib", "");
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_TRUE(callback_.calls.empty());
  EXPECT_TRUE(ops_.calls.empty());
  EXPECT_EQ("old", Read(L"lib\\e11_nogroup.lib"));
}

// The move into place fails (the target folder is a file): the old version
// comes back from the backup, and nothing is recorded.
TEST_F(LibraryReplacement, AFailedMoveIntoPlaceRestoresTheBackup) {
  Put(L"lib\\e11_back.lib", LibraryFile(1, 0, 0, 0));
  Add(L"e11_back.lib", LibraryFile(3, 0, 0, 1), 1);
  struct FailingMoveIn : enginetest::RecordingFileOps {
    DWORD MoveOpenFile(HANDLE, const std::wstring&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
  } failing;
  failing.root = Dir();
  engine::SetFileOperationsForTest(&failing);
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  engine::SetFileOperationsForTest(&ops_);
  EXPECT_EQ((Calls{"replace e11lib {dir}\\lib\\e11_back.lib e11_back.lib 0 0",
                   "replace e11lib {dir}\\lib\\e11_back.lib e11_back.lib 1 5",
                   "replaced e11lib {dir}\\lib\\e11_back.lib e11_back.lib"}),
            callback_.calls);
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_back.lib"));
  EXPECT_EQ("(none)", Recorded(L"e11_back.lib"));
}

// Checked again where it waits, a file that is not the one the manifest
// names (another size, or the size but another CRC-32) is not installed,
// and nothing of it stays for a later run; the others go on.
TEST_F(LibraryReplacement, AFileThatIsNotTheOneListedIsNotInstalled) {
  StartLog();
  const std::string listed = LibraryFile(3, 0, 0, 1);
  std::string sameSize = listed;
  sameSize.back() ^= 0x01;
  Put(L"lib\\e11_size.lib", LibraryFile(1, 0, 0, 0));
  Put(L"lib\\e11_crc.lib", LibraryFile(1, 0, 0, 0));
  for (const auto& file : {std::make_pair(L"e11_size.lib", listed + "x"), std::make_pair(L"e11_crc.lib", sameSize),
                           std::make_pair(L"e11_good.lib", listed)}) {
    manifest::FileEntry& entry = Add(file.first, file.second);
    entry.size = static_cast<std::uint32_t>(listed.size());
    entry.crc = enginetest::CrcOf(listed);
    entry.url = L"http://files.orbil.com/" + std::wstring(file.first);
  }
  run_.status = enumUpdStatusUpdateFiles;

  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ((Calls{"error 4 0xA0070018 http://files.orbil.com/e11_size.lib",
                   "error 4 0xA0070018 http://files.orbil.com/e11_crc.lib",
                   "replace e11lib {dir}\\lib\\e11_good.lib e11_good.lib 1 0",
                   "replaced e11lib {dir}\\lib\\e11_good.lib e11_good.lib"}),
            callback_.calls);
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_size.lib"));
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_crc.lib"));
  EXPECT_EQ(listed, Read(L"lib\\e11_good.lib"));
  EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"e11lib", L"e11_size.lib")));
  EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"e11lib", L"e11_crc.lib")));
  const std::vector<std::string> lines = LogMessages();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                          "CheckBeforeUse: " + Cp936(DownloadedAt(L"e11lib", L"e11_crc.lib")) +
                              " is not the file the manifest names (size or CRC-32)"));
}

// A file new to the installation lands in a folder that does not exist yet.
TEST_F(LibraryReplacement, ANewFileBringsItsFolder) {
  Add(L"e11_fresh.lib", LibraryFile(3, 0, 0, 1)).path = At(L"lib\\fresh\\deeper");
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ(LibraryFile(3, 0, 0, 1), Read(L"lib\\fresh\\deeper\\e11_fresh.lib"));

  manifest::FileEntry program = run_.updateInfo.libFiles[0];
  program.kind = manifest::kFileProgram;
  program.fileName = program.targetName = L"fresh.exe";
  program.path = At(L"bin\\fresh");
  run_.updateInfo.binFiles.Append(program);
  testsupport::WriteFileBytes(DownloadedAt(L"e11lib", L"fresh.exe"), "program");
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  EXPECT_EQ("program", Read(L"bin\\fresh\\fresh.exe"));
}

// --- Recording versions -----------------------------------------------------------

// A partner build keeps its versions under its own product key, created
// when missing, where the version checks of the walk read them.
TEST(LibraryVersionRecord, GoesUnderThePartnersKeyAndIsCreatedWhenMissing) {
  testsupport::PartnerDouble partnerLibrary;
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\OrbilE11Partner\\");
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilE11Partner");
  manifest::FileEntry entry;
  entry.fileName = L"e11_partner.lib";
  entry.version = L"4.3.2.1";
  ASSERT_TRUE(engine::RecordLibraryVersion(entry));
  std::uint64_t version = 0;
  EXPECT_TRUE(ReadRegistryVersion(L"e11_partner.lib", &version));
  EXPECT_EQ(0x0004000300020001ull, version);
  wchar_t written[32] = {};
  DWORD bytes = sizeof(written);
  EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilE11Partner\\update", L"e11_partner.lib",
                                          RRF_RT_REG_SZ, nullptr, written, &bytes));
  EXPECT_STREQ(L"4.3.2.1", written);
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilE11Partner");
}

}  // namespace
