#pragma once
// The reference host's command line: a subcommand, its operands and options.
// Parsing only; nothing here touches the component.

#include <windows.h>

#include <string>
#include <vector>

namespace host {

enum class Command { kHelp, kVersion, kUpdate, kWatch, kCheck, kEval, kDownload };
enum class CheckKind { kMessage, kQuick, kSlow };

struct Arguments {
  Command command = Command::kHelp;
  std::wstring helpTopic;  // help: one command, or empty for all
  bool verbose = false;
  bool json = false;  // update, watch, check, download, --version: JSON objects, one a line
  // update
  std::wstring url;
  std::wstring manifestName;
  // check
  CheckKind check = CheckKind::kQuick;
  DWORD timeoutSeconds = 300;
  // eval
  std::wstring expression;
  // download (url above)
  std::wstring path;
  bool pack = false;
  std::wstring md5;  // lower case, or empty
};

struct ParsedArguments {
  bool ok = false;
  Arguments arguments;
  std::wstring error;  // one line naming what is wrong, when not ok
};

// arguments without the program name.
ParsedArguments ParseArguments(const std::vector<std::wstring>& arguments);

// The manifest's local name when the command line gives none: the last
// element of the URL's path without ".pack", with ".ini" added when it has
// no extension ("…/orbil/quick.pack?pid=x" gives "quick.ini").
std::wstring DefaultManifestName(const std::wstring& url);

// The help text: every command, one a line, or one command's with its
// options explained; empty for a topic that is no command.
std::wstring UsageText(const std::wstring& command = std::wstring());

}  // namespace host
