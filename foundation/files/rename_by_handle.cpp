/*
 * Packs the target name into a variable-length rename request and passes it to the system with the
 * caller's handle, which stays open.
 */
#include "foundation/files/rename_by_handle.h"

#include <algorithm>
#include <vector>

DWORD RenameByHandle(HANDLE file, const std::wstring& to, bool replaceExisting) {
  // The structure ends in the name; the system reads FileNameLength bytes.
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replaceExisting ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  // Counted in bytes without a terminator: eight characters give 16.
  rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), rename->FileName);
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))
             ? ERROR_SUCCESS
             : ::GetLastError();
}
