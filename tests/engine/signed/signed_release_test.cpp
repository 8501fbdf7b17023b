// A component built for signed releases (the release key of the test build,
// made by make_test_keys.sh): every manifest pack must come with a signature
// by that key, made for the URL it is served under, and a release serial not
// lower than one accepted before. Signatures are made by the release tool's
// own code (and, host-level, by orbil-release itself); nothing beyond the
// manifest is fetched and nothing installed when one is refused.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/check_urls.h"
#include "core/host_runs.h"
#include "core/message_check.h"
#include "core/verified_message.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "foundation/formats/utc_time.h"
#include "product/registry_key_path.h"
#include "product/release_serials.h"
#include "release/release_key.h"
#include "tests/engine/run_fixture.h"
#include "tests/engine/signed/signing_fixture.h"
#include "tests/release/release_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_installation.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/registry_fixture.h"
#include "transfer/signed_pack.h"

namespace {

using enginetest::Packed;
using enginetest::RunFixture;
using enginetest::Versioned;

using Calls = std::vector<std::string>;

using signedtest::AcceptedSerials;
using signedtest::KeyFile;

// HKEY_LOCAL_MACHINE, for this process, as a volatile key of the test's own:
// no lasting key can be made below a volatile one, so no serial can be
// recorded, as when the machine's registry refuses the component.
class UnwritableMachineKey {
 public:
  UnwritableMachineKey() {
    testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kStandIn);
    EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStandIn, 0, nullptr, REG_OPTION_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, key_.put(), nullptr));
    EXPECT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_.get()));
  }
  ~UnwritableMachineKey() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    key_.reset();
    testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kStandIn);
  }
  UnwritableMachineKey(const UnwritableMachineKey&) = delete;
  UnwritableMachineKey& operator=(const UnwritableMachineKey&) = delete;

 private:
  static constexpr const wchar_t* kStandIn = L"SOFTWARE\\OrbilTestVolatileMachine";
  handles::UniqueRegKey key_;
};

class SignedRelease : public RunFixture {
 protected:
  void SetUp() override { Put(L"bin\\app.dll", Versioned(L"ver_1_2_3_4.dll")); }

  // One program file, 1.2.3.4 installed, 2.0.0.0 offered and pinned by its
  // SHA-256 (by default the one of the file served); mainKeys are more
  // lines of [main].
  std::wstring Manifest(unsigned serial, const std::wstring& pin = L"{sha}", const std::wstring& mainKeys = L"") const {
    std::wstring text = L"[main]\nmodule=s15\nserial=" + std::to_wstring(serial) + L"\n" + mainKeys + LR"ini(
[s15]
binfile=app.dll
[app.dll]
path={dir}\bin
url={url}/files/app.dll.pack
ver=2.0.0.0
)ini";
    if (!pin.empty()) text += L"sha256=" + pin + L"\n";
    return enginetest::Replace(text, L"{sha}", Sha256(Versioned(L"ver_2_0_0_0.dll")));
  }
  static std::wstring Sha256(const std::string& bytes) { return signedtest::Sha256Text(bytes); }
  std::string PackOf(const std::wstring& manifest) const {
    const std::wstring expanded = enginetest::Replace(enginetest::Replace(manifest, L"{dir}", Dir()), L"{url}",
                                                      server_.Url(""));
    return Packed(text::ToNarrow(expanded, CP_ACP));
  }
  // The signature the release tool writes for the pack served at signedFor.
  std::string SignatureOf(const std::string& pack, const wchar_t* keyName,
                          const std::string& signedFor = "/orbil/quick.pack") {
    return signedtest::SignatureOf(pack, keyName, signedFor, Dir());
  }
  void ServeSigned(const std::string& pack, const std::string& signature) {
    server_.Expect("/orbil/quick.pack", testhttp::Response::Ok(pack));
    server_.Expect("/orbil/quick.pack.sig", testhttp::Response::Ok(signature));
  }
  void ServeNewFile() { ServeFile("/files/app.dll.pack", Versioned(L"ver_2_0_0_0.dll")); }

  // What a refused manifest leaves: one error report, no file touched.
  void ExpectRefused(HRESULT code) {
    EXPECT_HR(code, engine::RunUpdate(run_));
    EXPECT_EQ((Calls{"status 1 0", "error 1 " + enginetest::Hex(static_cast<DWORD>(code)) + " " +
                                       enginetest::Utf8(run_.manifestUrl)}),
              callback_.calls);
    EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"bin\\app.dll"));
    EXPECT_FALSE(testsupport::FileExists(path::Join(run_.downloadFolder, L"quick.ini.pack")));
    EXPECT_FALSE(testsupport::FileExists(path::Join(run_.downloadFolder, L"quick.ini.pack.sig")));
  }

  AcceptedSerials serials_{{L"quick.ini", L"message.ini"}};
};

TEST_F(SignedRelease, TheBuildHasTheTestKey) {
  ASSERT_TRUE(transfer::SignedReleases());
  EXPECT_EQ(64u, transfer::ReleaseKey().size());
}

TEST_F(SignedRelease, AGoodSignatureRunsTheUpdate) {
  const std::string pack = PackOf(Manifest(3));
  ServeSigned(pack, SignatureOf(pack, L"release.key"));
  ServeNewFile();
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_EQ("status 9 100", callback_.calls.back());
  EXPECT_TRUE(callback_.Only("error ").empty());
  EXPECT_EQ(Versioned(L"ver_2_0_0_0.dll"), Read(L"bin\\app.dll"));
  EXPECT_EQ(3u, release_serial::AcceptedSerial(L"quick.ini"));
}

TEST_F(SignedRelease, AMissingSignatureIsRefused) {
  server_.Expect("/orbil/quick.pack", testhttp::Response::Ok(PackOf(Manifest(3))));
  // Three tries, as every download has.
  server_.Expect("/orbil/quick.pack.sig", testhttp::Response::Status(404), 3);
  ExpectRefused(result::kSignatureMissing);
}

TEST_F(SignedRelease, ATamperedPackIsRefused) {
  const std::string pack = PackOf(Manifest(3));
  std::string tampered = pack;
  tampered[tampered.size() / 2] ^= 0x01;
  ServeSigned(tampered, SignatureOf(pack, L"release.key"));
  ExpectRefused(result::kSignatureInvalid);
}

TEST_F(SignedRelease, ASignatureByAnotherKeyIsRefused) {
  const std::string pack = PackOf(Manifest(3));
  ServeSigned(pack, SignatureOf(pack, L"other.key"));
  ExpectRefused(result::kSignatureInvalid);
}

TEST_F(SignedRelease, APackSignedForAnotherCheckIsRefused) {
  // The slow check's release served where the quick check fetches its own.
  const std::string pack = PackOf(Manifest(3));
  ServeSigned(pack, SignatureOf(pack, L"release.key", "/orbil/slow.pack"));
  ExpectRefused(result::kSignatureInvalid);
}

TEST_F(SignedRelease, ASignatureOfTheWrongSizeIsRefused) {
  const std::string pack = PackOf(Manifest(3));
  ServeSigned(pack, SignatureOf(pack, L"release.key") + "x");
  ExpectRefused(result::kSignatureInvalid);
}

TEST_F(SignedRelease, AnOlderReleaseIsRefusedAndTheSameOneTakenAgain) {
  ASSERT_HR(S_OK, release_serial::AcceptSerial(L"quick.ini", 5));
  const std::string older = PackOf(Manifest(4));
  ServeSigned(older, SignatureOf(older, L"release.key"));
  enginetest::RecordingDetails details;
  run_.details = &details;
  ExpectRefused(result::kReleaseRollback);
  EXPECT_EQ(5u, release_serial::AcceptedSerial(L"quick.ini"));
  // Both serials reach the host, for its message.
  EXPECT_EQ((std::vector<std::string>{"refused quick.ini 4 5"}), details.calls);

  callback_.calls.clear();
  const std::string same = PackOf(Manifest(5));
  ServeSigned(same, SignatureOf(same, L"release.key"));
  ServeNewFile();
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_EQ(Versioned(L"ver_2_0_0_0.dll"), Read(L"bin\\app.dll"));
}

// A serial that is not recorded would leave the older release it replaces
// acceptable again: the release is not taken.
TEST_F(SignedRelease, AReleaseWhoseSerialCannotBeRecordedIsRefused) {
  const std::string pack = PackOf(Manifest(3));
  ServeSigned(pack, SignatureOf(pack, L"release.key"));
  {
    UnwritableMachineKey unwritable;
    ExpectRefused(result::kSerialNotSaved);
  }
  EXPECT_EQ(0u, release_serial::AcceptedSerial(L"quick.ini"));
}

// The pack waits on disk, unverified, for its signature: only as large as a
// manifest pack may be.
TEST_F(SignedRelease, AManifestPackAnnouncedLargerThanAPackMayBeIsRefusedBeforeItsSignature) {
  server_.Expect("/orbil/quick.pack", testhttp::Response::ShortBody("0123456789", 2000000000), 3);
  ExpectRefused(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
}

// The signed manifest pins each file: a file swapped for another of the same
// size on the mirror, or one the manifest does not pin, is not installed,
// and the host hears the pin's own code whatever kind of entry brings it
// (a library used to be reported as a failed download).
TEST_F(SignedRelease, AFileThatIsNotTheOnePinnedIsNotInstalled) {
  struct Kind {
    const char* name;
    const wchar_t* sections;  // the module's list and the file's section, "{pin}" for its sha256 line
    const wchar_t* installed;
  };
  const Kind kinds[] = {
      {"a program file",
       L"binfile=app.dll\n[app.dll]\npath={dir}\\bin\nver=2.0.0.0\nurl={url}/files/app.dll.pack\n{pin}",
       L"bin\\app.dll"},
      {"a library", L"libfile=app.dll\n[app.dll]\npath={dir}\\Lib\nver=2.0.0.0\nurl={url}/files/app.dll.pack\n{pin}",
       L"Lib\\app.dll"},
      {"a library difference file",
       L"libfile=app.dll\n[app.dll]\npath={dir}\\Lib\nbranch=1\ncheck0=1\nurl0={url}/files/app.dll.pack\n{pin0}",
       L"Lib\\app.dll"},
  };
  for (const Kind& kind : kinds) {
    for (const bool pinned : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (pinned ? ", pinned to other bytes" : ", not pinned"));
      callback_.calls.clear();
      run_.updateInfo = manifest::ParseResult();  // a fresh run
      run_.failedGroups.clear();
      std::string other = Versioned(L"ver_2_0_0_0.dll");
      other[other.size() - 1] ^= 0x01;
      const std::wstring pin = pinned ? L"sha256=" + Sha256(other) + L"\n" : L"";
      std::wstring text = L"[main]\nmodule=s15\nserial=3\n[s15]\n" + std::wstring(kind.sections);
      text = enginetest::Replace(
          enginetest::Replace(text, L"{pin0}", pinned ? L"sha2560=" + Sha256(other) + L"\n" : L""), L"{pin}", pin);
      const std::string pack = PackOf(text);
      ServeSigned(pack, SignatureOf(pack, L"release.key"));
      ServeNewFile();
      EXPECT_HR(S_OK, engine::RunUpdate(run_));
      EXPECT_EQ((Calls{"error 3 " + enginetest::Hex(static_cast<DWORD>(result::kFileNotAsSigned)) + " " +
                       enginetest::Narrow(server_.Url("/files/app.dll.pack"))}),
                callback_.Only("error "));
      EXPECT_NE(Versioned(L"ver_2_0_0_0.dll"), Read(kind.installed));
      EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"s15", L"app.dll")));
    }
  }
}

// A signed release may say until when it holds. Judged by this machine's
// clock, except that a clock far behind the signing time is logged and the
// release judged at its signing time.
TEST_F(SignedRelease, AReleasePastItsExpiryIsRefused) {
  std::uint64_t june1 = 0;  // 2025-06-01T12:00:00Z
  ASSERT_TRUE(utc_time::Parse(L"2025-06-01T12:00:00Z", &june1));
  const std::wstring signedJune1 = L"signed=2025-06-01T12:00:00Z\n";
  const std::wstring expiresJune15 = L"expires=2025-06-15T12:00:00Z\n";
  struct Case {
    const char* named;
    std::wstring mainKeys;
    std::uint64_t clock;
    HRESULT expected;
    std::string logged;  // the start of the log line it gives, if any
  };
  const Case cases[] = {
      {"no expiry, long after", signedJune1, june1 + 3650 * utc_time::kDay, S_OK, ""},
      {"before it expires", signedJune1 + expiresJune15, june1 + 13 * utc_time::kDay, S_OK, ""},
      {"a second before", expiresJune15, june1 + 14 * utc_time::kDay - utc_time::kSecond, S_OK, ""},
      {"at the moment it expires", signedJune1 + expiresJune15, june1 + 14 * utc_time::kDay, result::kReleaseExpired,
       "AcceptExpiry: quick.ini expired at 2025-06-15T12:00:00Z, it is 2025-06-15T12:00:00Z, refused"},
      {"after it expired", signedJune1 + expiresJune15, june1 + 20 * utc_time::kDay, result::kReleaseExpired,
       "AcceptExpiry: quick.ini expired at 2025-06-15T12:00:00Z, it is 2025-06-21T12:00:00Z, refused"},
      {"an expiry that is no UTC time", L"expires=2025-06-15 12:00\n", june1, result::kReleaseExpired,
       "AcceptExpiry: quick.ini expires=2025-06-15 12:00 is no UTC time, refused"},
      {"a clock a year behind", signedJune1 + expiresJune15, june1 - 365 * utc_time::kDay, S_OK,
       "AcceptExpiry: this machine's clock (2024-06-01T12:00:00Z) is more than a day behind the signing time of "
       "quick.ini (2025-06-01T12:00:00Z); the release is judged at its signing time"},
      {"a clock behind, a release that expired when it was signed",
       signedJune1 + L"expires=2025-05-01T00:00:00Z\n", june1 - 365 * utc_time::kDay, result::kReleaseExpired,
       "AcceptExpiry: quick.ini expired at 2025-05-01T00:00:00Z, it is 2025-06-01T12:00:00Z, refused"},
      {"a clock less than a day behind", signedJune1 + expiresJune15, june1 - 23 * utc_time::kHour, S_OK, ""},
      {"a signing time that is no UTC time", L"signed=June\n" + expiresJune15, june1 - 365 * utc_time::kDay, S_OK,
       "AcceptExpiry: quick.ini signed=June is no UTC time; the clock is not compared with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const AcceptedSerials serials({L"quick.ini"});
    callback_.calls.clear();
    run_.updateInfo = manifest::ParseResult();
    run_.failedGroups.clear();
    Put(L"bin\\app.dll", Versioned(L"ver_1_2_3_4.dll"));
    ::DeleteFileW(At(L"engine.log").c_str());
    StartLog();
    testsupport::FakeClock clock(c.clock);
    const testsupport::ScopedClock useClock(&clock);
    const std::string pack = PackOf(Manifest(3, L"{sha}", c.mainKeys));
    ServeSigned(pack, SignatureOf(pack, L"release.key"));
    if (SUCCEEDED(c.expected)) ServeNewFile();
    EXPECT_HR(c.expected, engine::RunUpdate(run_));
    const std::vector<std::string> lines = LogMessages();
    const auto logged = [&](const std::string& start) {
      for (const std::string& line : lines) {
        if (line.compare(0, start.size(), start) == 0) return true;
      }
      return false;
    };
    if (!c.logged.empty()) {
      EXPECT_TRUE(logged(c.logged)) << releasetest::Joined(lines);
    }
    EXPECT_EQ(c.logged.empty(), !logged("AcceptExpiry:")) << releasetest::Joined(lines);
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(Versioned(L"ver_2_0_0_0.dll"), Read(L"bin\\app.dll"));
      EXPECT_EQ(3u, release_serial::AcceptedSerial(L"quick.ini"));
    } else {
      EXPECT_EQ((Calls{"status 1 0", "error 1 " + enginetest::Hex(static_cast<DWORD>(c.expected)) + " " +
                                         enginetest::Utf8(run_.manifestUrl)}),
                callback_.calls);
      EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"bin\\app.dll"));
      EXPECT_EQ(0u, release_serial::AcceptedSerial(L"quick.ini")) << "a refused release's serial is not kept";
    }
    GetLog()->Configure(L"", false);
  }
}

// The message check and the host's run of the message manifest.
class SignedMessage : public SignedRelease {
 protected:
  void SetUp() override {
    SignedRelease::SetUp();
    testsupport::AcceptLoopbackHost(server_.Url(""));
    ForgetVerifiedMessage();
  }
  void TearDown() override { ForgetVerifiedMessage(); }

  // The message pack's request, and its signature's, with the check's query.
  static std::string Query() {
    const std::wstring url = CheckUrl(UpdCheck::Message, policy::MachinePolicies{});
    return enginetest::Narrow(url.substr(url.find(L'?')));
  }
  void ServeMessage(unsigned serial, const std::wstring& mainKeys = L"") {
    const std::string pack = PackOf(Manifest(serial, L"{sha}", mainKeys));
    server_.Expect("/orbil/msg.pack" + Query(), testhttp::Response::Ok(pack));
    server_.Expect("/orbil/msg.pack.sig" + Query(),
                   testhttp::Response::Ok(SignatureOf(pack, L"release.key", "/orbil/msg.pack")));
  }

  class Owner : public IUpdThreadOwner {
   public:
    bool StopRequested() const override { return false; }
    bool IsDue(UpdCheck) const override { return false; }
    void MarkDue(UpdCheck) override {}
    void ClearDue(UpdCheck) override {}
    IStdUpdateCallback* UpdateCallbackSide() override { return nullptr; }
    IActionCallback* ActionCallbackSide() override { return nullptr; }
    IZREngVsgUpdateCallbackExt* EngineCallbackSide() override { return nullptr; }
    IOrbilMessageSink* MessageSink() const override { return nullptr; }
    const transfer::IStopSource* StopSourceSide() const override { return nullptr; }
  } owner_;
};

TEST_F(SignedMessage, OnlyTheVerifiedMessageManifestRuns) {
  ServeMessage(2);
  ASSERT_HR(S_OK, MessageCheck(owner_));
  const std::wstring message = MessageManifestPath();
  ServeNewFile();
  EXPECT_HR(S_OK, RunMessageManifestFile(message.c_str(), &callback_, nullptr, nullptr));
  EXPECT_EQ(Versioned(L"ver_2_0_0_0.dll"), Read(L"bin\\app.dll"));

  // Any other file, or the same one changed, is not run.
  const std::wstring copy = At(L"copy.ini");
  ASSERT_TRUE(::CopyFileW(message.c_str(), copy.c_str(), FALSE));
  callback_.calls.clear();
  EXPECT_HR(result::kSignatureMissing, RunMessageManifestFile(copy.c_str(), &callback_, nullptr, nullptr));
  EXPECT_EQ(1u, callback_.Only("error 1 0xA0070010").size());
  testsupport::WriteFileBytes(message, testsupport::ReadFileBytes(message) + "\r\n[extra]\r\n");
  EXPECT_HR(result::kSignatureInvalid, RunMessageManifestFile(message.c_str(), &callback_, nullptr, nullptr));
  ::DeleteFileW(message.c_str());
}

TEST_F(SignedMessage, AMessagePackWithoutSignatureLeavesNothingToRun) {
  server_.Expect("/orbil/msg.pack" + Query(), testhttp::Response::Ok(PackOf(Manifest(2))));
  server_.Expect("/orbil/msg.pack.sig" + Query(), testhttp::Response::Status(404), 3);
  EXPECT_HR(result::kSignatureMissing, MessageCheck(owner_));
  EXPECT_HR(result::kSignatureMissing, RunMessageManifestFile(MessageManifestPath().c_str(), &callback_, nullptr, nullptr));
}

TEST_F(SignedMessage, AnExpiredMessageManifestLeavesNothingToRun) {
  ServeMessage(2, L"expires=2020-01-01T00:00:00Z\n");
  EXPECT_HR(result::kReleaseExpired, MessageCheck(owner_));
  EXPECT_FALSE(testsupport::FileExists(MessageManifestPath()));
  EXPECT_HR(result::kSignatureMissing,
            RunMessageManifestFile(MessageManifestPath().c_str(), &callback_, nullptr, nullptr));
  EXPECT_EQ(0u, release_serial::AcceptedSerial(L"message.ini"));
}

// Through the DLL built for signed releases, with a release that
// orbil-release packed and signed, and then the same release tampered with.
TEST(SignedReleaseHost, OrbilReleaseSignsAndATamperedReleaseIsRefused) {
  testsupport::TempFolder work;
  AcceptedSerials serials({L"quick.ini"});
  const std::wstring source = work.Child(L"release-2");
  const std::wstring out = work.Child(L"out");
  releasetest::LayOutSampleRelease(source);
  const testsupport::ChildResult packed =
      releasetest::RunRelease({L"pack", source, out, L"--base-url", L"http://update.orbil.com", L"--sign",
                               KeyFile(L"release.key"), L"--serial", L"7"});
  ASSERT_EQ(0u, packed.exitCode) << packed.err;

  testhttp::HttpTestServer server;
  server.EnableProxyMode();
  testsupport::HostInstallation installation(server.port(), L"orbilupd_signed.dll");
  releasetest::LayOutVersionOne(installation.Folder());
  const manifesttest::SampleVersionsTurn turn;
  manifesttest::InstalledVersions registry;
  registry.Set(L"virus.lib", L"1.0.0.0");
  const auto serve = [&](const wchar_t* file, const std::string& bytes) {
    std::wstring urlPath = std::wstring(L"/") + file;
    for (wchar_t& c : urlPath) {
      if (c == L'\\') c = L'/';
    }
    server.Expect(std::string(urlPath.begin(), urlPath.end()), testhttp::Response::Ok(bytes));
  };
  const std::string pack = testsupport::ReadFileBytes(path::Join(out, L"orbil\\quick.pack"));
  const std::string signature = testsupport::ReadFileBytes(path::Join(out, L"orbil\\quick.pack.sig"));

  std::string tampered = pack;
  tampered[tampered.size() / 2] ^= 0x20;
  serve(L"orbil\\quick.pack", tampered);
  serve(L"orbil\\quick.pack.sig", signature);
  const testsupport::ChildResult refused =
      installation.RunHost({L"update", L"http://update.orbil.com/orbil/quick.pack"});
  EXPECT_EQ(1u, refused.exitCode) << refused.out << refused.err;
  EXPECT_NE(std::string::npos, installation.Log().find("signature does not verify")) << installation.Log();
  EXPECT_EQ(testsupport::ReadFileBytes(manifesttest::VersionFixture(L"ver_1_2_3_4.dll")),
            testsupport::ReadFileBytes(installation.At(L"orbil.exe")));

  serve(L"orbil\\quick.pack", pack);
  serve(L"orbil\\quick.pack.sig", signature);
  for (const wchar_t* file :
       {L"files\\signatures\\virus.lib.pack", L"files\\core\\orbil.exe.pack", L"files\\core\\orbilcore.dll.pack"}) {
    serve(file, testsupport::ReadFileBytes(path::Join(out, file)));
  }
  const testsupport::ChildResult run = installation.RunHost({L"update", L"http://update.orbil.com/orbil/quick.pack"});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_EQ(testsupport::ReadFileBytes(path::Join(source, L"orbil.exe")),
            testsupport::ReadFileBytes(installation.At(L"orbil.exe")));
}

}  // namespace
