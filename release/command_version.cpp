// orbil-release version FILE...: the version the component reads from each
// installed file, and where it read it, so support can compare an
// installation with a manifest at a glance.

#include <windows.h>

#include <cstdint>

#include "foundation/files/file_exists.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "release/commands.h"
#include "release/json_writer.h"
#include "release/release_file.h"

namespace release {

int RunVersionCommand(const ReleaseArguments& arguments, Console& console) {
  int exitCode = kExitDone;
  JsonValue files = JsonValue::Array();
  for (const std::wstring& file : arguments.files) {
    const bool exists = IsExistingFile(file);
    // A library's header wins, as for the component's "flv"; everything else
    // has a version resource or none.
    std::uint64_t version = 0;
    std::wstring source;
    if (!exists) {
      exitCode = kExitRefused;
    } else if (ReadLibraryHeaderVersion(file, &version)) {
      source = L"library header";
    } else if ((version = ReadFileVersion(file)) != 0) {
      source = L"version resource";
    }
    if (arguments.json) {
      JsonValue entry = JsonValue::Object();
      entry.Set(L"file", JsonValue::String(file))
          .Set(L"exists", JsonValue::Bool(exists))
          .Set(L"version", JsonValue::String(FormatVersion(version)))
          .Set(L"readFrom", StringOrNull(source));
      files.Push(std::move(entry));
    } else if (!exists) {
      console.Line(file + L": no such file (the component reads it as 0.0.0.0)");
    } else if (source.empty()) {
      console.Line(file + L": no version resource or library header (0.0.0.0)");
    } else {
      console.Line(file + L": " + FormatVersion(version) + L" (" + source + L")");
    }
  }
  if (arguments.json) console.Line(files.Text());
  return exitCode;
}

}  // namespace release
