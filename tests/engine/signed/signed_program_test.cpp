// A component built to require signed programs: a downloaded file that the
// system can load or start replaces or joins the installed files only when a
// trusted publisher signed it, whatever kind of entry brings it and however
// its name is spelled; a refused file fails as a failed download does (a
// program file with its group). Other files are not checked. The virus
// library runner loads the engine's updater library only when it is signed.

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/upd_virus_lib.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/registry_fixture.h"

namespace {

using enginetest::RunFixture;

using Calls = std::vector<std::string>;

std::wstring SigningFolder() { return path::Join(folders::HostFolder(), L"signing"); }

std::string Fixture(const wchar_t* name) { return testsupport::ReadFileBytes(path::Join(SigningFolder(), name)); }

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

// One unsigned file, brought by an entry of each kind, under a name of each
// loadable or startable type, or spelled so that only the file system sees
// the type: each is refused as a failed download, and whatever it would
// have replaced stays. A library's failure is reported as the library stage
// reports any (0x80004005), a program's with its own code.
struct Loadable {
  const char* name;
  const wchar_t* manifest;  // serves {url}/files/f.pack as the file
  const wchar_t* installed;  // what the file would replace, relative to {dir}
  bool library;
};

void PrintTo(const Loadable& loadable, std::ostream* out) { *out << loadable.name; }

class SignedLoadables : public SignedPrograms, public ::testing::WithParamInterface<Loadable> {};

TEST_P(SignedLoadables, AreRefusedUnsignedWhateverBringsThem) {
  const Loadable& c = GetParam();
  Put(c.installed, "old");
  ServeManifest(c.manifest);
  ServeFile("/files/f.pack", Fixture(L"unsigned.dll"));
  EXPECT_HR(S_OK, engine::RunUpdate(run_));

  EXPECT_EQ("old", Read(c.installed));
  const HRESULT code = c.library ? E_FAIL : result::kProgramNotTrusted;
  EXPECT_EQ((Calls{"error 3 " + enginetest::Hex(static_cast<DWORD>(code)) + " " +
                   enginetest::Narrow(server_.Url("/files/f.pack"))}),
            callback_.Only("error "));
  // Nothing of it stays for a later run to take as current.
  std::vector<std::wstring> downloaded;
  enginetest::FilesBelow(run_.downloadFolder, &downloaded);
  EXPECT_EQ(std::vector<std::wstring>{L"quick.ini"}, downloaded);
}

const Loadable kLoadables[] = {
    {"LibraryInTheProgramFolder",
     L"[main]\nmodule=core\n[core]\nlibfile=core.dll\n[core.dll]\npath={dir}\\bin\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"bin\\core.dll", true},
    {"EngineUpdaterLibraryInMod",
     L"[main]\nmodule=engine\n[engine]\nlibfile=vsignup.dll\n[vsignup.dll]\npath={dir}\\Mod\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"Mod\\vsignup.dll", true},
    {"DifferenceVariantNamedAsAProgram",
     L"[main]\nmodule=core\n[core]\nlibfile=core.lib\n[core.lib]\npath={dir}\\bin\nbranch=1\ncheck0=1\n"
     L"filename0=core.dll\nurl0={url}/files/f.pack\n",
     L"bin\\core.dll", true},
    {"ProgramWithATrailingDot",
     L"[main]\nmodule=core\n[core]\nbinfile=core.dll.\n[core.dll.]\npath={dir}\\bin\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"bin\\core.dll", false},
    {"ProgramWithABlankAndADotInUpperCase",
     L"[main]\nmodule=core\n[core]\nbinfile=CORE.DLL .\n[CORE.DLL .]\npath={dir}\\bin\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"bin\\core.dll", false},
    {"ActiveXControl",
     L"[main]\nmodule=core\n[core]\nbinfile=viewer.ocx\n[viewer.ocx]\npath={dir}\\bin\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"bin\\viewer.ocx", false},
    {"ScreenSaverVariant",
     L"[main]\nmodule=core\n[core]\nbinfile=saver.scr\n[saver.scr]\npath={dir}\\bin\nbranch=1\ncheck0=1\n"
     L"url0={url}/files/f.pack\n",
     L"bin\\saver.scr", false},
    {"HotfixControlPanelItem",
     L"[main]\nmodule=core\n[core]\n[hotfix]\npatch=1\nfilename0=fix.cpl\npath0={dir}\\bin\ncheck0=1\n"
     L"url0={url}/files/f.pack\n",
     L"bin\\fix.cpl", false},
    {"Script",
     L"[main]\nmodule=core\n[core]\nbinfile=setup.ps1\n[setup.ps1]\npath={dir}\\bin\nver=9.0.0.0\n"
     L"url={url}/files/f.pack\n",
     L"bin\\setup.ps1", false},
};

INSTANTIATE_TEST_SUITE_P(Table, SignedLoadables, ::testing::ValuesIn(kLoadables),
                         [](const ::testing::TestParamInfo<Loadable>& info) { return std::string(info.param.name); });

TEST_F(SignedPrograms, ASignedLibraryIsInstalled) {
  ServeManifest(L"[main]\nmodule=core\n[core]\nlibfile=core.dll\n[core.dll]\npath={dir}\\bin\nver=9.0.0.0\n"
                L"url={url}/files/f.pack\n");
  ServeFile("/files/f.pack", Fixture(L"trusted.dll"));
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_EQ(Fixture(L"trusted.dll"), Read(L"bin\\core.dll"));
  EXPECT_TRUE(callback_.Only("error ").empty());
}

// The updater library is loaded only as the file that passed the check: one
// unsigned or signed by a stranger is not loaded at all, so nothing of it
// runs, and the runner is not kept (the next quick check tries again).
TEST_F(SignedPrograms, TheVirusLibraryRunnerLoadsOnlyASignedUpdaterLibrary) {
  testsupport::TempFolder noPartner;
  testsupport::ScopedPartnerFolder partner(noPartner.path());
  testsupport::RegistryKeyFixture engine(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orbil\\VEng");
  engine.SetDword(L"Install", 1);
  for (const wchar_t* kind : {L"unsigned", L"untrusted"}) {
    const std::wstring folder = path::Join(SigningFolder(), kind);
    virus_lib::UseUpdaterFolderForTest(folder);
    CUpdVirusLib runner;
    EXPECT_HR(result::kProgramNotTrusted, runner.Initialise(nullptr)) << enginetest::Narrow(kind);
    EXPECT_EQ(nullptr, ::GetModuleHandleW(path::Join(folder, L"vsignup.dll").c_str()));
    runner.ReleaseResources();
  }
  virus_lib::UseUpdaterFolderForTest(path::Join(SigningFolder(), L"trusted"));
  CUpdVirusLib runner;
  EXPECT_HR(S_OK, runner.Initialise(nullptr));
  EXPECT_TRUE(runner.HasUpdater());
  runner.ReleaseResources();
  virus_lib::UseUpdaterFolderForTest(L"");
}

}  // namespace
