// The program set that waits for the next restart, and the restart that
// replaces it. Two halves of one test, run by run_restart_test.sh around a
// restart of the Wine prefix ("wineboot -r"): the first half leaves the set
// scheduled with its second file in use, the second checks what the
// restart made of it. Both are disabled in ordinary runs; the script asks
// for them by name.

#include <gtest/gtest.h>

#include <string>

#include "engine/update_run.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::Versioned;

// A folder that outlives the first half: the system moves the new files
// out of it when the prefix restarts.
// Taken once: the run points the process's temporary folder into it.
const std::wstring& RestartFolder() {
  static const std::wstring folder = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return path::Join(temp, L"orbil-engine-restart");
  }();
  return folder;
}

std::wstring InFolder(const std::wstring& relative) { return path::Join(RestartFolder(), relative); }

const wchar_t* const kNames[] = {L"a.dll", L"b.dll", L"c.dll"};

TEST(RestartReplacement, DISABLED_FirstHalfLeavesTheSetWaitingForTheRestart) {
  testsupport::RemoveTree(RestartFolder());
  folders::CreateFolderTree(InFolder(L"bin"));
  folders::CreateFolderTree(InFolder(L"tmp"));
  folders::CreateFolderTree(InFolder(L"download"));
  const std::string oldBytes = Versioned(L"ver_1_2_3_4.dll");
  const std::string newBytes = Versioned(L"ver_2_0_0_0.dll");
  for (const wchar_t* name : kNames) testsupport::WriteFileBytes(InFolder(std::wstring(L"bin\\") + name), oldBytes);

  testsupport::AcceptLoopbackHost();
  ASSERT_HR(S_OK, BindDecompressor());
  enginetest::ScopedTempFolder temp(InFolder(L"tmp"));
  enginetest::ScopedWorkFolder work(RestartFolder());
  testhttp::HttpTestServer server;
  std::wstring manifest = L"[main]\nmodule=e11restart\n[e11restart]\nbinfile=a.dll,b.dll,c.dll\n";
  for (const wchar_t* name : kNames) {
    manifest += std::wstring(L"[") + name + L"]\npath=" + InFolder(L"bin") + L"\nver=2.0.0.0\nurl=" +
                server.Url("/files/") + name + L".pack\ncrc=" + CrcOf(newBytes) + L"\nfilesize=" +
                std::to_wstring(newBytes.size()) + L"\n";
  }
  server.Expect("/orbil/quick.pack", testhttp::Response::Ok(enginetest::Packed(text::ToNarrow(manifest, CP_ACP))));
  for (const wchar_t* name : kNames) {
    server.Expect("/files/" + enginetest::Narrow(name) + ".pack",
                  testhttp::Response::Ok(enginetest::Packed(newBytes)));
  }

  enginetest::RecordingCallback callback;
  UpdRunContext run;
  run.downloadFolder = InFolder(L"download");
  run.manifestUrl = server.Url("/orbil/quick.pack");
  run.manifestName = L"quick.ini";
  run.callback = &callback;
  // b.dll is in use until this process ends.
  handles::UniqueFile held(::CreateFileW(InFolder(L"bin\\b.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  EXPECT_HR(S_FALSE, engine::RunUpdate(run));
  held.reset();
  testsupport::RestoreBuiltInSettings();

  for (const wchar_t* name : kNames) {
    EXPECT_EQ(oldBytes, testsupport::ReadFileBytes(InFolder(std::wstring(L"bin\\") + name)));
    EXPECT_EQ(newBytes, testsupport::ReadFileBytes(InFolder(std::wstring(L"download\\e11restart\\") + name)));
  }
}

TEST(RestartReplacement, DISABLED_SecondHalfFindsTheWholeSetReplaced) {
  const std::string newBytes = Versioned(L"ver_2_0_0_0.dll");
  for (const wchar_t* name : kNames) {
    EXPECT_EQ(newBytes, testsupport::ReadFileBytes(InFolder(std::wstring(L"bin\\") + name)));
    EXPECT_FALSE(testsupport::FileExists(InFolder(std::wstring(L"download\\e11restart\\") + name)));
  }
  testsupport::RemoveTree(RestartFolder());
}

}  // namespace
