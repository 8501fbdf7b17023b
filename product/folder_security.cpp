/*
 * Wraps the Win32 calls that create, describe, remove and rename a folder behind a replaceable
 * interface, and turns a descriptor's text into the list of accounts that may change a folder.
 * FolderSecurity picks the object that callers talk to: the one a test has stored in the atomic
 * pointer, or else the stateless global one. Describe produces owner and access list as text, and
 * AccessOf parses text of that form without touching the disk, so the result of one can be fed to
 * the other. The folder operations return a system error code, with 0 for success.
 */
#include "product/folder_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/files/rename_by_handle.h"

namespace folders {
namespace {

// Everything but reading: a writer could plant, replace or remove what the
// folder holds, or hand that right on.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                     GENERIC_ALL | MAXIMUM_ALLOWED;

// The API call is itself the argument, so the error code is fetched straight after it, before
// another call can overwrite it.
DWORD ErrorUnless(BOOL done) { return done ? ERROR_SUCCESS : ::GetLastError(); }

// A null SID and a failed conversion both give an empty string. The system allocates the text; it
// is copied into the result before the holder frees it.
std::wstring SidText(PSID sid) {
  handles::UniqueLocalMemory text;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, reinterpret_cast<LPWSTR*>(text.put()))) return std::wstring();
  return static_cast<const wchar_t*>(text.get());
}

bool TokenIsElevated(HANDLE token) {
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

bool TokenIsSystem(HANDLE token) {
  // The call writes a TOKEN_USER and, behind it in the same buffer, the SID it points to. The byte
  // array adds room for the longest SID, and the union keeps the start aligned for the structure.
  union {
    TOKEN_USER user;
    BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  } buffer;
  DWORD size = 0;
  return ::GetTokenInformation(token, TokenUser, &buffer, sizeof(buffer), &size) &&
         ::IsWellKnownSid(buffer.user.User.Sid, WinLocalSystemSid);
}

class SystemFolderSecurity final : public IFolderSecurity {
 public:
  bool ProcessIsElevated() override {
    handles::UniqueHandle token;
    // A token that cannot be opened counts as not elevated.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    return TokenIsElevated(token.get()) || TokenIsSystem(token.get());
  }

  DWORD CreateFolder(const std::wstring& path, const std::wstring& descriptor) override {
    handles::UniqueLocalMemory security;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            descriptor.c_str(), SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(security.put()), nullptr)) {
      return ::GetLastError();
    }
    // The attributes only point at the descriptor, so its holder has to live until
    // CreateDirectoryW has returned. FALSE concerns handle inheritance, not the inheritance of
    // access entries.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security.get(), FALSE};
    return ErrorUnless(::CreateDirectoryW(path.c_str(), &attributes));
  }

  DWORD Describe(const std::wstring& path, FolderDescription* description) override {
    // Backup semantics are needed to open a directory at all, and READ_CONTROL to read its owner
    // and access list. Attributes and descriptor both come from this one handle, so they describe
    // the same object even if the path is renamed in between.
    handles::UniqueFile folder(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr));
    if (!folder) return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!::GetFileInformationByHandle(folder.get(), &information)) return ::GetLastError();
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    handles::UniqueLocalMemory security;
    // This function returns its error directly instead of setting the last error, unlike the calls
    // around it.
    const DWORD error = ::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, wanted, nullptr, nullptr, nullptr, nullptr,
                                          reinterpret_cast<PSECURITY_DESCRIPTOR*>(security.put()));
    if (error != ERROR_SUCCESS) return error;
    handles::UniqueLocalMemory text;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(security.get(), SDDL_REVISION_1, wanted,
                                                              reinterpret_cast<LPWSTR*>(text.put()), nullptr)) {
      return ::GetLastError();
    }
    // The output is filled only once each query has succeeded; after a failure the caller's
    // structure is unchanged.
    description->attributes = information.dwFileAttributes;
    description->descriptor = static_cast<const wchar_t*>(text.get());
    return ERROR_SUCCESS;
  }

  DWORD RemoveFolder(const std::wstring& path) override { return ErrorUnless(::RemoveDirectoryW(path.c_str())); }

  DWORD MoveAside(const std::wstring& path, const std::wstring& aside) override {
    // Opened as the entry itself, so that the rename moves a junction or a
    // link rather than what it leads to; renamed through that handle.
    handles::UniqueFile entry(::CreateFileW(path.c_str(), DELETE | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
    if (!entry) return ::GetLastError();
    return RenameByHandle(entry.get(), aside, false);
  }
};

SystemFolderSecurity g_system;
std::atomic<IFolderSecurity*> g_test{nullptr};

}  // namespace

IFolderSecurity& FolderSecurity() {
  // Acquire pairs with the release in SetFolderSecurityForTest, so a thread that sees the pointer
  // also sees the finished object. The pointer is not owned: the test must keep its object alive
  // while it is installed.
  IFolderSecurity* test = g_test.load(std::memory_order_acquire);
  return test != nullptr ? *test : g_system;
}

void SetFolderSecurityForTest(IFolderSecurity* security) { g_test.store(security, std::memory_order_release); }

// For "O:BAD:P(A;OICI;FA;;;SY)" the owner is S-1-5-32-544 and the only writer S-1-5-18. Text that
// cannot be parsed returns with readable still false, so callers must look at that before taking
// an empty writers list to mean that nobody can write.
FolderAccess AccessOf(const std::wstring& descriptor) {
  FolderAccess access;
  handles::UniqueLocalMemory security;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          descriptor.c_str(), SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(security.put()), nullptr)) {
    return access;
  }
  // Owner and list will point into the memory that security holds; they are not freed separately
  // and must not outlive it.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL list = nullptr;
  if (!::GetSecurityDescriptorOwner(security.get(), &owner, &defaulted) ||
      !::GetSecurityDescriptorDacl(security.get(), &present, &list, &defaulted)) {
    return access;
  }
  access.readable = true;
  access.owner = SidText(owner);
  // A missing or null list grants everything to everyone. A list that is present but has no
  // entries is the opposite: the loop below does not run and writers stays empty.
  if (!present || list == nullptr) {
    access.writers.push_back(kEveryone);
    return access;
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(list, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Both kinds of allowing entry begin with the mask and the SID; denying
    // and auditing entries give nobody anything.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // One matching bit is enough to make a writer. An entry that grants just FR (file read) has
    // none of them and is skipped.
    if ((allowed->Mask & kWriteRights) == 0) continue;
    // SidStart is merely the first DWORD of the SID, which runs on past the structure, so its
    // address serves as the SID.
    access.writers.push_back(SidText(&allowed->SidStart));
  }
  // std::unique drops only neighbouring duplicates, hence the sort first. Two entries for one
  // account, say one for the folder and one inherit-only, leave a single SID.
  std::sort(access.writers.begin(), access.writers.end());
  access.writers.erase(std::unique(access.writers.begin(), access.writers.end()), access.writers.end());
  return access;
}

}  // namespace folders
