#include "release/release_arguments.h"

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
      if (!value(i, &a.publicKey)) return Fail(L"--key needs a public key");
    } else {
      return Fail(L"unknown option " + argument);
    }
  }
  const bool signingGiven = !a.keyFile.empty() || !a.serial.empty();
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
    a.command = ReleaseCommand::kPack;
    a.source = operands[1];
    a.out = operands[2];
  } else if (command == L"explain") {
    if (operands.size() < 2) return Fail(L"explain needs a manifest (.ini or .pack)");
    if (operands.size() > 2) return Fail(L"explain: too many arguments: " + operands[2]);
    if (baseUrlGiven) return Fail(L"explain: --base-url belongs to pack");
    if (signingGiven) return Fail(L"explain: --sign and --serial belong to pack");
    a.command = ReleaseCommand::kExplain;
    a.manifest = operands[1];
  } else if (command == L"version") {
    if (operands.size() < 2) return Fail(L"version needs one or more files");
    if (baseUrlGiven || appFolderGiven || signingGiven || !a.manifestUrl.empty() || !a.publicKey.empty()) {
      return Fail(L"version takes no options");
    }
    a.command = ReleaseCommand::kVersion;
    a.files.assign(operands.begin() + 1, operands.end());
  } else if (command == L"keygen") {
    if (operands.size() != 2) return Fail(L"keygen needs the file to write the new key into");
    if (baseUrlGiven || appFolderGiven || signingGiven || !a.manifestUrl.empty() || !a.publicKey.empty()) {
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
         L"  orbil-release pack SOURCE OUT --base-url URL [--sign KEY --serial N [--manifest-url URL]]\n"
         L"      SOURCE holds the release's files and release.ini; OUT (new) receives the manifest,\n"
         L"      its pack under orbil\\ and one pack per file under files\\, served below URL;\n"
         L"      --sign writes the manifest pack's signature (.sig) for the URL it is served under\n"
         L"      (default URL/orbil/NAME.pack) and --serial the release serial\n"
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
