// Data library sections: a difference file when a variant applies, else the
// full library when it is newer than the installed one.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"
#include "tests/support/hresult_assert.h"

namespace {

using manifesttest::Fields;

using LibrarySection = manifesttest::Installation;

// Runs single library sections and library lists through the walker and looks at what reaches the
// shared result_. A section passes its own check first, then a difference variant is tried, and
// failing that the full library is taken if it has an address and a newer version. Handlers are
// entered only along with a file that is taken. A missing section is an error, while a skipped
// file is a success.
TEST_F(LibrarySection, DifferenceVariantFillsItsEntryAndTables) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[core.lib]
path=%apppath%\libs
3rd=7
branch=2
check1=1
url1=http://d/core.diff
crc1=AbCd
filesize1=12kb
combine=%apppath%\combiner.dll
notify=tray
url=http://d/core.lib
ver=5.0.0.0
filesize=999
[named.lib]
path={dir}
branch=1
check0=1
url0=http://d/named.diff
filename0=named.diff
combine=tray
)ini");
  // The second argument becomes the group of the entry. Both calls append to the same result_, so
  // their order fixes the indexes used below.
  EXPECT_HR(S_OK, walk.ParseLibFileSection(L"core.lib", L"engine"));
  EXPECT_HR(S_OK, walk.ParseLibFileSection(L"named.lib", L"engine"));

  const std::wstring host = folders::HostFolder();
  ASSERT_EQ(2u, result_.libFiles.Count());
  EXPECT_EQ((std::vector<std::wstring>{L"kind=2", L"size=12", L"registryFlag=7", L"forceFlag=0",
                                       L"url=http://d/core.diff", L"fileName=core.lib", L"targetName=core.lib",
                                       L"path=" + host + L"\\libs", L"crc=abcd", L"version=", L"group=engine",
                                       L"notify="}),
            Fields(result_.libFiles[0]));
  EXPECT_EQ(L"named.lib", result_.libFiles[1].fileName);
  EXPECT_EQ(L"named.diff", result_.libFiles[1].targetName);
  // A section without the "3rd" key gives flag 0.
  EXPECT_EQ(0u, result_.libFiles[1].registryFlag);
  // Combine handlers go by the name the difference file is installed under,
  // notify handlers by the library's own name.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"core.lib", host + L"\\combiner.dll"}, {L"named.diff", L"tray"}}),
            result_.combines);
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"core.lib", L"tray"}}), result_.notifies);
  EXPECT_TRUE(result_.binFiles.Empty());
}

TEST_F(LibrarySection, FullLibraryWithoutAVariantNeedsAnAddress) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[noaddress.lib]
path={dir}
branch=1
check0=0
ver=1.0.0.0
notify=tray
combine=tray
)ini");
  EXPECT_HR(S_OK, walk.ParseLibFileSection(L"noaddress.lib", L"m"));
  EXPECT_TRUE(result_.libFiles.Empty());
  EXPECT_TRUE(result_.notifies.empty());
  EXPECT_TRUE(result_.combines.empty());
}

// The section's own check comes before anything else. An expression that cannot be parsed counts
// as false, so both false.lib and broken.lib are passed over with S_OK, and the notify key of
// false.lib must leave no trace.
TEST_F(LibrarySection, FalseOrBrokenCheckSkipsTheFile) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[false.lib]
check=1>2
url=u
ver=1.0.0.0
notify=tray
[broken.lib]
check=fbv("x",
url=u
ver=1.0.0.0
[true.lib]
check=2>1
path={dir}
url=u
ver=1.0.0.0
)ini");
  for (const wchar_t* section : {L"false.lib", L"broken.lib", L"true.lib"}) {
    EXPECT_HR(S_OK, walk.ParseLibFileSection(section, L"m"));
  }
  ASSERT_EQ(1u, result_.libFiles.Count());
  EXPECT_EQ(L"true.lib", result_.libFiles[0].fileName);
  EXPECT_TRUE(result_.notifies.empty());
}

TEST_F(LibrarySection, MissingSectionFailsAndStopsTheLibraryList) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[m]
libfile=first.lib,gone.lib,last.lib
[first.lib]
path={dir}
url=u
ver=1.0.0.0
[last.lib]
path={dir}
url=u
ver=1.0.0.0
)ini");
  // This direct call adds nothing to result_, so the count below comes from the list alone.
  EXPECT_HR(E_FAIL, walk.ParseLibFileSection(L"gone.lib", L"m"));
  // The list is walked in order and ends at the first failure: first.lib stays in the result, and
  // last.lib is not reached although its section is valid.
  EXPECT_HR(E_FAIL, walk.ParseLibFile(L"m"));
  ASSERT_EQ(1u, result_.libFiles.Count());
  EXPECT_EQ(L"first.lib", result_.libFiles[0].fileName);
}

// A missing libfile key and an empty one both mean that there is nothing to do, which is a
// success.
TEST_F(LibrarySection, ModuleWithoutLibraryListSucceeds) {
  manifest::ManifestWalk& walk = Walker(L"[m]\nbinfile=x\n[n]\nlibfile=\n");
  EXPECT_HR(S_OK, walk.ParseLibFile(L"m"));
  EXPECT_HR(S_OK, walk.ParseLibFile(L"n"));
  EXPECT_TRUE(result_.libFiles.Empty());
}

TEST_F(LibrarySection, DefaultFolderIsTheLibraryFolder) {
  manifest::ManifestWalk& walk = Walker(L"[walk_default.lib]\nurl=u\nver=1.0.0.0\n");
  EXPECT_HR(S_OK, walk.ParseLibFileSection(L"walk_default.lib", L"m"));
  ASSERT_EQ(1u, result_.libFiles.Count());
  EXPECT_EQ(path::Join(folders::HostFolder(), L"Lib"), result_.libFiles[0].path);
  // The default folder must also exist on disk once the section has been taken.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(result_.libFiles[0].path.c_str()));
}

// The installed version of a full library: its header, else its registry
// value, else 0.0.0.0.
struct InstalledLibraryCase {
  // Names the test and also the library, as walk_<name>.lib, which keeps the file and registry
  // value of one row apart from those of another. GoogleTest accepts only letters, digits and
  // underscores here.
  const char* name;
  std::string file;          // empty: no file
  std::wstring registry;     // empty: no value
  std::wstring manifestVer;  // "ver"
  bool taken;
};

class FullLibraryVersion : public manifesttest::Installation,
                           public ::testing::WithParamInterface<InstalledLibraryCase> {};

// The manifest's version must be strictly greater than the installed one. The notify handler is
// counted too, since it may be entered only when the file is.
TEST_P(FullLibraryVersion, IsTakenOnlyWhenInstalledIsOlder) {
  const InstalledLibraryCase& c = GetParam();
  const std::wstring name = L"walk_" + text::ToWide(c.name, CP_UTF8) + L".lib";
  if (!c.file.empty()) Put(name, c.file);
  if (!c.registry.empty()) registry_.Set(name, c.registry);
  manifest::ManifestWalk& walk =
      Walker(L"[" + name + L"]\npath={dir}\nurl=u\nver=" + c.manifestVer + L"\nnotify=tray\n");
  EXPECT_HR(S_OK, walk.ParseLibFileSection(name, L"m"));
  EXPECT_EQ(c.taken ? 1u : 0u, result_.libFiles.Count());
  EXPECT_EQ(c.taken ? 1u : 0u, result_.notifies.size());
  if (c.taken) {
    // Kind 1 is a full library, as opposed to the 2 of a difference file.
    EXPECT_EQ(1u, result_.libFiles[0].kind);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullLibraryVersion,
    ::testing::Values(
        InstalledLibraryCase{"HeaderOlder", manifesttest::LibraryFile(1, 0, 0, 0), L"", L"1.0.0.1", true},
        InstalledLibraryCase{"HeaderEqual", manifesttest::LibraryFile(2, 0, 0, 0), L"", L"2.0.0.0", false},
        InstalledLibraryCase{"HeaderNewer", manifesttest::LibraryFile(2, 1, 0, 0), L"", L"2.0.0.0", false},
        InstalledLibraryCase{"HeaderBeforeRegistry", manifesttest::LibraryFile(2, 0, 0, 0), L"1.0.0.0", L"1.5",
                             false},
        InstalledLibraryCase{"BadHeaderFallsBackOlder", manifesttest::LibraryFile(2, 0, 0, 0, 16, 1), L"1.0.0.0",
                             L"1.5", true},
        InstalledLibraryCase{"BadHeaderFallsBackEqual", manifesttest::LibraryFile(9, 0, 0, 0, 16, -1), L"1.5.0.0",
                             L"1.5", false},
        InstalledLibraryCase{"NoFileRegistryNewer", "", L"3.0.0.0", L"2.0.0.0", false},
        InstalledLibraryCase{"NothingInstalled", "", L"", L"0.0.0.1", true},
        InstalledLibraryCase{"NothingInstalledNoVersion", "", L"", L"", false}),
    [](const ::testing::TestParamInfo<InstalledLibraryCase>& info) { return std::string(info.param.name); });

}  // namespace
