// The host's command line: what each subcommand takes, and the one-line
// reason for what it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/arguments.h"

namespace {

using host::Command;

// Argument vectors, without the program's name in front, go straight into host::ParseArguments,
// and the tests compare the struct it returns. An accepted line has ok set and its findings in
// arguments; a refused one has ok false and its reason in error. Tables of rows drive the wider
// tests, so a new form of a command is a new row. The last test calls host::DefaultManifestName
// directly, on the kind of URL from which the update rows expect their manifest names. The tests
// share no state.
struct Accepted {
  std::vector<std::wstring> line;
  Command command;
  std::wstring url;
  // For update this is the second argument or, without one, a name made from the URL; the rows for
  // other commands expect it empty.
  std::wstring manifestName;
  bool verbose;
};

TEST(HostArguments, AcceptedCommandLines) {
  // Options may stand before or after the command, as --verbose and -v do. An expression may begin
  // with a dash, so -1 > 0 must not be refused as an unknown option. In the slow.pack row the
  // query stays in url but not in the name: slow.pack?pid=a&ver=1 gives slow.ini.
  const std::vector<Accepted> cases = {
      {{L"update", L"http://update.orbil.com/orbil/quick.pack"}, Command::kUpdate,
       L"http://update.orbil.com/orbil/quick.pack", L"quick.ini", false},
      {{L"--verbose", L"update", L"http://update.orbil.com/x.pack", L"mine.ini"}, Command::kUpdate,
       L"http://update.orbil.com/x.pack", L"mine.ini", true},
      {{L"update", L"http://update.orbil.com/orbil/slow.pack?pid=a&ver=1", L"-v"}, Command::kUpdate,
       L"http://update.orbil.com/orbil/slow.pack?pid=a&ver=1", L"slow.ini", true},
      {{L"watch"}, Command::kWatch, L"", L"", false},
      {{L"check", L"slow"}, Command::kCheck, L"", L"", false},
      {{L"eval", L"-1 > 0"}, Command::kEval, L"", L"", false},
      {{L"download", L"http://files.orbil.com/a.txt", L"C:\\a.txt", L"--pack"}, Command::kDownload,
       L"http://files.orbil.com/a.txt", L"", false},
      {{L"--help"}, Command::kHelp, L"", L"", false},
      {{L"update", L"--help"}, Command::kHelp, L"", L"", false},
  };
  for (const Accepted& c : cases) {
    const host::ParsedArguments parsed = host::ParseArguments(c.line);
    // Each row here has at least one word, so line[0] exists; the refused table below has an empty
    // row and labels its failures by the expected reason instead.
    ASSERT_TRUE(parsed.ok) << c.line[0] << ": " << std::string(parsed.error.begin(), parsed.error.end());
    EXPECT_EQ(c.command, parsed.arguments.command);
    EXPECT_EQ(c.url, parsed.arguments.url);
    EXPECT_EQ(c.manifestName, parsed.arguments.manifestName);
    EXPECT_EQ(c.verbose, parsed.arguments.verbose);
  }
}

TEST(HostArguments, JsonVersionAndHelpTopics) {
  host::ParsedArguments parsed = host::ParseArguments({L"check", L"quick", L"--json"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_TRUE(parsed.arguments.json);
  parsed = host::ParseArguments({L"--version", L"--json"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(Command::kVersion, parsed.arguments.command);
  EXPECT_TRUE(parsed.arguments.json);
  for (const std::vector<std::wstring>& line :
       {std::vector<std::wstring>{L"update", L"--help"}, std::vector<std::wstring>{L"help", L"update"}}) {
    parsed = host::ParseArguments(line);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(Command::kHelp, parsed.arguments.command);
    EXPECT_EQ(L"update", parsed.arguments.helpTopic);
  }
}

TEST(HostArguments, DownloadOptionsAndTheMd5InLowerCase) {
  const host::ParsedArguments parsed = host::ParseArguments(
      {L"download", L"http://files.orbil.com/a", L"C:\\a", L"--md5", L"0123456789ABCDEF0123456789abcdef", L"--pack"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_TRUE(parsed.arguments.pack);
  // Just the letters A to F of the first half change; the result keeps its 32 digits.
  EXPECT_EQ(L"0123456789abcdef0123456789abcdef", parsed.arguments.md5);
}

TEST(HostArguments, CheckKindsAndTimeout) {
  const host::ParsedArguments parsed = host::ParseArguments({L"check", L"message", L"--timeout", L"30"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(host::CheckKind::kMessage, parsed.arguments.check);
  EXPECT_EQ(30u, parsed.arguments.timeoutSeconds);
}

struct Refused {
  std::vector<std::wstring> line;
  std::wstring named;  // the part of the one-line reason that names the problem
};

TEST(HostArguments, RefusedCommandLinesNameTheProblem) {
  // --timeout 0 and --timeout with nothing after it must give different reasons, a bad value and a
  // missing one. Asking for help does not rescue an unknown command: upgrade --help is refused,
  // though update --help is accepted above.
  const std::vector<Refused> cases = {
      {{}, L"no command"},
      {{L"frobnicate"}, L"unknown command frobnicate"},
      {{L"update"}, L"update needs the URL"},
      {{L"update", L"http://a.orbil.com/q.pack", L"x.ini", L"more"}, L"too many arguments for update: more"},
      {{L"update", L"http://a.orbil.com/q.pack", L"..\\x.ini"}, L"must be a file name"},
      {{L"update", L"http://a.orbil.com/q.pack", L"--bogus"}, L"unknown option --bogus"},
      {{L"check"}, L"check needs a kind"},
      {{L"check", L"hourly"}, L"check hourly"},
      {{L"check", L"quick", L"--timeout", L"0"}, L"--timeout 0"},
      {{L"check", L"quick", L"--timeout"}, L"--timeout needs"},
      {{L"watch", L"now"}, L"too many arguments for watch"},
      {{L"eval"}, L"eval needs an expression"},
      {{L"eval", L"1", L"2"}, L"quote it"},
      {{L"download", L"http://a.orbil.com/x"}, L"download needs a URL and a local path"},
      {{L"download", L"http://a.orbil.com/x", L"C:\\x", L"--md5", L"abc"}, L"--md5 abc: not 32 hexadecimal digits"},
      {{L"download", L"http://a.orbil.com/x", L"C:\\x", L"--md5"}, L"--md5 needs a value"},
      {{L"eval", L"1", L"--pack"}, L"--pack and --md5 belong to download"},
      {{L"watch", L"--timeout", L"5"}, L"--timeout belongs to check"},
      {{L"eval", L"1", L"--json"}, L"eval: --json goes with update, watch, check, download and --version"},
      {{L"--version", L"update"}, L"--version takes no command"},
      {{L"help", L"upgrade"}, L"help: no command upgrade"},
      {{L"upgrade", L"--help"}, L"unknown command upgrade"},
  };
  for (const Refused& c : cases) {
    const host::ParsedArguments parsed = host::ParseArguments(c.line);
    EXPECT_FALSE(parsed.ok) << std::string(c.named.begin(), c.named.end());
    EXPECT_NE(std::wstring::npos, parsed.error.find(c.named)) << std::string(parsed.error.begin(), parsed.error.end());
    // The host prints the reason as one line on standard error, so it may hold no newline.
    EXPECT_EQ(std::wstring::npos, parsed.error.find(L'\n'));
  }
}

TEST(HostArguments, DefaultManifestNameComesFromTheUrl) {
  // The name is the last path element without its query and .pack, with .ini added where no
  // extension is left: manifest.ini.pack gives manifest.ini, latest gives latest.ini. Without a
  // last element the name is update.ini, so the server's name is not taken for a file.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"https://update.orbil.com/orbil/quick.pack", L"quick.ini"},
      {L"https://update.orbil.com/orbil/msg.pack?pid=h_lvse&ver=1.0.0.0&oem=h_lvse", L"msg.ini"},
      {L"https://update.orbil.com/a/manifest.ini.pack", L"manifest.ini"},
      {L"https://update.orbil.com/", L"update.ini"},
      {L"https://update.orbil.com", L"update.ini"},
      {L"https://update.orbil.com/x/latest", L"latest.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, host::DefaultManifestName(c.first));
}

}  // namespace
