#include "engine/contained_path.h"

#include "foundation/base/ascii.h"

namespace engine {
namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsNameCharacter(wchar_t c) {
  if (c < 0x20) return false;
  for (wchar_t refused : std::wstring(L"<>:\"/\\|?*")) {
    if (c == refused) return false;
  }
  return true;
}

// "..", "...", ". ": the system trims trailing dots and blanks, and what is
// left walks up or stays.
bool OnlyDotsAndBlanks(const std::wstring& element) {
  return element.find_first_not_of(L". ") == std::wstring::npos;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, also before an extension or blanks:
// the system opens the device, wherever the path says.
bool IsDeviceName(const std::wstring& element) {
  std::wstring stem = ascii::ToLower(element.substr(0, element.find(L'.')));
  stem.erase(stem.find_last_not_of(L' ') + 1);
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

bool IsPlainElement(const std::wstring& element) {
  if (element.empty() || OnlyDotsAndBlanks(element) || IsDeviceName(element)) return false;
  for (wchar_t c : element) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

bool IsPlain(const std::wstring& path) {
  if (path.size() < 4 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  std::size_t begin = 3;
  for (;;) {
    std::size_t end = path.find(L'\\', begin);
    if (end == std::wstring::npos) end = path.size();
    if (!IsPlainElement(path.substr(begin, end - begin))) return false;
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
