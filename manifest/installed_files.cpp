/*
 * Answers version queries for installed files while sparing repeated disk and registry access.
 * MayExist keeps an upper-case listing per folder and lets the version readers skip files known to
 * be absent, while RecordedVersion loads the registry's versions once. A completed listing and the
 * registry map are not refreshed here, so later changes stay unseen by the same object. The caches
 * are filled without locking.
 */
#include "manifest/installed_files.h"

#include <windows.h>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "manifest/version_value.h"
#include "product/registry_key_path.h"

namespace manifest {
namespace {

constexpr DWORD kVersionTextChars = 31;

// File and value names compare without case, as the file system and the
// registry compare them.
std::wstring Upper(const std::wstring& text) { return text::UpperAsFileSystem(text); }

// The folder part and the name part of a path the listing can answer for:
// an absolute folder, a plain name, no wildcards.
bool SplitForListing(const std::wstring& path, std::wstring* folder, std::wstring* name) {
  if (path.find_first_of(L"*?") != std::wstring::npos) return false;
  const std::size_t separator = path.find_last_of(L"\\/");
  // "C:\dir\a.dll" splits into "C:\dir" and "a.dll"; a bare "a.dll", "\a.dll" and "C:\dir\" are
  // declined.
  if (separator == std::wstring::npos || separator == 0 || separator + 1 >= path.size()) return false;
  *folder = path.substr(0, separator);
  *name = path.substr(separator + 1);
  return *name != L"." && *name != L"..";
}

}  // namespace

InstalledFiles::InstalledFiles() = default;
InstalledFiles::~InstalledFiles() = default;

bool InstalledFiles::MayExist(const std::wstring& path) {
  std::wstring folder;
  std::wstring name;
  // True only means that the file cannot be ruled out, so the caller goes on to try it.
  if (!SplitForListing(path, &folder, &name)) return true;
  Listing& listing = folders_[Upper(folder)];
  if (!listing.known) {
    WIN32_FIND_DATAW data;
    handles::UniqueFind find(::FindFirstFileExW(path::Join(folder, L"*").c_str(), FindExInfoStandard, &data,
                                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find) {
      do {
        listing.names.insert(Upper(data.cFileName));
        // Short 8.3 names are stored too, otherwise a path written with one would be reported as
        // missing.
        if (data.cAlternateFileName[0] != L'\0') listing.names.insert(Upper(data.cAlternateFileName));
      } while (::FindNextFileW(find.get(), &data));
      // The loop also ends when the enumeration fails, and a partial listing would hide files that
      // exist. The error is read at once, before another call can replace it.
      listing.known = ::GetLastError() == ERROR_NO_MORE_FILES;
    } else {
      // A folder that is not there holds nothing; any other failure leaves
      // the question to the file itself.
      const DWORD error = ::GetLastError();
      listing.known = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
    }
    // With known still false, the next query for this folder lists it again.
    if (!listing.known) listing.names.clear();
  }
  return !listing.known || listing.names.count(Upper(name)) != 0;
}

bool InstalledFiles::RecordedVersion(const std::wstring& fileName, std::uint64_t* version) {
  if (!recorded_) {
    // The map is created before the key is opened, so an absent key is remembered as an empty map
    // and not tried again.
    recorded_.reset(new std::map<std::wstring, std::uint64_t>());
    handles::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(kInstalledVersionsKey).c_str(), 0, KEY_READ,
                        key.put()) == ERROR_SUCCESS) {
      // The same values ReadRegistryVersion accepts: strings that end in
      // their terminating zero within 31 characters.
      wchar_t name[16384];
      for (DWORD index = 0;; ++index) {
        // Both sizes are set anew for each value because RegEnumValueW overwrites them with the
        // actual lengths.
        DWORD nameChars = static_cast<DWORD>(sizeof(name) / sizeof(name[0]));
        wchar_t text[kVersionTextChars + 1] = {};
        DWORD bytes = sizeof(text);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key.get(), index, name, &nameChars, nullptr, &type,
                                            reinterpret_cast<BYTE*>(text), &bytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // Data longer than the 64-byte buffer gives ERROR_MORE_DATA; that value is passed over and
        // the next index is read.
        if (status != ERROR_SUCCESS) continue;
        const DWORD chars = bytes / sizeof(wchar_t);
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || chars == 0 || text[chars - 1] != L'\0') continue;
        (*recorded_)[Upper(std::wstring(name, nameChars))] = ParseVersion(std::wstring(text));
      }
    }
  }
  const auto found = recorded_->find(Upper(fileName));
  if (found == recorded_->end()) return false;
  *version = found->second;
  return true;
}

std::uint64_t InstalledFiles::LibraryVersion(const std::wstring& path) {
  std::uint64_t version = 0;
  // The file's own header wins over the registry record, which counts only when the file is ruled
  // out or its header cannot be read.
  if (MayExist(path) && ReadLibraryHeaderVersion(path, &version)) return version;
  if (RecordedVersion(path::FileNamePart(path), &version)) return version;
  return UnreadableLibraryVersion(path);
}

std::uint64_t InstalledFiles::ProgramVersion(const std::wstring& path) {
  // ReadFileVersion also gives 0 for a missing file, so the listing saves the attempt without
  // changing the answer.
  return MayExist(path) ? ReadFileVersion(path) : 0;
}

}  // namespace manifest
