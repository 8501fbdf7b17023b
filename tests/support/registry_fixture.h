#pragma once
// Registry values for a test, under a key of the test's own that is removed
// with everything below it when the fixture goes away. view (0, or
// KEY_WOW64_64KEY or KEY_WOW64_32KEY) picks the registry view the key lies
// in, for keys that the component reads in a view of its choosing.

#include <windows.h>

#include <string>

namespace testsupport {

class RegistryKeyFixture {
 public:
  // Creates HKEY root\subkey (removing anything left from an earlier run).
  RegistryKeyFixture(HKEY root, const std::wstring& subkey, REGSAM view = 0);
  ~RegistryKeyFixture();
  RegistryKeyFixture(const RegistryKeyFixture&) = delete;
  RegistryKeyFixture& operator=(const RegistryKeyFixture&) = delete;

  void SetString(const std::wstring& name, const std::wstring& value) const;
  void SetDword(const std::wstring& name, DWORD value) const;
  // Any type, the bytes as given: a value of a type the reader does not expect.
  void SetRaw(const std::wstring& name, DWORD type, const std::string& bytes) const;
  bool GetString(const std::wstring& name, std::wstring* value) const;
  bool GetDword(const std::wstring& name, DWORD* value) const;
  void DeleteValue(const std::wstring& name) const;

 private:
  HKEY root_;
  std::wstring subkey_;
  REGSAM view_;
};

void DeleteRegistryTree(HKEY root, const std::wstring& subkey, REGSAM view = 0);

}  // namespace testsupport
