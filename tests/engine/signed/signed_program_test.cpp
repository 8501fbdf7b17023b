// A component built to require signed programs: a downloaded .exe, .dll or
// .sys of a program entry replaces its installed copy only when a trusted
// publisher signed it; a refused file fails its group as a failed download
// does. Other files, and the libraries, are not checked.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::RunFixture;

using Calls = std::vector<std::string>;

std::string Fixture(const wchar_t* name) {
  return testsupport::ReadFileBytes(path::Join(path::Join(folders::HostFolder(), L"signing"), name));
}

class SignedPrograms : public RunFixture {
 protected:
  void SetUp() override {
    // The fixtures' publisher is the one trusted name.
    settings::Values values;
    values.updateBaseUrl = L"http://127.0.0.1";
    values.acceptedDomains = {L".orbil.com", L".0.0.1", L".orbil.net", L".orbilcdn.com"};
    values.trustedPublishers = {L"Orbil Fixture Publisher"};
    settings::OverrideForTest(&values);
    for (const wchar_t* name : {L"good.dll", L"plain.dll", L"bad.exe", L"other.dll", L"notes.txt"}) {
      Put(std::wstring(L"bin\\") + name, "old " + enginetest::Narrow(name));
    }
  }

  // Group "ok": a signed DLL and a text file; group "unsigned": a DLL
  // without signature and one more file; group "tampered": a program whose
  // signed image was changed.
  void ServeRun() {
    ServeManifest(LR"ini(
[main]
module=ok,unsigned,tampered
[ok]
binfile=good.dll,notes.txt
[unsigned]
binfile=plain.dll,other.dll
[tampered]
binfile=bad.exe
[good.dll]
path={dir}\bin
url={url}/files/good.dll.pack
ver=9.0.0.0
[notes.txt]
path={dir}\bin
url={url}/files/notes.txt.pack
ver=9.0.0.0
[plain.dll]
path={dir}\bin
url={url}/files/plain.dll.pack
ver=9.0.0.0
[other.dll]
path={dir}\bin
url={url}/files/other.dll.pack
ver=9.0.0.0
[bad.exe]
path={dir}\bin
url={url}/files/bad.exe.pack
ver=9.0.0.0
)ini");
    ServeFile("/files/good.dll.pack", Fixture(L"trusted.dll"));
    ServeFile("/files/notes.txt.pack", "release notes");
    ServeFile("/files/plain.dll.pack", Fixture(L"unsigned.dll"));
    ServeFile("/files/bad.exe.pack", Fixture(L"tampered.dll"));
  }
};

TEST_F(SignedPrograms, TheBuildRequiresThem) { EXPECT_TRUE(settings::RequireSignedPrograms()); }

TEST_F(SignedPrograms, ASignedProgramIsInstalledAndUnsignedOrTamperedOnesFailTheirGroup) {
  ServeRun();
  EXPECT_HR(S_OK, engine::RunUpdate(run_));

  EXPECT_EQ(Fixture(L"trusted.dll"), Read(L"bin\\good.dll"));
  EXPECT_EQ("release notes", Read(L"bin\\notes.txt"));
  // The group of a refused program is neither fetched further nor replaced.
  EXPECT_EQ("old plain.dll", Read(L"bin\\plain.dll"));
  EXPECT_EQ("old other.dll", Read(L"bin\\other.dll"));
  EXPECT_EQ("old bad.exe", Read(L"bin\\bad.exe"));
  const std::string refused = enginetest::Hex(static_cast<DWORD>(result::kProgramNotTrusted));
  EXPECT_EQ((Calls{"error 3 " + refused + " " + enginetest::Narrow(server_.Url("/files/plain.dll.pack")),
                   "error 3 " + refused + " " + enginetest::Narrow(server_.Url("/files/bad.exe.pack"))}),
            callback_.Only("error "));
  // Nothing of a refused file stays for a later run to take as current.
  EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"unsigned", L"plain.dll")));
  EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"tampered", L"bad.exe")));
}

}  // namespace
