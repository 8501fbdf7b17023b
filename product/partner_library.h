#pragma once
// The partner library "zpdpublic.dll": a partner build of the product ships it
// beside the host executable to override strings such as the update URLs and
// the product's registry segment. Without it every default stands.

#include <windows.h>

#include <string>

namespace partner {

// String ids the component asks the partner library for.
constexpr DWORD kProductSegmentId = 12;  // the registry segment, default "\Orbil\"
constexpr DWORD kMessagePackUrlId = 25;
constexpr DWORD kSlowPackUrlId = 26;
constexpr DWORD kQuickPackUrlId = 27;

// The partner library's one export. length is in characters: the buffer's
// size on the way in; on a failure the library may raise it to the length
// it needs.
using QueryOemStrFn = BOOL(WINAPI*)(DWORD id, wchar_t* buffer, DWORD* length);
constexpr char kQueryOemStrName[] = "QueryOEMStrW";
constexpr wchar_t kPartnerLibraryName[] = L"zpdpublic.dll";

// Asks the partner library for a string. False when the library is not
// there, does not load, lacks the export or does not answer; value is then
// left alone. Queries are serialised across the product's processes.
bool QueryPartnerString(DWORD id, std::wstring* value);

// The partner's own URL for a check's pack (kMessagePackUrlId,
// kQuickPackUrlId or kSlowPackUrlId), which replaces the whole default URL:
// true with the URL when the library answers one. An empty answer names no
// server, so the default stands, as it does for an empty product segment.
bool PartnerPackUrl(DWORD id, std::wstring* url);

// Where the library is looked for: beside the host executable.
std::wstring PartnerLibraryPath();

// Tests only: frees a loaded library and from now on looks for it in folder
// (an empty folder means the host executable's folder again).
void UsePartnerFolderForTest(const std::wstring& folder);

}  // namespace partner
