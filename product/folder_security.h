#pragma once
// What the work folder's protection (work_folder.h) asks of the system, in
// one thin layer: whether this process holds the rights the folder guards,
// making a folder with a security descriptor, describing a folder as it
// is (its attributes, owner and access list) without following a reparse
// point, and renaming such an entry out of the way. A test puts its own in place: not every system keeps the
// descriptor a folder is made with, nor lets a test make a reparse point.
//
// Descriptors travel as text in the system's security descriptor language
// ("O:BAD:P(A;OICI;FA;;;SY)"), which both sides read and write.

#include <windows.h>

#include <string>
#include <vector>

namespace folders {

struct FolderDescription {
  DWORD attributes = 0;     // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_REPARSE_POINT, ...
  std::wstring descriptor;  // owner and access list
};

class IFolderSecurity {
 public:
  virtual ~IFolderSecurity() = default;
  // The process is elevated, or runs as the system account.
  virtual bool ProcessIsElevated() = 0;
  // Makes the folder (its parent exists) with the descriptor: 0, or the
  // system error (ERROR_ALREADY_EXISTS when something is there already).
  virtual DWORD CreateFolder(const std::wstring& path, const std::wstring& descriptor) = 0;
  // What is at path, itself rather than what a reparse point leads to: 0, or
  // the system error (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when
  // nothing is there).
  virtual DWORD Describe(const std::wstring& path, FolderDescription* description) = 0;
  // Removes an empty folder this process made.
  virtual DWORD RemoveFolder(const std::wstring& path) = 0;
  // Renames what is at path, the entry itself (a reparse point is renamed,
  // not what it leads to), to aside in the same folder: 0, or the system
  // error (ERROR_ALREADY_EXISTS when something is at aside already).
  virtual DWORD MoveAside(const std::wstring& path, const std::wstring& aside) = 0;
};

// The system's, unless a test installed others.
IFolderSecurity& FolderSecurity();

// Tests only: null restores the system's. Not exported from the DLL.
void SetFolderSecurityForTest(IFolderSecurity* security);

// Who a descriptor lets do what to the folder, as far as its protection goes.
struct FolderAccess {
  bool readable = false;  // the text is a descriptor
  std::wstring owner;     // SID text ("S-1-5-32-544"); empty when the descriptor names none
  // The SIDs (as text, sorted, each once) of the entries that allow
  // writing, adding, deleting, or changing the descriptor or the owner,
  // inherit-only entries included: what they allow reaches what the folder
  // will hold. Without an access list everyone may do everything:
  // kEveryone stands for that.
  std::vector<std::wstring> writers;
};

constexpr wchar_t kEveryone[] = L"S-1-1-0";
constexpr wchar_t kSystemSid[] = L"S-1-5-18";
constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";

FolderAccess AccessOf(const std::wstring& descriptor);

}  // namespace folders
