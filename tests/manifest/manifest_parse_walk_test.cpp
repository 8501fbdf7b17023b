// Whole manifests walked against a fixture installation: what the lists and
// tables hold, and what an incomplete or garbled manifest still gives.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"

namespace {

using manifest::FileEntry;
using manifest::ParseResult;
using manifesttest::Fields;
using manifesttest::Names;

// Walks whole manifests and compares the resulting lists and tables with expected ones. This
// helper builds an expected entry from positional arguments, which makes the tables below short
// but ties them to the parameter order. The realistic manifest is judged against a prepared
// installation; the outcome table shows where a walk stops and what it keeps; the last tests give
// it a missing file and malformed values. A walk adds to its result as it goes, so entries taken
// before a failure remain.
FileEntry Entry(std::uint32_t kind, std::uint32_t size, std::uint32_t registryFlag, std::uint32_t forceFlag,
                std::wstring url, std::wstring fileName, std::wstring targetName, std::wstring path,
                std::wstring crc, std::wstring version, std::wstring group, std::wstring notify = {}) {
  FileEntry e;
  e.kind = kind;
  e.size = size;
  e.registryFlag = registryFlag;
  e.forceFlag = forceFlag;
  e.url = std::move(url);
  e.fileName = std::move(fileName);
  e.targetName = std::move(targetName);
  e.path = std::move(path);
  e.crc = std::move(crc);
  e.version = std::move(version);
  e.group = std::move(group);
  e.notify = std::move(notify);
  return e;
}

// Several modules with every kind of file: a library difference chosen over
// a full library, a full library newer than its header, one current by its
// registry version, a module variant, program files current, older, chosen
// by a variant and without an address, and hotfixes ended by a false check.
constexpr wchar_t kRealisticManifest[] = LR"ini(
[main]
module=,engine,,tools,ui,

[engine]
libfile=walk_virus.lib,walk_rules.lib,walk_extra.lib

[walk_virus.lib]
path={dir}\lib
3rd=1
branch=3
check0=fbv("{dir}\bin\app.dll","<","1.0.0.0")
check2=1
url2=http://dl.example/walk_virus.diff
crc2=ABCDEF01
filesize2=1234abc
filename2=walk_virus.diff
combine=tray
url=http://dl.example/walk_virus.lib
ver=9.0.0.0
notify=%apppath%\notify_helper.dll

[walk_rules.lib]
path={dir}\lib
3rd=1
url=http://dl.example/walk_rules.lib
crc=00AA00BB
ver=1.0.0.1
filesize=96
notify=tray

[walk_extra.lib]
path={dir}\lib
url=http://dl.example/walk_extra.lib
ver=3.0.0.0

[tools]
branch=2
check0=0
check1=fbv("{dir}\bin\app.dll",">=","1.2.3.4")
forceupdate1=1
filename1=tools_setup.exe
crc1=FEEDF00D
filesize1=4096
url1=http://dl.example/tools_setup.exe
ver1=2.0.0.0
hint1=New tools
title1=Tools
action1=act("run","%apppath%\tools_setup.exe","/quiet")
binfile=never.dll

[ui]
branch=1
check0=0
binfile=app.dll,main.exe,old.dll,plain.dll

[app.dll]
path={dir}\bin
url=http://dl.example/app.dll
crc=1A2B3C4D
filesize=2048
ver=1.2.3.5
hint=App fixed
title=App
detail=http://www.example/app
action=act("regdll","{dir}\bin\app.dll","")

[main.exe]
path={dir}\bin
url=http://dl.example/main.exe
ver=3.1.4.1

[old.dll]
path={dir}\bin
branch=2
check0=fbv("{dir}\bin\old.dll","<","1.0.0.0")
check1=fbv("{dir}\bin\old.dll","<","3.0.0.0")
url1=http://dl.example/old_v1.dll
crc1=0F0F0F0F
filesize1=777
ver1=2.5.0.0
url=http://dl.example/old.dll
ver=9.9.9.9

[plain.dll]
path={dir}\bin
ver=1.0.0.0

[hotfix]
patch=4
filename0=hf0.dll
targetfilename0=app_fix.dll
path0={dir}\bin
url0=http://dl.example/hf0.dll
crc0=ABC
ver0=1.0.0.0
check0=1
action0=act("run","{dir}\bin\app_fix.dll","")
repeat0=3
filename1=walk_hf1.dll
targetfilename1=walk_hf1.dll
url1=http://dl.example/walk_hf1.dll
ver1=1.0.0.1
action1=1
check2=0
filename2=hf2.dll
check3=1
filename3=hf3.dll
)ini";

// Sets up the installed versions against which kRealisticManifest is judged; changing one of them
// changes which files the test expects.
class ManifestWalkRealistic : public manifesttest::Installation {
 protected:
  void SetUp() override {
    Put(L"lib\\walk_rules.lib", manifesttest::LibraryFile(1, 0, 0, 0));
    registry_.Set(L"walk_extra.lib", L"3.0.0.0");
    PutVersioned(L"bin\\app.dll", L"ver_1_2_3_4.dll");
    // Equal to the manifest's version, so main.exe is not taken.
    PutVersioned(L"bin\\main.exe", L"ver_exe_3_1_4_1.exe");
    PutVersioned(L"bin\\old.dll", L"ver_2_0_0_0.dll");
  }
};

TEST_F(ManifestWalkRealistic, GivesTheListsAndTablesFieldByField) {
  // ParseManifest gets nothing but a path and a result, so {dir} has to become the real folder
  // before the file is written. %apppath% stays in the text for the walk to deal with.
  Put(L"quick.ini", text::ToNarrow(manifesttest::Replace(kRealisticManifest, L"{dir}", Dir()), CP_UTF8));
  ParseResult result;
  manifest::ParseManifest(At(L"quick.ini"), result);

  const std::wstring lib = At(L"lib");
  const std::wstring bin = At(L"bin");
  const std::wstring host = folders::HostFolder();
  // For walk_virus.lib check0 is false, check1 is absent and check2 is true, so the keys ending in
  // 2 are used: "1234abc" reads as 1234. A difference entry carries no version, although the
  // section has a ver for its full library.
  EXPECT_EQ(Fields(std::vector<FileEntry>{
                Entry(2, 1234, 1, 0, L"http://dl.example/walk_virus.diff", L"walk_virus.lib", L"walk_virus.diff", lib,
                      L"abcdef01", L"", L"engine"),
                Entry(1, 96, 1, 0, L"http://dl.example/walk_rules.lib", L"walk_rules.lib", L"walk_rules.lib", lib,
                      L"00aa00bb", L"1.0.0.1", L"engine"),
            }),
            Fields(result.libFiles));

  // Entries stand in walking order: modules as listed, then hotfixes. The variant of [tools] is
  // itself a file of kind 0, and choosing it means that binfile=never.dll is not read. [ui] has no
  // true variant, so its list is walked; plain.dll drops out for want of an address. check2=0 ends
  // the hotfixes, so hf3.dll is not reached despite its true check. Files without a path go to the
  // host folder.
  EXPECT_EQ(Fields(std::vector<FileEntry>{
                Entry(0, 4096, 0, 1, L"http://dl.example/tools_setup.exe", L"tools_setup.exe", L"tools_setup.exe",
                      host, L"feedf00d", L"2.0.0.0", L"tools",
                      L"{\"strDetailUrl\":\"\",\"strHint\":\"New tools\",\"strTitle\":\"Tools\"}"),
                Entry(3, 2048, 0, 0, L"http://dl.example/app.dll", L"app.dll", L"app.dll", bin, L"1a2b3c4d",
                      L"1.2.3.5", L"ui",
                      L"{\"strDetailUrl\":\"http:\\/\\/www.example\\/app\",\"strHint\":\"App fixed\",\"strTitle\":\"App\"}"),
                Entry(3, 777, 0, 0, L"http://dl.example/old_v1.dll", L"old.dll", L"old.dll", bin, L"0f0f0f0f",
                      L"2.5.0.0", L"ui"),
                Entry(4, 0, 0, 0, L"http://dl.example/hf0.dll", L"hf0.dll", L"app_fix.dll", bin, L"abc", L"1.0.0.0",
                      L"hotfix"),
                Entry(4, 0, 0, 0, L"http://dl.example/walk_hf1.dll", L"walk_hf1.dll", L"walk_hf1.dll", host, L"",
                      L"1.0.0.1", L"hotfix"),
            }),
            Fields(result.binFiles));

  // The number in front is the repeat count, 1 unless a key such as repeat0=3 sets it. Actions go
  // by file name, so the first hotfix is found under hf0.dll and not under its target app_fix.dll.
  // %apppath% is kept unexpanded in the action text.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{
                {L"tools_setup.exe", L"1 act(\"run\",\"%apppath%\\tools_setup.exe\",\"/quiet\")"},
                {L"app.dll", L"1 act(\"regdll\",\"" + bin + L"\\app.dll\",\"\")"},
                {L"hf0.dll", L"3 act(\"run\",\"" + bin + L"\\app_fix.dll\",\"\")"},
                {L"walk_hf1.dll", L"1 1"},
            }),
            manifesttest::Actions(result));
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"walk_virus.diff", L"tray"}}), result.combines);
  // Here, unlike in the actions, %apppath% has been expanded to the host folder.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"walk_virus.lib", host + L"\\notify_helper.dll"},
                                                  {L"walk_rules.lib", L"tray"}}),
            result.notifies);
}

// Rejected as a whole, or walked up to the module that fails.
struct OutcomeCase {
  const char* name;
  // Usually kTakenFiles plus a [main] section, so that a row differs from the others mainly in its
  // module list.
  std::wstring manifest;
  std::vector<std::wstring> libFiles;  // file names
  std::vector<std::wstring> binFiles;
};

class ManifestWalkOutcome : public manifesttest::Installation, public ::testing::WithParamInterface<OutcomeCase> {};

// Names() reduces a list to its file names in order, so a repeated or misplaced file shows up as
// well.
TEST_P(ManifestWalkOutcome, KeepsWhatWasWalkedBeforeTheFailure) {
  const ParseResult result = Walk(GetParam().manifest);
  EXPECT_EQ(GetParam().libFiles, Names(result.libFiles));
  EXPECT_EQ(GetParam().binFiles, Names(result.binFiles));
}

// A program file and a hotfix that are always taken (no installed file).
constexpr wchar_t kTakenFiles[] = LR"ini(
[a]
binfile=a.dll
[a.dll]
path={dir}\bin
url=u
ver=1.0.0.0
[b]
binfile=b.dll
[b.dll]
path={dir}\bin
url=u
ver=1.0.0.0
[c]
libfile=walk_c.lib
[walk_c.lib]
path={dir}\lib
url=u
ver=1.0.0.0
[hotfix]
patch=1
filename0=h.dll
check0=1
)ini";

// h.dll tells whether the walk got to its end, as hotfixes come after the modules: "a,gone,b,c"
// leaves a.dll alone, without h.dll. A failure inside a module keeps that module's earlier files,
// as with d.dll before gone.dll. Empty items between commas are skipped, but a list with nothing
// else gives no hotfix either. A module named twice is walked twice, and its file is entered
// twice.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestWalkOutcome,
    ::testing::Values(
        OutcomeCase{"NoMainSection", std::wstring(kTakenFiles) + L"[other]\nmodule=a\n", {}, {}},
        OutcomeCase{"NoModuleKey", std::wstring(kTakenFiles) + L"[main]\nmodules=a\n", {}, {}},
        OutcomeCase{"EmptyModuleList", std::wstring(kTakenFiles) + L"[main]\nmodule=\n", {}, {}},
        OutcomeCase{"OnlyCommas", std::wstring(kTakenFiles) + L"[main]\nmodule=,,,\n", {}, {}},
        OutcomeCase{"CommaRuns", std::wstring(kTakenFiles) + L"[main]\nmodule=,a,,b,\n", {}, {L"a.dll", L"b.dll", L"h.dll"}},
        OutcomeCase{"ModuleSectionMissingHalfway", std::wstring(kTakenFiles) + L"[main]\nmodule=a,gone,b,c\n", {}, {L"a.dll"}},
        OutcomeCase{"ProgramSectionMissing",
                    std::wstring(kTakenFiles) + L"[main]\nmodule=a,d,b\n[d]\nbinfile=d.dll,gone.dll\n[d.dll]\nurl=u\n"
                                                L"path={dir}\\bin\nver=1.0.0.0\n",
                    {}, {L"a.dll", L"d.dll"}},
        OutcomeCase{"LibrarySectionMissing",
                    std::wstring(kTakenFiles) + L"[main]\nmodule=c,e,a\n[e]\nlibfile=gone.lib\nbinfile=b.dll\n",
                    {L"walk_c.lib"}, {}},
        OutcomeCase{"ModuleNamedTwice", std::wstring(kTakenFiles) + L"[main]\nmodule=a,a\n", {}, {L"a.dll", L"a.dll", L"h.dll"}},
        OutcomeCase{"ModuleWithNothing", std::wstring(kTakenFiles) + L"[main]\nmodule=x,b\n[x]\n", {}, {L"b.dll", L"h.dll"}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

using ManifestWalkEdges = manifesttest::Installation;

// ParseManifest reports no error to the caller here; the lists and the action table simply stay
// empty.
TEST_F(ManifestWalkEdges, AManifestThatCannotBeLoadedGivesNothing) {
  ParseResult result;
  manifest::ParseManifest(At(L"no such.ini"), result);
  EXPECT_EQ(0u, result.libFiles.Count());
  EXPECT_EQ(0u, result.binFiles.Count());
  EXPECT_TRUE(result.actions.empty());
}

// Values that are not what their keys should hold read by their format's
// rules and never end the walk.
TEST_F(ManifestWalkEdges, GarbageValuesReadByTheirFormat) {
  // "branch=lots" gives [m] no variant, so its file list is still walked. In huge.dll the broken
  // check7 counts as false and check9 wins before check4000000000 is considered. The unfinished
  // check of broken.dll skips that file without stopping the module.
  const ParseResult result = Walk(LR"ini(
[main]
module=m,n
[m]
branch=lots
binfile=letters.dll,huge.dll,broken.dll
[letters.dll]
path={dir}\bin
url=u
filesize=many
crc=NOT HEX
ver=1banana
[huge.dll]
path={dir}\bin
branch=4294967295
check4000000000=1
url4000000000=http://far
check7=(((
check9=1
url9=http://nine
[broken.dll]
path={dir}\bin
check=fbv(
url=u
[n]
libfile=walk_g.lib
[walk_g.lib]
path={dir}\lib
branch=-1
check0="
check1=1
url1=http://diff
filesize1=-5
[hotfix]
patch=99999999999
filename0=first.dll
ver0=1.0.0.0
filename1=second.dll
ver1=x
)ini");
  // "1banana" reads as 1.0.0.0, newer than the missing file; "x" as 0.0.0.0,
  // which is not.
  const std::wstring bin = At(L"bin");
  const std::wstring host = folders::HostFolder();
  // A size without digits is 0, and the crc is lowercased but not tested for being hexadecimal.
  // huge.dll has no ver9, so its version stays empty. first.dll is entered with no address at all,
  // unlike a program file such as plain.dll above.
  EXPECT_EQ(Fields(std::vector<FileEntry>{
                Entry(3, 0, 0, 0, L"u", L"letters.dll", L"letters.dll", bin, L"not hex", L"1banana", L"m"),
                Entry(3, 0, 0, 0, L"http://nine", L"huge.dll", L"huge.dll", bin, L"", L"", L"m"),
                Entry(4, 0, 0, 0, L"", L"first.dll", L"first.dll", host, L"", L"1.0.0.0", L"hotfix"),
            }),
            Fields(result.binFiles));
  ASSERT_EQ(1u, result.libFiles.Count());
  // branch=-1 has to read as a large unsigned count; otherwise check1 would lie outside it and no
  // difference file could be chosen.
  EXPECT_EQ(2u, result.libFiles[0].kind);
  EXPECT_EQ(L"http://diff", result.libFiles[0].url);
  // 4294967296 - 5 = 4294967291.
  EXPECT_EQ(4294967291u, result.libFiles[0].size);  // a sign wraps as the unsigned reader does
}

}  // namespace
