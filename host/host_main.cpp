// orbil-host: the reference console host. It loads orbilupd.dll as the
// product's host process does, drives it through the public header only and
// shows what the component reports, in words.

#include <windows.h>

#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/commands.h"
#include "host/component.h"
#include "host/ctrl_c.h"
#include "host/exit_code.h"
#include "host/output.h"
#include "host/restart_lines.h"

int wmain(int argc, wchar_t** argv) {
  host::Output output;
  const host::ParsedArguments parsed = host::ParseArguments(std::vector<std::wstring>(argv + 1, argv + argc));
  if (!parsed.ok) {
    output.Error(L"orbil-host: " + parsed.error + L" (orbil-host --help lists the commands)");
    return host::kExitUsage;
  }
  const host::Arguments& arguments = parsed.arguments;
  if (arguments.command == host::Command::kHelp) {
    std::wstring usage = host::UsageText(arguments.helpTopic);
    if (!usage.empty() && usage.back() == L'\n') usage.pop_back();
    output.Line(usage);
    return host::kExitDone;
  }

  host::InstallCtrlCHandler();
  int code = host::kExitFailed;
  try {
    // The component goes last: every object it made is released first.
    host::Component component;
    std::wstring error;
    if (!component.Load(&error)) {
      output.Error(L"orbil-host: " + error);
      return host::kExitFailed;
    }
    host::ShowPendingRestart(arguments.command, output);
    switch (arguments.command) {
      case host::Command::kUpdate: code = host::RunUpdateCommand(arguments, component, output); break;
      case host::Command::kWatch: code = host::RunWatchCommand(arguments, component, output); break;
      case host::Command::kCheck: code = host::RunCheckCommand(arguments, component, output); break;
      case host::Command::kEval: code = host::RunEvalCommand(arguments, component, output); break;
      case host::Command::kDownload: code = host::RunDownloadCommand(arguments, component, output); break;
      case host::Command::kVersion: code = host::RunVersionCommand(arguments, component, output); break;
      case host::Command::kHelp: break;
    }
  } catch (...) {
    output.Error(L"orbil-host: out of memory");
    code = host::kExitFailed;
  }
  return code;
}
