/*
 * Turns the command line into a ReleaseArguments or the first error found, and prints usage from
 * the same command table. ParseReleaseArguments first sorts the arguments into operands, option
 * values and a list of the options given, without regard to the command. Help and --version are
 * settled next; then the table says whether the command exists and takes those options, the values
 * are checked, and a branch per command checks the operands and moves them to their fields. The
 * order matters: later steps rely on what earlier ones refused.
 */
#include "release/release_arguments.h"

#include <set>

#include "release/release_times.h"
#include "release/rollout_condition.h"

namespace release {
namespace {

// ok keeps its default of false and the arguments are fresh, so a caller never sees values from a
// half-parsed command line.
ParsedReleaseArguments Fail(std::wstring error) {
  ParsedReleaseArguments parsed;
  parsed.error = std::move(error);
  return parsed;
}

// A lone "-" counts as an operand. Anything longer that starts with a dash is an option, so such a
// file name cannot be given as an operand.
bool IsOption(const std::wstring& argument) { return argument.size() > 1 && argument[0] == L'-'; }

// A release serial: decimal digits that fit 32 bits.
bool IsSerial(const std::wstring& text) {
  // Ten characters hold the largest value, 4294967295, and keep the sum below far from overflowing
  // 64 bits. Leading zeros count towards the length: 0000000001 passes, 00000000001 does not.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  // Length alone does not decide: 4294967296 has ten digits too and is refused here.
  return value <= 0xFFFFFFFFull;
}

// synopsis has no line break at its end and details has one, which is what ReleaseUsageText counts
// on when it joins them.
struct CommandUsage {
  const wchar_t* name;
  const wchar_t* synopsis;
  const wchar_t* details;
  // The options it takes, as written on the command line.
  std::set<std::wstring> options;
};

// The order here is the order of the full usage text. A new command needs an entry here and a
// branch in ParseReleaseArguments; with the entry alone it would parse as ok with the default
// command, kHelp. A new option that takes a value needs ValueSlot, ValueNeeded and the option set
// of each command that takes it.
const std::vector<CommandUsage>& Commands() {
  static const std::vector<CommandUsage> commands = {
      {L"pack", L"orbil-release pack SOURCE OUT --base-url URL [--sign KEY --serial N [--manifest-url URL]"
                L" [--expires T]] [--rollout PERCENT [--salt SALT]] [--previous OLD [--allow-downgrade]]",
       L"      SOURCE holds the release's files and release.ini (UTF-8); OUT (new) receives the manifest,\n"
       L"      its pack under orbil\\ and one pack per file under files\\, served below URL;\n"
       L"      --sign writes the manifest pack's signature (.sig) for the URL it is served under\n"
       L"      (default URL/orbil/NAME.pack) and --serial the release serial; --expires (14d, 36h or\n"
       L"      a UTC time such as 2025-06-15T12:00:00Z) when the signed release goes stale;\n"
       L"      --rollout sends it to that percent of the machines (up to two decimals; 100 is all),\n"
       L"      --salt picks which (default: the salt of the release --previous names, else r<serial>,\n"
       L"      else OUT's name);\n"
       L"      --previous names the release this one replaces (the OUT folder pack wrote for it, or the\n"
       L"      URL of its manifest pack): what changed is listed, and a program whose version goes back\n"
       L"      or a serial that does not grow is refused unless --allow-downgrade; a rollout keeps its\n"
       L"      salt, so that widening it keeps every machine already in\n",
       {L"--base-url", L"--sign", L"--serial", L"--manifest-url", L"--expires", L"--rollout", L"--salt",
        L"--previous", L"--allow-downgrade"}},
      {L"resign", L"orbil-release resign OUT --key KEY --serial N [--expires T] [--manifest-url URL]",
       L"      signs the release in OUT again with a new serial (and expiry), its files untouched\n",
       {L"--key", L"--serial", L"--expires", L"--manifest-url"}},
      {L"explain", L"orbil-release explain MANIFEST [--app-folder FOLDER] [--key PUBLIC] [--manifest-url URL] [--json]",
       L"      what the component would take from MANIFEST (.ini or .pack) for the installation\n"
       L"      whose program folder is FOLDER (default: this tool's folder), and why; whether\n"
       L"      the manifest is signed, and by which key, and whether this machine accepts its serial\n",
       {L"--app-folder", L"--key", L"--manifest-url", L"--json"}},
      {L"verify", L"orbil-release verify URL|OUT [--key PUBLIC] [--manifest-url URL] [--json]",
       L"      fetches the manifest pack at URL (and its signature), or takes OUT as pack wrote it, then\n"
       L"      every file pack it names, as the component would (its HTTP layer and host check, and\n"
       L"      the proxy settings file of this machine), and checks each: it decodes, its size, CRC-32,\n"
       L"      SHA-256 (signed releases) and version; one line per file, then a summary; exit code 1\n"
       L"      on any fault; --manifest-url: where OUT's manifest pack is served (for its signature)\n",
       {L"--key", L"--manifest-url", L"--json"}},
      {L"keygen", L"orbil-release keygen KEYFILE",
       L"      a new signing key; prints the public key for -DORBIL_RELEASE_PUBLIC_KEY\n", {}},
      {L"version", L"orbil-release version FILE... [--json]",
       L"      the version the component reads from each file (library header or version resource)\n", {L"--json"}},
      {L"help", L"orbil-release help [COMMAND|conditions]",
       L"      this text, one command's, or the condition language's functions and act's verbs\n", {}},
  };
  return commands;
}

// Matches the exact spelling, case included. The pointer stays valid until the program ends, as
// the table is static and never changed.
const CommandUsage* FindCommand(const std::wstring& name) {
  for (const CommandUsage& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The options that take a value, and where it goes.
std::wstring* ValueSlot(ReleaseArguments& a, const std::wstring& option) {
  // A slot points into a, so an option given twice keeps its last value. Null tells the parser
  // that the option takes no value.
  if (option == L"--base-url") return &a.baseUrl;
  if (option == L"--app-folder") return &a.appFolder;
  if (option == L"--sign") return &a.keyFile;
  if (option == L"--serial") return &a.serial;
  if (option == L"--manifest-url") return &a.manifestUrl;
  if (option == L"--key") return &a.publicKey;
  if (option == L"--previous") return &a.previous;
  if (option == L"--rollout") return &a.rollout;
  if (option == L"--salt") return &a.salt;
  if (option == L"--expires") return &a.expires;
  return nullptr;
}

// Called just for options that ValueSlot knows. The last line answers for --previous by being what
// is left, so a new value option without a line of its own would get that message.
const wchar_t* ValueNeeded(const std::wstring& option) {
  if (option == L"--base-url") return L"--base-url needs a URL";
  if (option == L"--app-folder") return L"--app-folder needs a folder";
  if (option == L"--sign") return L"--sign needs the signing key file";
  if (option == L"--serial") return L"--serial needs a number";
  if (option == L"--manifest-url") return L"--manifest-url needs a URL";
  if (option == L"--key") return L"--key needs a public key (explain, verify) or a signing key file (resign)";
  if (option == L"--rollout") return L"--rollout needs a percent of the machines";
  if (option == L"--salt") return L"--salt needs a salt";
  if (option == L"--expires") return L"--expires needs a time, such as 14d";
  return L"--previous needs the release it replaces (its OUT folder or manifest URL)";
}

}  // namespace

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& all) {
  ParsedReleaseArguments parsed;
  ReleaseArguments& a = parsed.arguments;
  std::vector<std::wstring> operands;
  // Kept because which options are allowed depends on the command, and the command may come after
  // them.
  std::vector<std::wstring> given;  // the options, in order
  bool help = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::wstring& argument = all[i];
    if (!IsOption(argument)) {
      operands.push_back(argument);
    } else if (argument == L"--help" || argument == L"-h") {
      // Only noted here, and not added to given, so the loop still refuses an unknown option or a
      // missing value: "pack --help --bogus" is an error, not pack's help.
      help = true;
    } else if (argument == L"--version") {
      a.command = ReleaseCommand::kToolVersion;
      given.push_back(argument);
    } else if (argument == L"--json") {
      a.json = true;
      given.push_back(argument);
    } else if (argument == L"--allow-downgrade") {
      a.allowDowngrade = true;
      given.push_back(argument);
    } else if (std::wstring* slot = ValueSlot(a, argument)) {
      // Empty values are refused, so from here on an empty field means that the option was not
      // given. The next argument is taken as the value even when it starts with a dash: "--salt
      // --json" sets the salt to "--json".
      if (i + 1 >= all.size() || all[i + 1].empty()) return Fail(ValueNeeded(argument));
      *slot = all[++i];
      given.push_back(argument);
    } else {
      return Fail(L"unknown option " + argument);
    }
  }
  if (help) {
    // "orbil-release pack --help" is pack's help.
    a = ReleaseArguments();
    // Written into parsed through the reference a; the options given beside --help have just been
    // dropped and are not checked against the command.
    a.command = ReleaseCommand::kHelp;
    // "pack --help" and "help pack --help" both give the topic pack, while "help --help" leaves it
    // empty, for the whole text. Further operands are ignored.
    if (!operands.empty() && operands[0] != L"help") a.helpTopic = operands[0];
    if (!operands.empty() && operands[0] == L"help" && operands.size() > 1) a.helpTopic = operands[1];
    if (!a.helpTopic.empty() && FindCommand(a.helpTopic) == nullptr && a.helpTopic != L"conditions") {
      return Fail(L"unknown command " + a.helpTopic);
    }
    parsed.ok = true;
    return parsed;
  }
  // The option --version, not the command "version", which is an operand and takes files. It has
  // no entry in the table, so its options are checked here.
  if (a.command == ReleaseCommand::kToolVersion) {
    if (!operands.empty()) return Fail(L"--version takes no command: orbil-release --version [--json]");
    for (const std::wstring& option : given) {
      if (option != L"--version" && option != L"--json") return Fail(L"--version takes no option but --json");
    }
    parsed.ok = true;
    return parsed;
  }
  if (operands.empty()) return Fail(L"no command given");
  const std::wstring& command = operands[0];
  const CommandUsage* usage = FindCommand(command);
  if (usage == nullptr) return Fail(L"unknown command " + command);
  // Reports the first misplaced option in the order typed. keygen's set is empty, so "keygen FILE
  // --json" stops here.
  for (const std::wstring& option : given) {
    if (usage->options.count(option) == 0) {
      return Fail(command + L": " + option + L" does not go with " + command + L" (orbil-release help " + command +
                  L")");
    }
  }
  // The value checks run for whichever command was given; the option check above has already
  // refused the ones that do not take the option.
  if (!a.serial.empty() && !IsSerial(a.serial)) {
    return Fail(L"--serial must be a decimal number below 4294967296: " + a.serial);
  }
  if (!a.rollout.empty()) {
    const std::wstring trouble = RolloutPercentProblem(a.rollout);
    if (!trouble.empty()) return Fail(L"--rollout " + a.rollout + L": " + trouble);
  }
  if (!a.salt.empty()) {
    const std::wstring trouble = SaltProblem(a.salt);
    if (!trouble.empty()) return Fail(L"--salt " + a.salt + L": " + trouble);
  }
  if (!a.expires.empty()) {
    const std::wstring trouble = ExpiresProblem(a.expires);
    if (!trouble.empty()) return Fail(L"--expires " + a.expires + L": " + trouble);
  }
  // Operands after the command's name. The "too many" messages quote the first surplus one, which
  // exists because count was tested just before: with count 3, pack quotes operands[3].
  const std::size_t count = operands.size() - 1;
  if (command == L"help") {
    if (count > 1) return Fail(L"help: too many arguments: " + operands[2]);
    a.command = ReleaseCommand::kHelp;
    if (count == 1) a.helpTopic = operands[1];
    // "conditions" is a valid topic without being a command, so it is let through by name.
    if (!a.helpTopic.empty() && FindCommand(a.helpTopic) == nullptr && a.helpTopic != L"conditions") {
      return Fail(L"help: no command " + a.helpTopic + L" (nor conditions)");
    }
  } else if (command == L"pack") {
    if (count < 2) return Fail(L"pack needs a release folder and an output folder");
    if (count > 2) return Fail(L"pack: too many arguments: " + operands[3]);
    if (a.baseUrl.empty()) return Fail(L"pack needs --base-url, the address the files are served under");
    // Both or neither: a key without a serial compares false with true and is refused, while an
    // unsigned pack compares true with true and passes.
    if (a.keyFile.empty() != a.serial.empty()) return Fail(L"pack: --sign and --serial go together");
    // These options mean something only beside another one, and are refused without it instead of
    // being ignored, so that a forgotten --sign does not go unnoticed.
    if (!a.manifestUrl.empty() && a.keyFile.empty()) return Fail(L"pack: --manifest-url goes with --sign");
    if (a.allowDowngrade && a.previous.empty()) return Fail(L"pack: --allow-downgrade goes with --previous");
    if (!a.expires.empty() && a.keyFile.empty()) {
      return Fail(L"pack: --expires goes with --sign (only a signed release can go stale)");
    }
    if (!a.salt.empty() && a.rollout.empty()) return Fail(L"pack: --salt goes with --rollout");
    a.command = ReleaseCommand::kPack;
    a.source = operands[1];
    a.out = operands[2];
  } else if (command == L"explain") {
    if (count < 1) return Fail(L"explain needs a manifest (.ini or .pack)");
    if (count > 1) return Fail(L"explain: too many arguments: " + operands[2]);
    a.command = ReleaseCommand::kExplain;
    a.manifest = operands[1];
  } else if (command == L"resign") {
    if (count < 1) return Fail(L"resign needs the output folder of a release");
    if (count > 1) return Fail(L"resign: too many arguments: " + operands[2]);
    // The signing key file is still in publicKey here, because --key has one slot whatever the
    // command.
    if (a.publicKey.empty() || a.serial.empty()) return Fail(L"resign needs --key KEYFILE and --serial N");
    a.command = ReleaseCommand::kResign;
    a.out = operands[1];
    // resign's --key names the signing key file.
    a.keyFile = a.publicKey;
    // Cleared so that publicKey holds a public key or nothing, and the path of the signing key
    // file is never taken for one.
    a.publicKey.clear();
  } else if (command == L"verify") {
    if (count < 1) return Fail(L"verify needs the URL of a manifest pack, or a folder that pack wrote");
    if (count > 1) return Fail(L"verify: too many arguments: " + operands[2]);
    a.command = ReleaseCommand::kVerify;
    a.target = operands[1];
  } else if (command == L"version") {
    if (count < 1) return Fail(L"version needs one or more files");
    a.command = ReleaseCommand::kVersion;
    a.files.assign(operands.begin() + 1, operands.end());
  } else if (command == L"keygen") {
    if (count != 1) return Fail(L"keygen needs the file to write the new key into");
    a.command = ReleaseCommand::kKeygen;
    a.keyFile = operands[1];
  }
  // No final else is needed for an unknown name, since FindCommand has refused it before the
  // branches.
  parsed.ok = true;
  return parsed;
}

std::wstring ReleaseUsageText(const std::wstring& command) {
  if (!command.empty()) {
    const CommandUsage* usage = FindCommand(command);
    // Also the result for "conditions", which the parser accepts as a topic, so a caller has to
    // handle that one itself.
    if (usage == nullptr) return std::wstring();
    return std::wstring(L"usage: ") + usage->synopsis + L"\n" + usage->details +
           L"exit codes: 0 done, 1 refused or failed, 2 bad usage\n";
  }
  std::wstring text = L"usage:\n";
  for (const CommandUsage& usage : Commands()) text += std::wstring(L"  ") + usage.synopsis + L"\n" + usage.details;
  text += L"  orbil-release --version [--json]\n"
          L"      this tool's version, the component's, and the build settings that decide what it accepts\n"
          L"exit codes: 0 done, 1 refused or failed, 2 bad usage\n";
  return text;
}

}  // namespace release
