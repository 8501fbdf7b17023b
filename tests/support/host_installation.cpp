/*
 * Fills a temporary program folder with the host, its DLLs and two settings files, then runs the
 * host there as a child process and reads back the log it leaves.
 */
#include "tests/support/host_installation.h"

#include <windows.h>

#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace testsupport {

// The chosen component is always copied as orbilupd.dll, whatever its own name.
HostInstallation::HostInstallation(std::uint16_t proxyPort, const std::wstring& component) {
  for (const wchar_t* name : {L"orbil-host.exe", L"zlib1.dll"}) {
    ::CopyFileW(path::Join(BinFolder(), name).c_str(), At(name).c_str(), FALSE);
  }
  ::CopyFileW(path::Join(BinFolder(), component).c_str(), At(L"orbilupd.dll").c_str(), FALSE);
  WriteFileBytes(At(L"zpd.ini"), "[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n");
  folders::CreateFolderTree(At(L"tmp"));
  folders::CreateFolderTree(At(L"AppData\\Config"));
  WriteFileBytes(At(L"AppData\\Config\\orbil_proxy.ini"),
                 "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + std::to_string(proxyPort) + "\r\n");
}

ChildResult HostInstallation::RunHost(const std::vector<std::wstring>& arguments, DWORD timeoutMilliseconds) const {
  // Has to outlive RunChild, so the temporary folder stays switched for the whole run.
  const ScopedTempFolder temp(At(L"tmp"));
  return RunChild(HostProgram(), arguments, Folder(), timeoutMilliseconds);
}

std::string HostInstallation::Log() const {
  const std::wstring log = At(L"AppData\\Data\\Log\\update.log");
  return FileExists(log) ? ReadFileBytes(log) : std::string();
}

}  // namespace testsupport
