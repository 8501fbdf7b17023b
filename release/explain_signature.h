#pragma once
// What explain says about a manifest's signature: whether a signature lies
// beside its pack, the release serial, and whether the signature verifies
// with a key (the one given, else the release key this tool was built with).

#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "release/release_arguments.h"

namespace release {

std::vector<std::wstring> SignatureLines(const std::wstring& manifestPath, bool isPack, manifest::Manifest& loaded,
                                         const ReleaseArguments& arguments);

}  // namespace release
