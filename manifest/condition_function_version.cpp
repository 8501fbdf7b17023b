#include <cstdint>

#include "foundation/path_string.h"
#include "manifest/condition_function_compare.h"
#include "manifest/condition_function_installed.h"
#include "manifest/condition_function_list.h"
#include "manifest/file_version.h"
#include "manifest/path_macro.h"
#include "manifest/version_value.h"

namespace condition {
namespace {

constexpr std::size_t kVersionArguments = 3;  // path, operator, version

using InstalledVersionReader = std::uint64_t (*)(const std::wstring& expandedPath);

// The shared shape of the three version checks: expand the path, read the
// installed version, compare it with the given one.
bool CheckVersion(const std::vector<std::wstring>& arguments, double* result, InstalledVersionReader read) {
  *result = 0.0;
  if (arguments.size() != kVersionArguments) return false;
  std::wstring path = arguments[0];
  ExpandPathMacro(path);
  const std::uint64_t installed = read(path);
  *result = CompareVersion(installed, arguments[1], ParseVersion(arguments[2])) != 0 ? 1.0 : 0.0;
  return true;
}

std::uint64_t RegistryVersionOfFileName(const std::wstring& path) {
  std::uint64_t version = 0;
  return ReadRegistryVersion(path::FileNamePart(path), &version) ? version : 0;
}

}  // namespace

bool FunctionFbv(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(arguments, result, ReadFileVersion);
}

bool FunctionFlv(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(arguments, result, InstalledLibraryVersion);
}

bool FunctionF3v(const std::vector<std::wstring>& arguments, double* result) {
  return CheckVersion(arguments, result, RegistryVersionOfFileName);
}

}  // namespace condition
