#pragma once
// The release a new one follows, as orbil-release pack wrote it into its
// output folder (pack --previous OLD_OUT): its manifest, read with the
// component's reader.

#include <string>
#include <vector>

#include "release/problem.h"

namespace release {

struct PreviousRelease {
  std::wstring manifestPath;          // OLD_OUT\orbil\NAME.ini
  std::vector<std::wstring> checks;   // the check of every file it names, in manifest order; empty ones left out
};

// Reads OLD_OUT\orbil\<manifestName>.ini; false with the reason when OLD_OUT
// holds no such manifest or the component's reader cannot load it.
bool ReadPreviousRelease(const std::wstring& oldOut, const std::wstring& manifestName, PreviousRelease* previous,
                         Problem* problem);

}  // namespace release
