/*
 * Declares the release tool's commands, which share one signature: parsed arguments in, output
 * through the console, an exit code back. RunVersionCommand shows the pattern.
 */
#pragma once
// The release tool's commands; each returns the exit code.

#include "release/console.h"
#include "release/release_arguments.h"

namespace release {

// A missing file makes RunVersionCommand return kExitRefused, yet it still reports the files after
// it.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

int RunPackCommand(const ReleaseArguments& arguments, Console& console);
int RunExplainCommand(const ReleaseArguments& arguments, Console& console);
int RunVersionCommand(const ReleaseArguments& arguments, Console& console);
int RunKeygenCommand(const ReleaseArguments& arguments, Console& console);
int RunResignCommand(const ReleaseArguments& arguments, Console& console);
int RunVerifyCommand(const ReleaseArguments& arguments, Console& console);
int RunHelpCommand(const ReleaseArguments& arguments, Console& console);
int RunToolVersionCommand(const ReleaseArguments& arguments, Console& console);

}  // namespace release
