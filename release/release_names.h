#pragma once
// What a release may call its modules, files and manifests.

#include <string>

namespace release {

// Why name cannot be a module or file name of a release, or empty when it can:
// a name the component takes (manifest/manifest_names.h: NameProblem) that
// a URL carries as written.
std::wstring NameProblem(const std::wstring& name);

// The check's local manifest stem: "msg", "quick", "slow"; false otherwise.
bool IsManifestKind(const std::wstring& kind);

}  // namespace release
