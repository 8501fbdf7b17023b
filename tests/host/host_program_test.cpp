// orbil-host as its users run it: a program in an installation of its own,
// its output read back, its exit code checked; downloads go through the
// proxy settings file to the tests' HTTP server.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/digests/md5.h"
#include "foundation/files/path_string.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/host_installation.h"
#include "tests/support/machine_number_turn.h"
#include "tests/support/machine_policy_fixture.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ChildResult;

// Each test starts orbil-host as a child process and judges it by its exit code, its two output
// streams and the files it leaves. The exit codes expected are 0 for success, 1 for a run that
// failed and 2 for bad usage. Tests that download first queue the server's answers with Expect,
// then run the host, then look at the output or at the requests the server counted. Two tests also
// set state of the machine itself, the stored machine number and the policies, through an object
// that they keep alive around their runs.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// zlib's compress2 output for "Orbil sample payload\r\n", as a server sends a pack.
std::string SamplePack() {
  static const unsigned char bytes[] = {0x78, 0xda, 0xf3, 0x2f, 0x4a, 0xca, 0xcc, 0x51, 0x28, 0x4e, 0xcc, 0x2d,
                                        0xc8, 0x49, 0x55, 0x28, 0x48, 0xac, 0xcc, 0xc9, 0x4f, 0x4c, 0xe1, 0xe5,
                                        0x02, 0x00, 0x5e, 0x5f, 0x07, 0xbc};
  // The length is passed because the data holds a zero byte, at which a string built from the
  // pointer alone would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// GoogleTest builds a new fixture for each test, so queued answers, counted requests and installed
// files do not carry over from one test to the next.
class HostProgramTest : public ::testing::Test {
 protected:
  HostProgramTest() : installation_(server_.port()) { server_.EnableProxyMode(); }

  // Members are built in the order of declaration, and installation_ needs the port of server_, so
  // server_ must stay first. Destruction runs the other way, so the server outlives the
  // installation that points to it.
  testhttp::HttpTestServer server_;
  testsupport::HostInstallation installation_;
};

struct UsageCase {
  std::vector<std::wstring> line;
  // Without the "orbil-host: " in front, which the test adds before it compares.
  std::string named;
};

// Bad usage: exit code 2 and one line on standard error naming the problem;
// nothing on standard output.
TEST_F(HostProgramTest, BadUsageIsOneLineAndExitCodeTwo) {
  const std::vector<UsageCase> cases = {
      {{}, "no command given"},
      {{L"upgrade"}, "unknown command upgrade"},
      {{L"update", L"--force", L"http://update.orbil.com/orbil/quick.pack"}, "unknown option --force"},
      {{L"download", L"http://files.orbil.com/x"}, "download needs a URL and a local path"},
      {{L"check", L"weekly"}, "check weekly"},
  };
  for (const UsageCase& c : cases) {
    const ChildResult run = installation_.RunHost(c.line);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(2u, run.exitCode) << c.named;
    // This must stop the test on failure, because the next check reads the first line.
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_TRUE(Contains(run.ErrLines()[0], "orbil-host: " + c.named)) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_F(HostProgramTest, WithoutTheComponentBesideItTheHostSaysSo) {
  testsupport::TempFolder alone;
  const std::wstring program = alone.Child(L"orbil-host.exe");
  // The program alone is copied, so its new folder lacks orbilupd.dll. The command eval 1 is
  // itself correct, which is why the exit code is 1 and not the 2 of bad usage.
  ASSERT_TRUE(::CopyFileW(installation_.HostProgram().c_str(), program.c_str(), FALSE));
  const ChildResult run = testsupport::RunChild(program, {L"eval", L"1"}, alone.path());
  EXPECT_EQ(1u, run.exitCode);
  ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
  EXPECT_TRUE(Contains(run.err, "orbilupd.dll must lie beside orbil-host.exe")) << run.err;
}

// The value, or the error with its column: an expression that does not
// evaluate is bad usage, not false.
TEST_F(HostProgramTest, EvalPrintsTheValueOrTheErrorAndItsColumn) {
  struct Case {
    std::wstring expression;
    DWORD exitCode;
    std::string line;  // on standard output for 0, on standard error otherwise
  };
  // The first row fixes that || and && are taken from left to right with equal rank: (1 || 0) && 0
  // is 0, whereas the C++ order, 1 || (0 && 0), would give 1. Columns count from 1: garbage((( has
  // 10 characters, so its missing end is at column 11, and the division by zero is reported at the
  // slash, column 3.
  const std::vector<Case> cases = {
      {L"1 || 0 && 0", 0, "1 || 0 && 0 => false (0)"},
      {L"2 * 3 + 1", 0, "2 * 3 + 1 => true (7)"},
      {L"fbv(\"%apppath%\\orbilupd.dll\", \">=\", \"1.0.0.0\")", 0, "=> true (1)"},
      {L"garbage(((", 2, "orbil-host: eval garbage(((: column 11: Unexpected end of expression."},
      {L"(1", 2, "orbil-host: eval (1: column 3: ')' expected."},
      {L"1 / (2 - 2)", 2, "orbil-host: eval 1 / (2 - 2): column 3: Divide by zero"},
  };
  for (const Case& c : cases) {
    const ChildResult run = installation_.RunHost({L"eval", c.expression});
    EXPECT_EQ(c.exitCode, run.exitCode) << c.line;
    // A value is looked for as a part of the output, so the fbv row can give just the end of its
    // line. An error must match its line exactly, column included.
    if (c.exitCode == 0) {
      EXPECT_TRUE(Contains(run.out, c.line)) << run.out;
    } else {
      ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
      EXPECT_EQ(c.line, run.ErrLines()[0]);
      EXPECT_TRUE(run.out.empty()) << run.out;
    }
  }
}

// eval names this machine's bucket for each rollout call, as the component
// reckons it from the stored machine number.
TEST_F(HostProgramTest, EvalShowsTheRolloutBucket) {
  // Declared ahead of the loop so that it lives until both numbers have been stored and read by
  // the host.
  const testsupport::MachineNumberTurn turn;
  for (const bool in : {true, false}) {
    // The first 10% of 10,000 buckets are 1,000 buckets, so this asks for one machine number
    // inside rollout(10, "r42") and then one outside it.
    const machine_number::Number machine = testsupport::MachineNumberWhere("r42", 1000, in);
    testsupport::MachineNumberTurn::Store(machine);
    // The expected bucket is reckoned from the number just stored, so the host must read that same
    // number to print it.
    const std::string bucket = testsupport::Utf8(rollout::FormatBucket(rollout::BucketOf(machine, "r42")));
    const ChildResult run = installation_.RunHost({L"eval", L"rollout(10, \"r42\") && rollout(150, \"r42\")"});
    // The exit code tells whether the expression could be evaluated, not its value: rollout(150,
    // "r42") gives 0, so the whole is false, and the run still succeeds.
    EXPECT_EQ(0u, run.exitCode) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    // One line for the value and one for each rollout call. The second call gets its line even
    // when the first one has already given 0.
    ASSERT_EQ(3u, lines.size()) << run.out;
    EXPECT_EQ("rollout(10, \"r42\"): bucket " + bucket + " of 10,000 for salt r42: " +
                  (in ? "inside the first 10%" : "outside the first 10%, so not yet"),
              lines[1]);
    EXPECT_EQ("rollout(150, \"r42\"): bucket " + bucket +
                  " of 10,000 for salt r42; the component does not read 150 as a percent (up to two decimals, at most "
                  "100), so the call gives 0",
              lines[2]);
  }
}

// update pointed at what is no manifest: a file's pack, or the manifest's
// .ini itself. The run fails and says so.
TEST_F(HostProgramTest, UpdateFromWhatIsNoManifestSaysSo) {
  struct Case {
    const char* path;
    std::string body;
    std::string summary;
  };
  // The two rows fail at different steps and so have different codes. The first body decodes as a
  // pack, but the text inside has no [main]; the second is a manifest's plain text, which does not
  // decode at all.
  const std::vector<Case> cases = {
      {"/files/core/orbil.exe.pack", SamplePack(),
       "update failed while downloading the manifest: 0xA007001A: not a manifest: it has no [main] section "
       "(http://update.orbil.com/files/core/orbil.exe.pack)"},
      {"/orbil/quick.ini", "[main]\r\nmodule=core\r\n",
       "update failed while downloading the manifest: 0xA0070019: not a manifest: what the server sent does not "
       "decode as a pack (a manifest is served as its .pack, not its .ini) (http://update.orbil.com/orbil/quick.ini)"},
  };
  for (const Case& c : cases) {
    server_.Expect(c.path, testhttp::Response::Ok(c.body));
    const ChildResult run = installation_.RunHost({L"update", L"http://update.orbil.com" + std::wstring(c.path, c.path + std::strlen(c.path))});
    EXPECT_EQ(1u, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;
  }
  // The same as JSON: one object a line, the summary last.
  server_.Expect("/files/core/orbil.exe.pack", testhttp::Response::Ok(SamplePack()));
  const ChildResult run =
      installation_.RunHost({L"update", L"http://update.orbil.com/files/core/orbil.exe.pack", L"--json"});
  EXPECT_EQ(1u, run.exitCode);
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_GE(lines.size(), 3u) << run.out;
  // The manifest's name comes from the URL: orbil.exe.pack loses .pack, and as .exe is left, no
  // .ini is added.
  EXPECT_EQ(R"({"event":"update","url":"http://update.orbil.com/files/core/orbil.exe.pack","manifest":"orbil.exe"})",
            lines.front());
  for (const std::string& line : lines) EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
  // The summary repeats the exit code of the process, so both must be 1.
  EXPECT_TRUE(Contains(lines.back(), R"({"event":"summary","ending":"failed","exitCode":1,)")) << lines.back();
  EXPECT_TRUE(Contains(lines.back(), R"("code":"0xA007001A","meaning":"not a manifest: it has no [main] section",)"
                                     R"("whileStatus":"downloading the manifest",)"
                                     R"("url":"http://update.orbil.com/files/core/orbil.exe.pack")"))
      << lines.back();
}

TEST_F(HostProgramTest, VersionAndHelpPerCommand) {
  const ChildResult version = installation_.RunHost({L"--version"});
  EXPECT_EQ(0u, version.exitCode) << version.err;
  EXPECT_TRUE(Contains(version.out, "orbil-host, the reference host, with ")) << version.out;
  EXPECT_TRUE(Contains(version.out, "orbilupd.dll 1.0.0.0")) << version.out;
  EXPECT_TRUE(Contains(version.out, "accepted domains: .orbil.com")) << version.out;
  const ChildResult json = installation_.RunHost({L"--version", L"--json"});
  EXPECT_EQ(0u, json.exitCode);
  EXPECT_TRUE(Contains(json.out, R"("version":"1.0.0.0","updateServer":)")) << json.out;
  // The comma after .orbil.com is part of the check: at least one more domain must follow in the
  // list.
  EXPECT_TRUE(Contains(json.out, R"("acceptedDomains":[".orbil.com",)")) << json.out;

  const ChildResult help = installation_.RunHost({L"download", L"--help"});
  EXPECT_EQ(0u, help.exitCode);
  // Position 0 is required, so the usage line must open the output and not merely occur in it.
  EXPECT_EQ(0u, help.out.find("usage: orbil-host download URL PATH [--pack] [--md5 HEX] [--json]")) << help.out;
  EXPECT_TRUE(Contains(help.out, "a failed download leaves nothing behind")) << help.out;
  // The word watch stands for the other commands: help for download must not fall back to the
  // general help.
  EXPECT_FALSE(Contains(help.out, "watch")) << help.out;
}

// A pack through the proxy path with its MD5 checked, decoded into place.
TEST_F(HostProgramTest, DownloadDecodesAPackAndChecksItsMd5) {
  const std::string pack = SamplePack();
  server_.Expect("/sample/readme.txt.pack", testhttp::Response::Ok(pack));
  const std::wstring target = installation_.At(L"readme.txt");
  checksum::Md5 digest;
  // The digest is taken over the pack as the server sends it, not over the decoded text, since
  // --md5 together with --pack checks the pack.
  digest.Update(pack.data(), pack.size());
  const std::string md5Text = digest.FinishHex();
  const std::wstring md5(md5Text.begin(), md5Text.end());
  const ChildResult run = installation_.RunHost(
      {L"download", L"http://update.orbil.com/sample/readme.txt.pack", target, L"--pack", L"--md5", md5});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_EQ("Orbil sample payload\r\n", testsupport::ReadFileBytes(target));
  const std::string all = Joined(run.OutLines());
  EXPECT_TRUE(Contains(all, "downloading http://update.orbil.com/sample/readme.txt.pack\ntry 1 of 3\n")) << all;
  EXPECT_TRUE(Contains(all, "(decoded from the pack), MD5 " + testsupport::Utf8(md5) + " matches")) << all;
  // This rules out a carriage return anywhere in the output, even as part of a line end.
  EXPECT_EQ(std::string::npos, run.out.find('\r')) << "no progress line off a console";
}

struct FailedDownload {
  testhttp::Response response;
  // How many times the server gives this answer. It matches the host's three tries, so that each
  // try meets the same failure.
  int times;
  std::wstring md5;
  std::string meaning;
};

TEST_F(HostProgramTest, AFailedDownloadEndsWithItsMeaning) {
  // The low half of the first code is the HTTP status: 0x0194 is 404. In the second row the answer
  // itself arrives with success and fails on its digest, which is tried again just as the 404 is.
  const std::vector<FailedDownload> cases = {
      {testhttp::Response::Status(404), 3, L"", "0xA0060194: the server answered HTTP status 404 (Not Found)"},
      {testhttp::Response::Ok("abc"), 3, L"00000000000000000000000000000000",
       "0xA0070004: the download's MD5 differs from the one expected"},
  };
  for (const FailedDownload& c : cases) {
    server_.Expect("/x.txt", c.response, c.times);
    std::vector<std::wstring> line = {L"download", L"http://files.orbil.com/x.txt", installation_.At(L"x.txt")};
    // An empty md5 leaves the option out altogether; --md5 with nothing usable after it would be
    // another case, bad usage.
    if (!c.md5.empty()) line.insert(line.end(), {L"--md5", c.md5});
    const ChildResult run = installation_.RunHost(line);
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_TRUE(Contains(run.out, "download failed: " + c.meaning + "; nothing of it was kept")) << run.out;
    EXPECT_TRUE(Contains(run.out, "try 3 of 3")) << run.out;
    EXPECT_FALSE(testsupport::FileExists(installation_.At(L"x.txt"))) << "a failed download leaves nothing";
  }
  // A pack with the wrong MD5: neither the pack nor its target stays.
  server_.Expect("/x.txt.pack", testhttp::Response::Ok(SamplePack()), 3);
  const ChildResult run = installation_.RunHost({L"download", L"http://files.orbil.com/x.txt.pack",
                                                 installation_.At(L"x.txt"), L"--pack", L"--md5",
                                                 L"00000000000000000000000000000000", L"--json"});
  EXPECT_EQ(1u, run.exitCode);
  // The pack's place is the target's name with .pack added, so two files have to be absent.
  EXPECT_FALSE(testsupport::FileExists(installation_.At(L"x.txt.pack")));
  EXPECT_FALSE(testsupport::FileExists(installation_.At(L"x.txt")));
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(R"({"event":"download begin","url":"http://files.orbil.com/x.txt.pack"})", lines.front());
  EXPECT_TRUE(Contains(lines.back(), R"({"event":"download","result":"failed","url":"http://files.orbil.com/x.txt.pack",)"))
      << lines.back();
  EXPECT_TRUE(Contains(lines.back(), R"("code":"0xA0070004","meaning":"the download's MD5 differs from the one expected"})"))
      << lines.back();
}

TEST_F(HostProgramTest, AHostOutsideTheAcceptedDomainsIsRefusedBeforeAnyRequest) {
  const ChildResult run =
      installation_.RunHost({L"download", L"http://update.example.net/x.txt", installation_.At(L"x.txt")});
  // The command line is well formed, so the refusal counts as a failed download with exit code 1,
  // not as bad usage.
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "its host is not one of the update service's domains")) << run.out;
  // Downloads go through the proxy settings to this server, so a request for the foreign host
  // would have been counted here too.
  EXPECT_EQ(0u, server_.RequestCount());
}

// orbil-host check says first which policies the machine's administrator
// set and what each changes; the check then goes where they send it.
TEST_F(HostProgramTest, CheckPrintsThePoliciesInForceFirst) {
  testsupport::MachinePolicyFixture policies;
  policies.Set(policy::kUpdateBaseUrl, L"http://update.orbil.com/p24-mirror");
  // Below the least period of 60 minutes, so the value has no effect, yet the host must still list
  // it and say why.
  policies.Set(policy::kQuickCheckMinutes, 30);
  server_.Expect("", testhttp::Response::Ok(testsupport::Packed("[main]\r\nmodule=news\r\n")));
  const ChildResult run = installation_.RunHost({L"check", L"message"});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  const std::vector<std::string> lines = run.OutLines();
  // The heading, one line for each of the two policies, and the result of the check, which must
  // come after them.
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_EQ("policies in force on this machine:", lines[0]);
  // Just the start of the line is compared; the address that the policy replaces follows and is
  // left open.
  EXPECT_EQ(0u, lines[1].find("  UpdateBaseUrl = http://update.orbil.com/p24-mirror: the message, quick and slow "
                              "checks fetch their packs from http://update.orbil.com/p24-mirror instead of "))
      << lines[1];
  EXPECT_EQ("  QuickCheckMinutes = 30: ignored: below the least period of 60 minutes", lines[2]);
  EXPECT_EQ(0u, lines[3].find("check message: asked")) << lines[3];
  ASSERT_EQ(1u, server_.RequestCount());
  // The policy's address takes the place of the server's, and /orbil/msg.pack is added to it. The
  // target is a full URL with its port, as a request to a proxy carries it.
  EXPECT_EQ(0u, server_.Requests()[0].target.find("http://update.orbil.com:80/p24-mirror/orbil/msg.pack?pid="))
      << server_.Requests()[0].target;
}

}  // namespace
