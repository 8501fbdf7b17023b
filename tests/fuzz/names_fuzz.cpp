// Any text as a manifest's name or path. A name taken can hold nothing that
// leads out of the folder it is joined to or names another thing than a
// file there; a path taken is a path macro or a full path on a drive,
// naming no share, device or stream. A name taken is also taken as the last
// element of a path taken.

#include <cstddef>
#include <cstdint>
#include <string>

#include "manifest/manifest_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/wide_text.h"

namespace {

using fuzzcheck::Require;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool HasControl(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void CheckName(const std::wstring& name) {
  if (!manifest::NameProblem(name).empty()) return;
  Require(!name.empty(), "a name taken is not empty");
  for (wchar_t c : name) Require(!IsSeparator(c) && c != L':', "a name taken has no separator and no colon");
  Require(name.find(L"..") == std::wstring::npos, "a name taken holds no \"..\"");
  Require(!HasControl(name), "a name taken has no control character");
  Require(name.find_first_not_of(L". ") != std::wstring::npos, "a name taken is more than dots and blanks");
  Require(manifest::PathProblem(L"C:\\Orbil\\" + name).empty(), "a name taken is taken as a path's last element");
}

void CheckPath(const std::wstring& path) {
  if (!manifest::PathProblem(path).empty()) return;
  Require(!HasControl(path), "a path taken has no control character");
  std::wstring macro;
  std::wstring rest;
  if (manifest::SplitPathMacro(path, &macro, &rest)) {
    Require(manifest::IsPathMacro(macro), "a path taken begins with a known macro");
    Require(rest.find(L':') == std::wstring::npos, "a path taken has no colon after its macro");
  } else {
    Require(path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]), "a path taken is a full path on a drive");
    Require(path.find(L':', 2) == std::wstring::npos, "a path taken has no colon after its drive");
  }
  Require(!(IsSeparator(path[0]) && path.size() > 1 && IsSeparator(path[1])), "a path taken is no share or device");
  Require(manifest::PathProblem(path + L"\\x.dll").empty(), "a file below a path taken is taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = fuzztext::FromUtf8(data, size);
  CheckName(text);
  CheckPath(text);
  return 0;
}
