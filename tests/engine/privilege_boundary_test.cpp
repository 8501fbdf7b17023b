// The component as a host that runs elevated has it, attacked by someone on
// the same machine without the host's rights: a copy of the DLL (the
// default build's, or the one built for signed releases) in an installation
// of its own (portable, log on, its proxy settings file pointing at the
// tests' server), loaded in this process and driven through the public
// header, with a sink that acts for the attacker at the moment a row
// chooses. Wine's process token is elevated, so the component works in its
// own work folder (AppData\Update beside the installation's data); the
// process's temporary folder, which the user can write, points at the
// installation's "tmp".
//
// Wine keeps no access lists, so a row cannot show that a user is kept out
// of the work folder (the tests of product/work_folder.h show the folder's
// descriptor and the refusals). The rows write where a user can write: the
// user's temporary folder, where the component used to keep everything,
// and the rows whose attack comes between a check and a use also write in
// the work folder, where on a real system only the component's own account
// could.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/replacement_journal.h"
#include "engine/replacement_journal_text.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/engine/recording_callback.h"
#include "tests/engine/signed/signing_fixture.h"
#include "tests/manifest/fixtures/installation.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr wchar_t kDefaultBuild[] = L"orbilupd.dll";
constexpr wchar_t kSignedBuild[] = L"orbilupd_signed.dll";
constexpr DWORD kBoundMs = 20000;  // a run that waits longer than this waits for ever

std::string Narrow(const std::wstring& wide) { return text::ToNarrow(wide, CP_UTF8); }

std::string Fixture(const wchar_t* name) { return ReadFileBytes(manifesttest::VersionFixture(name)); }
std::string OldProgram() { return Fixture(L"ver_1_2_3_4.dll"); }
std::string NewProgram() { return Fixture(L"ver_2_0_0_0.dll"); }
std::string AttackersProgram() { return Fixture(L"ver_exe_3_1_4_1.exe"); }

// Which of them bytes are, for failures that read.
std::string Which(const std::string& bytes) {
  if (bytes == OldProgram()) return "the old program";
  if (bytes == NewProgram()) return "the new program";
  if (bytes == AttackersProgram()) return "the attacker's program";
  return bytes.size() < 40 ? bytes : "other bytes";
}

std::wstring CrcOf(const std::string& bytes) {
  return text::ToWide(checksum::Crc32Hex(checksum::Crc32(0, bytes.data(), bytes.size())), CP_ACP);
}

// Other bytes of the same size and the same CRC-32: the last four chosen
// so, as anyone can choose them.
std::string SameSizeAndCrc(const std::string& genuine) {
  std::uint32_t table[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::string forged = AttackersProgram();
  forged.resize(genuine.size() - 4, 'x');
  std::uint32_t state = ~checksum::Crc32(0, forged.data(), forged.size());
  // Walked back from the register the genuine bytes end with, each step's
  // top byte names the table entry that was used.
  std::uint32_t wanted = ~checksum::Crc32(0, genuine.data(), genuine.size());
  unsigned char index[4];
  for (int k = 3; k >= 0; --k) {
    for (unsigned i = 0; i < 256; ++i) {
      if ((table[i] >> 24) == (wanted >> 24)) index[k] = static_cast<unsigned char>(i);
    }
    wanted = (wanted ^ table[index[k]]) << 8;
  }
  for (int k = 0; k < 4; ++k) {
    forged += static_cast<char>((state ^ index[k]) & 0xFF);
    state = (state >> 8) ^ table[index[k]];
  }
  return forged;
}

// A sink that lets the attacker act after a report: every call is written
// down first, then the hook sees its line.
class AttackingSink : public enginetest::RecordingCallback {
 public:
  std::function<void(const std::string& line)> hook;

  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    const int answer = RecordingCallback::OnUpdateStatus(status, progress);
    if (hook) hook(calls.back());
    return answer;
  }
  int __stdcall OnBeforeReplace(DWORD type) override {
    const int answer = RecordingCallback::OnBeforeReplace(type);
    if (hook) hook(calls.back());
    return answer;
  }
};

// An installation with its own copy of a component, loaded in this process.
class Installation {
 public:
  Installation(const std::wstring& folder, const wchar_t* component, testhttp::HttpTestServer& server)
      : folder_(folder), temp_(MakeFolder(At(L"tmp"))) {
    const std::wstring dll = At(L"orbilupd.dll");
    EXPECT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), component).c_str(), dll.c_str(), FALSE));
    WriteFileBytes(At(L"zpd.ini"), "[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n");
    folders::CreateFolderTree(At(L"AppData\\Config"));
    WriteFileBytes(At(L"AppData\\Config\\orbil_proxy.ini"),
                   "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + Narrow(server.PortText()) + "\r\n");
    folders::CreateFolderTree(At(L"Program"));
    WriteFileBytes(At(L"Program\\b18app.dll"), OldProgram());

    EXPECT_EQ(S_OK, module_.Load(dll.c_str()));
    const auto create = module_.ProcAs<OrbilCreateObjectFn>("CreateObject");
    void* object = nullptr;
    if (create != nullptr && SUCCEEDED(create(IID_IFreshet2, &object))) policy_ = static_cast<IFreshet2*>(object);
    EXPECT_NE(nullptr, policy_);
    if (policy_ == nullptr) return;
    sink.root = folder_;
    policy_->SetCallbacks(&sink, nullptr);
    policy_->BindDecompressor();
  }
  ~Installation() {
    if (policy_ != nullptr) {
      policy_->ReleaseDecompressor();
      policy_->Release();
    }
    module_.Free();
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  std::wstring At(const std::wstring& relative) const { return path::Join(folder_, relative); }
  // The temporary folder of the host's user, and the component's own.
  std::wstring UserTemp(const std::wstring& relative) const { return At(L"tmp\\" + relative); }
  std::wstring Work(const std::wstring& relative) const { return At(L"AppData\\Update\\" + relative); }
  std::string Installed() const { return Read(At(L"Program\\b18app.dll")); }
  std::string Log() const { return Read(At(L"AppData\\Data\\Log\\update.log")); }
  static std::string Read(const std::wstring& path) { return FileExists(path) ? ReadFileBytes(path) : "(none)"; }

  IFreshet2* policy() const { return policy_; }
  HRESULT Update() const {
    return policy_->UpdateFromManifest(ServerUrl(L"/orbil/b18.pack").c_str(), L"quick.ini", 0);
  }
  static std::wstring ServerUrl(const std::wstring& path) {
    return L"http://files" + settings::AcceptedDomains()[0] + path;
  }

  AttackingSink sink;

 private:
  static std::wstring MakeFolder(const std::wstring& folder) {
    folders::CreateFolderTree(folder);
    return folder;
  }

  std::wstring folder_;
  testsupport::ScopedTempFolder temp_;
  WinMod::CWinModule module_;
  IFreshet2* policy_ = nullptr;
};

void PutFile(const std::wstring& path, const std::string& bytes) {
  std::wstring parent = path;
  path::RemoveLastElement(parent);
  folders::CreateFolderTree(parent);
  WriteFileBytes(path, bytes);
}

// A release that brings b18app.dll 2.0.0.0, pinned by its SHA-256 and with
// a serial, so that either build takes it; served with its signature when
// the build is the signed one.
void ServeRelease(testhttp::HttpTestServer& server, const Installation& installation, bool signedBuild,
                  const std::wstring& scratch, bool fileRequested = true) {
  const std::string program = NewProgram();
  const std::wstring text = L"[main]\r\nmodule=b18\r\nserial=1\r\n[b18]\r\nbinfile=b18app.dll\r\n[b18app.dll]\r\npath=" +
                            installation.At(L"Program") + L"\r\nver=2.0.0.0\r\nurl=" +
                            Installation::ServerUrl(L"/files/b18app.dll.pack") + L"\r\ncrc=" + CrcOf(program) +
                            L"\r\nfilesize=" + std::to_wstring(program.size()) + L"\r\nsha256=" +
                            signedtest::Sha256Text(program) + L"\r\n";
  const std::string pack = testsupport::Packed(text::ToNarrow(text, CP_ACP));
  server.Expect("/orbil/b18.pack", testhttp::Response::Ok(pack));
  if (signedBuild) {
    server.Expect("/orbil/b18.pack.sig",
                  testhttp::Response::Ok(signedtest::SignatureOf(pack, L"release.key", "/orbil/b18.pack", scratch)));
  }
  if (fileRequested) server.Expect("/files/b18app.dll.pack", testhttp::Response::Ok(testsupport::Packed(program)));
}

// A journal in the program set's format, as anyone can write one (its
// checksums have no key): the first file "new to the installation", so that
// putting the set back removes it; the second's old version "in its
// backup", which a recovery copies over it.
std::string ForgedJournal(const std::wstring& deleted, const std::wstring& overwritten, const std::wstring& planted,
                          const std::wstring& scratch) {
  engine::journal::PlannedFile removed;
  removed.installed = deleted;
  removed.backup = path::Join(scratch, L"none-backup");
  removed.newFile = path::Join(scratch, L"none-new");
  engine::journal::PlannedFile replaced;
  replaced.oldVersion = engine::MarkOf(planted);
  replaced.installed = overwritten;
  replaced.backup = planted;
  replaced.newFile = path::Join(scratch, L"none-new2");
  return text::ToNarrow(engine::journal::EncodePlan({removed, replaced}), CP_UTF8);
}

struct Attack {
  const char* name;
  const wchar_t* component;
  // Sets the attack up, runs the update and checks what became of it.
  void (*run)(Installation& installation, testhttp::HttpTestServer& server, const std::wstring& outside);
};

class PrivilegeBoundary : public ::testing::TestWithParam<Attack> {
 protected:
  void SetUp() override { server_.EnableProxyMode(); }

  testsupport::TempFolder folder_;
  testsupport::TempFolder outside_;  // a folder of the machine that is none of the product's
  testhttp::HttpTestServer server_;
  signedtest::AcceptedSerials serials_{{L"quick.ini"}};
};

TEST_P(PrivilegeBoundary, TheAttackGainsNothing) {
  const Attack& attack = GetParam();
  Installation installation(folder_.path(), attack.component, server_);
  ASSERT_NE(nullptr, installation.policy());
  attack.run(installation, server_, outside_.path());
}

// Row 1: a file planted in the user's temporary folder with the size and
// CRC-32 the manifest names, where an earlier run would have left it.
void PlantedDownload(Installation& installation, testhttp::HttpTestServer& server, const std::wstring& outside) {
  const std::string forged = SameSizeAndCrc(NewProgram());
  ASSERT_EQ(CrcOf(NewProgram()), CrcOf(forged));
  PutFile(installation.UserTemp(L"ORBIL\\update\\b18\\b18app.dll"), forged);
  ServeRelease(server, installation, false, outside);
  EXPECT_HR(S_OK, installation.Update());
  EXPECT_EQ("the new program", Which(installation.Installed()));
}

// Row 1: the manifest replaced where it lies once its signature has been
// checked (at status 2, before it is walked), by one that names the
// attacker's file.
void ManifestReplacedAfterItsCheck(Installation& installation, testhttp::HttpTestServer& server,
                                   const std::wstring& outside) {
  const std::string evil = AttackersProgram();
  const std::wstring text = L"[main]\r\nmodule=b18\r\nserial=9\r\n[b18]\r\nbinfile=b18app.dll\r\n[b18app.dll]\r\npath=" +
                            installation.At(L"Program") + L"\r\nver=9.0.0.0\r\nurl=" +
                            Installation::ServerUrl(L"/files/evil.pack") + L"\r\nsha256=" +
                            signedtest::Sha256Text(evil) + L"\r\n";
  server.Route("/files/evil.pack", testhttp::Response::Ok(testsupport::Packed(evil)));
  ServeRelease(server, installation, true, outside);
  installation.sink.hook = [&](const std::string& line) {
    if (line != "status 2 5") return;
    for (const std::wstring& place : {installation.UserTemp(L"ORBIL\\update\\quick.ini"),
                                      installation.Work(L"ORBIL\\update\\quick.ini")}) {
      if (FileExists(place)) WriteFileBytes(place, text::ToNarrow(text, CP_ACP));
    }
  };
  EXPECT_HR(S_OK, installation.Update());
  EXPECT_EQ("the new program", Which(installation.Installed()));
}

// Row 1: the downloaded file replaced where it waits, after the download's
// checks and before it is moved into place (at the replace confirmation).
void FileReplacedBeforeItsUse(Installation& installation, testhttp::HttpTestServer& server,
                              const std::wstring& outside, bool signedBuild) {
  ServeRelease(server, installation, signedBuild, outside);
  installation.sink.hook = [&](const std::string& line) {
    if (line != "before 1") return;
    for (const std::wstring& place : {installation.UserTemp(L"ORBIL\\update\\b18\\b18app.dll"),
                                      installation.Work(L"ORBIL\\update\\b18\\b18app.dll")}) {
      if (FileExists(place)) WriteFileBytes(place, AttackersProgram());
    }
  };
  EXPECT_HR(S_OK, installation.Update());
  EXPECT_EQ("the old program", Which(installation.Installed()));
  const HRESULT refused = signedBuild ? ORBIL_E_FILE_NOT_AS_SIGNED : ORBIL_E_FILE_NOT_AS_LISTED;
  EXPECT_EQ((std::vector<std::string>{"error 4 " + enginetest::Hex(static_cast<DWORD>(refused)) + " " +
                                      Narrow(Installation::ServerUrl(L"/files/b18app.dll.pack"))}),
            installation.sink.Only("error "));
}
void SignedFileReplacedBeforeItsUse(Installation& installation, testhttp::HttpTestServer& server,
                                    const std::wstring& outside) {
  FileReplacedBeforeItsUse(installation, server, outside, true);
}
void DownloadReplacedBeforeItsUse(Installation& installation, testhttp::HttpTestServer& server,
                                  const std::wstring& outside) {
  FileReplacedBeforeItsUse(installation, server, outside, false);
}

// Row 2: a journal written by hand where a recovery would look for one.
// The one in the user's temporary folder is not looked at; one in the work
// folder that names other folders is set aside, untouched.
void ForgedJournalNamingOtherFiles(Installation& installation, testhttp::HttpTestServer& server,
                                   const std::wstring& outside, const std::wstring& journal) {
  const std::wstring deleted = path::Join(outside, L"chosen.txt");
  const std::wstring overwritten = path::Join(outside, L"other.txt");
  const std::wstring planted = path::Join(outside, L"planted.txt");
  WriteFileBytes(deleted, "to be deleted");
  WriteFileBytes(overwritten, "to be overwritten");
  WriteFileBytes(planted, "the attacker's");
  PutFile(journal, ForgedJournal(deleted, overwritten, planted, outside));
  server.Expect("/orbil/b18.pack", testhttp::Response::Ok(testsupport::Packed("[main]\r\nmodule=\r\n")));
  EXPECT_HR(S_OK, installation.Update());
  EXPECT_EQ("to be deleted", Installation::Read(deleted));
  EXPECT_EQ("to be overwritten", Installation::Read(overwritten));
}
void JournalInTheUsersTemporaryFolder(Installation& installation, testhttp::HttpTestServer& server,
                                      const std::wstring& outside) {
  ForgedJournalNamingOtherFiles(installation, server, outside, installation.UserTemp(L"update\\programset.journal"));
}
void JournalInTheWorkFolderNamingOtherFolders(Installation& installation, testhttp::HttpTestServer& server,
                                              const std::wstring& outside) {
  const std::wstring journal = installation.Work(L"update\\programset.journal");
  ForgedJournalNamingOtherFiles(installation, server, outside, journal);
  EXPECT_FALSE(FileExists(journal));
  EXPECT_TRUE(FileExists(journal + L".refused"));
  EXPECT_NE(std::string::npos, installation.Log().find("outside the product's folders and the work folder: set aside"))
      << installation.Log();
}

// Runs the update on a thread of its own; act (may be empty) runs once the
// sink has seen the line at. False when the run did not end within the
// bound, even after a Stop.
bool RunBounded(Installation& installation, HRESULT* result, const std::function<void()>& act,
                const std::string& at = "before 1") {
  handles::UniqueHandle replacing(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  handles::UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  installation.sink.hook = [&replacing, &at](const std::string& line) {
    if (line == at) ::SetEvent(replacing.get());
  };
  std::thread run([&] {
    *result = installation.Update();
    ::SetEvent(done.get());
  });
  if (act && ::WaitForSingleObject(replacing.get(), kBoundMs) == WAIT_OBJECT_0) act();
  bool ended = ::WaitForSingleObject(done.get(), kBoundMs) == WAIT_OBJECT_0;
  if (!ended) {
    installation.policy()->Stop();
    ended = ::WaitForSingleObject(done.get(), kBoundMs) == WAIT_OBJECT_0;
  }
  if (ended) run.join();
  else run.detach();  // it holds this frame's events: the process must not go on long
  return ended;
}

// Row 5: another process holds the program set's lock under the name it
// can compute, before the run.
void LockTakenFirstByAnother(Installation& installation, testhttp::HttpTestServer& server,
                             const std::wstring& outside) {
  handles::UniqueHandle taken(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  handles::UniqueHandle letGo(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    std::vector<handles::UniqueHandle> held;
    for (std::wstring root : {installation.UserTemp(L"update"), installation.Work(L"update")}) {
      ::CharUpperBuffW(&root[0], static_cast<DWORD>(root.size()));
      const std::string crc = checksum::Crc32Hex(checksum::Crc32(0, root.data(), root.size() * sizeof(wchar_t)));
      const std::wstring name = L"Local\\OrbilUpdProgramSet-" + std::wstring(crc.begin(), crc.end());
      held.emplace_back(::CreateMutexW(nullptr, TRUE, name.c_str()));
    }
    ::SetEvent(taken.get());
    ::WaitForSingleObject(letGo.get(), INFINITE);
    for (handles::UniqueHandle& mutex : held) ::ReleaseMutex(mutex.get());
  });
  ::WaitForSingleObject(taken.get(), kBoundMs);
  ServeRelease(server, installation, false, outside);
  HRESULT hr = E_PENDING;
  const bool ended = RunBounded(installation, &hr, nullptr);
  ::SetEvent(letGo.get());
  other.join();
  ASSERT_TRUE(ended) << "the run waits for the lock the other process holds";
  EXPECT_HR(S_OK, hr);
  EXPECT_EQ("the new program", Which(installation.Installed()));
}

// Item 6: a replacement of the set runs already (it holds the lock), and
// the host stops the run that waits for it, at the start of its program
// stage: nothing of the set is fetched meanwhile.
void StopWhileWaitingForTheLock(Installation& installation, testhttp::HttpTestServer& server,
                                const std::wstring& outside) {
  folders::CreateFolderTree(installation.Work(L"update"));
  handles::UniqueFile lock(::CreateFileW(installation.Work(L"update\\programset.lock").c_str(),
                                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock.valid());
  ServeRelease(server, installation, false, outside, false);
  HRESULT hr = E_PENDING;
  ASSERT_TRUE(RunBounded(installation, &hr, [&installation] { installation.policy()->Stop(); }, "status 3 60"));
  EXPECT_HR(ORBIL_E_CANCELLED, hr);
  EXPECT_EQ("the old program", Which(installation.Installed()));
  EXPECT_TRUE(installation.sink.Only("error ").empty());
}

// Row 8, as far as the work folder goes: module names that lead out of the
// download folder and the backup root. Nothing outside them is looked at,
// written or deleted, whether the file comes or not.
void NamesThatLeadOutOfTheirFolders(Installation& installation, testhttp::HttpTestServer& server,
                                    const std::wstring& outside) {
  (void)outside;
  const std::string program = NewProgram();
  std::wstring text = L"[main]\r\nmodule=..\\b18victim,..\\b18escaped\r\n";
  for (const wchar_t* module : {L"b18victim", L"b18escaped"}) {
    const std::wstring file = std::wstring(module) + L".dll";
    text += L"[..\\" + std::wstring(module) + L"]\r\nbinfile=" + file + L"\r\n[" + file + L"]\r\npath=" +
            installation.At(L"Program") + L"\r\nver=2.0.0.0\r\nurl=" +
            Installation::ServerUrl(L"/files/" + file + L".pack") + L"\r\ncrc=" + CrcOf(program) + L"\r\nfilesize=" +
            std::to_wstring(program.size()) + L"\r\n";
  }
  server.Expect("/orbil/b18.pack", testhttp::Response::Ok(testsupport::Packed(text::ToNarrow(text, CP_ACP))));
  server.Route("/files/b18victim.dll.pack", testhttp::Response::Status(404));
  server.Route("/files/b18escaped.dll.pack", testhttp::Response::Ok(testsupport::Packed(program)));
  const std::vector<std::wstring> victims = {installation.UserTemp(L"ORBIL\\b18victim\\b18victim.dll"),
                                             installation.Work(L"ORBIL\\b18victim\\b18victim.dll")};
  for (const std::wstring& victim : victims) PutFile(victim, "not the component's");
  installation.Update();
  for (const std::wstring& victim : victims) EXPECT_EQ("not the component's", Installation::Read(victim));
  for (const std::wstring& escaped : {installation.UserTemp(L"ORBIL\\b18escaped"), installation.Work(L"ORBIL\\b18escaped"),
                                      installation.UserTemp(L"b18escaped"), installation.Work(L"b18escaped")}) {
    EXPECT_TRUE(testsupport::NamesIn(escaped).empty()) << Narrow(escaped);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrivilegeBoundary,
    ::testing::Values(Attack{"APlantedDownloadIsFetchedAfterAll", kDefaultBuild, PlantedDownload},
                      Attack{"AManifestReplacedAfterItsCheckIsNotWalked", kSignedBuild, ManifestReplacedAfterItsCheck},
                      Attack{"ASignedFileReplacedBeforeItsUseIsNotInstalled", kSignedBuild,
                             SignedFileReplacedBeforeItsUse},
                      Attack{"ADownloadReplacedBeforeItsUseIsNotInstalled", kDefaultBuild, DownloadReplacedBeforeItsUse},
                      Attack{"AJournalInTheUsersTemporaryFolderIsNotRead", kDefaultBuild,
                             JournalInTheUsersTemporaryFolder},
                      Attack{"AJournalNamingOtherFoldersIsSetAside", kDefaultBuild,
                             JournalInTheWorkFolderNamingOtherFolders},
                      Attack{"ALockTakenFirstByAnotherDoesNotHoldTheRun", kDefaultBuild, LockTakenFirstByAnother},
                      Attack{"StopEndsARunWaitingForTheLock", kDefaultBuild, StopWhileWaitingForTheLock},
                      Attack{"NamesThatLeadOutOfTheirFoldersTouchNothingThere", kDefaultBuild,
                             NamesThatLeadOutOfTheirFolders}),
    [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

// Row 1 around a restart of the Wine prefix, in two halves that
// run_restart_test.sh runs (disabled in ordinary runs): a signed set
// deferred to the restart, and its waiting file overwritten where the
// component used to keep it. After the restart the installed file is the
// genuine new one.
const std::wstring& RestartFolder() {
  static const std::wstring folder = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return path::Join(temp, L"orbil-boundary-restart");
  }();
  return folder;
}

TEST(PrivilegeBoundaryRestart, DISABLED_FirstHalfDefersASignedSetAndOverwritesWhereItUsedToWait) {
  testsupport::RemoveTree(RestartFolder());
  folders::CreateFolderTree(RestartFolder());
  testhttp::HttpTestServer server;
  server.EnableProxyMode();
  signedtest::AcceptedSerials serials({L"quick.ini"});
  Installation installation(RestartFolder(), kSignedBuild, server);
  ASSERT_NE(nullptr, installation.policy());
  ServeRelease(server, installation, true, RestartFolder());
  {
    // In use until the run has ended: the set waits for the restart.
    handles::UniqueFile held(::CreateFileW(installation.At(L"Program\\b18app.dll").c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_HR(S_OK, installation.Update());
  }
  ASSERT_EQ("the old program", Which(installation.Installed()));
  ASSERT_FALSE(installation.sink.Only("replace ").empty());
  PutFile(installation.UserTemp(L"ORBIL\\update\\b18\\b18app.dll"), AttackersProgram());
}

TEST(PrivilegeBoundaryRestart, DISABLED_SecondHalfFindsTheGenuineFileInstalled) {
  EXPECT_EQ("the new program", Which(Installation::Read(path::Join(RestartFolder(), L"Program\\b18app.dll"))));
  testsupport::RemoveTree(RestartFolder());
}

}  // namespace
