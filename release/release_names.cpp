#include "release/release_names.h"

#include "foundation/base/ascii.h"
#include "manifest/manifest_names.h"

namespace release {

bool IsManifestKind(const std::wstring& kind) { return kind == L"msg" || kind == L"quick" || kind == L"slow"; }

std::wstring NameProblem(const std::wstring& name) {
  // What the component refuses first, in its own words; then what a URL
  // must carry as written.
  const std::wstring refused = manifest::NameProblem(name);
  if (!refused.empty()) return refused;
  if (name.size() > 100) return L"the name is longer than 100 characters";
  for (wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                       c == L'.' || c == L'_' || c == L'-';
    if (!plain) {
      return std::wstring(L"the name has the character \"") + c +
             L"\": names may hold only letters A-Z, digits, \".\", \"_\" and \"-\", so that the download URL "
             L"carries them as written";
    }
  }
  const std::wstring lower = ascii::ToLower(name);
  // The sections of the manifest format, and the description's own head.
  if (lower == L"main" || lower == L"hotfix" || lower == L"release") {
    return L"the name is taken by a section of the manifest format";
  }
  return std::wstring();
}

}  // namespace release
