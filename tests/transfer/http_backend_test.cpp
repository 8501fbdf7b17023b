// Choosing and binding the HTTP stacks.

#include "transfer/http_backend.h"

#include <gtest/gtest.h>

#include "transfer/winhttp_api.h"

namespace {

using transfer::CurrentHttpBackend;
using transfer::ForceHttpStackForTest;
using transfer::ForcedHttpStack;

TEST(HttpBackend, ProcessPrefersACompleteWinHttp) {
  const transfer::HttpBackend backend = CurrentHttpBackend();
  ASSERT_TRUE(backend.loaded);
  EXPECT_TRUE(backend.useWinHttp);
  ASSERT_NE(nullptr, backend.winHttp);
  EXPECT_TRUE(transfer::IsBound(*backend.winHttp));
  // The choice stands: asking again gives the same table.
  EXPECT_EQ(backend.winHttp, CurrentHttpBackend().winHttp);
}

TEST(HttpBackend, TestSeamForcesEitherStackOrNone) {
  ForceHttpStackForTest(ForcedHttpStack::kWinInet);
  const transfer::HttpBackend winInet = CurrentHttpBackend();
  ForceHttpStackForTest(ForcedHttpStack::kNone);
  const transfer::HttpBackend none = CurrentHttpBackend();
  ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);

  EXPECT_TRUE(winInet.loaded);
  EXPECT_FALSE(winInet.useWinHttp);
  ASSERT_NE(nullptr, winInet.winInet);
  EXPECT_TRUE(transfer::IsBound(*winInet.winInet));
  EXPECT_FALSE(none.loaded);
  EXPECT_TRUE(CurrentHttpBackend().useWinHttp);
}

TEST(HttpBackend, LibrariesComeFromTheSystemFolder) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetSystemDirectoryW(system, MAX_PATH));
  EXPECT_EQ(std::wstring(system) + L"\\winhttp.dll", transfer::SystemFolderFile(L"\\winhttp.dll"));
}

TEST(HttpBackend, ATableIsBoundWholeOrNotAtAll) {
  transfer::WinHttpApi missing;
  transfer::LoadWinHttpApi(L"C:\\no such folder\\winhttp.dll", &missing);
  EXPECT_FALSE(missing.bound);
  EXPECT_FALSE(missing.module.IsLoaded());

  // A library that has some of the names (none here) stays loaded, unbound,
  // with no entry point left set.
  transfer::WinHttpApi partial;
  transfer::LoadWinHttpApi(transfer::SystemFolderFile(L"\\kernel32.dll").c_str(), &partial);
  EXPECT_FALSE(partial.bound);
  EXPECT_TRUE(partial.module.IsLoaded());
  EXPECT_EQ(nullptr, partial.Open);
  EXPECT_EQ(nullptr, partial.CloseHandle);

  transfer::WinHttpApi complete;
  transfer::LoadWinHttpApi(transfer::SystemFolderFile(L"\\winhttp.dll").c_str(), &complete);
  EXPECT_TRUE(complete.bound);
  EXPECT_NE(nullptr, complete.SetTimeouts);
}

}  // namespace
