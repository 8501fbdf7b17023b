#include <windows.h>

#include "engine/file_operations.h"
#include "engine/file_replacement.h"
#include "foundation/base/clock.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"

namespace engine {

std::wstring MakeBackupTempName(const std::wstring& backupFolder) {
  const SYSTEMTIME now = clock_seam::Clock().LocalTimeNow();
  const std::wstring stamp = text::Format(L"%04d-%02d-%02d-%02d-%02d-%02d_vupfile", now.wYear, now.wMonth, now.wDay,
                                          now.wHour, now.wMinute, now.wSecond);
  const DWORD attributes = ::GetFileAttributesW(backupFolder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return stamp;
  // The system makes the name unique (from the prefix's first three
  // characters) by creating the file; only the name is wanted.
  wchar_t created[MAX_PATH + 1] = {};
  if (::GetTempFileNameW(backupFolder.c_str(), stamp.c_str(), 0, created) == 0) return stamp;
  const std::wstring file = text::FromBuffer(created, MAX_PATH + 1);
  if (FileOps().Delete(file) != ERROR_SUCCESS) FileOps().DeleteAtRestart(file);
  return path::FileNamePart(file);
}

}  // namespace engine
