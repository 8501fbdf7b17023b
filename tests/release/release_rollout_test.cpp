// Staged rollouts and signed releases that go stale, through orbil-release
// as its users run it: pack --rollout (the guard it writes, the salt it
// picks, --previous keeping it), pack --sign --expires, resign, explain's
// bucket and validity lines, and a release at 10% through the reference
// host and the DLL on a machine inside and one outside.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/ascii.h"
#include "foundation/base/clock.h"
#include "foundation/digests/release_signature.h"
#include "foundation/formats/utc_time.h"
#include "manifest/condition_evaluator.h"
#include "manifest/manifest.h"
#include "tests/doubles/http_test_server.h"
#include "tests/release/release_fixture.h"
#include "tests/support/host_installation.h"
#include "tests/support/machine_number_turn.h"
#include "tests/support/machine_policy_fixture.h"
#include "transfer/pack_decoder.h"

namespace {

using releasetest::Contains;
using releasetest::HasLine;
using releasetest::Joined;
using testsupport::ChildResult;
using testsupport::NamesIn;

// The host test at the end asks for its pack under this same host name, so the URLs written by
// pack and the ones served there have to agree.
constexpr wchar_t kBaseUrl[] = L"http://update.orbil.com";
// The check that the sample release already carries for orbil.exe, spelled exactly as pack writes
// it. Tests compare it as text, with and without a rollout call behind it, so it must stay in step
// with what LayOutSampleRelease lays out.
const std::string kFbvCheck = "fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\")";


// Every known function answers 1 and rollout is unknown: an older component
// on a machine where every other test holds.
bool OlderComponent(const std::string& name, const std::vector<std::string>&, double* result, void*) {
  // Returning false reports the function as unknown and leaves the result untouched. The
  // evaluation has to turn that into a false condition, not into an error that lets the file
  // through.
  if (ascii::EqualsNoCase(name, std::string("rollout"))) return false;
  *result = 1.0;
  return true;
}

// Gives each test a work folder holding the sample release, runs orbil-release on it as a child
// process, and reads the written manifest back from disk. Tests so judge what the tool printed and
// what it left behind, not its internals.
class ReleaseRolloutTest : public ::testing::Test {
 protected:
  // The decompressor is bound here because the resign test decodes quick.pack in this process with
  // DecodeFile. A derived fixture has to call this first, since packing needs the laid-out source.
  void SetUp() override {
    releasetest::LayOutSampleRelease(Source());
    ASSERT_HRESULT_SUCCEEDED(BindDecompressor());
  }
  std::wstring Source() const { return work_.Child(L"release-2"); }
  // Gives a path and creates nothing. The last part of the path matters: without --salt, --serial
  // or --previous, pack uses the output folder's name as the salt.
  std::wstring Out(const std::wstring& name) const { return work_.Child(name); }
  // The file exists only after MakeKey has run.
  std::wstring KeyPath() const { return work_.Child(L"release.key"); }

  // An argument that is exactly {key} becomes the key file's path, so case tables can be written
  // without knowing the work folder: --sign {key} turns into --sign followed by the path of
  // release.key. The extra arguments come after the fixed ones, in the order given.
  std::vector<std::wstring> PackLine(const std::wstring& out, const std::vector<std::wstring>& extra) const {
    std::vector<std::wstring> line = {L"pack", Source(), out, L"--base-url", kBaseUrl};
    for (const std::wstring& argument : extra) line.push_back(argument == L"{key}" ? KeyPath() : argument);
    return line;
  }
  // Does not judge the exit code; the caller has to assert it before reading the output folder.
  ChildResult Pack(const std::wstring& out, const std::vector<std::wstring>& extra) const {
    return releasetest::RunRelease(PackLine(out, extra));
  }
  // A failed ASSERT in here ends this method and marks the test as failed, but the calling test
  // body still runs on.
  void MakeKey() const { ASSERT_EQ(0u, releasetest::RunRelease({L"keygen", KeyPath()}).exitCode); }
  // Takes the public half from the key file's text: 7 is the length of "public=", and the 128 hex
  // digits after it give 64 bytes. The digits are plain ASCII, so widening them one by one for
  // FromHex loses nothing.
  std::vector<std::uint8_t> PublicKey() const {
    const std::string text = testsupport::ReadFileBytes(KeyPath());
    const std::size_t at = text.find("public=") + 7;
    std::vector<std::uint8_t> point;
    EXPECT_TRUE(release_signature::FromHex(std::wstring(text.begin() + at, text.begin() + at + 128), &point));
    return point;
  }

  // Loads the manifest from disk on each call, so after a resign it returns the new values. The
  // load is checked with EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  std::wstring ReadBack(const std::wstring& out, const std::wstring& section, const std::wstring& key) const {
    manifest::Manifest written;
    EXPECT_GE(written.Load(path::Join(out, L"orbil\\quick.ini").c_str()), 0);
    return written.ReadText(section, key);
  }
  // A file's section is named after the file. A file without a check gives an empty string, which
  // the tests use to show that no guard was written.
  std::string Check(const std::wstring& out, const std::wstring& file) const {
    return testsupport::Utf8(ReadBack(out, file, L"check"));
  }

  // The refusal test lists this folder and expects exactly the source and the key in it, so a
  // fixture that puts anything else here breaks that test.
  testsupport::TempFolder work_;
};

// Covers where the salt comes from: --salt if given, otherwise "r" and the release serial,
// otherwise the output folder's name. The second case has both a serial and a folder name that
// would do, and the serial wins with r42.
TEST_F(ReleaseRolloutTest, EveryFileIsGuardedAndAtAHundredPercentNoneIs) {
  MakeKey();
  struct Case {
    const wchar_t* out;
    std::vector<std::wstring> extra;
    std::string call;  // what every check ends in; empty: no rollout
    std::string line;  // the line pack prints about it
  };
  // The percent may carry a sign and trailing zeros: 12.50% is written as 12.5. Three of the salts
  // differ in origin, and each case has its own output folder because the packs are all kept for
  // the checks afterwards.
  const std::vector<Case> cases = {
      {L"salt-given", {L"--rollout", L"10", L"--salt", L"wave-1"}, "rollout(10, \"wave-1\")",
       "rollout: 10% of the machines, salt wave-1 (given with --salt); every file's check gets rollout(10, "
       "\"wave-1\"), which older components count as 0, so they take none of it"},
      {L"salt-from-serial", {L"--rollout", L"12.50%", L"--sign", L"{key}", L"--serial", L"42"},
       "rollout(12.5, \"r42\")", "rollout: 12.5% of the machines, salt r42 (from the release serial); "},
      {L"wave.2", {L"--rollout", L"0.01"}, "rollout(0.01, \"wave.2\")",
       "rollout: 0.01% of the machines, salt wave.2 (the output folder's name); "},
      {L"everyone", {L"--rollout", L"100"}, "",
       "rollout: 100% is every machine, so no rollout condition is written and every component takes the release, "
       "older ones too"},
  };
  // The command lines are gathered in the order of the cases, so that runs[i] belongs to cases[i].
  std::vector<std::vector<std::wstring>> lines;
  for (const Case& c : cases) lines.push_back(PackLine(Out(c.out), c.extra));
  const std::vector<ChildResult> runs = testsupport::RunChildren(releasetest::Bin(L"orbil-release.exe"), lines);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::Utf8(c.out));
    ASSERT_EQ(0u, runs[i].exitCode) << runs[i].out << runs[i].err;
    // A position of 0 means the first output line starts with the expected text, which lets a case
    // give just the beginning. The at(0) throws when nothing was printed, so the test fails
    // instead of reading past an empty list.
    EXPECT_EQ(0u, runs[i].OutLines().at(0).find(c.line)) << runs[i].out;
    const std::wstring out = Out(c.out);
    // At 100% orbil.exe keeps its own check unchanged, the DLL gets none, and the word rollout
    // stands nowhere in the manifest. A leftover rollout(100, ...) would shut out components that
    // do not know the function.
    if (c.call.empty()) {
      EXPECT_EQ(kFbvCheck, Check(out, L"orbil.exe"));
      EXPECT_EQ("", Check(out, L"orbilcore.dll"));
      EXPECT_FALSE(Contains(testsupport::ReadFileBytes(path::Join(out, L"orbil\\quick.ini")), "rollout"));
      continue;
    }
    // A check of its own comes first, grouped; a file without one gets the
    // call alone. An older component takes none of them.
    EXPECT_EQ("(" + kFbvCheck + ") && " + c.call, Check(out, L"orbil.exe"));
    EXPECT_EQ(c.call, Check(out, L"orbilcore.dll"));
    EXPECT_EQ(c.call, Check(out, L"virus.lib"));
    // OlderComponent answers 1 for fbv, so for orbil.exe the rollout call alone can make the
    // result false. The parentheses matter for a check holding ||: in a || b && rollout(...), a
    // true a would pass without the rollout.
    for (const wchar_t* file : {L"orbil.exe", L"orbilcore.dll", L"virus.lib"}) {
      EXPECT_FALSE(condition::EvaluateConditionNarrow(Check(out, file), OlderComponent)) << Check(out, file);
    }
  }
}

// A machine's bucket follows from its number and the salt. With the salt kept, going from 1% to
// 10% widens the range from the first 100 of 10,000 buckets to the first 1,000, so the machines
// already reached stay in. A new salt would deal the buckets afresh.
TEST_F(ReleaseRolloutTest, WideningWithPreviousKeepsTheSalt) {
  const ChildResult first = Pack(Out(L"first"), {L"--rollout", L"1", L"--salt", L"june"});
  ASSERT_EQ(0u, first.exitCode) << first.err;
  // No --salt here: it has to come from the manifest of the release that --previous names.
  const ChildResult wider = Pack(Out(L"wider"), {L"--rollout", L"10", L"--previous", Out(L"first")});
  ASSERT_EQ(0u, wider.exitCode) << wider.err;
  EXPECT_EQ("rollout(10, \"june\")", Check(Out(L"wider"), L"orbilcore.dll"));
  EXPECT_TRUE(Contains(wider.out, "salt june (kept from the previous release, so every machine it reached stays in)"))
      << wider.out;

  struct Case {
    const wchar_t* out;
    std::vector<std::wstring> extra;
    std::string check;  // of orbilcore.dll
    std::string line;
  };
  // All three build on the 10% release with salt june. Narrowing keeps the salt and adds a note,
  // leaving out --rollout drops the guard altogether, and an explicit --salt wins over the
  // previous one.
  const std::vector<Case> cases = {
      {L"narrower", {L"--rollout", L"5", L"--previous", Out(L"wider")}, "rollout(5, \"june\")",
       "note: 5% is below the previous release's 10%: machines in between took the previous release and keep it"},
      {L"all", {L"--previous", Out(L"wider")}, "",
       "rollout: the previous release went to 10% of the machines (salt june); this one goes to every machine"},
      {L"fresh", {L"--rollout", L"1", L"--salt", L"july", L"--previous", Out(L"wider")}, "rollout(1, \"july\")",
       "rollout: 1% of the machines, salt july (given with --salt); "},
  };
  std::vector<std::vector<std::wstring>> lines;
  for (const Case& c : cases) lines.push_back(PackLine(Out(c.out), c.extra));
  const std::vector<ChildResult> runs = testsupport::RunChildren(releasetest::Bin(L"orbil-release.exe"), lines);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testsupport::Utf8(cases[i].out));
    ASSERT_EQ(0u, runs[i].exitCode) << runs[i].err;
    EXPECT_EQ(cases[i].check, Check(Out(cases[i].out), L"orbilcore.dll"));
    // Pack prints other lines too, so the expected text may begin any of them.
    bool found = false;
    for (const std::string& line : runs[i].OutLines()) found = found || line.find(cases[i].line) == 0;
    EXPECT_TRUE(found) << runs[i].out;
  }
}

// One line on standard error and nothing written, for each mistake.
TEST_F(ReleaseRolloutTest, RefusesRolloutsAndExpiriesItCannotWrite) {
  // The key has to exist so that the --sign cases are refused for the reason in the table and not
  // for a missing key file. It also appears in the folder listing at the end.
  MakeKey();
  struct Case {
    std::vector<std::wstring> line;
    // 2 stands for a command line that is wrong in itself; 1 for a well-formed one refused because
    // of the clock, a folder name or a file on disk.
    DWORD exitCode;
    std::string named;
  };
  // The cases can share one output folder because none of them may create it.
  const std::wstring out = Out(L"out");
  // The two failing durations differ: 0d can be read but lies below the one-hour minimum, while
  // fortnight cannot be read at all. The quote in a"b would end the salt's string inside the
  // rollout call, which is why salts have a small character set.
  const std::vector<Case> cases = {
      {PackLine(out, {L"--rollout", L"0"}), 2,
       "--rollout 0: give a percent above 0 and at most 100, with up to two decimals"},
      {PackLine(out, {L"--rollout", L"100.001"}), 2, "--rollout 100.001: give a percent"},
      {PackLine(out, {L"--rollout", L"ten"}), 2, "--rollout ten: give a percent"},
      {PackLine(out, {L"--salt", L"june"}), 2, "pack: --salt goes with --rollout"},
      {PackLine(out, {L"--rollout", L"10", L"--salt", L"a\"b"}), 2,
       "a salt holds only letters, digits, \".\", \"_\" and \"-\""},
      {PackLine(out, {L"--expires", L"14d"}), 2, "pack: --expires goes with --sign"},
      {PackLine(out, {L"--sign", L"{key}", L"--serial", L"1", L"--expires", L"0d"}), 2,
       "--expires 0d: give one hour to ten years"},
      {PackLine(out, {L"--sign", L"{key}", L"--serial", L"1", L"--expires", L"fortnight"}), 2,
       "neither days or hours (14d, 36h) nor a UTC time"},
      {PackLine(out, {L"--sign", L"{key}", L"--serial", L"1", L"--expires", L"2001-01-01T00:00:00Z"}), 1,
       "--expires 2001-01-01T00:00:00Z: lies before the signing time"},
      {PackLine(out, {L"--rollout", L"10", L"--previous", work_.Child(L"nowhere")}), 1,
       "nowhere\\orbil\\quick.pack: no such file"},
      {PackLine(Out(L"out 1"), {L"--rollout", L"10"}), 1,
       "--rollout: needs --salt: the output folder's name \"out 1\" cannot be a salt"},
      {{L"explain", L"quick.ini", L"--rollout", L"10"}, 2, "explain: --rollout does not go with explain"},
      {{L"resign", out, L"--serial", L"2"}, 2, "resign needs --key KEYFILE and --serial N"},
      {{L"resign", out, L"--key", L"{key}", L"--serial", L"2", L"--rollout", L"10"}, 2,
       "resign: --rollout does not go with resign"},
  };
  std::vector<std::vector<std::wstring>> lines;
  for (const Case& c : cases) {
    std::vector<std::wstring> line = c.line;
    // The resign lines do not go through PackLine, so {key} is replaced here. In the pack lines it
    // is already gone and the loop changes nothing.
    for (std::wstring& argument : line) {
      if (argument == L"{key}") argument = KeyPath();
    }
    lines.push_back(line);
  }
  const std::vector<ChildResult> runs = testsupport::RunChildren(releasetest::Bin(L"orbil-release.exe"), lines);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].named);
    EXPECT_EQ(cases[i].exitCode, runs[i].exitCode) << runs[i].out << runs[i].err;
    // An ASSERT, because the next line reads the first error line.
    ASSERT_EQ(1u, runs[i].ErrLines().size()) << runs[i].err;
    EXPECT_TRUE(Contains(runs[i].ErrLines()[0], cases[i].named)) << runs[i].ErrLines()[0];
  }
  // The listing is compared whole, so neither "out" nor "out 1" may have been created, not even as
  // an empty folder.
  EXPECT_EQ((std::vector<std::wstring>{L"release-2", L"release.key"}), NamesIn(work_.path()))
      << "something was written";
}

// pack --sign --expires, then resign: the manifest, its pack and signature
// change, the files do not.
TEST_F(ReleaseRolloutTest, ASignedReleaseGoesStaleAndResignRenewsIt) {
  MakeKey();
  const std::wstring out = Out(L"out");
  const ChildResult packed =
      Pack(out, {L"--sign", L"{key}", L"--serial", L"7", L"--expires", L"14d", L"--rollout", L"10", L"--salt", L"s"});
  ASSERT_EQ(0u, packed.exitCode) << packed.err;
  std::uint64_t signedAt = 0, expires = 0;
  ASSERT_TRUE(utc_time::Parse(ReadBack(out, L"main", L"signed"), &signedAt));
  ASSERT_TRUE(utc_time::Parse(ReadBack(out, L"main", L"expires"), &expires));
  // The lifetime counts from the signed stamp in the manifest, so the difference is exact however
  // long packing took.
  EXPECT_EQ(14 * utc_time::kDay, expires - signedAt);
  const std::uint64_t now = clock_seam::Clock().SystemTimeNow();
  // The values are unsigned. A signing time later than now wraps to a huge number and fails as
  // well, so this one comparison bounds both sides: not in the future, and less than 600 seconds
  // ago.
  EXPECT_LT(now - signedAt, 10 * 60 * utc_time::kSecond) << "signed at the time of packing";
  EXPECT_TRUE(Contains(packed.out, "(release serial 7, signed " + testsupport::Utf8(ReadBack(out, L"main", L"signed")) +
                                       ", expires " + testsupport::Utf8(ReadBack(out, L"main", L"expires")) + ")"))
      << packed.out;
  // Some time has passed since signing, so a little under 14 days is left and explain's "in 14
  // days" is a rounded figure.
  const ChildResult explained = releasetest::RunRelease({L"explain", path::Join(out, L"orbil\\quick.pack")});
  EXPECT_TRUE(Contains(explained.out, "validity: signed " + testsupport::Utf8(ReadBack(out, L"main", L"signed")) +
                                          ", expires " + testsupport::Utf8(ReadBack(out, L"main", L"expires")) +
                                          " (in 14 days): it holds by this machine's clock"))
      << explained.out;

  // Reads at the time of the call, so the same call before and after resign gives the old and the
  // new content.
  const auto bytes = [&](const wchar_t* relative) { return testsupport::ReadFileBytes(path::Join(out, relative)); };
  const std::vector<const wchar_t*> filePacks = {L"files\\core\\orbil.exe.pack", L"files\\core\\orbilcore.dll.pack",
                                                 L"files\\signatures\\virus.lib.pack"};
  std::vector<std::string> before;
  for (const wchar_t* pack : filePacks) before.push_back(bytes(pack));
  // Has to be copied before resign, which rewrites the manifest in place.
  const std::string oldManifest = bytes(L"orbil\\quick.ini");

  // Resign takes no --rollout; the percent and salt it reports below come from the manifest it
  // signs again.
  const ChildResult resigned =
      releasetest::RunRelease({L"resign", out, L"--key", KeyPath(), L"--serial", L"8", L"--expires", L"36h"});
  ASSERT_EQ(0u, resigned.exitCode) << resigned.out << resigned.err;
  EXPECT_TRUE(Contains(resigned.out, "release serial 8 (was 7)")) << resigned.out;
  EXPECT_TRUE(Contains(resigned.out, "(in 36 hours), by key ")) << resigned.out;
  EXPECT_TRUE(HasLine(resigned.OutLines(), "rollout: as it was, 10% of the machines (salt s)")) << resigned.out;
  for (std::size_t i = 0; i < filePacks.size(); ++i) EXPECT_EQ(before[i], bytes(filePacks[i])) << filePacks[i];
  EXPECT_EQ(L"8", ReadBack(out, L"main", L"serial"));
  // Reads both stamps again: the 36 hours have to count from the new signing time, not from the
  // one pack wrote.
  ASSERT_TRUE(utc_time::Parse(ReadBack(out, L"main", L"signed"), &signedAt));
  ASSERT_TRUE(utc_time::Parse(ReadBack(out, L"main", L"expires"), &expires));
  EXPECT_EQ(36 * utc_time::kHour, expires - signedAt);
  // Only the stamp lines of [main] differ.
  const auto withoutStamp = [](std::string text) {
    // Each hit is cut from the line break before the key up to the next one: in
    // "\r\nserial=8\r\nsigned=..." the part "\r\nserial=8" goes and the following break stays.
    // Searching from at + 2 skips the break just found, and including it in the search keeps the
    // key from matching in the middle of a line.
    for (const char* key : {"serial=", "signed=", "expires="}) {
      const std::size_t at = text.find(std::string("\r\n") + key);
      if (at != std::string::npos) text.erase(at, text.find("\r\n", at + 2) - at);
    }
    return text;
  };
  EXPECT_EQ(withoutStamp(oldManifest), withoutStamp(bytes(L"orbil\\quick.ini")));
  // The pack holds the new manifest, and the signature is the key's over it
  // for the URL the quick check fetches.
  const std::wstring decoded = work_.Child(L"decoded.ini");
  // Uses the decompressor bound in SetUp. Comparing the decoded text with quick.ini shows that the
  // pack was rebuilt and does not still hold serial 7.
  ASSERT_HRESULT_SUCCEEDED(DecodeFile(path::Join(out, L"orbil\\quick.pack"), decoded, 0));
  EXPECT_EQ(bytes(L"orbil\\quick.ini"), testsupport::ReadFileBytes(decoded));
  std::vector<std::uint8_t> digest;
  ASSERT_HRESULT_SUCCEEDED(
      release_signature::DigestOf("/orbil/quick.pack", path::Join(out, L"orbil\\quick.pack"), &digest));
  const std::string signature = bytes(L"orbil\\quick.pack.sig");
  // The public key comes from the key file, so this check does not lean on anything resign
  // printed.
  EXPECT_HRESULT_SUCCEEDED(
      release_signature::Verify(PublicKey(), digest, std::vector<std::uint8_t>(signature.begin(), signature.end())));
  // An exact listing, so resign may not leave working files beside the release.
  EXPECT_EQ((std::vector<std::wstring>{L"quick.ini", L"quick.pack", L"quick.pack.sig"}),
            NamesIn(path::Join(out, L"orbil")));

  // What resign refuses leaves the release as it is.
  const std::wstring unsigned_ = Out(L"unsigned");
  ASSERT_EQ(0u, Pack(unsigned_, {}).exitCode);
  const std::wstring edited = Out(L"edited");
  ASSERT_EQ(0u, Pack(edited, {L"--sign", L"{key}", L"--serial", L"3"}).exitCode);
  // Changes quick.ini alone, so it no longer matches the manifest inside quick.pack. Resigning
  // would otherwise put a signature on content that was never packed.
  testsupport::WriteFileBytes(path::Join(edited, L"orbil\\quick.ini"),
                              testsupport::ReadFileBytes(path::Join(edited, L"orbil\\quick.ini")) + "\r\n[x]\r\n");
  struct Refusal {
    std::wstring out;
    std::wstring serial;
    std::string named;
  };
  // The release in out stands at serial 8 by now, so 7 is a step back. The unsigned release lacks
  // the file hashes, and the work folder itself is no release at all.
  const std::vector<Refusal> refusals = {
      {out, L"7", "--serial 7: is lower than the release's serial 8, which machines that took it would refuse"},
      {unsigned_, L"1", "[orbil.exe] has no sha256: the release was packed without --sign"},
      {edited, L"4", "quick.ini: is not what quick.pack holds"},
      {work_.path(), L"1", "holds no msg.ini, quick.ini or slow.ini"},
  };
  // Taken after the successful resign, so the comparison below shows that the refused serial 7 did
  // not replace the signature.
  const std::string signedOut = bytes(L"orbil\\quick.pack.sig");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.named);
    const ChildResult refused = releasetest::RunRelease({L"resign", r.out, L"--key", KeyPath(), L"--serial", r.serial});
    EXPECT_EQ(1u, refused.exitCode) << refused.out << refused.err;
    ASSERT_EQ(1u, refused.ErrLines().size()) << refused.err;
    EXPECT_TRUE(Contains(refused.ErrLines()[0], r.named)) << refused.ErrLines()[0];
  }
  EXPECT_EQ(signedOut, bytes(L"orbil\\quick.pack.sig"));
  EXPECT_EQ((std::vector<std::wstring>{L"quick.ini", L"quick.pack", L"quick.pack.sig"}),
            NamesIn(path::Join(edited, L"orbil")));
}

// explain judges a manifest's validity by this machine's clock, as the
// component would.
TEST_F(ReleaseRolloutTest, ExplainSaysWhetherASignedReleaseStillHolds) {
  struct Case {
    const char* main;
    std::string line;
  };
  // Lines that mention the current time are given only up to the bracket where it starts, as the
  // rest changes from day to day; the fixed parts behind it are checked after the loop.
  const std::vector<Case> cases = {
      {"signed=2020-01-01T00:00:00Z\r\nexpires=2020-01-15T00:00:00Z\r\n",
       "validity: signed 2020-01-01T00:00:00Z, expires 2020-01-15T00:00:00Z ("},
      {"signed=2020-01-01T00:00:00Z\r\n",
       "validity: signed 2020-01-01T00:00:00Z; no expiry, so it holds until a newer release replaces it"},
      {"signed=2090-01-01T00:00:00Z\r\nexpires=2090-01-15T00:00:00Z\r\n",
       "validity: this machine's clock ("},
      {"expires=next week\r\n",
       "validity: no signing time; expires=next week is no UTC time, so a component built for signed releases "
       "refuses it (0xA0070020)"},
  };
  std::vector<std::vector<std::wstring>> lines;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The manifests are written by hand and given to explain as plain .ini files, because pack
    // cannot sign with a date in the past or in 2090.
    const std::wstring manifest = work_.Child(L"m" + std::to_wstring(i) + L".ini");
    testsupport::WriteFileBytes(manifest, std::string("[main]\r\nmodule=core\r\nserial=3\r\n") + cases[i].main +
                                              "[core]\r\nbinfile=\r\n");
    lines.push_back({L"explain", manifest, L"--app-folder", work_.path()});
  }
  const std::vector<ChildResult> runs = testsupport::RunChildren(releasetest::Bin(L"orbil-release.exe"), lines);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].main);
    ASSERT_EQ(0u, runs[i].exitCode) << runs[i].err;
    bool found = false;
    for (const std::string& line : runs[i].OutLines()) found = found || line.find(cases[i].line) == 0;
    EXPECT_TRUE(found) << runs[i].out;
  }
  // The rest of the first case's line, after the varying age.
  EXPECT_TRUE(Contains(runs[0].out, " ago): past, so a component built for signed releases refuses it (0xA0070020)"))
      << runs[0].out;
  // With the clock more than a day behind the signing time, the signing time is used instead. From
  // 2090-01-01 to 2090-01-15 that leaves 14 days, whatever today's date is.
  EXPECT_TRUE(Contains(runs[2].out, "expires 2090-01-15T00:00:00Z (in 14 days): it holds by this machine's clock"))
      << runs[2].out;
  EXPECT_TRUE(Contains(runs[2].out, "is more than a day behind the signing time; the component judges the release at "
                                    "its signing time"))
      << runs[2].out;
  // The JSON carries the same lines.
  std::vector<std::wstring> json = lines[1];
  // lines[1] is the release without an expiry, whose text holds no current time and so can be
  // compared as it stands.
  json.push_back(L"--json");
  const ChildResult asJson = releasetest::RunRelease(json);
  ASSERT_EQ(0u, asJson.exitCode) << asJson.err;
  EXPECT_TRUE(Contains(asJson.out, R"("expiry":["validity: signed 2020-01-01T00:00:00Z; no expiry, so it holds )"))
      << asJson.out;
}

// A release at 10%, on machines inside, outside and without a machine
// number, explained and then run through the reference host and the DLL.
class ReleaseAtTenPercent : public ReleaseRolloutTest {
 protected:
  // Packs once for each test, after the base has laid out the source. The salt "ten" here must
  // match the one used in Machine and BucketText.
  void SetUp() override {
    ReleaseRolloutTest::SetUp();
    const ChildResult packed = Pack(Out(L"out"), {L"--rollout", L"10", L"--salt", L"ten"});
    ASSERT_EQ(0u, packed.exitCode) << packed.err;
  }
  // 10% of 10,000 buckets is 1,000, so inside asks for a machine number whose bucket for this salt
  // falls in the first 1,000, and false for one beyond them.
  static machine_number::Number Machine(bool inside) { return testsupport::MachineNumberWhere("ten", 1000, inside); }
  // The bucket as explain prints it. The JSON and the component's log carry the plain number, so
  // those checks use std::to_string on BucketOf instead.
  static std::string BucketText(const machine_number::Number& machine) {
    return testsupport::Utf8(rollout::FormatBucket(rollout::BucketOf(machine, "ten")));
  }

  // The stored machine number is read by the child processes too, so it does not belong to one
  // test alone. Held as a member, this lasts as long as the test does.
  testsupport::MachineNumberTurn turn_;
};

TEST_F(ReleaseAtTenPercent, ExplainShowsTheBucketAndWritesNothing) {
  const std::wstring app = work_.Child(L"app");
  releasetest::LayOutVersionOne(app);
  const manifesttest::SampleVersionsTurn versionsTurn;
  const auto explain = [&] {
    return releasetest::RunRelease({L"explain", path::Join(Out(L"out"), L"orbil\\quick.pack"), L"--app-folder", app});
  };
  // The number is stored before explain starts, since the child process reads it for itself.
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    const machine_number::Number machine = Machine(inside);
    testsupport::MachineNumberTurn::Store(machine);
    const ChildResult run = explain();
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    EXPECT_TRUE(HasLine(lines, std::string("    check rollout(10, \"ten\"): ") +
                                   (inside ? "true (value 1)" : "false (value 0)")))
        << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "      rollout: bucket " + BucketText(machine) + " of 10,000 for salt ten: " +
                                   (inside ? "inside the first 10%" : "outside the first 10%, so not yet")))
        << Joined(lines);
    // One comparison for both directions: the download must be offered inside and must be absent
    // outside.
    EXPECT_EQ(inside, Contains(run.out, "    => download program file 2.0.0.0 from ")) << run.out;
  }
  // The same facts in the JSON, with the condition that found them.
  const machine_number::Number machine = Machine(true);
  // The loop ended with the outside machine stored, so an inside one has to be put back for
  // "inside":true.
  testsupport::MachineNumberTurn::Store(machine);
  const ChildResult json = releasetest::RunRelease(
      {L"explain", path::Join(Out(L"out"), L"orbil\\quick.pack"), L"--app-folder", app, L"--json"});
  ASSERT_EQ(0u, json.exitCode) << json.err;
  EXPECT_TRUE(Contains(json.out, R"("rollouts":[{"salt":"ten","percent":"10","ring":null,"numbered":true,"bucket":)" +
                                     std::to_string(rollout::BucketOf(machine, "ten")) +
                                     R"(,"buckets":10000,"inside":true}])"))
      << json.out;
  // Without a number there is no bucket to compute; explain has to say so and count the machine as
  // outside.
  testsupport::MachineNumberTurn::Remove();
  const ChildResult none = explain();
  EXPECT_TRUE(Contains(none.out, "      rollout: this machine has no machine number (the component makes one at "
                                 "its first rollout check, where it may write HKLM), so it is outside the first 10% "
                                 "for now"))
      << none.out;
  machine_number::Number stored{};
  // Read has to fail here: explaining a release may not change the machine, although the component
  // itself would make a number at this point.
  EXPECT_FALSE(testsupport::MachineNumberTurn::Read(&stored)) << "explain made a machine number";
}

// The machine's bucket decides, unless an administrator's RolloutRing puts
// it early (0) or late (100).
TEST_F(ReleaseAtTenPercent, OnlyAMachineInsideOrInAnEarlyRingTakesIt) {
  const manifesttest::SampleVersionsTurn versionsTurn;
  struct Case {
    const char* name;
    bool inside;  // the machine's own bucket
    int ring;     // -1: no RolloutRing policy
    bool takes;
    std::string logged;
  };
  // In the two ring cases the policy contradicts the machine's own bucket, so the outcome can come
  // only from the policy. The expected buckets are worked out here and the number is stored later,
  // so Machine has to return the same number for the same argument.
  const std::vector<Case> cases = {
      {"inside", true, -1, true, "Rollout: bucket " + std::to_string(rollout::BucketOf(Machine(true), "ten")) +
                                     " of 10000 for salt ten, first 10%: inside"},
      {"outside", false, -1, false, "Rollout: bucket " + std::to_string(rollout::BucketOf(Machine(false), "ten")) +
                                        " of 10000 for salt ten, first 10%: outside"},
      {"outside, early ring", false, 0, true, "Rollout: RolloutRing 0, first 10%: inside"},
      {"inside, late ring", true, 100, false, "Rollout: RolloutRing 100, first 10%: outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::MachineNumberTurn::Store(Machine(c.inside));
    testsupport::MachinePolicyFixture policies;
    // Ring 0 is a real setting, the earliest one, so "no policy" is -1 and the test is for >= 0.
    if (c.ring >= 0) policies.Set(policy::kRolloutRing, static_cast<DWORD>(c.ring));
    testhttp::HttpTestServer server;
    // The host asks for update.orbil.com by name; in proxy mode the local server answers for it,
    // through the port given to the installation.
    server.EnableProxyMode();
    testsupport::HostInstallation installation(server.port());
    releasetest::LayOutVersionOne(installation.Folder());
    manifesttest::InstalledVersions registry;
    registry.Set(L"virus.lib", L"1.0.0.0");
    // A machine left out fetches the manifest and stops there; one that takes the release also
    // fetches the three file packs.
    std::vector<const wchar_t*> served = {L"orbil\\quick.pack"};
    if (c.takes) {
      served.insert(served.end(), {L"files\\signatures\\virus.lib.pack", L"files\\core\\orbil.exe.pack",
                                   L"files\\core\\orbilcore.dll.pack"});
    }
    for (const wchar_t* file : served) {
      // One list serves as disk path and URL: orbil\quick.pack is read from the output folder and
      // served as /orbil/quick.pack.
      std::wstring urlPath = std::wstring(L"/") + file;
      for (wchar_t& ch : urlPath) {
        if (ch == L'\\') ch = L'/';
      }
      server.Expect(testsupport::Utf8(urlPath),
                    testhttp::Response::Ok(testsupport::ReadFileBytes(path::Join(Out(L"out"), file))));
    }
    // Having nothing to update is a success too, so the exit code is 0 in all four cases.
    const ChildResult run = installation.RunHost({L"update", L"http://update.orbil.com/orbil/quick.pack"});
    EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
    const std::string offered = testsupport::ReadFileBytes(path::Join(Source(), L"orbilcore.dll"));
    // Compares the installed bytes with the offered ones. For a machine left out they must still
    // differ, so a file replaced despite the guard is noticed.
    EXPECT_EQ(c.takes, offered == testsupport::ReadFileBytes(installation.At(L"orbilcore.dll")));
    EXPECT_EQ(c.takes, testsupport::ReadFileBytes(path::Join(Source(), L"virus.lib")) ==
                           testsupport::ReadFileBytes(installation.At(L"Lib\\virus.lib")));
    if (!c.takes) {
      EXPECT_TRUE(Contains(run.out, "no update")) << run.out;
    }
    // The log shows which rule decided, the bucket or the ring, so a right outcome reached for the
    // wrong reason still fails.
    EXPECT_TRUE(Contains(installation.Log(), c.logged)) << installation.Log();
  }
}

}  // namespace
