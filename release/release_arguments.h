#pragma once
// The release tool's command line.

#include <string>
#include <vector>

namespace release {

enum class ReleaseCommand { kHelp, kPack, kExplain, kVersion };

struct ReleaseArguments {
  ReleaseCommand command = ReleaseCommand::kHelp;
  std::wstring source;     // pack
  std::wstring out;        // pack
  std::wstring baseUrl;    // pack --base-url
  std::wstring manifest;   // explain
  std::wstring appFolder;  // explain --app-folder; empty: the tool's own folder
  std::vector<std::wstring> files;  // version
};

struct ParsedReleaseArguments {
  bool ok = false;
  ReleaseArguments arguments;
  std::wstring error;
};

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& arguments);

const wchar_t* ReleaseUsageText();

}  // namespace release
