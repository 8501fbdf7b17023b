#pragma once
// The host's update sink: turns the component's progress reports into a live
// progress line, one line per file at the end of each stage, and a closing
// summary per run. Several runs may pass through one printer (the scheduled
// checks of watch); each starts afresh at its manifest download.

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/output.h"
#include "orbilupd.h"

namespace host {

// Exit codes of the host, shared by every command.
enum ExitCode : int {
  kExitDone = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitRestartPending = 3,
  kExitCancelled = 4,
};

enum class FileOutcome { kPending, kReplaced, kDeferred, kFailed, kKept, kHandedOver };

struct FileRecord {
  std::wstring group;
  std::wstring fileName;
  std::wstring version;
  std::wstring installedPath;
  DWORD kind = 0;
  DWORD stage = 0;
  FileOutcome outcome = FileOutcome::kPending;
  DWORD error = 0;            // system error of the failing replacement step
  DWORD errorStep = 0;
  HRESULT downloadError = S_OK;
  bool downloadFailed = false;  // downloadError holds the download's result
  bool moduleFailed = false;    // another program file of its module was not downloaded
  bool backupFailed = false;
  bool moveFailed = false;
  bool scheduled = false;
  bool reported = false;      // OnFileReplaced seen
  bool printed = false;
};

class UpdatePrinter final : public IOrbilUpdateSink {
 public:
  UpdatePrinter(Output& output, bool verbose) : output_(output), verbose_(verbose) {}

  void __stdcall OnUpdateType(DWORD type) override;
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override;
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) override;
  void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind, const wchar_t* version,
                                 const wchar_t* notify) override;
  int __stdcall OnBeforeReplace(DWORD type) override;
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry* entry,
                               DWORD step, DWORD error) override;
  void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                const OrbilFileEntry* entry) override;
  void __stdcall OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                               const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                               const wchar_t* version, DWORD size, DWORD registryFlag, DWORD forceFlag,
                               DWORD kind) override;

  // Ends the run that a call of the component returned from with result:
  // prints what is still unprinted and the summary (unless the run already
  // ended with its final status) and gives the exit code.
  int Conclude(HRESULT result);

  // For the commands that watch the worker thread.
  bool RunActive() const;
  unsigned RunsEnded() const;
  int LastExitCode() const;
  DWORD LastEventTick() const;

  // The outcome of every file of the current (or last) run, in the order the
  // component named them.
  std::vector<FileRecord> Files() const;

 private:
  FileRecord& RecordLocked(const std::wstring& group, const std::wstring& fileName);
  void BeginRunLocked();
  void PrintFilesLocked(bool allStages, DWORD stage);
  void EndRunLocked(HRESULT result);
  void ShowProgressLocked();
  void TouchLocked();
  bool CancelAnswerLocked();
  std::wstring FileLine(const FileRecord& record) const;

  Output& output_;
  const bool verbose_;
  mutable std::mutex mutex_;

  bool active_ = false;
  bool ended_ = false;
  bool noUpdate_ = false;
  bool cancelNoticed_ = false;
  DWORD stage_ = 0;
  DWORD status_ = 0;
  DWORD progress_ = 0;
  std::wstring currentFile_;
  std::vector<FileRecord> files_;
  std::map<std::wstring, std::size_t> index_;   // group \ fileName -> files_
  std::map<std::wstring, std::wstring> binUrls_;  // url -> program file name
  std::map<std::wstring, HRESULT> downloadErrors_;  // program file name -> its download's result
  unsigned libraryDownloadFailures_ = 0;
  HRESULT finalError_ = S_OK;
  DWORD finalErrorStatus_ = 0;
  std::wstring finalErrorUrl_;

  unsigned runsEnded_ = 0;
  int lastExitCode_ = kExitDone;
  DWORD lastEventTick_ = 0;
};

}  // namespace host
