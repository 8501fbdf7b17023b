#pragma once
// The exit codes of orbil-host, shared by every command.

namespace host {

enum ExitCode : int {
  kExitDone = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitRestartPending = 3,
  kExitCancelled = 4,
};

}  // namespace host
