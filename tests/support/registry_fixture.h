#pragma once
// Registry values for a test, under a key of the test's own that is removed
// with everything below it when the fixture goes away.

#include <windows.h>

#include <string>

namespace testsupport {

class RegistryKeyFixture {
 public:
  // Creates HKEY root\subkey (removing anything left from an earlier run).
  RegistryKeyFixture(HKEY root, const std::wstring& subkey);
  ~RegistryKeyFixture();
  RegistryKeyFixture(const RegistryKeyFixture&) = delete;
  RegistryKeyFixture& operator=(const RegistryKeyFixture&) = delete;

  void SetString(const std::wstring& name, const std::wstring& value) const;
  void SetDword(const std::wstring& name, DWORD value) const;
  bool GetString(const std::wstring& name, std::wstring* value) const;
  bool GetDword(const std::wstring& name, DWORD* value) const;
  void DeleteValue(const std::wstring& name) const;

 private:
  HKEY root_;
  std::wstring subkey_;
};

void DeleteRegistryTree(HKEY root, const std::wstring& subkey);

}  // namespace testsupport
