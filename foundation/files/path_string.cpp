/*
 * Classifies and edits Windows paths as plain text. The small prefix tests recognise a long-path,
 * UNC or drive start, and the root check and the cutting function build on them, so that cutting
 * stops at the prefix or drive root. Only FileNamePart also splits at "/" and ":"; everywhere else
 * the backslash is the sole separator.
 */
#include "foundation/files/path_string.h"

namespace path {
namespace {

constexpr wchar_t kSep = L'\\';

bool StartsWith(const std::wstring& text, std::size_t at, const wchar_t* prefix) {
  for (std::size_t i = 0; prefix[i] != L'\0'; ++i) {
    // The length is tested before the character is read, so a text shorter than the prefix gives
    // false.
    if (at + i >= text.size() || text[at + i] != prefix[i]) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::wstring& text, std::size_t at, const wchar_t* prefix) {
  for (std::size_t i = 0; prefix[i] != L'\0'; ++i) {
    if (at + i >= text.size()) return false;
    wchar_t a = text[at + i];
    wchar_t b = prefix[i];
    if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - L'a' + L'A');
    if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - L'a' + L'A');
    if (a != b) return false;
  }
  return true;
}

bool IsLongPrefix(const std::wstring& p) { return StartsWith(p, 0, L"\\\\?\\"); }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A drive letter and colon at position at.
bool HasDriveAt(const std::wstring& p, std::size_t at) {
  return at + 1 < p.size() && IsDriveLetter(p[at]) && p[at + 1] == L':';
}

}  // namespace

std::size_t SkipRootPrefix(const std::wstring& p) {
  if (IsLongPrefix(p)) return StartsWithNoCase(p, 4, L"UNC\\") ? 8 : 4;
  // A start such as "\\?x", which is not the full long prefix, is not taken for a server name and
  // gives 0.
  if (StartsWith(p, 0, L"\\\\") && !(p.size() > 2 && p[2] == L'?')) return 2;
  return 0;
}

bool IsUnc(const std::wstring& p) {
  if (IsLongPrefix(p)) return StartsWithNoCase(p, 4, L"UNC\\");
  return StartsWith(p, 0, L"\\\\") && !(p.size() > 2 && p[2] == L'?');
}

bool IsRoot(const std::wstring& p) {
  if (p == L"\\") return true;
  if (IsUnc(p)) {
    // server or server\share, with no further separator.
    const std::size_t start = SkipRootPrefix(p);
    if (start >= p.size()) return false;
    const std::size_t first = p.find(kSep, start);
    // "\\server\share" has its first separator at 8 and no second, so it is a root;
    // "\\server\share\" has a second at 14 and is not, which lets RemoveTrailingSeparator shorten
    // it.
    if (first == std::wstring::npos) return true;
    return p.find(kSep, first + 1) == std::wstring::npos;
  }
  const std::size_t start = IsLongPrefix(p) ? 4 : 0;
  return p.size() == start + 3 && HasDriveAt(p, start) && p[start + 2] == kSep;
}

std::wstring Join(const std::wstring& base, const std::wstring& tail) {
  std::size_t from = 0;
  while (from < tail.size() && tail[from] == kSep) ++from;
  // A tail of nothing but separators counts as empty too.
  if (from == tail.size()) return base;
  std::size_t end = base.size();
  while (end > 0 && base[end - 1] == kSep) --end;
  // A base of "\" is empty by now, and the separator added next restores it: "\" and "a" give
  // "\a". An empty base gives "\a" as well.
  std::wstring joined = base.substr(0, end);
  joined += kSep;
  joined.append(tail, from, std::wstring::npos);
  return joined;
}

void RemoveTrailingSeparator(std::wstring& p) {
  if (!p.empty() && p.back() == kSep && !IsRoot(p)) p.pop_back();
}

bool RemoveLastElement(std::wstring& p) {
  const std::wstring before = p;
  std::size_t start = SkipRootPrefix(p);
  if (HasDriveAt(p, start)) {
    // A drive root alone stays as it is.
    if (p.size() == start + 2 || (p.size() == start + 3 && p[start + 2] == kSep)) return false;
    start += 2;
    if (start < p.size() && p[start] == kSep) ++start;
  }
  // In "C:\a\" the last separator is the trailing one, so only that goes and "C:\a" is left.
  const std::size_t last = p.rfind(kSep);
  if (last == std::wstring::npos || last < start) {
    // For "C:\a" start is 3 and the last separator is at 2, so the drive root "C:\" remains. A
    // bare relative name becomes empty.
    p.resize(start);
    return p != before;
  }
  std::size_t cut = last;
  if (cut > start && p[cut - 1] == kSep) --cut;  // a doubled separator goes with it
  if (last == 0) cut = 1;                         // keep a leading "\"
  p.resize(cut);
  return p != before;
}

std::wstring FileNamePart(const std::wstring& p) {
  // A separator counts only when a name follows it: a trailing separator
  // stays with the last element ("C:\a\folder\" gives "folder\"), so the
  // answer is empty only for an empty path.
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const bool separator = p[i] == L'\\' || p[i] == L'/' || p[i] == L':';
    if (separator && i + 1 < p.size() && p[i + 1] != L'\\' && p[i + 1] != L'/') start = i + 1;
  }
  return p.substr(start);
}

}  // namespace path
