#pragma once
// A check that contradicts the file it guards. The component takes a file
// without variants only when its check holds and the installed copy is
// older than the file (release/manifest_text.h writes no variants). A check
// that compares the file's own installed version can therefore exclude
// every installation the file would be taken on (the file is never taken),
// or pass installations that are not older than the file (a version copied
// from another release, most likely). Both are warned about; the check is
// evaluated with the component's own parser and version comparison, for
// every installed version where the outcome can change.

#include <cstdint>
#include <string>

#include "release/description.h"

namespace release {

// Empty when the check says nothing about the file's own version, or
// agrees with it; otherwise the warning, one line without the file's name.
std::wstring OwnVersionWarning(const ReleaseFile& file, std::uint64_t fileVersion);

// The installed path a file of the release has in the manifest's terms:
// its path (or the component's default folder) joined with its name, in a
// form that compares as text ("%apppath%\lib\virus.lib").
std::wstring ComparableTarget(const ReleaseFile& file);

}  // namespace release
