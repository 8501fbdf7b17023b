#pragma once
// The version resource of an installed file, as the host reads it to say
// which version of a file a run left in place.

#include <string>

namespace host {

// "1.2.0.0"; empty when the file is missing or has no version resource.
std::wstring InstalledVersion(const std::wstring& path);

}  // namespace host
