#pragma once
// A product installation laid out for one test: the reference host, the DLL
// and zlib1.dll in a program folder of their own, the portable layout with
// the log switched on, and a proxy settings file that sends every request
// to the tests' HTTP server on 127.0.0.1, so URLs keep the update service's
// host names. The host runs with a temporary folder of the installation's
// own ("tmp"), so its downloads and backups never meet another test's.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class HostInstallation {
 public:
  // component: the DLL of the bin folder that the installation gets as its
  // orbilupd.dll (a test build of the component, for example).
  explicit HostInstallation(std::uint16_t proxyPort, const std::wstring& component = L"orbilupd.dll");

  const std::wstring& Folder() const { return folder_.path(); }
  std::wstring At(const std::wstring& relative) const { return folder_.Child(relative); }
  std::wstring HostProgram() const { return At(L"orbil-host.exe"); }

  ChildResult RunHost(const std::vector<std::wstring>& arguments, DWORD timeoutMilliseconds = 120000) const;

  // The component's log of the runs so far (code page 936 bytes); empty when none.
  std::string Log() const;

 private:
  TempFolder folder_;
};

}  // namespace testsupport
