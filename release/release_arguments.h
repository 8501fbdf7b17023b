#pragma once
// The release tool's command line.

#include <string>
#include <vector>

namespace release {

enum class ReleaseCommand { kHelp, kPack, kExplain, kVersion, kKeygen, kResign };

struct ReleaseArguments {
  ReleaseCommand command = ReleaseCommand::kHelp;
  std::wstring source;     // pack
  std::wstring out;        // pack, resign
  std::wstring baseUrl;    // pack --base-url
  std::wstring manifest;   // explain
  std::wstring appFolder;  // explain --app-folder; empty: the tool's own folder
  std::vector<std::wstring> files;  // version
  std::wstring keyFile;      // pack --sign, resign --key; keygen's output
  std::wstring serial;       // pack, resign --serial: decimal digits
  std::wstring manifestUrl;  // pack, explain --manifest-url: where the manifest pack is served
  std::wstring publicKey;    // explain --key: 128 hexadecimal digits
  std::wstring rollout;      // pack --rollout: a percent, as rollout::ParsePercent reads it
  std::wstring salt;         // pack --salt
  std::wstring previous;     // pack --previous: the output folder of the release this one follows
  std::wstring expires;      // pack --sign, resign --expires: "14d", "36h" or a UTC time
};

struct ParsedReleaseArguments {
  bool ok = false;
  ReleaseArguments arguments;
  std::wstring error;
};

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& arguments);

const wchar_t* ReleaseUsageText();

}  // namespace release
