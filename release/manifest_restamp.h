#pragma once
// A written manifest given a new stamp (serial, signing time, expiry) in
// [main], every other line left as it was: what resign signs again.

#include <string>

#include "release/manifest_text.h"

namespace release {

// The manifest text (UTF-8, with or without a byte order mark) with the
// "serial", "signed" and "expires" lines of [main] replaced by those of the
// stamp (an empty one is left out), written after [main]'s last key line.
// False when the text has no [main] section.
bool Restamp(const std::string& manifest, const ReleaseStamp& stamp, std::string* restamped);

}  // namespace release
