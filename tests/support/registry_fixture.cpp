/*
 * Gives a test a registry key of its own: emptied and created by the constructor, deleted with
 * everything below it by the destructor. The accessors open the key afresh for each call with just
 * the rights they need, and add the fixture's view flag so that all of them reach the same 32-bit
 * or 64-bit branch.
 */
#include "tests/support/registry_fixture.h"

#include <shlwapi.h>

#include <stdexcept>
#include <vector>

#include "foundation/base/handles.h"

namespace testsupport {
namespace {

// A key that cannot be opened comes back as an empty handle, which the readers turn into false.
handles::UniqueRegKey Open(HKEY root, const std::wstring& subkey, REGSAM access) {
  handles::UniqueRegKey key;
  ::RegOpenKeyExW(root, subkey.c_str(), 0, access, key.put());
  return key;
}

}  // namespace

void DeleteRegistryTree(HKEY root, const std::wstring& subkey, REGSAM view) {
  // SHDeleteKeyW takes no view flag, so it serves only the process's default view. For a named
  // view the key is opened in that view and emptied through the handle.
  if (view == 0) {
    ::SHDeleteKeyW(root, subkey.c_str());
    return;
  }
  {
    // RegDeleteTreeW with a null subkey removes the contents but leaves the key itself. The block
    // closes the handle before RegDeleteKeyExW removes the emptied key.
    handles::UniqueRegKey key = Open(root, subkey, KEY_ALL_ACCESS | view);
    if (!key) return;
    ::RegDeleteTreeW(key.get(), nullptr);
  }
  ::RegDeleteKeyExW(root, subkey.c_str(), view, 0);
}

RegistryKeyFixture::RegistryKeyFixture(HKEY root, const std::wstring& subkey, REGSAM view)
    : root_(root), subkey_(subkey), view_(view) {
  // RegCreateKeyExW opens a key that already exists, so without this the values of an interrupted
  // run would show up in the test.
  DeleteRegistryTree(root_, subkey_, view_);
  handles::UniqueRegKey key;
  if (::RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
    // The destructor does not run after this throw.
    throw std::runtime_error("cannot create registry fixture key");
  }
}

RegistryKeyFixture::~RegistryKeyFixture() { DeleteRegistryTree(root_, subkey_, view_); }

void RegistryKeyFixture::SetString(const std::wstring& name, const std::wstring& value) const {
  // The stored size is in bytes and includes the terminator: "ab" is written as (2 + 1) * 2 = 6
  // bytes.
  auto key = Open(root_, subkey_, KEY_SET_VALUE | view_);
  ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void RegistryKeyFixture::SetDword(const std::wstring& name, DWORD value) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE | view_);
  ::RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool RegistryKeyFixture::GetString(const std::wstring& name, std::wstring* value) const {
  auto key = Open(root_, subkey_, KEY_QUERY_VALUE | view_);
  if (!key) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  // The first query fetches only type and size; a value that is not REG_SZ counts as absent.
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // One zeroed element more than the data needs, as registry strings may be stored without a
  // terminator: 4 bytes give 3 elements, the last one zero.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = buffer.data();
  return true;
}

// The type is checked after the read, so *value may have been overwritten even when the result is
// false.
bool RegistryKeyFixture::GetDword(const std::wstring& name, DWORD* value) const {
  auto key = Open(root_, subkey_, KEY_QUERY_VALUE | view_);
  DWORD type = 0;
  DWORD bytes = sizeof(*value);
  return key &&
         ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
             ERROR_SUCCESS &&
         type == REG_DWORD;
}

// Writes the bytes as given, under any type and with no terminator added, so a test can store
// malformed values.
void RegistryKeyFixture::SetRaw(const std::wstring& name, DWORD type, const std::string& bytes) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE | view_);
  ::RegSetValueExW(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}

void RegistryKeyFixture::DeleteValue(const std::wstring& name) const {
  auto key = Open(root_, subkey_, KEY_SET_VALUE | view_);
  ::RegDeleteValueW(key.get(), name.c_str());
}

}  // namespace testsupport
