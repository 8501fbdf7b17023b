// Program file sections, module variants and hotfixes: which files the
// program list gets, with what, and which actions are entered.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"
#include "tests/support/hresult_assert.h"

namespace {

using manifesttest::Fields;
using manifesttest::Names;

// A program file without variants is taken when its installed version
// resource is older than "ver".
struct ProgramVersionCase {
  // Becomes the last part of the test's name, so gtest needs it unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  std::wstring fixture;  // empty: nothing installed
  // Pasted straight after "ver=", so an empty string leaves the key in the section with no value.
  std::wstring ver;
  bool taken;
};

// The parameter supplies both sides of the comparison: the fixture put on disk and the version
// written into the manifest. The walk leaves its findings in result_, which the test reads
// afterwards.
class ProgramFileVersion : public manifesttest::Installation,
                           public ::testing::WithParamInterface<ProgramVersionCase> {};

// A file that is not taken is still a successful parse, so S_OK is expected in each row. The file
// and its action stand or fall together: a skipped file must not leave an action behind.
TEST_P(ProgramFileVersion, IsTakenOnlyWhenInstalledIsOlder) {
  // The file has to be on disk before the section is parsed, because the parse itself decides by
  // the installed version.
  if (!GetParam().fixture.empty()) PutVersioned(L"app.dll", GetParam().fixture);
  manifest::ManifestWalk& walk = Walker(L"[app.dll]\npath={dir}\nurl=u\nver=" + GetParam().ver + L"\naction=1\n");
  EXPECT_HR(S_OK, walk.ParseBinFileSection(L"app.dll", L"m"));
  EXPECT_EQ(GetParam().taken ? 1u : 0u, result_.binFiles.Count());
  EXPECT_EQ(GetParam().taken ? 1u : 0u, result_.actions.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramFileVersion,
    ::testing::Values(ProgramVersionCase{"Equal", L"ver_1_2_3_4.dll", L"1.2.3.4", false},
                      ProgramVersionCase{"Older", L"ver_1_2_3_4.dll", L"1.2.3.5", true},
                      ProgramVersionCase{"Newer", L"ver_2_0_0_0.dll", L"1.9.9.9", false},
                      ProgramVersionCase{"Missing", L"", L"1.0.0.0", true},
                      ProgramVersionCase{"MissingAndNoVersion", L"", L"", false},
                      ProgramVersionCase{"NoVersionResource", L"no_version.dll", L"0.0.0.1", true},
                      ProgramVersionCase{"AnExecutable", L"ver_exe_3_1_4_1.exe", L"3.1.4.1", false},
                      // A first part of 32768 or more compares as lower than 0.0.0.0.
                      ProgramVersionCase{"SignedComparison", L"ver_40000_0_0_1.dll", L"1.0.0.0", true}),
    [](const ::testing::TestParamInfo<ProgramVersionCase>& info) { return std::string(info.param.name); });

using ProgramFile = manifesttest::Installation;

TEST_F(ProgramFile, ChosenVariantIsTakenWithoutAVersionTest) {
  PutVersioned(L"app.dll", L"ver_2_0_0_0.dll");
  manifest::ManifestWalk& walk = Walker(LR"ini(
[app.dll]
path={dir}
branch=2
check1=1
url1=http://v/app1.dll
crc1=CAFE
filesize1=10
ver1=1.0.0.0
hint1=Fixed
detail1=http://d
url=http://v/app.dll
ver=9.0.0.0
hint=Plain hint
action=act("run","{dir}\app.dll","")
)ini");
  EXPECT_HR(S_OK, walk.ParseBinFileSection(L"app.dll", L"ui"));
  ASSERT_EQ(1u, result_.binFiles.Count());
  // The checksum is lowered from CAFE to cafe, and the notification is JSON with its slashes
  // escaped. strTitle stays present but empty when the section gives no title.
  EXPECT_EQ((std::vector<std::wstring>{L"kind=3", L"size=10", L"registryFlag=0", L"forceFlag=0",
                                       L"url=http://v/app1.dll", L"fileName=app.dll", L"targetName=app.dll",
                                       L"path=" + Dir(), L"crc=cafe", L"version=1.0.0.0", L"group=ui",
                                       L"notify={\"strDetailUrl\":\"http:\\/\\/d\",\"strHint\":\"Fixed\",\"strTitle\":\"\"}"}),
            Fields(result_.binFiles[0]));
  ASSERT_EQ(1u, result_.actions.count(L"app.dll"));
  // The {dir} placeholder is expanded inside the action text as well as in path.
  EXPECT_EQ(L"act(\"run\",\"" + Dir() + L"\\app.dll\",\"\")", result_.actions[L"app.dll"].action);
  // Without a repeat key the count is 1.
  EXPECT_EQ(1u, result_.actions[L"app.dll"].repeat);
}

// None of these files is installed and each ver is above nothing, so the version alone would let
// them in. A check that cannot be evaluated, such as ")", skips the file just as 0 does and is not
// reported as an error.
TEST_F(ProgramFile, SkippedWithoutAddressOrWhenItsCheckFails) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[noaddress.dll]
path={dir}
ver=1.0.0.0
action=1
[false.dll]
path={dir}
check=0
url=u
ver=1.0.0.0
[broken.dll]
path={dir}
check=)
url=u
ver=1.0.0.0
[novariant.dll]
path={dir}
branch=1
check0=0
ver0=1.0.0.0
url0=u
)ini");
  for (const wchar_t* section : {L"noaddress.dll", L"false.dll", L"broken.dll", L"novariant.dll"}) {
    EXPECT_HR(S_OK, walk.ParseBinFileSection(section, L"m"));
  }
  EXPECT_TRUE(result_.binFiles.Empty());
  EXPECT_TRUE(result_.actions.empty());
  // A section that does not exist is a failure, unlike one that is merely skipped.
  EXPECT_HR(E_FAIL, walk.ParseBinFileSection(L"gone.dll", L"m"));
}

// The title and detail are dropped along with the notification, since only a hint brings one
// about.
TEST_F(ProgramFile, DefaultsToTheProgramFolderAndNeedsAHintForANotification) {
  manifest::ManifestWalk& walk =
      Walker(L"[walk_nofile.dll]\nurl=u\nver=1.0.0.0\ntitle=Only a title\ndetail=http://d\n");
  EXPECT_HR(S_OK, walk.ParseBinFileSection(L"walk_nofile.dll", L"m"));
  ASSERT_EQ(1u, result_.binFiles.Count());
  EXPECT_EQ(folders::HostFolder(), result_.binFiles[0].path);
  EXPECT_EQ(L"", result_.binFiles[0].notify);
}

// A module's numbered variant is an update pack for the host; its program
// files are used only when no variant applies.
struct ModuleCase {
  const char* name;
  // Whole manifest lines, each ending in a newline, because they are pasted between branch and
  // filename0.
  std::wstring checks;
  std::vector<std::wstring> files;
};

class ModuleVariant : public manifesttest::Installation, public ::testing::WithParamInterface<ModuleCase> {};

// branch=2 covers indexes 0 and 1, tried in that order. The first check that holds wins, so with
// both true only pack0.exe is listed. A missing check does not choose a variant here.
TEST_P(ModuleVariant, ReplacesTheProgramFilesOnlyWhenChosen) {
  manifest::ManifestWalk& walk = Walker(L"[m]\nbranch=2\n" + GetParam().checks +
                                        L"filename0=pack0.exe\nfilename1=pack1.exe\nbinfile=a.dll\n"
                                        L"[a.dll]\npath={dir}\nurl=u\nver=1.0.0.0\n");
  EXPECT_HR(S_OK, walk.ParseModule(L"m"));
  EXPECT_EQ(GetParam().files, Names(result_.binFiles));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleVariant,
    ::testing::Values(ModuleCase{"FirstChosen", L"check0=1\ncheck1=1\n", {L"pack0.exe"}},
                      ModuleCase{"SecondChosen", L"check0=0\ncheck1=1\n", {L"pack1.exe"}},
                      ModuleCase{"NoneChosen", L"check0=0\ncheck1=0\n", {L"a.dll"}},
                      ModuleCase{"NoChecks", L"", {L"a.dll"}}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

using ModuleSection = manifesttest::Installation;

// Section n shows the least a variant needs: with no address, version or path it is still entered,
// and its path falls back to the host folder.
TEST_F(ModuleSection, VariantEntryAndItsAction) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[m]
branch=1
check0=1
forceupdate0=2
filename0=setup.exe
crc0=0A0B
filesize0=77
url0=http://p/setup.exe
path0=%apppath%\packs
ver0=4.0.0.0
action0=act("run","x","")
[n]
branch=1
check0=1
filename0=bare.exe
)ini");
  EXPECT_HR(S_OK, walk.ParseModule(L"m"));
  EXPECT_HR(S_OK, walk.ParseModule(L"n"));
  ASSERT_EQ(2u, result_.binFiles.Count());
  EXPECT_EQ((std::vector<std::wstring>{L"kind=0", L"size=77", L"registryFlag=0", L"forceFlag=2",
                                       L"url=http://p/setup.exe", L"fileName=setup.exe", L"targetName=setup.exe",
                                       L"path=" + folders::HostFolder() + L"\\packs", L"crc=0a0b",
                                       L"version=4.0.0.0", L"group=m", L"notify="}),
            Fields(result_.binFiles[0]));
  EXPECT_EQ(folders::HostFolder(), result_.binFiles[1].path);
  // Entered, although the action runner passes over update packs.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"setup.exe", L"1 act(\"run\",\"x\",\"\")"}}),
            manifesttest::Actions(result_));
}

TEST_F(ModuleSection, MissingSectionsFailTheModule) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[lib]
libfile=gone.lib
binfile=a.dll
[bin]
binfile=a.dll,gone.dll,b.dll
[a.dll]
path={dir}
url=u
ver=1.0.0.0
[b.dll]
path={dir}
url=u
ver=1.0.0.0
)ini");
  EXPECT_HR(E_FAIL, walk.ParseModule(L"gone"));
  EXPECT_HR(E_FAIL, walk.ParseModule(L"lib"));
  EXPECT_TRUE(result_.binFiles.Empty());  // the library failure came first
  EXPECT_HR(E_FAIL, walk.ParseModule(L"bin"));
  EXPECT_EQ((std::vector<std::wstring>{L"a.dll"}), Names(result_.binFiles));
}

// Files are kept in a list, so x.dll appears twice, but actions are keyed by file name. The order
// in module= therefore decides which action survives.
TEST_F(ModuleSection, ALaterActionOfTheSameNameReplacesTheEarlier) {
  const manifest::ParseResult result = Walk(LR"ini(
[main]
module=first,second
[first]
branch=1
check0=1
filename0=x.dll
action0=first()
[second]
binfile=x.dll
[x.dll]
path={dir}
url=u
ver=1.0.0.0
action=second()
)ini");
  EXPECT_EQ(2u, result.binFiles.Count());
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"x.dll", L"1 second()"}}), manifesttest::Actions(result));
}

using Hotfix = manifesttest::Installation;

// h2.dll would pass its own check, yet it is not looked at once h1.dll has been refused.
TEST_F(Hotfix, TheFirstEntryNotTakenEndsTheList) {
  manifest::ManifestWalk& walk = Walker(LR"ini(
[hotfix]
patch=3
filename0=h0.dll
check0=1
filename1=h1.dll
check1=0
filename2=h2.dll
check2=1
)ini");
  EXPECT_HR(S_OK, walk.ParseHotfix());
  EXPECT_EQ((std::vector<std::wstring>{L"h0.dll"}), Names(result_.binFiles));
}

TEST_F(Hotfix, WithoutACheckTheVersionDecides) {
  PutVersioned(L"current.dll", L"ver_1_2_3_4.dll");
  manifest::ManifestWalk& walk = Walker(LR"ini(
[hotfix]
patch=4
filename0=walk_new.dll
url0=http://h/new.dll
crc0=FF
ver0=1.0.0.0
targetfilename0=installed_new.dll
action0=act("run","a","")
repeat0=5
filename1=old.dll
path1={dir}
check1=1
action1=one()
filename2=current.dll
path2={dir}
ver2=1.2.3.4
filename3=after.dll
check3=1
)ini");
  EXPECT_HR(S_OK, walk.ParseHotfix());
  ASSERT_EQ(2u, result_.binFiles.Count());
  EXPECT_EQ((std::vector<std::wstring>{L"kind=4", L"size=0", L"registryFlag=0", L"forceFlag=0",
                                       L"url=http://h/new.dll", L"fileName=walk_new.dll",
                                       L"targetName=installed_new.dll", L"path=" + folders::HostFolder(), L"crc=ff",
                                       L"version=1.0.0.0", L"group=hotfix", L"notify="}),
            Fields(result_.binFiles[0]));
  EXPECT_EQ(L"old.dll", result_.binFiles[1].fileName);
  EXPECT_EQ(Dir(), result_.binFiles[1].path);
  // The key is the file name, not the target name: walk_new.dll, although it is installed as
  // installed_new.dll. The number in front is the repeat count, 5 from repeat0 and 1 by default.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"walk_new.dll", L"5 act(\"run\",\"a\",\"\")"},
                                                  {L"old.dll", L"1 one()"}}),
            manifesttest::Actions(result_));
}

TEST_F(Hotfix, WithoutATargetNameItIsInstalledUnderItsFileName) {
  manifest::ManifestWalk& walk = Walker(L"[hotfix]\npatch=1\nfilename0=fix.dll\ncheck0=1\n");
  EXPECT_HR(S_OK, walk.ParseHotfix());
  ASSERT_EQ(1u, result_.binFiles.Count());
  EXPECT_EQ(L"fix.dll", result_.binFiles[0].targetName);
}

// Hotfixes are optional, so a manifest without them parses with S_OK, where a missing module
// section fails. A passing check is not enough without a patch count, and a count in another
// section is not used.
TEST_F(Hotfix, NothingWithoutTheSectionOrACount) {
  manifest::ManifestWalk& walk = Walker(L"[other]\npatch=1\nfilename0=a\ncheck0=1\n[HOTFIX]\nfilename0=b\ncheck0=1\n");
  EXPECT_HR(S_OK, walk.ParseHotfix());
  EXPECT_TRUE(result_.binFiles.Empty());
  manifest::ManifestWalk& none = Walker(L"[main]\nmodule=a\n");
  EXPECT_HR(S_OK, none.ParseHotfix());
  EXPECT_TRUE(result_.binFiles.Empty());
}

}  // namespace
