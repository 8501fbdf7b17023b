#include "tests/support/registry_fixture.h"

#include <shlwapi.h>

#include <stdexcept>
#include <vector>

#include "foundation/base/handles.h"

namespace testsupport {
namespace {

handles::UniqueRegKey Open(HKEY root, const std::wstring& subkey, REGSAM access) {
  handles::UniqueRegKey key;
  ::RegOpenKeyExW(root, subkey.c_str(), 0, access, key.put());
  return key;
}

}  // namespace

void DeleteRegistryTree(HKEY root, const std::wstring& subkey) { ::SHDeleteKeyW(root, subkey.c_str()); }

RegistryKeyFixture::RegistryKeyFixture(HKEY root, const std::wstring& subkey) : root_(root), subkey_(subkey) {
  DeleteRegistryTree(root_, subkey_);
  handles::UniqueRegKey key;
  if (::RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create registry fixture key");
  }
}

RegistryKeyFixture::~RegistryKeyFixture() { DeleteRegistryTree(root_, subkey_); }

void RegistryKeyFixture::SetString(const std::wstring& name, const std::wstring& value) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE);
  ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void RegistryKeyFixture::SetDword(const std::wstring& name, DWORD value) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE);
  ::RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool RegistryKeyFixture::GetString(const std::wstring& name, std::wstring* value) const {
  auto key = Open(root_, subkey_, KEY_QUERY_VALUE);
  if (!key) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = buffer.data();
  return true;
}

bool RegistryKeyFixture::GetDword(const std::wstring& name, DWORD* value) const {
  auto key = Open(root_, subkey_, KEY_QUERY_VALUE);
  DWORD type = 0;
  DWORD bytes = sizeof(*value);
  return key &&
         ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
             ERROR_SUCCESS &&
         type == REG_DWORD;
}

void RegistryKeyFixture::DeleteValue(const std::wstring& name) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE);
  ::RegDeleteValueW(key.get(), name.c_str());
}

}  // namespace testsupport
