#pragma once
// What explain says about a signed manifest's validity: when it was signed,
// until when it holds, and whether it still holds by this machine's clock,
// judged by the component's own check.

#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace release {

// No lines for a manifest without "signed" and "expires".
std::vector<std::wstring> ExpiryLines(manifest::Manifest& loaded);

}  // namespace release
