#pragma once
// The system's list of file operations due at the next restart: one
// registry value (restart_list_text.h) that MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT reads, extends and writes back, and that the
// system carries out and removes when the machine starts. The component
// adds its entries through MoveFileEx (file_operations.h) and takes its own
// out again here, when a set that was to wait for the restart is put back,
// or before a run fetches such a set anew: a new file arriving where an
// entry still names it would arm that entry again, whatever became of the
// rest of its set.
//
// Every program on the machine shares the list, so two that change it at
// once can lose each other's entries. The product's processes therefore
// take turns. A process that is elevated (or runs as the system account)
// takes the turn as the file "restartlist.lock" in the machine's own
// folder of the product (folders::MachineFolder, which only the
// Administrators and the system account can write), held open without
// sharing: nobody without those rights can take it first. A process that
// is not elevated cannot change the list anyway; it keeps the named mutex
// "Global\OrbilUpdateRestartList", as a courtesy: when that cannot be had
// in time, it goes ahead without it.

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "transfer/stop_source.h"

namespace engine {

class RestartListTurn {
 public:
  // The longest wait for the turn, and how long each step of it lasts
  // before the stop source is asked again.
  static constexpr DWORD kWaitMs = 10000;
  static constexpr DWORD kWaitStepMs = 50;

  // Waits for the turn, or until stop (may be null) asks to stop. A thread
  // that holds the turn already has it again at once.
  explicit RestartListTurn(const transfer::IStopSource* stop = nullptr);
  ~RestartListTurn();
  RestartListTurn(const RestartListTurn&) = delete;
  RestartListTurn& operator=(const RestartListTurn&) = delete;

  // The list may be changed now.
  bool Granted() const { return granted_; }
  // Why not: ERROR_CANCELLED (stopped), ERROR_TIMEOUT (another process of
  // the product held it all along), or the system error of the lock file.
  DWORD Failure() const { return failure_; }

 private:
  void TakeFile(const std::wstring& folder, const transfer::IStopSource* stop);
  void TakeMutex(const transfer::IStopSource* stop);

  handles::UniqueFile file_;
  handles::UniqueHandle mutex_;
  bool mutexOwned_ = false;
  bool counted_ = false;
  bool granted_ = false;
  DWORD failure_ = ERROR_SUCCESS;
};

// folder joined with "restartlist.lock".
std::wstring RestartListLockPath(const std::wstring& folder);

// One entry of the list, as file system paths ("C:\..."). An empty target
// deletes the source.
struct PendingMove {
  std::wstring source;
  std::wstring target;
};

// The entries the list holds now, read without the turn: 0 (also when there
// is no list), or the system error.
DWORD ReadRestartList(std::vector<PendingMove>* moves);

// Whether two paths name the same file as the file system compares names
// (without case).
bool SamePath(const std::wstring& a, const std::wstring& b);

// Takes every entry whose source is one of sources (compared as SamePath)
// and lies in the work folder out of the list, under the turn (waiting
// watches stop, may be null). Every other entry stays as it was, byte for
// byte and in its order, and the value keeps its type; a list left without
// entries is removed, as the system removes it once it has carried it out.
// 0, also when none of them was there; else the system error, and the list
// unchanged.
DWORD CancelRestartMoves(const std::vector<std::wstring>& sources, const transfer::IStopSource* stop);

}  // namespace engine
