#include <cstdint>

#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_function_compare.h"
#include "manifest/condition_function_installed.h"
#include "manifest/condition_function_list.h"
#include "manifest/file_version.h"
#include "manifest/path_macro.h"
#include "manifest/version_value.h"
#include "manifest/walk_observer.h"

namespace condition {
namespace {

using InstalledVersionReader = std::uint64_t (*)(const std::wstring& expandedPath);

// Whether the function opens the file its path names. One that does reads
// only a path a manifest may give; f3v takes only the file name of it.
enum class PathUse { kOpened, kNameOnly };

// The shared shape of the three version checks: expand the path, read the
// installed version, compare it with the given one. A path that may not be
// opened makes the call fail, as a wrong argument count does.
bool CheckVersion(const wchar_t* name, const std::vector<std::wstring>& arguments, double* result,
                  InstalledVersionReader read, PathUse use) {
  *result = 0.0;
  std::wstring path = arguments.at(0);
  const std::wstring& op = arguments.at(1);
  const std::uint64_t given = ParseVersion(arguments.at(2));
  if (use == PathUse::kNameOnly) {
    ExpandPathMacro(path);
  } else {
    std::wstring problem;
    if (!ExpandManifestPath(path, &problem)) {
      GetLog()->WriteLog(L"%s: %s refused: %s", name, path.c_str(), problem.c_str());
      return false;
    }
  }
  const std::uint64_t installed = read(path);
  const bool holds = CompareVersion(installed, op, given) != 0;
  *result = holds ? 1.0 : 0.0;
  if (manifest::WalkObserver* observer = manifest::CurrentWalkObserver()) {
    manifest::VersionReport report;
    report.source = name;
    report.path = path;
    report.installed = installed;
    report.op = op;
    report.offered = given;
    report.holds = holds;
    observer->OnVersion(report);
  }
  return true;
}

std::uint64_t RegistryVersionOfFileName(const std::wstring& path) {
  std::uint64_t version = 0;
  return ReadRegistryVersion(path::FileNamePart(path), &version) ? version : 0;
}

}  // namespace

bool FunctionFbv(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(L"fbv", arguments, result, ReadFileVersion, PathUse::kOpened);
}

bool FunctionFlv(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(L"flv", arguments, result, InstalledLibraryVersion, PathUse::kOpened);
}

bool FunctionF3v(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(L"f3v", arguments, result, RegistryVersionOfFileName, PathUse::kNameOnly);
}

}  // namespace condition
