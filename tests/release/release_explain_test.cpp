// orbil-release explain: the lines that say why, for fixture manifests and
// installations: the decisive condition with its value, the variant chosen,
// the versions compared, and what would be downloaded. The tests check
// those lines, not the whole output.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "product/registry_key_path.h"
#include "product/release_serials.h"
#include "engine/file_operations.h"
#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "tests/release/release_fixture.h"
#include "tests/support/machine_policy_fixture.h"

namespace {

using releasetest::HasLine;
using releasetest::Joined;
using testsupport::NamesIn;
using testsupport::ChildResult;
using testsupport::Utf8;

// The highest serial this machine accepted for a manifest name, removed
// again at the end.
class AcceptedSerial {
 public:
  // Writes the serial as a REG_DWORD value named after the manifest, under the key path the
  // product itself uses, creating the key where it is missing. The failure is recorded with EXPECT
  // because gtest's ASSERT macros return from the function and cannot be used in a constructor.
  AcceptedSerial(const std::wstring& name, DWORD serial) : name_(name) {
    handles::UniqueRegKey key;
    EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(release_serial::kSerialsKey).c_str(),
                                               0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr));
    ::RegSetValueExW(key.get(), name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&serial), sizeof(serial));
  }
  // Deletes this one value and leaves the key, which may hold the serials of other manifest names.
  // The key is opened, not created: where it is gone there is nothing to take back.
  ~AcceptedSerial() {
    handles::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(release_serial::kSerialsKey).c_str(), 0,
                        KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key.get(), name_.c_str());
    }
  }
  // A copy would delete the same value twice, and the first of the two to go would take the serial
  // away while the other still counts on it.
  AcceptedSerial(const AcceptedSerial&) = delete;
  AcceptedSerial& operator=(const AcceptedSerial&) = delete;

 private:
  // Kept for the destructor, which has to name the value it deletes.
  std::wstring name_;
};

class ReleaseExplainTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so work_ already exists when App() asks it for a path.
  void SetUp() override { releasetest::LayOutVersionOne(App()); }
  std::wstring App() const { return work_.Child(L"app"); }
  // The full path of an installed file in UTF-8, the form in which the tool's output lines are
  // compared.
  std::string AppText(const std::wstring& relative) const { return Utf8(path::Join(App(), relative)); }

  // Names the installation explicitly, so that the versions compared are those of the test's own
  // folder. Tests that need further options, such as --json or --key, call RunRelease themselves.
  ChildResult Explain(const std::wstring& manifest) {
    return releasetest::RunRelease({L"explain", manifest, L"--app-folder", App()});
  }

  manifesttest::SampleVersionsTurn turn_;  // declared first: held until the values are gone
  testsupport::TempFolder work_;
  // Versions recorded in the registry. A test sets one where the library file itself cannot tell
  // its version.
  manifesttest::InstalledVersions registry_;
};

// The path where everything is older than the release: the sample is packed, then explained
// against version one, and both program files and the library are taken.
TEST_F(ReleaseExplainTest, TheSampleReleaseForVersionOne) {
  const std::wstring source = work_.Child(L"release-2");
  const std::wstring out = work_.Child(L"out");
  releasetest::LayOutSampleRelease(source);
  // The base URL becomes the front of the download addresses the packed manifest names, which is
  // why the address expected below starts with it. ASSERT, because without the packed manifest
  // nothing after this line means anything.
  ASSERT_EQ(0u, releasetest::RunRelease({L"pack", source, out, L"--base-url", L"https://update.orbil.com"}).exitCode);

  // Taken before the run and compared at the end, to show that explaining a release adds nothing
  // to the installation and removes nothing from it.
  const std::vector<std::wstring> before = NamesIn(App());
  // The pack as the check fetches it, decoded by the component's decoder.
  const ChildResult run = Explain(path::Join(out, L"orbil\\quick.pack"));
  ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  // A check is shown as the expression in the manifest with its result, and the function inside it
  // follows on a line of its own, two columns deeper, with the versions it compared.
  EXPECT_TRUE(HasLine(lines, "    check fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\"): true (value 1)")) << all;
  EXPECT_TRUE(HasLine(lines, "      fbv: installed 1.2.3.4 < 3.1.4.1: true (version resource of " +
                                 AppText(L"orbil.exe") + ")"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    installed 1.2.3.4 (version resource of " + AppText(L"orbilcore.dll") +
                                 ") < offered 2.0.0.0: older, so it is taken"))
      << all;
  // The library carries its version in its own header, not in a version resource, and the line has
  // to name that source.
  EXPECT_TRUE(HasLine(lines, "    installed 1.0.0.0 (library header of " + AppText(L"Lib\\virus.lib") +
                                 ") < offered 2.0.0.5: older, so it is taken"))
      << all;
  // Searched for as part of the output, not as a whole line: the text ends before the checksum,
  // which the test does not fix for a freshly packed file.
  EXPECT_NE(std::string::npos, all.find("    => download full library 2.0.0.5 from "
                                        "https://update.orbil.com/files/signatures/virus.lib.pack (192 bytes, crc "))
      << all;
  // Two program-stage files are orbil.exe and orbilcore.dll, the one library is virus.lib. The
  // search stops at the bracket, so the byte total is left open.
  EXPECT_NE(std::string::npos, all.find("summary: 1 library file and 2 program-stage files would be downloaded ("))
      << all;
  EXPECT_EQ(before, NamesIn(App())) << "explain wrote into the installation";
}

TEST_F(ReleaseExplainTest, AnInstallationAlreadyCurrentTakesNothing) {
  releasetest::Copy(manifesttest::VersionFixture(L"ver_exe_3_1_4_1.exe"), path::Join(App(), L"orbil.exe"));
  releasetest::Copy(manifesttest::VersionFixture(L"ver_2_0_0_0.dll"), path::Join(App(), L"orbilcore.dll"));
  ::DeleteFileW(path::Join(App(), L"Lib\\virus.lib").c_str());
  ::RemoveDirectoryW(path::Join(App(), L"Lib").c_str());
  registry_.Set(L"virus.lib", L"2.0.0.5");  // as the library stage records it with 3rd=1
  const std::wstring source = work_.Child(L"release-2");
  const std::wstring out = work_.Child(L"out");
  releasetest::LayOutSampleRelease(source);
  ASSERT_EQ(0u, releasetest::RunRelease({L"pack", source, out, L"--base-url", L"https://update.orbil.com"}).exitCode);

  // The plain manifest this time, where the test before reads the packed one: explain takes both
  // forms.
  const ChildResult run = Explain(path::Join(out, L"orbil\\quick.ini"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "    check fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\"): false (value 0)")) << all;
  EXPECT_TRUE(HasLine(lines, "    => skipped: its check is false")) << all;
  // The line names both sources: the registry value that gave the version, and the library path
  // that had no valid header. A missing file counts as one without a valid header.
  EXPECT_TRUE(HasLine(lines, "    installed 2.0.0.5 (registry value virus.lib, " + AppText(L"Lib\\virus.lib") +
                                 " has no valid header) < offered 2.0.0.5: the same version, so it is skipped"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    => skipped: the installed file is current")) << all;
  EXPECT_NE(std::string::npos, all.find("summary: 0 library files and 0 program-stage files")) << all;
  // The test removed this folder before the run, so finding it here would mean that explain had
  // made it.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path::Join(App(), L"Lib").c_str()))
      << "explain created the library folder";
}

// Sections with several variants, each with a numbered check. One section has no variant whose
// check is true, the other has its second; the numbers start at 0, so that one is variant 1.
TEST_F(ReleaseExplainTest, VariantsShowEachConditionAndTheChoice) {
  const ChildResult run = Explain(releasetest::Fixture(L"explain\\variants.ini"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "    check0 flv(\"%apppath%\\Lib\\virus.lib\", \"==\", \"1.9.0.0\"): false (value 0)"))
      << all;
  EXPECT_TRUE(HasLine(lines, "      flv: installed 1.0.0.0 == 1.9.0.0: false (library header of " +
                                 AppText(L"Lib\\virus.lib") + ")"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    no variant applies (branch=1)")) << all;
  EXPECT_TRUE(HasLine(lines, "    check0 fbv(\"%apppath%\\orbil.exe\", \">=\", \"3.0.0.0\"): false (value 0)")) << all;
  EXPECT_TRUE(HasLine(lines, "    check1 fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.0.0.0\"): true (value 1)")) << all;
  EXPECT_TRUE(HasLine(lines, "    variant 1 chosen (branch=2)")) << all;
  // This manifest is a fixture with fixed sizes and checksums, so the whole line can be compared,
  // up to the path the file would be written to.
  EXPECT_TRUE(HasLine(lines, "    => download program file 3.1.4.1 from http://files.orbil.com/files/core/orbil.exe.pack "
                             "(100054 bytes, crc 734f09b2) into " +
                                 AppText(L"orbil.exe")))
      << all;
  EXPECT_TRUE(HasLine(lines, "    => download full library 2.0.0.5 from http://files.orbil.com/files/core/virus.lib.pack "
                             "(192 bytes, crc ed21e4b9) into " +
                                 AppText(L"Lib\\virus.lib")))
      << all;
}

// A manifest with a broken check, a check that holds an action, and a module whose section is
// missing. The tool still ends with 0: it could explain the manifest, even though an update run
// would take nothing from it.
TEST_F(ReleaseExplainTest, AMissingModuleEndsTheWalkAndNoActionRuns) {
  const ChildResult run = Explain(releasetest::Fixture(L"explain\\stops.ini"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  // A check that does not parse is treated as false and does not end the walk; the next check is
  // still shown.
  EXPECT_TRUE(HasLine(lines, "    check (1: error \"')' expected.\", which counts as false")) << all;
  // The action counts as 0, and 0 || 1 is 1, so the check is true without the action having run.
  // The line after it says that the action was left out.
  EXPECT_TRUE(HasLine(lines, "    check act(\"run\", \"%apppath%\\helper.exe\", \"/now\") || 1: true (value 1)")) << all;
  EXPECT_TRUE(HasLine(lines, "      act(\"run\", \"%apppath%\\helper.exe\", \"/now\") would run here during the walk; "
                             "not run, counted as 0"))
      << all;
  // The missing section is what ends the walk, unlike the check that did not parse above.
  EXPECT_TRUE(HasLine(lines, "module ghost: no such section, the module fails")) << all;
  EXPECT_TRUE(HasLine(lines, "the walk stops at module ghost: a section it names is missing, so later modules and the "
                             "hotfix section are not read"))
      << all;
  // A run takes nothing from it, and explain counts what the run takes.
  EXPECT_TRUE(HasLine(lines, "an update run takes no file of a manifest that stops short: none of the files above "
                             "is downloaded"))
      << all;
  // The summary is 0 even though files were shown before the walk stopped, because the count
  // follows what a run would download.
  EXPECT_TRUE(all.find("summary: 0 library files and 0 program-stage files would be downloaded (0 bytes)") !=
              std::string::npos)
      << all;
  // The module after the missing one must leave no trace in the output, neither its name nor its
  // file.
  EXPECT_EQ(std::string::npos, all.find("module late")) << all;
  EXPECT_EQ(std::string::npos, all.find("late.exe")) << all;
}

// A true check is not enough for a hotfix to be taken: its version must also be newer than the
// installed one. The first hotfix fails on that, and the ones after it are not looked at.
TEST_F(ReleaseExplainTest, HotfixesEndAtTheFirstNotTaken) {
  releasetest::Copy(manifesttest::VersionFixture(L"ver_2_0_0_0.dll"), path::Join(App(), L"orbilcore.dll"));
  const ChildResult run = Explain(releasetest::Fixture(L"explain\\hotfix.ini"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "  hotfix fix0.dll")) << all;
  EXPECT_TRUE(HasLine(lines, "    check0 1: true (value 1)")) << all;
  EXPECT_TRUE(HasLine(lines, "    installed 2.0.0.0 (version resource of " + AppText(L"orbilcore.dll") +
                                 ") < offered 2.0.0.0: the same version, so it is skipped"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    => not taken, and the hotfix list ends here")) << all;
  // Its absence shows that the list really ended and was not merely reported as ended.
  EXPECT_EQ(std::string::npos, all.find("fix2.dll")) << all;
}

// Two refusals for different reasons: a module name that would lead out of its folder, and a path
// on a network share. Neither makes explain itself fail; they appear in the output and in a count
// of their own.
TEST_F(ReleaseExplainTest, NamesAndPathsTheComponentRefusesAreShownRefused) {
  const ChildResult run = Explain(releasetest::Fixture(L"explain\\refused.ini"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "    => refused, module \"..\\up\": the name has a path separator: an update run reports "
                             "it as a failed file"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    => refused, path \"\\\\fileserver\\share\\orbil\": a UNC path (a network share) is "
                             "refused: an update run reports it as a failed file"))
      << all;
  // Refused files are counted apart from the downloads, so the summary has 0 files and 0 bytes
  // next to its 2 refused.
  EXPECT_NE(std::string::npos, all.find("0 program-stage files would be downloaded (0 bytes), 2 refused")) << all;
}

// An installed file newer than the one offered is said to be so, not
// current; a program file in use now waits for the restart, and a library
// in use keeps its old version.
TEST_F(ReleaseExplainTest, NewerInstalledFilesAndFilesInUseAreNamed) {
  releasetest::Copy(manifesttest::VersionFixture(L"ver_exe_3_1_4_1.exe"), path::Join(App(), L"orbilcore.dll"));
  const std::wstring source = work_.Child(L"release-2");
  const std::wstring out = work_.Child(L"out");
  releasetest::LayOutSampleRelease(source);
  ASSERT_EQ(0u, releasetest::RunRelease({L"pack", source, out, L"--base-url", L"https://update.orbil.com"}).exitCode);
  // As a running product holds them: open without letting them be moved.
  handles::UniqueFile program(::CreateFileW(path::Join(App(), L"orbil.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Shared for reading, so explain can still read the library's version, but not for writing or
  // deletion, so the file cannot be replaced or renamed. Both handles are locals: they stay open
  // through the two runs below and close before the fixture removes the folder.
  handles::UniqueFile library(::CreateFileW(path::Join(App(), L"Lib\\virus.lib").c_str(), GENERIC_READ,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // If either file were not held open, the lines about files in use would have no reason to
  // appear.
  ASSERT_TRUE(program.valid() && library.valid());

  const ChildResult run = Explain(path::Join(out, L"orbil\\quick.pack"));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "    installed 3.1.4.1 (version resource of " + AppText(L"orbilcore.dll") +
                                 ") < offered 2.0.0.0: newer than offered, so it is skipped"))
      << all;
  EXPECT_TRUE(HasLine(lines, "    => skipped: the installed file is newer than offered")) << all;
  EXPECT_TRUE(HasLine(lines, "      in use now: the program files of this run are replaced at the next restart")) << all;
  EXPECT_TRUE(HasLine(lines, "      in use now: it cannot be replaced while it is, and the old version stays")) << all;
  // The sum of the two files still taken: 100054 bytes for orbil.exe and 192 for virus.lib, 100246
  // together, the number the JSON form gives below.
  EXPECT_TRUE(HasLine(lines, "summary: 1 library file and 1 program-stage file would be downloaded (" +
                                 std::to_string(100054 + 192) + " bytes); nothing was downloaded, written or started"))
      << all;
  // Only the program file is named: the library in use does not put anything off to the restart.
  EXPECT_TRUE(HasLine(lines, "the program files would be replaced only at the next restart: orbil.exe in use now"))
      << all;

  // The same question asked again with --json while the files are still held, so both forms
  // describe the same state. The answer has to be a single line.
  const ChildResult json = releasetest::RunRelease(
      {L"explain", path::Join(out, L"orbil\\quick.pack"), L"--app-folder", App(), L"--json"});
  ASSERT_EQ(0u, json.exitCode) << json.err;
  ASSERT_EQ(1u, json.OutLines().size()) << json.out;
  const std::string document = json.OutLines()[0];
  EXPECT_NE(std::string::npos, document.find(R"("decision":"newer than offered")")) << document;
  EXPECT_NE(std::string::npos, document.find(R"("standing":"newer")")) << document;
  EXPECT_NE(std::string::npos, document.find(R"("inUse":true)")) << document;
  // "inUse" in the summary lists orbil.exe and not the library, in step with the text form, and
  // that file is why "atNextRestart" is true.
  EXPECT_NE(std::string::npos, document.find(R"("summary":{"libraryFiles":1,"programFiles":1,"bytes":100246,)"
                                             R"("atNextRestart":true,"inUse":["orbil.exe"]})"))
      << document;
}

// A release whose serial is lower than the one this machine accepted is
// refused by a build that checks signatures (here: with --key), before any
// file: explain says so and walks nothing.
TEST_F(ReleaseExplainTest, AReleaseOlderThanTheOneAcceptedIsRefused) {
  // The release is signed with a key made here and given serial 1, while the machine is made to
  // have accepted 2. The manifest is then explained twice, with the public key and without it, and
  // the serial weighs differently in the two runs.
  const std::wstring source = work_.Child(L"release-2");
  const std::wstring out = work_.Child(L"out");
  const std::wstring key = work_.Child(L"release.key");
  releasetest::LayOutSampleRelease(source);
  // The key file has to exist before pack is asked to sign with it.
  ASSERT_EQ(0u, releasetest::RunRelease({L"keygen", key}).exitCode);
  ASSERT_EQ(0u, releasetest::RunRelease({L"pack", source, out, L"--base-url", L"https://update.orbil.com", L"--sign",
                                         key, L"--serial", L"1"})
                    .exitCode);
  const std::string keyText = testsupport::ReadFileBytes(key);
  // Moves past the seven characters of "public=" to where the value starts. The 128 characters
  // from there are the key, widened one by one for the command line.
  const std::size_t at = keyText.find("public=") + 7;
  const std::wstring publicKey(keyText.begin() + at, keyText.begin() + at + 128);
  // A manifest name of this test's own: the serials are kept per name,
  // machine-wide, and other test programs use quick.ini.
  ASSERT_TRUE(::CopyFileW(path::Join(out, L"orbil\\quick.pack").c_str(), work_.Child(L"e21serial.pack").c_str(), FALSE));
  // The packed copy is for the run with the key, the plain one for the run without. Both have to
  // bear the test's own name, since the serial is looked up by it; for the packed file too the
  // name used is the one ending in .ini.
  ASSERT_TRUE(::CopyFileW(path::Join(out, L"orbil\\quick.ini").c_str(), work_.Child(L"e21serial.ini").c_str(), FALSE));
  // A named object, so the value stays in the registry through both runs; a temporary would be
  // gone at the end of this line.
  const AcceptedSerial accepted(L"e21serial.ini", 2);

  ChildResult run =
      releasetest::RunRelease({L"explain", work_.Child(L"e21serial.pack"), L"--app-folder", App(), L"--key", publicKey});
  // A refusal is an answer and not a failure of the command, so the exit code is 0.
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(HasLine(run.OutLines(), "refused: serial 1 is lower than the 2 this machine accepted for e21serial.ini; a "
                                      "component built for signed releases takes nothing of it"))
      << run.out;
  // No module line: the refusal comes before the walk, not after it.
  EXPECT_EQ(std::string::npos, run.out.find("module core")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("summary: 0 library files and 0 program-stage files")) << run.out;

  // Without a key to check with, the walk is made and the refusal noted.
  run = releasetest::RunRelease({L"explain", work_.Child(L"e21serial.ini"), L"--app-folder", App()});
  EXPECT_TRUE(HasLine(run.OutLines(), "note: serial 1 is lower than the 2 this machine accepted for e21serial.ini: a "
                                      "component built for signed releases refuses this release"))
      << run.out;
  // The counterpart of the check above: here the module is walked, and the lower serial is only a
  // note.
  EXPECT_NE(std::string::npos, run.out.find("module core")) << run.out;
}

// The actions of the files taken are listed, not run; one the component
// would do nothing with says why, as pack would refuse it.
TEST_F(ReleaseExplainTest, AnActionThatDoesNothingSaysWhy) {
  const std::wstring manifest = work_.Child(L"actions.ini");
  testsupport::WriteFileBytes(manifest,
                              "[main]\r\nmodule=core\r\n[core]\r\nbinfile=orbil.exe\r\n[orbil.exe]\r\n"
                              "url=https://update.orbil.com/files/core/orbil.exe.pack\r\nver=3.1.4.1\r\n"
                              "action=act(\"run\", \"%apppath%\\orbil.exe\", \"/updated\")\r\n");
  const ChildResult run = Explain(manifest);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  EXPECT_TRUE(HasLine(lines, "  orbil.exe: act(\"run\", \"%apppath%\\orbil.exe\", \"/updated\")")) << Joined(lines);
  // The message gives the column in the action and the verbs that act knows, so whoever wrote the
  // manifest can see that "run" is not one of them.
  EXPECT_TRUE(HasLine(lines, "    at column 1: act has no verb \"run\" (exec, execs, regdll): the action would do "
                             "nothing"))
      << Joined(lines);
}

// The machine's policies count for what a run would do: explain says which
// are set and what each changes, after the installation it explains.
TEST_F(ReleaseExplainTest, ThePoliciesInForceFollowTheInstallation) {
  // Starts the test with no policy set, as the first comparison below expects.
  testsupport::MachinePolicyFixture policies;
  // Runs explain afresh on each call, so it sees the policies set since the last one, and returns
  // the lines between the "installation" line and the first "module" line. The manifest serves
  // only to have something to explain. rfind with position 0 tests whether a line starts with the
  // text.
  const auto policyLines = [this] {
    const ChildResult run = Explain(releasetest::Fixture(L"explain\\hotfix.ini"));
    EXPECT_EQ(0u, run.exitCode) << run.err;
    std::vector<std::string> lines = run.OutLines();
    const auto installation = std::find_if(lines.begin(), lines.end(),
                                           [](const std::string& line) { return line.rfind("installation ", 0) == 0; });
    std::vector<std::string> following;
    // Without this the loop would start one past the end. ADD_FAILURE is used because an ASSERT
    // cannot leave a lambda that returns a value; the empty result then fails the caller's
    // comparison as well.
    if (installation == lines.end()) {
      ADD_FAILURE() << Joined(lines);
      return following;
    }
    for (auto line = installation + 1; line != lines.end() && line->rfind("module ", 0) != 0; ++line) {
      following.push_back(*line);
    }
    return following;
  };
  EXPECT_EQ((std::vector<std::string>{"policies in force on this machine: none"}), policyLines());

  // Two valid values and one that cannot be read: in "19-77" the second hour is beyond 23.
  policies.Set(policy::kScheduledUpdates, 0);
  policies.Set(policy::kRolloutRing, 100);
  policies.Set(policy::kProgramReplaceHours, L"19-77");
  // Compares the complete list, so the order of the policies counts and an extra line would fail
  // the test. The bad value is shown and called ignored; it does not stop the command.
  EXPECT_EQ((std::vector<std::string>{
                "policies in force on this machine:",
                "  ScheduledUpdates = 0: no scheduled quick or slow check runs; checks the host forces, the message "
                "check, the virus library and host-driven runs go on",
                "  RolloutRing = 100: this machine counts as inside a rollout only once it reaches 100% (the late "
                "ring)",
                "  ProgramReplaceHours = \"19-77\": ignored: not two hours from 0 to 23 joined by \"-\", such as "
                "19-7"}),
            policyLines());
}

// One misuse of the command: the arguments, the exit code expected, and the text its single error
// line has to contain.
struct BadExplain {
  std::vector<std::wstring> line;
  DWORD exitCode;
  std::string named;
};

// The version command on two files that exist and one that does not. The missing one turns the
// exit code to 1 but does not keep the others from being reported.
TEST_F(ReleaseExplainTest, VersionTellsWhereEachVersionWasRead) {
  const ChildResult result = releasetest::RunRelease(
      {L"version", path::Join(App(), L"orbil.exe"), path::Join(App(), L"Lib\\virus.lib"), path::Join(App(), L"gone.dll")});
  // Checked before the exit code, because the code expected here is 1 and must come from a run
  // that ended by itself.
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(1u, result.exitCode) << "a missing file fails the command";
  const std::vector<std::string> lines = result.OutLines();
  EXPECT_TRUE(HasLine(lines, AppText(L"orbil.exe") + ": 1.2.3.4 (version resource)")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, AppText(L"Lib\\virus.lib") + ": 1.0.0.0 (library header)")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, AppText(L"gone.dll") + ": no such file (the component reads it as 0.0.0.0)"))
      << Joined(lines);
  const ChildResult json = releasetest::RunRelease(
      {L"version", path::Join(App(), L"Lib\\virus.lib"), path::Join(App(), L"gone.dll"), L"--json"});
  EXPECT_EQ(1u, json.exitCode);
  EXPECT_NE(std::string::npos, json.out.find(R"("exists":true,"version":"1.0.0.0","readFrom":"library header"})"))
      << json.out;
  EXPECT_NE(std::string::npos, json.out.find(R"("exists":false,"version":"0.0.0.0","readFrom":null})")) << json.out;
}

TEST_F(ReleaseExplainTest, BadInputIsOneLine) {
  // A well-formed file in the manifest's syntax that lacks the [main] section, so it is refused
  // for that and not for being unreadable.
  const std::wstring notManifest = work_.Child(L"notes.ini");
  testsupport::WriteFileBytes(notManifest, "[notes]\r\na=1\r\n");
  // Exit code 1 stands for input that cannot be used, 2 for a command line that is wrong. The last
  // case shows which comes first: the file named is no manifest either, yet the unknown option is
  // what gets reported.
  const std::vector<BadExplain> cases = {
      {{L"explain", work_.Child(L"missing.ini")}, 1, "missing.ini: no such file"},
      {{L"explain", notManifest}, 1, "notes.ini: not a manifest: it has no [main] section"},
      {{L"explain", releasetest::Fixture(L"explain\\hotfix.ini"), L"--app-folder", work_.Child(L"nowhere")}, 1,
       "nowhere: no such folder"},
      {{L"explain"}, 2, "explain needs a manifest"},
      {{L"explain", notManifest, L"--verbose"}, 2, "unknown option --verbose"},
  };
  for (const BadExplain& c : cases) {
    // Called directly, since Explain would add --app-folder to the arguments and the cases have to
    // control the whole command line.
    const ChildResult run = releasetest::RunRelease(c.line);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.named;
    // Exactly one line on the error output. ASSERT, because the next line reads the first element.
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_NE(std::string::npos, run.ErrLines()[0].find(c.named)) << run.ErrLines()[0];
  }
}

}  // namespace

namespace {

// A portable installation whose set waits for the restart, and one whose
// last restart did not replace it whole: explain says so, from the records
// in the installation's work folder and the system's list.
TEST_F(ReleaseExplainTest, APendingAndAFailedRestartAreShown) {
  // Makes the installation portable, so its work folder lies inside it, under AppData\Update,
  // where the test can lay out the records.
  testsupport::WriteFileBytes(path::Join(App(), L"zpd.ini"), "[protable]\r\nappdata=1\r\n");
  const std::wstring work = path::Join(App(), L"AppData\\Update");
  const std::wstring waiting = path::Join(work, L"ORBIL\\update\\core\\orbilcore.dll");
  folders::CreateFolderTree(path::Join(work, L"ORBIL\\update\\core"));
  releasetest::Copy(manifesttest::VersionFixture(L"ver_2_0_0_0.dll"), waiting);
  const std::wstring backupRoot = path::Join(work, L"update");
  folders::CreateFolderTree(backupRoot);
  testsupport::ScopedWorkFolder asTheComponent(work);
  // Writes the record alone. Nothing is entered in the system's list yet, which is the state the
  // first run has to describe.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            engine::RecordRestart(backupRoot, {engine::WaitingFile{path::Join(App(), L"orbilcore.dll"), waiting,
                                                                    path::Join(backupRoot, L"core\\orbilcore.dll")}}));
  // Has the [main] section a manifest needs but names no module, so the lines about the restart do
  // not depend on any file of a release.
  const std::wstring manifest = work_.Child(L"empty.ini");
  testsupport::WriteFileBytes(manifest, "[main]\r\nmodule=\r\n");
  const std::string record = Utf8(path::Join(backupRoot, L"programset.restart"));

  ChildResult run = Explain(manifest);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  // Record present, entry in the system's list absent: explain does not claim that the file was
  // replaced, it says that the component will compare the files at its next start.
  EXPECT_TRUE(HasLine(run.OutLines(), "restart: 1 program file recorded in " + record +
                                          " no longer waits in the system's list; the component compares the "
                                          "installed files with the record at its next start: " +
                                          AppText(L"orbilcore.dll")))
      << run.out;

  // Now the system's list has the entry as well, so the same record is described as waiting. This
  // is a real entry on the machine running the test, and it has to be cancelled again below.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            engine::FileOps().ReplaceAtRestart(waiting, path::Join(App(), L"orbilcore.dll")));
  engine::restart_record::Report report{
      0xA0070022u, path::Join(App(), L"orbil.exe"), {L"RestartCheck: one", L"RestartCheck: two"}};
  // The report lies beside the record under a name of its own, so a waiting set and a failed
  // restart can both be present, and the next run shows both.
  testsupport::WriteFileBytes(path::Join(backupRoot, L"programset.restart.failed"),
                              testsupport::Utf8(engine::restart_record::EncodeReport(report)));
  run = Explain(manifest);
  // Cancelled right after the run and before its result is checked: an ASSERT that failed first
  // would leave the test, and the system would still have the replacement to do at its next
  // restart.
  ASSERT_EQ(0u, engine::FileOps().CancelAtRestart({waiting}));
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.OutLines();
  // The same record as in the first run, worded differently only because the system's list now
  // holds the entry.
  EXPECT_TRUE(HasLine(lines, "restart: 1 program file waits for the next restart (" + record + "): " +
                                 AppText(L"orbilcore.dll")))
      << run.out;
  EXPECT_TRUE(HasLine(lines, "restart: the last restart did not replace the whole program set (0xA0070022: it was "
                             "brought back to one version); the next run tells the host. What the component found "
                             "and did:"))
      << run.out;
  // The lines stored in the report are repeated as they were written, indented under the restart
  // line.
  EXPECT_TRUE(HasLine(lines, "  RestartCheck: one")) << run.out;
  EXPECT_TRUE(HasLine(lines, "  RestartCheck: two")) << run.out;
}

}  // namespace
