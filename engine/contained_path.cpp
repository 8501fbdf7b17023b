#include "engine/contained_path.h"

#include "foundation/base/ascii.h"

namespace engine {
namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsNameCharacter(wchar_t c) {
  if (c < 0x20) return false;
  for (wchar_t refused : L"<>:\"/|?*") {
    if (refused != L'\0' && c == refused) return false;
  }
  return true;
}

// "C:\" followed by elements that each name a file or folder as written.
bool IsPlain(const std::wstring& path) {
  if (path.size() < 4 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  std::size_t begin = 3;
  for (;;) {
    std::size_t end = path.find(L'\\', begin);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring element = path.substr(begin, end - begin);
    if (element.empty() || element == L"." || element == L"..") return false;
    if (element.back() == L'.' || element.back() == L' ') return false;
    for (wchar_t c : element) {
      if (!IsNameCharacter(c)) return false;
    }
    if (end == path.size()) return true;
    begin = end + 1;
  }
}

}  // namespace

bool IsPlainPathUnder(const std::wstring& path, const std::wstring& folder) {
  if (!IsPlain(path) || !IsPlain(folder) || path.size() <= folder.size() + 1) return false;
  return path[folder.size()] == L'\\' && ascii::EqualsNoCase(path.substr(0, folder.size()), folder);
}

}  // namespace engine
