#pragma once
// What the component's reports say of one update run: the files it named,
// what became of each, and how the run ended. It only records and settles;
// host/update_lines.h words it, host/update_printer.h receives the reports.
// Not locked: the printer holds its lock around every call.

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/exit_code.h"
#include "orbilupd.h"

namespace host {

enum class FileOutcome { kPending, kReplaced, kDeferred, kFailed, kKept, kHandedOver };

struct FileRecord {
  std::wstring group;
  std::wstring fileName;
  std::wstring version;
  std::wstring installedPath;
  // What is installed at installedPath when the file is settled, for the
  // files the run left as they were: the version that stays.
  std::wstring installedVersion;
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

struct RunCounts {
  unsigned replaced = 0;
  unsigned deferred = 0;
  unsigned failed = 0;
  unsigned kept = 0;
  unsigned handedOver = 0;
};

// The file coming down now, as the run detail sink tells it.
struct Transfer {
  std::wstring url;
  std::wstring name;  // the file's name, or its pack's from the URL
  DWORD received = 0;
  DWORD total = 0;  // 0: the server named no length
  DWORD startTick = 0;
  unsigned long long bytesPerSecond = 0;  // since the file's first report; 0 before a tenth of a second
};

// A signed release refused for its serial.
struct RefusedSerial {
  bool known = false;
  std::wstring manifestName;
  DWORD serial = 0;
  DWORD accepted = 0;
};

// How a run ended, in the order the exit code is decided.
enum class RunEnding { kCancelled, kFailed, kNoUpdate, kFilesNotUpdated, kRestartPending, kDone };

class UpdateRun {
 public:
  // Forgets the last run: a new one starts at its manifest download.
  void Begin();

  void SetStage(DWORD type) { stage_ = type; }
  void Status(DWORD status, DWORD progress);
  // A download of one file failed (a download stage goes on).
  void FileDownloadFailed(const std::wstring& url, HRESULT code);
  // The run's own failure.
  void RunFailed(DWORD status, HRESULT code, const std::wstring& url);
  void PreUpdateFile(const std::wstring& group, const std::wstring& fileName, DWORD kind, const std::wstring& version);
  void ReplaceStep(const std::wstring& group, const std::wstring& installedPath, const OrbilFileEntry* entry,
                   DWORD step, DWORD error);
  void FileReplaced(const std::wstring& group, const std::wstring& installedPath, const OrbilFileEntry* entry);
  void ProgramFileOffered(const std::wstring& url, const std::wstring& fileName, const std::wstring& installedPath);
  // The run detail sink's reports; tick is the time of the report.
  void FileTransfer(const std::wstring& url, DWORD received, DWORD total, DWORD tick);
  void ReleaseRefused(const std::wstring& manifestName, DWORD serial, DWORD accepted);

  // Settles the outcome of the files not settled yet (of one stage, or of
  // all) and hands them out, in the order the component named them.
  std::vector<const FileRecord*> SettleFiles(bool allStages, DWORD stage);

  RunCounts Counts() const;
  RunEnding Ending(HRESULT result) const;

  DWORD stage() const { return stage_; }
  DWORD status() const { return status_; }
  DWORD progress() const { return progress_; }
  const std::wstring& currentFile() const { return currentFile_; }
  // The file coming down, while the run downloads files; null otherwise.
  const Transfer* transfer() const { return transferActive_ ? &transfer_ : nullptr; }
  const RefusedSerial& refusedSerial() const { return refusedSerial_; }
  const std::vector<FileRecord>& files() const { return files_; }
  bool libraryDownloadFailed() const { return libraryDownloadFailures_ > 0; }
  // The failure the run reported itself, if it is result.
  bool ReportedFailure(HRESULT result) const { return finalError_ == result; }
  DWORD failureStatus() const { return finalErrorStatus_; }
  const std::wstring& failureUrl() const { return finalErrorUrl_; }

 private:
  FileRecord& Record(const std::wstring& group, const std::wstring& fileName);

  bool noUpdate_ = false;
  DWORD stage_ = 0;
  DWORD status_ = 0;
  DWORD progress_ = 0;
  std::wstring currentFile_;
  std::vector<FileRecord> files_;
  std::map<std::wstring, std::size_t> index_;       // group \ fileName -> files_
  std::map<std::wstring, std::wstring> binUrls_;    // url -> program file name
  std::map<std::wstring, std::wstring> binTargets_; // program file name -> its installed path
  Transfer transfer_;
  bool transferActive_ = false;
  RefusedSerial refusedSerial_;
  std::map<std::wstring, HRESULT> downloadErrors_;  // program file name -> its download's result
  unsigned libraryDownloadFailures_ = 0;
  HRESULT finalError_ = S_OK;
  DWORD finalErrorStatus_ = 0;
  std::wstring finalErrorUrl_;
};

// The exit code of a run that ended so.
int ExitCodeFor(RunEnding ending);

}  // namespace host
