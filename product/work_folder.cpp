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

std::wstring MachineLocation() {
  const std::wstring machine = MachineDataFolder();
  return machine.empty() ? std::wstring() : path::Join(machine, L"OrbilUpdate");
}

std::wstring ProtectedLocation() { return IsPortableLayout() ? path::Join(DataRoot(), L"Update") : MachineLocation(); }

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Rounds of moving a folder out of the work folder's way, and names tried
// for it in each.
constexpr int kMoveAsideRounds = 3;
constexpr int kAsideNames = 4;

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

// Why the folder found at the work folder's place may not be used; empty
// when it may. *theirs tells a folder that is not the component's, which
// may be moved out of the way, from one the component cannot judge.
std::wstring Refusal(IFolderSecurity& security, const std::wstring& folder, const FolderDescription& found,
                     bool* theirs) {
  *theirs = true;
  if ((found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return L"it is a reparse point";
  if ((found.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return L"it is not a folder";
  const FolderAccess access = AccessOf(found.descriptor);
  if (!access.readable) return L"its security descriptor cannot be read";
  FolderAccess own;
  if (!LearnFromProbe(security, folder, &own)) {
    // Perhaps the component's own after all: what it holds (a journal, a
    // set waiting for the restart) must not be moved away on a guess.
    *theirs = false;
    return L"the component's own folders cannot be told from others";
  }
  if (access.owner != own.owner && access.owner != kSystemSid && access.owner != kAdministratorsSid) {
    return L"it belongs to " + (access.owner.empty() ? std::wstring(L"nobody") : access.owner);
  }
  for (const std::wstring& writer : access.writers) {
    if (!Trusted(writer, own)) return writer + L" may write to it";
  }
  *theirs = false;
  return std::wstring();
}

HRESULT Refused(const std::wstring& folder, const std::wstring& reason) {
  GetLog()->WriteLog(L"WorkFolder: %s is not used: %s", folder.c_str(), reason.c_str());
  return result::kWorkFolderRefused;
}

// A name beside folder that nothing has yet, for what is moved out of its
// way; the folder moved there is never looked into again.
DWORD MoveOutOfTheWay(IFolderSecurity& security, const std::wstring& folder, std::wstring* aside) {
  static LONG counter = 0;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int name = 0; name < kAsideNames && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++name) {
    *aside = text::Format(L"%s.refused-%lu-%ld", folder.c_str(), ::GetCurrentProcessId(),
                          ::InterlockedIncrement(&counter));
    error = security.MoveAside(folder, *aside);
  }
  return error;
}

// The folder at place, made when missing. One found there that is not the
// component's (a user made it first, or a reparse point there) is moved
// aside, which the Administrators may do below the machine's program data
// whoever made it, and the component makes its own: a folder made first
// cannot keep the updates from running. Made again by someone else as soon
// as it is moved, it is refused after a few rounds.
HRESULT ProtectedFolderAt(IFolderSecurity& security, const std::wstring& place) {
  std::wstring parent = place;
  path::RemoveLastElement(parent);
  CreateFolderTree(parent);
  std::wstring lastReason;
  for (int round = 0; round < kMoveAsideRounds; ++round) {
    FolderDescription found;
    DWORD error = security.Describe(place, &found);
    if (Missing(error)) {
      // Fails when anything is there: whatever appeared in the meantime is
      // judged in the next round, never taken for the folder made here.
      error = security.CreateFolder(place, kWorkFolderDescriptor);
      if (error == ERROR_SUCCESS) {
        FolderDescription made;
        if (security.Describe(place, &made) == ERROR_SUCCESS) Own().Learn(AccessOf(made.descriptor));
        return S_OK;
      }
      if (error == ERROR_ALREADY_EXISTS) continue;
      return Refused(place, text::Format(L"system error %d", static_cast<int>(error)));
    }
    bool theirs = false;
    std::wstring reason;
    if (error == ERROR_SUCCESS) {
      reason = Refusal(security, place, found, &theirs);
      if (reason.empty()) return S_OK;
    } else {
      // The component's own folder always lets it look; one that does not
      // is someone else's.
      reason = text::Format(L"system error %d", static_cast<int>(error));
      theirs = error == ERROR_ACCESS_DENIED;
    }
    if (!theirs) return Refused(place, reason);
    std::wstring aside;
    const DWORD moved = MoveOutOfTheWay(security, place, &aside);
    if (moved != ERROR_SUCCESS) {
      return Refused(place, reason + text::Format(L", and it cannot be moved aside: system error %d",
                                                  static_cast<int>(moved)));
    }
    GetLog()->WriteLog(L"WorkFolder: %s is not used: %s; moved aside as %s", place.c_str(), reason.c_str(),
                       aside.c_str());
    lastReason = reason;
  }
  return Refused(place, L"it was made again each time it was moved aside (" + lastReason + L")");
}

HRESULT ProtectedWorkFolder(IFolderSecurity& security, std::wstring* folder) {
  *folder = ProtectedLocation();
  if (folder->empty()) return Refused(L"(the machine's program data)", L"the system does not tell where it is");
  return ProtectedFolderAt(security, *folder);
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

HRESULT MachineFolder(std::wstring* folder) {
  IFolderSecurity& security = FolderSecurity();
  *folder = MachineLocation();
  if (!security.ProcessIsElevated()) return result::kWorkFolderRefused;
  if (folder->empty()) return Refused(L"(the machine's program data)", L"the system does not tell where it is");
  return ProtectedFolderAt(security, *folder);
}

std::vector<std::wstring> WorkFolderPlaces(const std::wstring& componentFolder) {
  const std::wstring settings = path::Join(componentFolder, L"zpd.ini");
  const bool portable = ::GetPrivateProfileIntW(L"protable", L"appdata", 0, settings.c_str()) != 0;
  return {portable ? path::Join(componentFolder, L"AppData\\Update") : MachineLocation(), TempFolder()};
}

bool WorkFolderIsProtected() {
  return !TestFolder().Or([] { return std::wstring(); }).empty() || FolderSecurity().ProcessIsElevated();
}

std::wstring SetWorkFolderForTest(const std::wstring& folder) { return TestFolder().Exchange(folder); }

}  // namespace folders
