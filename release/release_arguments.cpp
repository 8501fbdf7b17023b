#include "release/release_arguments.h"

#include "release/release_times.h"
#include "release/rollout_condition.h"

namespace release {
namespace {

ParsedReleaseArguments Fail(std::wstring error) {
  ParsedReleaseArguments parsed;
  parsed.error = std::move(error);
  return parsed;
}

bool IsOption(const std::wstring& argument) { return argument.size() > 1 && argument[0] == L'-'; }

// A release serial: decimal digits that fit 32 bits.
bool IsSerial(const std::wstring& text) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return value <= 0xFFFFFFFFull;
}

}  // namespace

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& all) {
  ParsedReleaseArguments parsed;
  ReleaseArguments& a = parsed.arguments;
  std::vector<std::wstring> operands;
  bool baseUrlGiven = false;
  bool appFolderGiven = false;
  const auto value = [&](std::size_t& i, std::wstring* out) {
    if (i + 1 >= all.size() || all[i + 1].empty()) return false;
    *out = all[++i];
    return true;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::wstring& argument = all[i];
    if (!IsOption(argument)) {
      operands.push_back(argument);
    } else if (argument == L"--help" || argument == L"-h") {
      a.command = ReleaseCommand::kHelp;
      parsed.ok = true;
      return parsed;
    } else if (argument == L"--base-url") {
      if (i + 1 >= all.size() || all[i + 1].empty()) return Fail(L"--base-url needs a URL");
      a.baseUrl = all[++i];
      baseUrlGiven = true;
    } else if (argument == L"--app-folder") {
      if (i + 1 >= all.size() || all[i + 1].empty()) return Fail(L"--app-folder needs a folder");
      a.appFolder = all[++i];
      appFolderGiven = true;
    } else if (argument == L"--sign") {
      if (!value(i, &a.keyFile)) return Fail(L"--sign needs the signing key file");
    } else if (argument == L"--serial") {
      if (!value(i, &a.serial)) return Fail(L"--serial needs a number");
      if (!IsSerial(a.serial)) return Fail(L"--serial must be a decimal number below 4294967296: " + a.serial);
    } else if (argument == L"--manifest-url") {
      if (!value(i, &a.manifestUrl)) return Fail(L"--manifest-url needs a URL");
    } else if (argument == L"--key") {
      if (!value(i, &a.publicKey)) return Fail(L"--key needs a public key (explain) or a signing key file (resign)");
    } else if (argument == L"--rollout") {
      if (!value(i, &a.rollout)) return Fail(L"--rollout needs a percent of the machines");
      const std::wstring trouble = RolloutPercentProblem(a.rollout);
      if (!trouble.empty()) return Fail(L"--rollout " + a.rollout + L": " + trouble);
    } else if (argument == L"--salt") {
      if (!value(i, &a.salt)) return Fail(L"--salt needs a salt");
      const std::wstring trouble = SaltProblem(a.salt);
      if (!trouble.empty()) return Fail(L"--salt " + a.salt + L": " + trouble);
    } else if (argument == L"--previous") {
      if (!value(i, &a.previous)) return Fail(L"--previous needs the output folder of the previous release");
    } else if (argument == L"--expires") {
      if (!value(i, &a.expires)) return Fail(L"--expires needs a time, such as 14d");
      const std::wstring trouble = ExpiresProblem(a.expires);
      if (!trouble.empty()) return Fail(L"--expires " + a.expires + L": " + trouble);
    } else {
      return Fail(L"unknown option " + argument);
    }
  }
  const bool signingGiven = !a.keyFile.empty() || !a.serial.empty();
  const bool rolloutGiven = !a.rollout.empty() || !a.salt.empty() || !a.previous.empty();
  if (operands.empty()) return Fail(L"no command given");
  const std::wstring& command = operands[0];
  if (command == L"help") {
    a.command = ReleaseCommand::kHelp;
  } else if (command == L"pack") {
    if (operands.size() < 3) return Fail(L"pack needs a release folder and an output folder");
    if (operands.size() > 3) return Fail(L"pack: too many arguments: " + operands[3]);
    if (!baseUrlGiven) return Fail(L"pack needs --base-url, the address the files are served under");
    if (appFolderGiven) return Fail(L"pack: --app-folder belongs to explain");
    if (!a.publicKey.empty()) return Fail(L"pack: --key belongs to explain");
    if (a.keyFile.empty() != a.serial.empty()) return Fail(L"pack: --sign and --serial go together");
    if (!a.manifestUrl.empty() && a.keyFile.empty()) return Fail(L"pack: --manifest-url goes with --sign");
    if (!a.expires.empty() && a.keyFile.empty()) {
      return Fail(L"pack: --expires goes with --sign (only a signed release can go stale)");
    }
    if (!a.salt.empty() && a.rollout.empty()) return Fail(L"pack: --salt goes with --rollout");
    a.command = ReleaseCommand::kPack;
    a.source = operands[1];
    a.out = operands[2];
  } else if (command == L"explain") {
    if (operands.size() < 2) return Fail(L"explain needs a manifest (.ini or .pack)");
    if (operands.size() > 2) return Fail(L"explain: too many arguments: " + operands[2]);
    if (baseUrlGiven) return Fail(L"explain: --base-url belongs to pack");
    if (signingGiven || rolloutGiven || !a.expires.empty()) {
      return Fail(L"explain: --sign, --serial, --expires, --rollout, --salt and --previous belong to pack");
    }
    a.command = ReleaseCommand::kExplain;
    a.manifest = operands[1];
  } else if (command == L"resign") {
    if (operands.size() < 2) return Fail(L"resign needs the output folder of a release");
    if (operands.size() > 2) return Fail(L"resign: too many arguments: " + operands[2]);
    if (baseUrlGiven || appFolderGiven || rolloutGiven) {
      return Fail(L"resign takes only --key, --serial, --expires and --manifest-url");
    }
    if (!a.keyFile.empty()) return Fail(L"resign: the signing key goes with --key");
    if (a.publicKey.empty() || a.serial.empty()) return Fail(L"resign needs --key KEYFILE and --serial N");
    a.command = ReleaseCommand::kResign;
    a.out = operands[1];
    a.keyFile = a.publicKey;
    a.publicKey.clear();
  } else if (command == L"version") {
    if (operands.size() < 2) return Fail(L"version needs one or more files");
    if (baseUrlGiven || appFolderGiven || signingGiven || rolloutGiven || !a.expires.empty() ||
        !a.manifestUrl.empty() || !a.publicKey.empty()) {
      return Fail(L"version takes no options");
    }
    a.command = ReleaseCommand::kVersion;
    a.files.assign(operands.begin() + 1, operands.end());
  } else if (command == L"keygen") {
    if (operands.size() != 2) return Fail(L"keygen needs the file to write the new key into");
    if (baseUrlGiven || appFolderGiven || signingGiven || rolloutGiven || !a.expires.empty() ||
        !a.manifestUrl.empty() || !a.publicKey.empty()) {
      return Fail(L"keygen takes no options");
    }
    a.command = ReleaseCommand::kKeygen;
    a.keyFile = operands[1];
  } else {
    return Fail(L"unknown command " + command);
  }
  parsed.ok = true;
  return parsed;
}

const wchar_t* ReleaseUsageText() {
  return L"usage:\n"
         L"  orbil-release pack SOURCE OUT --base-url URL [--sign KEY --serial N [--manifest-url URL] [--expires T]]\n"
         L"                    [--rollout PERCENT [--salt SALT]] [--previous OLD_OUT]\n"
         L"      SOURCE holds the release's files and release.ini; OUT (new) receives the manifest,\n"
         L"      its pack under orbil\\ and one pack per file under files\\, served below URL;\n"
         L"      --sign writes the manifest pack's signature (.sig) for the URL it is served under\n"
         L"      (default URL/orbil/NAME.pack) and --serial the release serial; --expires (14d, 36h or\n"
         L"      a UTC time such as 2025-06-15T12:00:00Z) when the signed release goes stale;\n"
         L"      --rollout sends it to that percent of the machines (up to two decimals; 100 is all),\n"
         L"      --salt picks which (default r<serial>, or OUT's name), --previous keeps the salt of\n"
         L"      the release in OLD_OUT, so that widening it keeps every machine already in\n"
         L"  orbil-release resign OUT --key KEY --serial N [--expires T] [--manifest-url URL]\n"
         L"      signs the release in OUT again with a new serial (and expiry), files untouched\n"
         L"  orbil-release explain MANIFEST [--app-folder FOLDER] [--key PUBLIC] [--manifest-url URL]\n"
         L"      what the component would take from MANIFEST (.ini or .pack) for the installation\n"
         L"      whose program folder is FOLDER (default: this tool's folder), and why; whether\n"
         L"      the manifest is signed, and by which key\n"
         L"  orbil-release keygen KEYFILE\n"
         L"      a new signing key; prints the public key for -DORBIL_RELEASE_PUBLIC_KEY\n"
         L"  orbil-release version FILE...\n"
         L"      the version the component reads from each file (library header or version resource)\n"
         L"exit codes: 0 done, 1 refused or failed, 2 bad usage\n";
}

}  // namespace release
