// The log of a walk: every line that the walk writes, in order, as the log
// readers get them (code page 936).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manifest/fixtures/installation.h"

namespace {

using ManifestWalkLog = manifesttest::Installation;

// Compares the complete list of messages from a walk, so an added, lost or reordered line fails.
// One manifest leads library files through their different outcomes, another shows how little
// program files log, and the last leaves the log off. Logging has to be started before the walk.
TEST_F(ManifestWalkLog, WritesEveryStepItTakes) {
  Put(L"walk_current.lib", manifesttest::LibraryFile(2, 0, 0, 0));
  StartLog();
  const manifest::ParseResult result = Walk(LR"ini(
[main]
module=libs,bins,broken,never
[libs]
libfile=walk_diff.lib,walk_noaddr.lib,walk_full.lib,walk_current.lib,walk_checked.lib
[walk_diff.lib]
path={dir}
branch=2
check0=0
check1=1
url1=u
[walk_noaddr.lib]
path={dir}
ver=1.0.0.0
[walk_full.lib]
path={dir}
url=u
ver=1.0.0.0
[walk_current.lib]
path={dir}
url=u
ver=2.0.0.0
[walk_checked.lib]
check=1-1
url=u
[bins]
branch=1
check0=0
binfile=a.dll
[a.dll]
path={dir}
branch=1
check0=1
[broken]
libfile=walk_gone.lib
[never]
libfile=walk_full.lib
[hotfix]
patch=1
filename0=h.dll
)ini");
  const std::wstring dir = Dir();
  EXPECT_EQ(Cp936({
                L"ParseLibFile: module = libs, libFile = "
                L"walk_diff.lib,walk_noaddr.lib,walk_full.lib,walk_current.lib,walk_checked.lib",
                L"CheckLibFileDiff: File = walk_diff.lib, Condition => 0 Error",
                L"CheckLibFileDiff: nBranch = 2, nSel = 1",
                L"ParseLibFileSection: \u6ca1\u6709\u5168\u5e93\u5730\u5740\uff0c\u5e76\u4e0d\u8ba4\u4e3a\u89e3\u6790"
                L"\u5931\u8d25\uff0c\u5219\u7ee7\u7eed\u89e3\u6790\u4e0b\u4e00\u8282",
                L"CheckLibFileVersion: \u83b7\u53d6 " + dir + L"\\walk_full.lib \u7248\u672c\u5931\u8d25",
                L"CompareVersion: -> 0 < 281474976710656 = 1",
                L"ParseLibFileSection: module = libs, file = walk_full.lib \u6ca1\u6709\u5206\u652f\uff0c\u6216"
                L"\u8005\u5206\u652f\u6761\u4ef6\u4e0d\u6210\u7acb\uff0c\u76f4\u63a5\u5347\u7ea7\u5168\u5e93",
                L"CompareVersion: -> 562949953421312 < 562949953421312 = 0",
                L"ParseLibFileSection: CmpDownloadFileVersion Error targetfile = walk_current.lib lastver = 2.0.0.0",
                L"ParseLibFileSection: CheckConditions = 1-1 Error",
                L"CheckBinFileBranch: file = bins Conditions=>0 Error",
                L"CheckBinFileBranch: file = a.dll nBranch = 1 nSel = 0",
                L"ParseLibFile: module = broken, libFile = walk_gone.lib",
                L"ParseLibFileSection: Error File = walk_gone.lib No have",
                L"ParseLibFile: Error exit module = broken, token = walk_gone.lib",
            }),
            LogMessages());
  // walk_diff.lib and walk_full.lib; the other three were skipped without ending the module.
  EXPECT_EQ(2u, result.libFiles.Count());
  EXPECT_EQ(1u, result.binFiles.Count());
}

TEST_F(ManifestWalkLog, AProgramFileWalkLogsOnlyItsComparisons) {
  PutVersioned(L"app.dll", L"ver_1_2_3_4.dll");
  StartLog();
  Walk(LR"ini(
[main]
module=m
[m]
binfile=app.dll,skipped.dll,gone.dll
[app.dll]
path={dir}
url=u
ver=1.2.3.4
[skipped.dll]
check=0
)ini");
  EXPECT_EQ(Cp936({L"CompareVersion: -> 281483566841860 < 281483566841860 = 0"}), LogMessages());
}

// StartLog() is not called, and the missing library would otherwise produce error lines.
TEST_F(ManifestWalkLog, NothingIsWrittenWhileTheLogIsOff) {
  Walk(L"[main]\nmodule=m\n[m]\nlibfile=gone.lib\n");
  EXPECT_TRUE(LogMessages().empty());
}

}  // namespace
