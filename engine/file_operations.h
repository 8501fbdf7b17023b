#pragma once
// The file operations of a replacement, in one thin layer: every move, copy,
// delete and restart schedule of the library and program stages, and every
// write of the program set's journal, goes through here, so that a test can
// watch the operations one by one, make one of them fail, or end the process
// at one of them. Each answers the system error of the operation, 0 on
// success. Called on the thread of the run.

#include <windows.h>

#include <string>
#include <vector>

namespace engine {

class IFileOperations {
 public:
  virtual ~IFileOperations() = default;
  // Renames from to to; to must not exist. Across volumes the file is
  // copied and the original deleted, as the system's MoveFile does.
  virtual DWORD Move(const std::wstring& from, const std::wstring& to) = 0;
  // Moves from over to, replacing a file that is there.
  virtual DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) = 0;
  // Moves the file open at file (for reading and deleting, lying at from)
  // over to, through that handle: renamed, or, where the system cannot
  // rename it there (another volume), copied from the handle and then
  // deleted through it. What arrives at to is the file the handle holds,
  // whatever has been done to the path from since it was opened.
  virtual DWORD MoveOpenFile(HANDLE file, const std::wstring& from, const std::wstring& to) = 0;
  // Copies from over to, replacing a file that is there.
  virtual DWORD Copy(const std::wstring& from, const std::wstring& to) = 0;
  virtual DWORD Delete(const std::wstring& path) = 0;
  // The system moves from over to when the machine next starts
  // (MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT).
  virtual DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) = 0;
  // The system deletes path when the machine next starts.
  virtual DWORD DeleteAtRestart(const std::wstring& path) = 0;
  // The system no longer moves any of sources at the next restart: their
  // entries are taken out of its list, and nobody else's
  // (CancelRestartMoves in restart_list.h).
  virtual DWORD CancelAtRestart(const std::vector<std::wstring>& sources) = 0;
  // Makes bytes the whole content of path through a temporary file beside
  // it that is flushed to the disk and then renamed over path: path holds
  // either its earlier content or all of bytes, whenever the process or the
  // machine stops.
  virtual DWORD WriteWhole(const std::wstring& path, const std::string& bytes) = 0;
  // Adds bytes at the end of path, which must exist; with flush they are on
  // the disk when it returns.
  virtual DWORD Append(const std::wstring& path, const std::string& bytes, bool flush) = 0;
};

// The operations in use: the system's, unless a test installed others.
IFileOperations& FileOps();

// Tests only: installs operations for the runs that follow; null restores
// the system's. Not exported from the DLL.
void SetFileOperationsForTest(IFileOperations* operations);

}  // namespace engine
