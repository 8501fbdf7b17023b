/*
 * Turns the host's command line into an Arguments value or a one-line error, and builds the help
 * text. ParseArguments first sorts the words into options and operands, then answers help and
 * version, then reads the operands by subcommand, and last refuses options that do not belong to
 * that subcommand. The first fault found ends the parse through Fail. UsageText works from the
 * kCommands table, and its empty answer is also how the parser recognises an unknown help topic.
 */
#include "host/arguments.h"

#include <algorithm>
#include <cwctype>

namespace host {
namespace {

// One day, 24 * 3600 seconds. The --timeout error text in ParseArguments spells the number out and
// has to change with it.
constexpr DWORD kMaxTimeoutSeconds = 86400;

// "-v", "--pack": a dash followed by a letter or a second dash. "-1 > 0" is
// an expression, not an option.
bool IsOption(const std::wstring& argument) {
  // A lone "-" is an operand. "/?" is caught here because it does not start with a dash.
  if (argument.size() < 2 || argument[0] != L'-') return argument == L"/?";
  const wchar_t next = argument[1];
  return next == L'-' || (next >= L'a' && next <= L'z') || (next >= L'A' && next <= L'Z');
}

bool ParseSeconds(const std::wstring& text, DWORD* seconds) {
  // Six digits are enough for 86400 and keep value at 999999 or less, so the sum below cannot
  // overflow a DWORD. Leading zeros count: "000005" is 5, but a seventh digit is refused.
  if (text.empty() || text.size() > 6) return false;
  DWORD value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<DWORD>(c - L'0');
  }
  if (value == 0 || value > kMaxTimeoutSeconds) return false;
  *seconds = value;
  return true;
}

// 32 hexadecimal digits, returned in lower case: the component compares the
// digest it computes, which is lower case, character by character.
bool ParseMd5(const std::wstring& text, std::wstring* md5) {
  if (text.size() != 32) return false;
  std::wstring lower;
  for (wchar_t c : text) {
    // The second test holds the digits to ASCII, whatever else the wide-character classification
    // accepts.
    if (!std::iswxdigit(c) || c > 0x7F) return false;
    lower += (c >= L'A' && c <= L'F') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  }
  *md5 = lower;
  return true;
}

// Starts from a fresh result, so options read before the fault are not handed back with the error.
ParsedArguments Fail(std::wstring error) {
  ParsedArguments parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

std::wstring DefaultManifestName(const std::wstring& url) {
  // The query goes first because it may hold slashes of its own: in "x.pack?u=/a/b" the last slash
  // would otherwise give "b".
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const std::size_t scheme = path.find(L"://");
  if (scheme != std::wstring::npos) {
    const std::size_t slash = path.find(L'/', scheme + 3);
    path = slash == std::wstring::npos ? std::wstring() : path.substr(slash);
  }
  const std::size_t last = path.find_last_of(L"/\\");
  std::wstring name = last == std::wstring::npos ? path : path.substr(last + 1);
  const std::wstring packSuffix = L".pack";
  // The name must be longer than the suffix, so a bare ".pack" stays as it is. The comparison is
  // case-sensitive.
  if (name.size() > packSuffix.size() && name.compare(name.size() - packSuffix.size(), packSuffix.size(), packSuffix) == 0) {
    name.erase(name.size() - packSuffix.size());
  }
  if (name.empty()) return L"update.ini";
  // Looked at after ".pack" is gone: "quick.pack" becomes "quick" and then "quick.ini", while
  // "a.b.pack" becomes "a.b" and stays so.
  if (name.find(L'.') == std::wstring::npos) name += L".ini";
  return name;
}

ParsedArguments ParseArguments(const std::vector<std::wstring>& all) {
  ParsedArguments parsed;
  Arguments& a = parsed.arguments;

  // Options may stand anywhere; what remains are the subcommand and its operands.
  std::vector<std::wstring> operands;
  bool timeoutGiven = false;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::wstring& argument = all[i];
    // Only the first "--" is swallowed; after it every word is an operand, a second "--" included.
    if (argument == L"--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(argument)) {
      operands.push_back(argument);
      continue;
    }
    if (argument == L"--verbose" || argument == L"-v") {
      a.verbose = true;
    } else if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      help = true;
    } else if (argument == L"--version") {
      version = true;
    } else if (argument == L"--json") {
      a.json = true;
    } else if (argument == L"--pack") {
      a.pack = true;
    } else if (argument == L"--md5") {
      if (i + 1 >= all.size()) return Fail(L"--md5 needs a value: 32 hexadecimal digits");
      // The next word is taken as the value whatever it looks like, so "--md5 --json" fails here.
      // The increment has run by the time the message reads all[i].
      if (!ParseMd5(all[++i], &a.md5)) return Fail(L"--md5 " + all[i] + L": not 32 hexadecimal digits");
    } else if (argument == L"--timeout") {
      if (i + 1 >= all.size()) return Fail(L"--timeout needs a number of seconds");
      if (!ParseSeconds(all[++i], &a.timeoutSeconds)) {
        return Fail(L"--timeout " + all[i] + L": not a number of seconds from 1 to 86400");
      }
      timeoutGiven = true;
    } else {
      return Fail(L"unknown option " + argument);
    }
  }

  // Help is answered before the operands are checked, so "download --help" works without a URL. A
  // bad option has already failed in the loop.
  if (help) {
    // "orbil-host update --help" and "orbil-host help update" are update's help.
    Arguments helpOnly;
    helpOnly.command = Command::kHelp;
    // "help update --help" takes the second operand, "update --help" the first. "help --help"
    // yields the topic "help", which the next line clears to get the general text.
    if (!operands.empty()) helpOnly.helpTopic = operands[0] == L"help" && operands.size() > 1 ? operands[1] : operands[0];
    if (helpOnly.helpTopic == L"help") helpOnly.helpTopic.clear();
    if (!helpOnly.helpTopic.empty() && UsageText(helpOnly.helpTopic).empty()) {
      return Fail(L"unknown command " + helpOnly.helpTopic);
    }
    parsed.arguments = helpOnly;
    parsed.ok = true;
    return parsed;
  }
  if (version) {
    if (!operands.empty()) return Fail(L"--version takes no command: orbil-host --version [--json]");
    a.command = Command::kVersion;
    parsed.ok = true;
    return parsed;
  }
  if (operands.empty()) return Fail(L"no command given");
  const std::wstring command = operands[0];
  const std::size_t count = operands.size() - 1;
  // Call it only when count exceeds allowed: operands[0] is the command, so operands[allowed + 1]
  // is the first surplus word. "watch x" allows 0 and names operands[1], "x".
  const auto tooMany = [&](std::size_t allowed) {
    return Fail(L"too many arguments for " + command + L": " + operands[allowed + 1]);
  };
  // True when neither --pack nor --md5 was given.
  const bool onlyDownloadOptions = !a.pack && a.md5.empty();

  if (command == L"help") {
    a.command = Command::kHelp;
    if (count > 1) return tooMany(1);
    if (count == 1) a.helpTopic = operands[1];
    if (!a.helpTopic.empty() && UsageText(a.helpTopic).empty()) return Fail(L"help: no command " + a.helpTopic);
  } else if (command == L"update") {
    if (count < 1) return Fail(L"update needs the URL of a manifest pack");
    if (count > 2) return tooMany(2);
    a.command = Command::kUpdate;
    a.url = operands[1];
    a.manifestName = count == 2 ? operands[2] : DefaultManifestName(a.url);
    // Covers a derived name as well as a typed one: a URL ending in "/a:b.pack" gives "a:b.ini"
    // and is refused for its colon.
    if (a.manifestName.find_first_of(L"\\/:") != std::wstring::npos) {
      return Fail(L"update: the manifest name " + a.manifestName + L" must be a file name, not a path");
    }
  } else if (command == L"watch") {
    if (count > 0) return tooMany(0);
    a.command = Command::kWatch;
  } else if (command == L"check") {
    if (count < 1) return Fail(L"check needs a kind: message, quick or slow");
    if (count > 1) return tooMany(1);
    const std::wstring& kind = operands[1];
    if (kind == L"message") a.check = CheckKind::kMessage;
    else if (kind == L"quick") a.check = CheckKind::kQuick;
    else if (kind == L"slow") a.check = CheckKind::kSlow;
    else return Fail(L"check " + kind + L": the kind is message, quick or slow");
    a.command = Command::kCheck;
  } else if (command == L"eval") {
    if (count < 1) return Fail(L"eval needs an expression (quote it)");
    // An unquoted expression arrives as several words, hence a hint about quoting instead of the
    // tooMany text.
    if (count > 1) return Fail(L"eval takes one expression: quote it as one argument");
    a.command = Command::kEval;
    a.expression = operands[1];
  } else if (command == L"download") {
    if (count < 2) return Fail(L"download needs a URL and a local path");
    if (count > 2) return tooMany(2);
    a.command = Command::kDownload;
    a.url = operands[1];
    a.path = operands[2];
  } else {
    return Fail(L"unknown command " + command);
  }

  // These tests wait until the command is known, because an option may stand before it, as in
  // "--pack download URL PATH".
  if (a.command != Command::kDownload && !onlyDownloadOptions) {
    return Fail(command + L": --pack and --md5 belong to download");
  }
  // The flag is needed because a typed 300 looks the same as the default in timeoutSeconds.
  if (a.command != Command::kCheck && timeoutGiven) return Fail(command + L": --timeout belongs to check");
  if (a.json && (a.command == Command::kEval || a.command == Command::kHelp)) {
    return Fail(command + L": --json goes with update, watch, check, download and --version");
  }
  parsed.ok = true;
  return parsed;
}

namespace {

struct CommandUsage {
  const wchar_t* name;
  const wchar_t* synopsis;  // after "orbil-host "
  const wchar_t* summary;
  const wchar_t* details;
};

// Feeds the general list, the single-command help and the check of help topics, so a new
// subcommand needs a row here besides its branch in ParseArguments. "help" has no row and
// therefore no text of its own.
const CommandUsage kCommands[] = {
    {L"update", L"update URL [NAME] [--json]", L"run an update from the manifest pack at URL now",
     L"  UpdateFromManifest on the host's own thread; NAME is the manifest's local name (default from\n"
     L"  the URL: .../orbil/quick.pack gives quick.ini); a line per file and a summary at the end\n"},
    {L"watch", L"watch [--json]", L"start the scheduled checks and show them until Ctrl+C",
     L"  Start; every check of the worker thread as it happens; Ctrl+C: Stop and Wait\n"},
    {L"check", L"check message|quick|slow [--timeout S] [--json]", L"force one check and show it",
     L"  CheckMessageNow or CheckManifestNow on the worker thread, waited for up to S seconds\n"
     L"  (default 300)\n"},
    {L"eval", L"eval EXPRESSION", L"evaluate a condition expression",
     L"  the utility object's evaluation: the value, or the error and its column (exit code 2)\n"},
    {L"download", L"download URL PATH [--pack] [--md5 HEX] [--json]", L"download one file with progress",
     L"  the utility object's download, three tries; --pack decodes a pack into PATH, --md5 checks the\n"
     L"  download's digest; a failed download leaves nothing behind\n"},
};

}  // namespace

std::wstring UsageText(const std::wstring& command) {
  const wchar_t* exitCodes =
      L"exit codes: 0 done, 1 failed, 2 bad usage, 3 program files wait for the next restart, 4 cancelled\n";
  if (!command.empty()) {
    for (const CommandUsage& usage : kCommands) {
      if (command == usage.name) {
        return std::wstring(L"usage: orbil-host ") + usage.synopsis + L" [--verbose]\n  " + usage.summary + L"\n" +
               usage.details + exitCodes;
      }
    }
    return std::wstring();
  }
  std::wstring text = L"usage: orbil-host COMMAND [--verbose]\n";
  for (const CommandUsage& usage : kCommands) {
    std::wstring synopsis = usage.synopsis;
    // Summaries start at column 50 of the padded text, with at least one space before them: a
    // synopsis of 47 characters is padded to 50, one of 50 to 51.
    synopsis.resize(std::max<std::size_t>(synopsis.size() + 1, 50), L' ');
    text += L"  " + synopsis + usage.summary + L"\n";
  }
  // These two rows are padded by hand and must follow any change of the width above.
  text += L"  --version [--json]                                the component's version and build settings\n"
          L"  COMMAND --help                                    one command's help\n";
  return text + exitCodes;
}

}  // namespace host
