// Files whose names or paths a manifest may not give: the walk puts each on
// the refused list with its reason, enters none of its handlers or actions,
// and walks on as it would have.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"

namespace {

using manifesttest::Names;
using RefusedEntries = manifesttest::Installation;

TEST_F(RefusedEntries, GoToTheRefusedListWithTheirReasonAndNothingElse) {
  const manifest::ParseResult result = Walk(LR"ini(
[main]
module=core,..\up
[core]
libfile=good.lib,diff.lib,shared.lib
binfile=stream.exe,plain.exe
[good.lib]
path={dir}
url=http://files.orbil.com/good.lib.pack
ver=1.0.0.0
notify=tray
[diff.lib]
path={dir}
branch=1
check0=1
url0=http://files.orbil.com/diff.pack
filename0=..\diff.dll
combine=%apppath%\merge.dll
[shared.lib]
path={dir}
url=http://files.orbil.com/shared.lib.pack
ver=1.0.0.0
notify=\\host\share\notify.dll
[stream.exe]
path={dir}\bin:hidden
url=http://files.orbil.com/stream.exe.pack
ver=1.0.0.0
action=act("exec", "{dir}\stream.exe", "")
[plain.exe]
path={dir}
url=http://files.orbil.com/plain.exe.pack
ver=1.0.0.0
[..\up]
binfile=up.exe
[up.exe]
url=http://files.orbil.com/up.exe.pack
ver=1.0.0.0
[hotfix]
patch=2
filename0=con.dll
check0=1
url0=http://files.orbil.com/con.pack
filename1=fix.dll
check1=1
url1=http://files.orbil.com/fix.pack
)ini");

  EXPECT_EQ(std::vector<std::wstring>{L"good.lib"}, Names(result.libFiles));
  // A refused hotfix does not end the hotfix list.
  EXPECT_EQ((std::vector<std::wstring>{L"plain.exe", L"fix.dll"}), Names(result.binFiles));

  std::map<std::wstring, std::wstring> refusals;
  for (const manifest::FileEntry& entry : result.refused.Entries()) refusals[entry.fileName] = entry.refusal;
  EXPECT_EQ((std::map<std::wstring, std::wstring>{
                {L"diff.lib", L"target \"..\\diff.dll\": the name has a path separator"},
                {L"shared.lib", L"notify \"\\\\host\\share\\notify.dll\": a UNC path (a network share) is refused"},
                {L"stream.exe", L"path \"" + Dir() + L"\\bin:hidden\": a \":\" after the drive names a stream, not a "
                                                     L"file"},
                {L"up.exe", L"module \"..\\up\": the name has a path separator"},
                {L"con.dll", L"file \"con.dll\": \"CON\" is a device name, not a file"}}),
            refusals);
  // The kinds stay, for the stage that reports them.
  for (const manifest::FileEntry& entry : result.refused.Entries()) {
    const bool library = entry.fileName == L"diff.lib" || entry.fileName == L"shared.lib";
    EXPECT_EQ(library, entry.kind == manifest::kFileFullLibrary || entry.kind == manifest::kFileLibraryDiff);
  }
  EXPECT_TRUE(result.combines.empty());
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"good.lib", L"tray"}}), result.notifies);
  EXPECT_EQ(nullptr, result.FindAction(L"stream.exe"));
}

}  // namespace
