#include "product/work_folder.h"

#include <shlobj.h>

#include <algorithm>
#include <mutex>

#include "foundation/base/folder_override.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/folder_security.h"
#include "product/product_folders.h"

namespace folders {

// Owned by the Administrators; full control for the system account and the
// Administrators, for the folder and everything made in it; nothing
// inherited from the folder above.
const wchar_t kWorkFolderDescriptor[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

namespace {

FolderOverride& TestFolder() {
  static FolderOverride folder;
  return folder;
}

std::wstring MachineDataFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
    return std::wstring();
  }
  return text::FromBuffer(buffer, MAX_PATH);
}

std::wstring ProtectedLocation() {
  if (IsPortableLayout()) return path::Join(DataRoot(), L"Update");
  const std::wstring machine = MachineDataFolder();
  return machine.empty() ? std::wstring() : path::Join(machine, L"OrbilUpdate");
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a folder this process makes with the work folder's descriptor looks
// like once made, as the system reports it: owned as given, writable by
// those given, where the system keeps descriptors; where it does not, as
// every folder there looks. Learnt once, from the work folder itself when
// this process makes it, or else from a folder made beside it for the
// purpose and removed again.
class OwnFolders {
 public:
  void Learn(const FolderAccess& access) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!known_ && access.readable) {
      access_ = access;
      known_ = true;
    }
  }

  bool Known(FolderAccess* access) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (known_) *access = access_;
    return known_;
  }

 private:
  std::mutex mutex_;
  bool known_ = false;
  FolderAccess access_;
};

OwnFolders& Own() {
  static OwnFolders own;
  return own;
}

bool LearnFromProbe(IFolderSecurity& security, const std::wstring& beside, FolderAccess* access) {
  if (Own().Known(access)) return true;
  static LONG counter = 0;
  const std::wstring probe = text::Format(L"%s.%lu-%ld.check", beside.c_str(), ::GetCurrentProcessId(),
                                          ::InterlockedIncrement(&counter));
  if (security.CreateFolder(probe, kWorkFolderDescriptor) != ERROR_SUCCESS) return false;
  FolderDescription description;
  if (security.Describe(probe, &description) == ERROR_SUCCESS) Own().Learn(AccessOf(description.descriptor));
  security.RemoveFolder(probe);
  return Own().Known(access);
}

bool Trusted(const std::wstring& sid, const FolderAccess& own) {
  return sid == own.owner || sid == kSystemSid || sid == kAdministratorsSid ||
         std::find(own.writers.begin(), own.writers.end(), sid) != own.writers.end();
}

// Empty when the folder found at the work folder's place may be used, else
// why not.
std::wstring Refusal(IFolderSecurity& security, const std::wstring& folder, const FolderDescription& found) {
  if ((found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return L"it is a reparse point";
  if ((found.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return L"it is not a folder";
  const FolderAccess access = AccessOf(found.descriptor);
  if (!access.readable) return L"its security descriptor cannot be read";
  FolderAccess own;
  if (!LearnFromProbe(security, folder, &own)) return L"the component's own folders cannot be told from others";
  if (access.owner != own.owner && access.owner != kSystemSid && access.owner != kAdministratorsSid) {
    return L"it belongs to " + (access.owner.empty() ? std::wstring(L"nobody") : access.owner);
  }
  for (const std::wstring& writer : access.writers) {
    if (!Trusted(writer, own)) return writer + L" may write to it";
  }
  return std::wstring();
}

HRESULT Refused(const std::wstring& folder, const std::wstring& reason) {
  GetLog()->WriteLog(L"WorkFolder: %s is not used: %s", folder.c_str(), reason.c_str());
  return result::kWorkFolderRefused;
}

HRESULT ProtectedWorkFolder(IFolderSecurity& security, std::wstring* folder) {
  *folder = ProtectedLocation();
  if (folder->empty()) return Refused(L"(the machine's program data)", L"the system does not tell where it is");
  std::wstring parent = *folder;
  path::RemoveLastElement(parent);
  CreateFolderTree(parent);

  FolderDescription found;
  DWORD error = security.Describe(*folder, &found);
  if (Missing(error)) {
    error = security.CreateFolder(*folder, kWorkFolderDescriptor);
    if (error == ERROR_SUCCESS) {
      FolderDescription made;
      if (security.Describe(*folder, &made) == ERROR_SUCCESS) Own().Learn(AccessOf(made.descriptor));
      return S_OK;
    }
    // Made by someone else in the meantime: judged like any folder found.
    if (error == ERROR_ALREADY_EXISTS) error = security.Describe(*folder, &found);
  }
  if (error != ERROR_SUCCESS) return Refused(*folder, text::Format(L"system error %d", static_cast<int>(error)));
  const std::wstring reason = Refusal(security, *folder, found);
  return reason.empty() ? S_OK : Refused(*folder, reason);
}

}  // namespace

HRESULT WorkFolder(std::wstring* folder) {
  *folder = TestFolder().Or([] { return std::wstring(); });
  if (!folder->empty()) return S_OK;
  IFolderSecurity& security = FolderSecurity();
  if (!security.ProcessIsElevated()) {
    *folder = TempFolder();
    return S_OK;
  }
  return ProtectedWorkFolder(security, folder);
}

bool WorkFolderIsProtected() {
  return !TestFolder().Or([] { return std::wstring(); }).empty() || FolderSecurity().ProcessIsElevated();
}

std::wstring SetWorkFolderForTest(const std::wstring& folder) { return TestFolder().Exchange(folder); }

}  // namespace folders
