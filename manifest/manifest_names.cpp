/*
 * Judges names and paths by their text alone and answers with the reason for a refusal, where an
 * empty string means accepted. NameProblem takes a single file name. PathProblem first sorts a
 * path by how it begins (macro, separator or drive) and passes what follows an accepted beginning
 * to RestProblem. Both rely on DeviceNamed for the reserved names. The tests run in order, and the
 * first that fails gives the reason.
 */
#include "manifest/manifest_names.h"

#include "foundation/base/ascii.h"

namespace manifest {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool HasControlCharacter(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The name the file system makes of it: trailing dots and blanks go.
std::wstring WithoutTrailingDotsAndBlanks(const std::wstring& name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == L'.' || name[end - 1] == L' ')) --end;
  return name.substr(0, end);
}

// The device the system opens for name, whatever its extension and its
// trailing blanks ("nul.txt", "COM1 "), or empty when it names none.
std::wstring DeviceNamed(const std::wstring& name) {
  // Cut at the first dot, not the last: "nul.tar.gz" gives "nul". Without a dot, find gives npos
  // and the whole name is kept.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  std::wstring upper;
  for (wchar_t c : stem) upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"}) {
    if (upper == device) return upper;
  }
  // Exactly four characters, so "COM10" is an ordinary name; so is "COM0", whose digit is outside
  // 1 to 9.
  if (upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0)) {
    const wchar_t digit = upper[3];
    // The superscript digits count as well.
    if ((digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3) return upper;
  }
  return std::wstring();
}

std::wstring DeviceProblem(const std::wstring& device) {
  return L"\"" + device + L"\" is a device name, not a file";
}

// The elements of a path after its drive or macro: a ":" there names a
// stream, and an element that is a device name opens the device.
std::wstring RestProblem(const std::wstring& rest) {
  if (rest.find(L':') != std::wstring::npos) return L"a \":\" after the drive names a stream, not a file";
  std::size_t start = 0;
  // Empty elements name no device and are passed over: "\dir\nul.txt" is tested as "", "dir" and
  // "nul.txt", and the last gives NUL.
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring device = DeviceNamed(rest.substr(start, end - start));
    if (!device.empty()) return DeviceProblem(device);
    start = end + 1;
  }
  return std::wstring();
}

}  // namespace

std::wstring NameProblem(const std::wstring& name) {
  if (name.empty()) return L"an empty name";
  for (wchar_t c : name) {
    if (IsSeparator(c)) return L"the name has a path separator";
  }
  if (HasControlCharacter(name)) return L"the name has a control character";
  if (name.find(L':') != std::wstring::npos) return L"the name has a \":\", which names a stream of another file";
  // Catches names made only of dots and blanks, such as "." or ". .", which the ".." test below
  // would let through.
  if (WithoutTrailingDotsAndBlanks(name).empty()) return L"the name is no file name";
  if (name.find(L"..") != std::wstring::npos) return L"the name holds \"..\"";
  const std::wstring device = DeviceNamed(name);
  if (!device.empty()) return DeviceProblem(device);
  return std::wstring();
}

bool IsPathMacro(const std::wstring& name) {
  const std::wstring lower = ascii::ToLower(name);
  // The message in PathProblem spells out the same six names, so a change here needs one there.
  for (const wchar_t* macro : {L"system32", L"program files", L"apppath", L"appdata", L"appconfig", L"appupdate"}) {
    if (lower == macro) return true;
  }
  return false;
}

bool SplitPathMacro(const std::wstring& path, std::wstring* name, std::wstring* rest) {
  if (path.size() < 3 || path[0] != L'%') return false;
  // The search starts after the opening "%". "%%x" splits into an empty name and "x", which
  // PathProblem then refuses as an unknown macro. With no closing "%", PathProblem goes on to the
  // drive test and refuses the path there.
  const std::size_t close = path.find(L'%', 1);
  if (close == std::wstring::npos) return false;
  *name = path.substr(1, close - 1);
  *rest = path.substr(close + 1);
  return true;
}

std::wstring PathProblem(const std::wstring& path) {
  // Tested before path[0] is read further down.
  if (path.empty()) return L"an empty path";
  if (HasControlCharacter(path)) return L"the path has a control character";
  std::wstring macro;
  std::wstring rest;
  if (SplitPathMacro(path, &macro, &rest)) {
    if (!IsPathMacro(macro)) {
      return L"%" + macro +
             L"% is no path macro (%apppath%, %appdata%, %appconfig%, %appupdate%, %system32%, %program files%)";
    }
    return RestProblem(rest);
  }
  if (IsSeparator(path[0])) {
    if (path.size() > 1 && IsSeparator(path[1])) {
      if (path.size() > 2 && (path[2] == L'?' || path[2] == L'.')) {
        return L"a device path (\\\\?\\ or \\\\.\\) is refused";
      }
      return L"a UNC path (a network share) is refused";
    }
    if (path.size() > 3 && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3])) {
      return L"a device path (\\??\\) is refused";
    }
    return L"a path that starts at the root of the current drive is relative to it";
  }
  if (path.size() < 2 || !IsDriveLetter(path[0]) || path[1] != L':') {
    return L"neither a path macro such as %apppath% nor a full path on a drive: a relative path is refused";
  }
  if (path.size() < 3 || !IsSeparator(path[2])) {
    return L"\"" + path.substr(0, 2) + L"\" without a separator is relative to the drive's current folder";
  }
  // Leaves out the drive's own "C:", since RestProblem refuses any ":" it finds.
  return RestProblem(path.substr(2));
}

}  // namespace manifest
