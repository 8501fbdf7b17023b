#pragma once
// The release tool's command line.

#include <string>
#include <vector>

namespace release {

enum class ReleaseCommand { kHelp, kPack, kExplain, kVersion, kKeygen };

struct ReleaseArguments {
  ReleaseCommand command = ReleaseCommand::kHelp;
  std::wstring source;     // pack
  std::wstring out;        // pack
  std::wstring baseUrl;    // pack --base-url
  std::wstring manifest;   // explain
  std::wstring appFolder;  // explain --app-folder; empty: the tool's own folder
  std::vector<std::wstring> files;  // version
  std::wstring keyFile;      // pack --sign; keygen's output
  std::wstring serial;       // pack --serial: decimal digits
  std::wstring manifestUrl;  // pack, explain --manifest-url: where the manifest pack is served
  std::wstring publicKey;    // explain --key: 128 hexadecimal digits
};

struct ParsedReleaseArguments {
  bool ok = false;
  ReleaseArguments arguments;
  std::wstring error;
};

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& arguments);

const wchar_t* ReleaseUsageText();

}  // namespace release
