#include "release/release_arguments.h"

namespace release {
namespace {

ParsedReleaseArguments Fail(std::wstring error) {
  ParsedReleaseArguments parsed;
  parsed.error = std::move(error);
  return parsed;
}

bool IsOption(const std::wstring& argument) { return argument.size() > 1 && argument[0] == L'-'; }

}  // namespace

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& all) {
  ParsedReleaseArguments parsed;
  ReleaseArguments& a = parsed.arguments;
  std::vector<std::wstring> operands;
  bool baseUrlGiven = false;
  bool appFolderGiven = false;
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
    } else {
      return Fail(L"unknown option " + argument);
    }
  }
  if (operands.empty()) return Fail(L"no command given");
  const std::wstring& command = operands[0];
  if (command == L"help") {
    a.command = ReleaseCommand::kHelp;
  } else if (command == L"pack") {
    if (operands.size() < 3) return Fail(L"pack needs a release folder and an output folder");
    if (operands.size() > 3) return Fail(L"pack: too many arguments: " + operands[3]);
    if (!baseUrlGiven) return Fail(L"pack needs --base-url, the address the files are served under");
    if (appFolderGiven) return Fail(L"pack: --app-folder belongs to explain");
    a.command = ReleaseCommand::kPack;
    a.source = operands[1];
    a.out = operands[2];
  } else if (command == L"explain") {
    if (operands.size() < 2) return Fail(L"explain needs a manifest (.ini or .pack)");
    if (operands.size() > 2) return Fail(L"explain: too many arguments: " + operands[2]);
    if (baseUrlGiven) return Fail(L"explain: --base-url belongs to pack");
    a.command = ReleaseCommand::kExplain;
    a.manifest = operands[1];
  } else if (command == L"version") {
    if (operands.size() < 2) return Fail(L"version needs one or more files");
    if (baseUrlGiven || appFolderGiven) return Fail(L"version takes no options");
    a.command = ReleaseCommand::kVersion;
    a.files.assign(operands.begin() + 1, operands.end());
  } else {
    return Fail(L"unknown command " + command);
  }
  parsed.ok = true;
  return parsed;
}

const wchar_t* ReleaseUsageText() {
  return L"usage:\n"
         L"  orbil-release pack SOURCE OUT --base-url URL\n"
         L"      SOURCE holds the release's files and release.ini; OUT (new) receives the manifest,\n"
         L"      its pack under orbil\\ and one pack per file under files\\, served below URL\n"
         L"  orbil-release explain MANIFEST [--app-folder FOLDER]\n"
         L"      what the component would take from MANIFEST (.ini or .pack) for the installation\n"
         L"      whose program folder is FOLDER (default: this tool's folder), and why\n"
         L"  orbil-release version FILE...\n"
         L"      the version the component reads from each file (library header or version resource)\n"
         L"exit codes: 0 done, 1 refused or failed, 2 bad usage\n";
}

}  // namespace release
