// orbil-release's help, per command and for the condition language, its
// version and build settings, and bad usage: one line, exit code 2. The
// README's reference of the condition functions is what the component's
// tables say, so a function added to the table is documented too.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "release/condition_reference.h"
#include "tests/release/release_fixture.h"

namespace {

using testsupport::ChildResult;

// Lies in the unnamed namespace, so the unqualified calls below find it without clashing with the
// function of the same name in releasetest.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ReleaseHelp, EachCommandHasItsOwnAndTheConditionsTheirs) {
  const ChildResult all = releasetest::RunRelease({L"--help"});
  EXPECT_EQ(0u, all.exitCode);
  for (const char* synopsis : {"orbil-release pack SOURCE OUT", "orbil-release explain MANIFEST", "orbil-release verify URL|OUT",
                               "orbil-release keygen KEYFILE", "orbil-release version FILE...", "orbil-release --version"}) {
    EXPECT_TRUE(Contains(all.out, synopsis)) << synopsis << "\n" << all.out;
  }
  // Both spellings must lead to the same help. The elements are written out as vectors because a
  // range-for cannot deduce a type from nested braces alone.
  for (const std::vector<std::wstring>& line : {std::vector<std::wstring>{L"pack", L"--help"},
                                                std::vector<std::wstring>{L"help", L"pack"}}) {
    const ChildResult pack = releasetest::RunRelease(line);
    EXPECT_EQ(0u, pack.exitCode);
    // Position 0 means that the output begins with the usage line, not merely that it has it
    // somewhere.
    EXPECT_EQ(0u, pack.out.find("usage: orbil-release pack SOURCE OUT --base-url URL")) << pack.out;
    EXPECT_TRUE(Contains(pack.out, "--previous")) << pack.out;
    // The general help has this synopsis, so finding it here would mean that the help of another
    // command came along.
    EXPECT_FALSE(Contains(pack.out, "explain MANIFEST")) << pack.out;
  }
  const ChildResult conditions = releasetest::RunRelease({L"help", L"conditions"});
  EXPECT_EQ(0u, conditions.exitCode);
  // The expected text comes from the same function the README test uses, so this test needs no
  // edit when a function is added to the tables.
  EXPECT_TRUE(Contains(conditions.out, testsupport::Utf8(release::ConditionReference()))) << conditions.out;
}

// The README's reference is the tables' own, verbatim: a function or verb
// added to them (with its arguments and what it reads) fails this test
// until the README has its row (orbil-release help conditions prints it).
TEST(ReleaseHelp, TheReadmeCarriesTheConditionReferenceOfTheTables) {
  const std::string readme = testsupport::ReadFileBytes(releasetest::Fixture(L"README.md"));
  const std::string reference = testsupport::Utf8(release::ConditionReference());
  EXPECT_TRUE(Contains(readme, reference)) << "README.md lacks, verbatim:\n" << reference;
}

// The expectations come from the settings built into this test, so the tool and the test must be
// built with the same domains and release key.
TEST(ReleaseHelp, VersionNamesTheBuildSettingsThatDecide) {
  const ChildResult text = releasetest::RunRelease({L"--version"});
  EXPECT_EQ(0u, text.exitCode);
  EXPECT_EQ(0u, text.out.find("orbil-release " + testsupport::Utf8(settings::ComponentVersion()))) << text.out;
  for (const std::wstring& domain : settings::AcceptedDomains()) {
    EXPECT_TRUE(Contains(text.out, testsupport::Utf8(domain))) << text.out;
  }
  // Either build passes: without a public key the tool must say that releases are not signed, with
  // one that packs must be signed.
  EXPECT_TRUE(Contains(text.out, settings::ReleasePublicKey().empty() ? "release key: none: releases are not signed"
                                                                      : "every manifest pack must be signed with it"))
      << text.out;
  const ChildResult json = releasetest::RunRelease({L"--version", L"--json"});
  EXPECT_EQ(0u, json.exitCode);
  // A script reads this output, so it must be a single line. The assertion counts lines, and the
  // checks below look for parts of it.
  ASSERT_EQ(1u, json.OutLines().size());
  EXPECT_TRUE(Contains(json.out, "\"signedReleases\":" + std::string(settings::ReleasePublicKey().empty() ? "false" : "true")))
      << json.out;
  // The same limit as in the pack test, where a file of 400000001 bytes is refused.
  EXPECT_TRUE(Contains(json.out, "\"largestPackedFile\":400000000")) << json.out;
}

// Exit code 2 is for a command line that makes no sense; the pack tests expect 1 where the line is
// well formed but its input is refused.
TEST(ReleaseHelp, BadUsageIsOneLineAndExitCodeTwo) {
  struct Case {
    std::vector<std::wstring> line;
    std::string named;
  };
  // Usage is judged from the command line alone: the folders a and b and the file m.ini are never
  // laid out by this test, and the messages expected are about options and commands. The empty
  // first line runs the tool with no arguments.
  const std::vector<Case> cases = {
      {{}, "no command given"},
      {{L"publish"}, "unknown command publish"},
      {{L"pack", L"a", L"b", L"--base-url", L"https://update.orbil.com", L"--json"}, "pack: --json does not go with pack"},
      {{L"pack", L"a", L"b", L"--base-url", L"https://update.orbil.com", L"--allow-downgrade"},
       "pack: --allow-downgrade goes with --previous"},
      {{L"verify"}, "verify needs the URL of a manifest pack, or a folder that pack wrote"},
      {{L"verify", L"a", L"b"}, "verify: too many arguments: b"},
      {{L"explain", L"m.ini", L"--previous", L"x"}, "explain: --previous does not go with explain"},
      {{L"help", L"publish"}, "help: no command publish"},
      {{L"--version", L"pack"}, "--version takes no command"},
  };
  for (const Case& c : cases) {
    const ChildResult run = releasetest::RunRelease(c.line);
    EXPECT_EQ(2u, run.exitCode) << c.named;
    // Fatal, because the next line indexes the first error line and there may be none.
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_TRUE(Contains(run.ErrLines()[0], "orbil-release: " + c.named)) << run.err;
  }
}

}  // namespace
