#pragma once
// The host's subcommands. Each returns the process's exit code (ExitCode in
// host/exit_code.h).

#include "host/arguments.h"
#include "host/component.h"
#include "host/output.h"

namespace host {

int RunUpdateCommand(const Arguments& arguments, Component& component, Output& output);
int RunWatchCommand(const Arguments& arguments, Component& component, Output& output);
int RunCheckCommand(const Arguments& arguments, Component& component, Output& output);
int RunEvalCommand(const Arguments& arguments, Component& component, Output& output);
int RunDownloadCommand(const Arguments& arguments, Component& component, Output& output);
int RunVersionCommand(const Arguments& arguments, Component& component, Output& output);

}  // namespace host
