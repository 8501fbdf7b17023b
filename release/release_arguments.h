#pragma once
// The release tool's command line.

#include <string>
#include <vector>

namespace release {

enum class ReleaseCommand { kHelp, kToolVersion, kPack, kExplain, kVerify, kVersion, kKeygen, kResign };

struct ReleaseArguments {
  ReleaseCommand command = ReleaseCommand::kHelp;
  std::wstring helpTopic;  // help: a command, "conditions", or empty for all
  bool json = false;       // explain, verify, version, --version: one JSON document
  std::wstring source;     // pack
  std::wstring out;        // pack, resign
  std::wstring baseUrl;    // pack --base-url
  std::wstring previous;   // pack --previous: the release being replaced (OUT folder or manifest pack URL)
  bool allowDowngrade = false;  // pack --allow-downgrade
  std::wstring manifest;   // explain
  std::wstring target;     // verify: a manifest pack URL, or a folder pack wrote
  std::wstring appFolder;  // explain --app-folder; empty: the tool's own folder
  std::vector<std::wstring> files;  // version
  std::wstring keyFile;      // pack --sign, resign --key; keygen's output
  std::wstring serial;       // pack, resign --serial: decimal digits
  std::wstring manifestUrl;  // pack, explain, verify --manifest-url: where the manifest pack is served
  std::wstring publicKey;    // explain, verify --key: 128 hexadecimal digits
  std::wstring rollout;      // pack --rollout: a percent, as rollout::ParsePercent reads it
  std::wstring salt;         // pack --salt
  std::wstring expires;      // pack --sign, resign --expires: "14d", "36h" or a UTC time
};

struct ParsedReleaseArguments {
  bool ok = false;
  ReleaseArguments arguments;
  std::wstring error;
};

ParsedReleaseArguments ParseReleaseArguments(const std::vector<std::wstring>& arguments);

// Every command's usage, or one command's with its options explained;
// empty for a topic that is no command.
std::wstring ReleaseUsageText(const std::wstring& command = std::wstring());

}  // namespace release
