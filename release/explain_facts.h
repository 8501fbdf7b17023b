#pragma once
// What explain's text and its JSON both say, worked out once: the words for
// a file's kind, where an installed version was read, how the installed
// version stands to the offered one, whether a file is in use now, and
// whether this machine accepts the release's serial.

#include <cstdint>
#include <string>

#include "manifest/manifest.h"
#include "manifest/walk_observer.h"
#include "release/release_arguments.h"

namespace release {

// "full library", "program file", ...
std::wstring KindName(std::uint32_t kind);

// "version resource of C:\...", "library header of ...", "registry value x.dll", ...
std::wstring VersionSource(const manifest::VersionReport& report);

// How the installed version of a file stands to the offered one, compared
// as the component compares versions.
enum class Standing { kOlder, kSame, kNewer };
Standing StandingOf(std::uint64_t installed, std::uint64_t offered);

// True when another program holds the file open so that it cannot be moved
// aside now (as the replacement does first): a program set then waits for
// the next restart, a library keeps its old version.
bool InUseNow(const std::wstring& path);

// The release serial of the manifest, against the highest this machine
// accepted for its manifest name.
struct SerialVerdict {
  std::wstring manifestName;  // "quick.ini"
  bool hasSerial = false;
  std::uint32_t serial = 0;
  std::uint32_t accepted = 0;  // 0: none accepted
  bool lower = false;          // serial < accepted
  bool enforced = false;       // a build with a release key (this one, or --key given) refuses it
};
SerialVerdict JudgeSerial(const std::wstring& manifestPath, manifest::Manifest& loaded,
                          const ReleaseArguments& arguments);

// "refused: serial 1 is lower than the 2 this machine accepted for quick.ini", or empty.
std::wstring SerialLine(const SerialVerdict& verdict);

}  // namespace release
