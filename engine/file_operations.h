#pragma once
// The file operations of a replacement, in one thin layer: every move, copy,
// delete and restart schedule of the library and program stages goes
// through here, so that a test can watch the operations one by one or make
// one of them fail. Each answers the system error of the operation, 0 on
// success. Called on the thread of the run.

#include <windows.h>

#include <string>

namespace engine {

class IFileOperations {
 public:
  virtual ~IFileOperations() = default;
  // Renames from to to; to must not exist. Across volumes the file is
  // copied and the original deleted, as the system's MoveFile does.
  virtual DWORD Move(const std::wstring& from, const std::wstring& to) = 0;
  // Moves from over to, replacing a file that is there.
  virtual DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) = 0;
  // Copies from over to, replacing a file that is there.
  virtual DWORD Copy(const std::wstring& from, const std::wstring& to) = 0;
  virtual DWORD Delete(const std::wstring& path) = 0;
  // The system moves from over to when the machine next starts
  // (MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT).
  virtual DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) = 0;
  // The system deletes path when the machine next starts.
  virtual DWORD DeleteAtRestart(const std::wstring& path) = 0;
};

// The operations in use: the system's, unless a test installed others.
IFileOperations& FileOps();

// Tests only: installs operations for the runs that follow; null restores
// the system's. Not exported from the DLL.
void SetFileOperationsForTest(IFileOperations* operations);

}  // namespace engine
