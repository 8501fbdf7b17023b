/*
 * Decides whether a file can go into a release and gives its size and version. ReadFacts checks
 * the size first, then takes the version from the reader that fits the file's role, and last
 * refuses versions the component would order below a missing file. Refusals fill the Problem with
 * the path and a reason.
 */
#include "release/release_file.h"

#include <windows.h>

#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "release/file_io.h"

namespace release {

// Each part takes 16 bits, the first one highest: 0x0001000200030004 gives 1.2.3.4.
std::wstring FormatVersion(std::uint64_t version) {
  return std::to_wstring((version >> 48) & 0xFFFF) + L"." + std::to_wstring((version >> 32) & 0xFFFF) + L"." +
         std::to_wstring((version >> 16) & 0xFFFF) + L"." + std::to_wstring(version & 0xFFFF);
}

// On false, facts may already hold the size or a refused version, so it counts only after true.
bool ReadFacts(const std::wstring& path, FileRole role, FileFacts* facts, Problem* problem) {
  DWORD error = 0;
  if (!FileSize(path, &facts->size, &error)) {
    *problem = Problem{path, L"cannot read the file: " + SystemErrorText(error)};
    return false;
  }
  if (facts->size > kLargestPackedFile) {
    *problem = Problem{path, L"the file has " + std::to_wstring(facts->size) + L" bytes, more than the " +
                                 std::to_wstring(kLargestPackedFile) +
                                 L" the component decodes in a 32-bit host process (its decoder holds the pack and "
                                 L"the file in memory at once)"};
    return false;
  }
  if (role == FileRole::kProgram) {
    facts->version = ReadFileVersion(path);
    if (facts->version == 0) {
      *problem = Problem{path, L"the program has no version resource (or version 0.0.0.0): the component "
                               L"compares the installed version with it and would never take the file"};
      return false;
    }
  } else {
    if (!ReadLibraryHeaderVersion(path, &facts->version)) {
      *problem = Problem{path, L"the library has no valid HLRZ header (magic, size field equal to the file's "
                               L"size, body within the file): its version cannot be read"};
      return false;
    }
    if (facts->version == 0) {
      *problem = Problem{path, L"the library header gives version 0.0.0.0: the component would never take it"};
      return false;
    }
  }
  // Bit 63 is the top bit of the first part: 32767.0.0.0 passes, while 32768.0.0.0 sets it and
  // would be negative as a signed number.
  if ((facts->version >> 63) != 0) {
    *problem = Problem{path, L"version " + FormatVersion(facts->version) +
                                 L" begins with 32768 or more, which the component compares as lower than 0.0.0.0"};
    return false;
  }
  return true;
}

}  // namespace release
