// The whole walk looks at the installation once (folder listings, the
// recorded library versions) where a single step asks each file: both must
// take the same files.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"
#include "tests/support/hresult_assert.h"

namespace {

using manifesttest::LibraryFile;

struct InstalledCase {
  const char* name;
  const wchar_t* installedAs;  // file name under {dir}\lib (or bin); null: nothing installed
  std::string bytes;           // its contents
  const wchar_t* recordedAs;   // registry value name; null: none
  const wchar_t* recorded;     // its text
  bool taken;                  // the manifest's version 2.0.0.0 is newer
};

class WalkSnapshot : public manifesttest::Installation, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(WalkSnapshot, TakesWhatTheSingleStepsTake) {
  const InstalledCase& c = GetParam();
  if (c.installedAs != nullptr) Put(std::wstring(L"lib\\") + c.installedAs, c.bytes);
  if (c.recordedAs != nullptr) registry_.Set(c.recordedAs, c.recorded);
  const std::wstring manifest = LR"ini(
[main]
module=snap
[snap]
libfile=e11_snap.lib
[e11_snap.lib]
path={dir}\lib
url=http://dl.example/e11_snap.lib
ver=2.0.0.0
)ini";
  const manifest::ParseResult walked = Walk(manifest);
  EXPECT_EQ(c.taken ? 1u : 0u, walked.libFiles.Count());
  EXPECT_HR(S_OK, Walker(manifest).ParseLibFileSection(L"e11_snap.lib", L"snap"));
  EXPECT_EQ(c.taken ? 1u : 0u, result_.libFiles.Count());
}

INSTANTIATE_TEST_SUITE_P(
    Installations, WalkSnapshot,
    ::testing::Values(
        InstalledCase{"NothingAnywhere", nullptr, "", nullptr, nullptr, true},
        InstalledCase{"CurrentHeader", L"e11_snap.lib", LibraryFile(2, 0, 0, 0), nullptr, nullptr, false},
        InstalledCase{"OlderHeader", L"e11_snap.lib", LibraryFile(1, 9, 0, 0), L"e11_snap.lib", L"3.0.0.0", true},
        // The file system and the registry compare names without case.
        InstalledCase{"FileInOtherCase", L"E11_SNAP.LIB", LibraryFile(2, 0, 0, 0), nullptr, nullptr, false},
        InstalledCase{"RecordedInOtherCase", nullptr, "", L"E11_Snap.LIB", L"2.0.0.0", false},
        InstalledCase{"BrokenHeaderFallsBackToTheRecord", L"e11_snap.lib", "not a library", L"e11_snap.lib",
                      L"2.0.0.1", false},
        InstalledCase{"RecordOlder", nullptr, "", L"e11_snap.lib", L"1.0.0.0", true},
        // A recorded text of 32 characters is no version at all.
        InstalledCase{"RecordTooLong", nullptr, "", L"e11_snap.lib", L"00000000000000000000000002.0.0.0", true},
        InstalledCase{"OtherFileRecorded", nullptr, "", L"e11_snap.lib.old", L"9.0.0.0", true}),
    [](const ::testing::TestParamInfo<InstalledCase>& info) { return std::string(info.param.name); });

using WalkSnapshotPrograms = manifesttest::Installation;

// Program files are looked up in their folder's listing as well.
TEST_F(WalkSnapshotPrograms, TakesWhatTheSingleStepsTake) {
  PutVersioned(L"bin\\e11app.dll", L"ver_2_0_0_0.dll");
  PutVersioned(L"bin\\E11OLD.DLL", L"ver_1_2_3_4.dll");
  const std::wstring manifest = LR"ini(
[main]
module=snap
[snap]
binfile=e11app.dll,e11old.dll,e11missing.dll
[e11app.dll]
path={dir}\bin
url=http://dl.example/a
ver=2.0.0.0
[e11old.dll]
path={dir}\bin
url=http://dl.example/b
ver=2.0.0.0
[e11missing.dll]
path={dir}\bin
url=http://dl.example/c
ver=2.0.0.0
)ini";
  const manifest::ParseResult result = Walk(manifest);
  std::vector<std::wstring> walked;
  for (const manifest::FileEntry& entry : result.binFiles.Entries()) walked.push_back(entry.fileName);
  EXPECT_EQ((std::vector<std::wstring>{L"e11old.dll", L"e11missing.dll"}), walked);
  manifest::ManifestWalk& steps = Walker(manifest);
  for (const wchar_t* name : {L"e11app.dll", L"e11old.dll", L"e11missing.dll"}) {
    EXPECT_HR(S_OK, steps.ParseBinFileSection(name, L"snap"));
  }
  std::vector<std::wstring> stepped;
  for (const manifest::FileEntry& entry : result_.binFiles.Entries()) stepped.push_back(entry.fileName);
  EXPECT_EQ(walked, stepped);
}

}  // namespace
