/*
 * Answers a rck call by splitting its location into hive, key path and value name, reading the
 * number there and comparing it with the given one. Too few fields make the call return false;
 * otherwise it returns true and the outcome is only in *result.
 */
#include <windows.h>

#include "foundation/base/ascii.h"
#include "foundation/base/handles.h"
#include "manifest/condition_function_args.h"
#include "manifest/condition_function_list.h"
#include "manifest/version_value.h"

namespace condition {
namespace {

HKEY HiveNamed(const std::wstring& name) {
  const std::wstring lower = ascii::ToLower(name);
  // Predefined keys need no closing; only the subkey opened in ReadDword is owned.
  if (lower == L"hklm") return HKEY_LOCAL_MACHINE;
  if (lower == L"hkcu") return HKEY_CURRENT_USER;
  if (lower == L"hkcr") return HKEY_CLASSES_ROOT;
  return nullptr;
}

bool ReadDword(HKEY hive, const std::wstring& keyPath, const std::wstring& valueName, DWORD* value) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(hive, keyPath.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = sizeof(*value);
  // A larger value fails the query with ERROR_MORE_DATA; a shorter one is caught by bytes, which
  // then holds the stored size.
  return ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && bytes == sizeof(*value);
}

}  // namespace

bool FunctionRck(const std::vector<std::wstring>& arguments, double* result) {
  *result = 0.0;
  const std::vector<std::wstring> fields = SplitLocation(arguments.at(0));
  const std::wstring& op = arguments.at(1);
  const std::wstring& given = arguments.at(2);
  if (fields.size() < 3) return false;
  const HKEY hive = HiveNamed(fields[0]);
  DWORD value = 0;
  // Another hive, or a value that is missing or no 4-byte REG_DWORD, gives 0
  // without comparing: not even "!=" holds.
  if (hive == nullptr || !ReadDword(hive, fields[1], fields[2], &value)) return true;
  // Both sides are unsigned, so "-1" equals a stored 0xFFFFFFFF.
  const bool holds = ApplyCompareOperator<std::uint32_t>(ParseCompareOperator(op), value, ScanUnsigned32(given));
  *result = holds ? 1.0 : 0.0;
  return true;
}

}  // namespace condition
