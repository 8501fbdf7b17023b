// The round trip: orbil-release packs the fixture release, the tests' HTTP
// server serves what it wrote under the update service's host names (the
// installation's proxy settings file sends the requests there), and
// orbil-host updates a fixture installation of version 1 from it. The
// installed files then equal the release's byte for byte and the library's
// version stands in the registry.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "product/registry_key_path.h"
#include "tests/doubles/http_test_server.h"
#include "tests/release/release_fixture.h"
#include "tests/support/host_installation.h"

namespace {

using testsupport::ChildResult;

std::wstring InstalledLibraryVersion(const std::wstring& fileName) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(kInstalledVersionsKey).c_str(), 0, KEY_READ,
                      key.put()) != ERROR_SUCCESS) {
    return std::wstring();
  }
  wchar_t value[64] = {};
  DWORD bytes = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), fileName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  return value;
}

TEST(ReleaseRoundTrip, PackServeAndUpdateAnInstallation) {
  testsupport::TempFolder work;
  const std::wstring source = work.Child(L"release-2");
  const std::wstring out = work.Child(L"out");
  releasetest::LayOutSampleRelease(source);
  const ChildResult packed =
      releasetest::RunRelease({L"pack", source, out, L"--base-url", L"http://update.orbil.com"});
  ASSERT_EQ(0u, packed.exitCode) << packed.err;

  testhttp::HttpTestServer server;
  server.EnableProxyMode();
  testsupport::HostInstallation installation(server.port());
  releasetest::LayOutVersionOne(installation.Folder());
  const manifesttest::SampleVersionsTurn turn;
  manifesttest::InstalledVersions registry;
  registry.Set(L"virus.lib", L"1.0.0.0");  // cleaned up with the value the run writes

  // The run asks in manifest order: the manifest, the library stage, the program stage.
  for (const wchar_t* file : {L"orbil\\quick.pack", L"files\\signatures\\virus.lib.pack",
                              L"files\\core\\orbil.exe.pack", L"files\\core\\orbilcore.dll.pack"}) {
    std::wstring urlPath = std::wstring(L"/") + file;
    for (wchar_t& c : urlPath) {
      if (c == L'\\') c = L'/';
    }
    server.Expect(std::string(urlPath.begin(), urlPath.end()),
                  testhttp::Response::Ok(testsupport::ReadFileBytes(path::Join(out, file))));
  }

  const ChildResult run = installation.RunHost({L"update", L"http://update.orbil.com/orbil/quick.pack"});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find("update finished: 3 replaced, 0 deferred to the next restart")) << run.out;
  for (const wchar_t* file : {L"orbil.exe", L"orbilcore.dll"}) {
    EXPECT_EQ(testsupport::ReadFileBytes(path::Join(source, file)),
              testsupport::ReadFileBytes(installation.At(file)));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path::Join(source, L"virus.lib")),
            testsupport::ReadFileBytes(installation.At(L"Lib\\virus.lib")));
  EXPECT_EQ(L"2.0.0.5", InstalledLibraryVersion(L"virus.lib"));
  // The run's downloads and backups lie below the installation's own work
  // folder (a portable one's, beside its data), where no other test's run
  // can meet them.
  const std::vector<std::wstring> names = testsupport::NamesIn(installation.At(L"AppData\\Update"));
  for (const wchar_t* folder : {L"ORBIL", L"update"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), folder));
  }
}

}  // namespace
