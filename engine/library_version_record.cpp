/*
 * Stores one library's version string in the machine registry. The key that holds such values is
 * opened directly, and only when that fails is it created from the product key down. A registry
 * call that fails for good comes back to the caller as false, without a log line.
 */
#include "engine/file_replacement.h"

#include "foundation/base/handles.h"
#include "manifest/condition_function_installed.h"
#include "product/registry_key_path.h"

namespace engine {
namespace {

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Orbil";
constexpr wchar_t kVersionsSubkey[] = L"update";

// The key of installed library versions, opened for writing; created below
// the product key when it is missing.
bool OpenVersionsKey(handles::UniqueRegKey* key) {
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(kInstalledVersionsKey).c_str(), 0, KEY_SET_VALUE,
                      key->put()) == ERROR_SUCCESS) {
    return true;
  }
  // Creating a subkey needs only KEY_CREATE_SUB_KEY on the parent, so the product key is opened
  // with that right, or created when it cannot be opened.
  handles::UniqueRegKey product;
  const std::wstring productPath = keypath::RewriteKeyPath(kProductKey);
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, productPath.c_str(), 0, KEY_CREATE_SUB_KEY, product.put()) !=
          ERROR_SUCCESS &&
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, productPath.c_str(), 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr,
                        product.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return ::RegCreateKeyExW(product.get(), kVersionsSubkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key->put(),
                           nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool RecordLibraryVersion(const manifest::FileEntry& entry) {
  handles::UniqueRegKey key;
  if (!OpenVersionsKey(&key)) return false;
  // REG_SZ data is counted in bytes, terminating null included: "1.2" gives (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((entry.version.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key.get(), entry.fileName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(entry.version.c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace engine
