// orbil-release version FILE...: the version the component reads from each
// installed file, and where it read it, so support can compare an
// installation with a manifest at a glance.

#include <windows.h>

#include <cstdint>

#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "release/commands.h"
#include "release/release_file.h"

namespace release {

int RunVersionCommand(const ReleaseArguments& arguments, Console& console) {
  int exitCode = kExitDone;
  for (const std::wstring& file : arguments.files) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      console.Line(file + L": no such file (the component reads it as 0.0.0.0)");
      exitCode = kExitRefused;
      continue;
    }
    // A library's header wins, as for the component's "flv"; everything else
    // has a version resource or none.
    std::uint64_t version = 0;
    if (ReadLibraryHeaderVersion(file, &version)) {
      console.Line(file + L": " + FormatVersion(version) + L" (library header)");
    } else if ((version = ReadFileVersion(file)) != 0) {
      console.Line(file + L": " + FormatVersion(version) + L" (version resource)");
    } else {
      console.Line(file + L": no version resource or library header (0.0.0.0)");
    }
  }
  return exitCode;
}

}  // namespace release
