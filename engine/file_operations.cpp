/*
 * Carries out file changes through one replaceable object and turns each outcome into an error
 * code, 0 for success. Callers reach it through an accessor that prefers an installed test object
 * over the system one. Moving an open file tries a rename first and falls back to copy and delete
 * on the same handle, while changes to the restart list wait for their turn.
 */
#include "engine/file_operations.h"

#include <atomic>
#include <vector>

#include "engine/restart_list.h"
#include "foundation/base/handles.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/rename_by_handle.h"

namespace engine {
namespace {

// The last error is read straight after the call, before another system call can overwrite it.
DWORD ErrorUnless(BOOL done) { return done ? ERROR_SUCCESS : ::GetLastError(); }

// The bytes the handle holds, from the start, written over to; a copy cut
// short is removed again.
DWORD CopyOpenFile(HANDLE file, const std::wstring& to) {
  LARGE_INTEGER start = {};
  // Reads through this handle may have moved its position, and the copy must start at byte 0.
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return ::GetLastError();
  DWORD error = ERROR_SUCCESS;
  {
    // This block closes the target before the delete below: it is opened without sharing, so
    // deleting it while open would fail.
    handles::UniqueFile target(
        ::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target) return ::GetLastError();
    std::vector<BYTE> chunk(64 * 1024);
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
        error = ::GetLastError();
        break;
      }
      // A successful read of 0 bytes is the end: a 150 KB file arrives as 64, 64 and 22 KB, then
      // 0.
      if (read == 0) break;
      DWORD written = 0;
      if (!::WriteFile(target.get(), chunk.data(), read, &written, nullptr)) {
        error = ::GetLastError();
        break;
      }
      // A short write that succeeds sets no error of its own, so one is chosen here.
      if (written != read) {
        error = ERROR_DISK_FULL;
        break;
      }
    }
  }
  if (error != ERROR_SUCCESS) ::DeleteFileW(to.c_str());
  return error;
}

DWORD DeleteOpenFile(HANDLE file) {
  // The file disappears only when its handles are closed, so the caller still has to let go of
  // this one.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ErrorUnless(::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)));
}

class SystemFileOperations final : public IFileOperations {
 public:
  DWORD Move(const std::wstring& from, const std::wstring& to) override {
    return ErrorUnless(::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED));
  }
  DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) override {
    return ErrorUnless(
        ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  }
  DWORD MoveOpenFile(HANDLE file, const std::wstring&, const std::wstring& to) override {
    const DWORD renamed = RenameByHandle(file, to, true);
    // Success and every other error return here; only a different volume leads to the copy.
    if (renamed != ERROR_NOT_SAME_DEVICE) return renamed;
    const DWORD copied = CopyOpenFile(file, to);
    // The source is deleted only after a whole copy. If that delete fails, its error is returned
    // although the new file is complete.
    return copied != ERROR_SUCCESS ? copied : DeleteOpenFile(file);
  }
  DWORD Copy(const std::wstring& from, const std::wstring& to) override {
    return ErrorUnless(::CopyFileW(from.c_str(), to.c_str(), FALSE));
  }
  DWORD Delete(const std::wstring& path) override { return ErrorUnless(::DeleteFileW(path.c_str())); }
  // The system extends its list of moves due at the restart by reading and
  // writing it back whole: in the product's turn (restart_list.h), so that
  // two processes cannot lose each other's entries.
  DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) override {
    // Held until the function returns, so the turn covers the whole change to the list.
    const RestartListTurn turn;
    if (!turn.Granted()) return turn.Failure();
    return ErrorUnless(
        ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT));
  }
  DWORD DeleteAtRestart(const std::wstring& path) override {
    const RestartListTurn turn;
    if (!turn.Granted()) return turn.Failure();
    // A null destination makes the scheduled move a delete.
    return ErrorUnless(::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  }
  DWORD CancelAtRestart(const std::vector<std::wstring>& sources) override {
    return CancelRestartMoves(sources, nullptr);
  }
  DWORD WriteWhole(const std::wstring& path, const std::string& bytes) override {
    return atomic_file::ReplaceWithBytes(path, bytes);
  }
  DWORD Append(const std::wstring& path, const std::string& bytes, bool flush) override {
    // With append access alone, writes land at the end of the file without a seek.
    handles::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return ::GetLastError();
    }
    if (written != bytes.size()) return ERROR_WRITE_FAULT;
    return flush ? ErrorUnless(::FlushFileBuffers(file.get())) : ERROR_SUCCESS;
  }
};

SystemFileOperations g_system;
std::atomic<IFileOperations*> g_test{nullptr};

}  // namespace

IFileOperations& FileOps() {
  IFileOperations* test = g_test.load(std::memory_order_acquire);
  return test != nullptr ? *test : g_system;
}

void SetFileOperationsForTest(IFileOperations* operations) {
  // Pairs with the acquire load above. The pointer is not owned, so the object must outlive its
  // use.
  g_test.store(operations, std::memory_order_release);
}

}  // namespace engine
