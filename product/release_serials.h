#pragma once
// Anti-rollback for signed releases. A signed manifest carries a release
// serial ("serial" in [main]); the component keeps the highest serial it has
// accepted for each manifest name (message.ini, quick.ini, slow.ini, or the
// name a host gives UpdateFromManifest) and refuses a lower one, so a mirror
// cannot bring back an older signed release. The serials live in
// HKEY_LOCAL_MACHINE\SOFTWARE\Orbil\Release (the key path is rewritten for
// partner builds), one REG_DWORD per manifest name: outside the program and
// data folders, so reinstalling the product keeps them.

#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/formats/ini_document.h"

namespace release_serial {

constexpr wchar_t kSerialsKey[] = L"SOFTWARE\\Orbil\\Release";

// The "serial" of the decoded manifest's [main] section; 0 when it has none.
std::uint32_t SerialOf(const ZRIni::Document& manifest);

// The highest serial accepted for the manifest name; 0 when none was.
std::uint32_t AcceptedSerial(const std::wstring& manifestName);

// S_OK, keeping serial as the highest accepted when it is higher, when it is
// at least the highest accepted so far; kReleaseRollback (foundation/base/result.h)
// when it is lower, and kSerialNotSaved when it is higher but cannot be
// recorded. The same serial again is accepted: every check fetches the
// current release again until a newer one is published.
HRESULT AcceptSerial(const std::wstring& manifestName, std::uint32_t serial);

// What a signed release passes before it is walked, judged by its decoded
// [main] section: its validity period (release_expiry.h), then its serial
// (AcceptSerial, which keeps it only when the release is taken). S_OK, or
// the code of the first check that refuses it.
HRESULT AcceptSignedRelease(const std::wstring& manifestName, const ZRIni::Document& manifest);

}  // namespace release_serial
