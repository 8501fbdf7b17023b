#pragma once
// Signed releases that go stale. A signed manifest may say until when it
// holds ("expires" in [main], a UTC time) and when it was signed ("signed"):
// whoever can replay the last signed release could otherwise hold machines
// on it for ever, even after a fix is out. A manifest without "expires"
// holds as long as it always did.

#include <windows.h>

#include <string>

namespace release_expiry {

// S_OK when the release holds at this machine's time (the clock seam):
// no "expires", or a time still ahead. kReleaseExpired
// (foundation/base/result.h) when it is past, or when "expires" is no UTC
// time. A clock more than a day behind the signing time is logged: such a
// clock is wrong, and the release is judged at its signing time, never
// earlier, so a clock set back never makes a release acceptable that would
// be refused at any moment since it was signed. expires and signedAt are
// the [main] values of the manifest, null when missing.
HRESULT AcceptExpiry(const std::wstring& manifestName, const std::wstring* expires, const std::wstring* signedAt);

}  // namespace release_expiry
