// orbil-release: turns a release folder into the manifest and packs the
// component accepts, and explains what a manifest selects on a machine.
// It links the component's own library, so every check, checksum, version
// and walk is exactly the component's.

#include <windows.h>

#include <string>
#include <vector>

#include "release/cancel.h"
#include "release/commands.h"
#include "release/console.h"
#include "release/release_arguments.h"

int wmain(int argc, wchar_t** argv) {
  release::Console console;
  const release::ParsedReleaseArguments parsed =
      release::ParseReleaseArguments(std::vector<std::wstring>(argv + 1, argv + argc));
  if (!parsed.ok) {
    console.Error(L"orbil-release: " + parsed.error + L" (orbil-release --help lists the commands)");
    return release::kExitUsage;
  }
  release::InstallCancelHandler();
  try {
    switch (parsed.arguments.command) {
      case release::ReleaseCommand::kPack: return release::RunPackCommand(parsed.arguments, console);
      case release::ReleaseCommand::kExplain: return release::RunExplainCommand(parsed.arguments, console);
      case release::ReleaseCommand::kVersion: return release::RunVersionCommand(parsed.arguments, console);
      case release::ReleaseCommand::kKeygen: return release::RunKeygenCommand(parsed.arguments, console);
      case release::ReleaseCommand::kResign: return release::RunResignCommand(parsed.arguments, console);
      case release::ReleaseCommand::kVerify: return release::RunVerifyCommand(parsed.arguments, console);
      case release::ReleaseCommand::kToolVersion: return release::RunToolVersionCommand(parsed.arguments, console);
      case release::ReleaseCommand::kHelp: break;
    }
    return release::RunHelpCommand(parsed.arguments, console);
  } catch (...) {
    console.Error(L"orbil-release: out of memory, or an internal error; nothing was written");
    return release::kExitRefused;
  }
}
