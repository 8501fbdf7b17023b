#include "host/update_printer.h"

#include "host/ctrl_c.h"
#include "host/names.h"
#include "host/result_text.h"

// Every callback body is a function try block: nothing it throws (no memory
// for a line of output) goes back into the component.

namespace host {
namespace {

std::wstring Text(const wchar_t* value) { return value != nullptr ? value : L""; }

std::wstring Key(const std::wstring& group, const std::wstring& fileName) { return group + L"\\" + fileName; }

const wchar_t* OutcomeWord(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kReplaced: return L"replaced";
    case FileOutcome::kDeferred: return L"deferred";
    case FileOutcome::kFailed: return L"failed";
    case FileOutcome::kHandedOver: return L"handed over";
    case FileOutcome::kKept:
    case FileOutcome::kPending: break;
  }
  return L"kept";
}

// The outcome of a file from the replacement steps it went through: a
// scheduled replacement wins over a replacement now (the second pass of a
// deferred set schedules files that were replaced before), and an error
// that nothing repaired makes the file failed.
FileOutcome Settle(const FileRecord& r) {
  if (r.outcome == FileOutcome::kReplaced || r.outcome == FileOutcome::kDeferred ||
      r.outcome == FileOutcome::kFailed) {
    return r.outcome;
  }
  if (r.kind == 0 && r.reported) return FileOutcome::kHandedOver;
  if (r.backupFailed || r.moveFailed) return FileOutcome::kFailed;
  return FileOutcome::kKept;
}

}  // namespace

FileRecord& UpdatePrinter::RecordLocked(const std::wstring& group, const std::wstring& fileName) {
  const std::wstring key = Key(group, fileName);
  const auto found = index_.find(key);
  if (found != index_.end()) return files_[found->second];
  FileRecord record;
  record.group = group;
  record.fileName = fileName;
  record.stage = stage_;
  index_[key] = files_.size();
  files_.push_back(record);
  return files_.back();
}

void UpdatePrinter::TouchLocked() { lastEventTick_ = ::GetTickCount(); }

void UpdatePrinter::BeginRunLocked() {
  active_ = true;
  ended_ = false;
  noUpdate_ = false;
  stage_ = 0;
  status_ = 0;
  progress_ = 0;
  currentFile_.clear();
  files_.clear();
  index_.clear();
  binUrls_.clear();
  downloadErrors_.clear();
  libraryDownloadFailures_ = 0;
  finalError_ = S_OK;
  finalErrorStatus_ = 0;
  finalErrorUrl_.clear();
}

bool UpdatePrinter::CancelAnswerLocked() {
  if (!StopRequested()) return true;
  if (!cancelNoticed_) {
    cancelNoticed_ = true;
    output_.Line(L"Ctrl+C: stopping the update at this step (press Ctrl+C again to end at once)");
  }
  return false;
}

void UpdatePrinter::ShowProgressLocked() {
  // Before the first stage and after the last the run as a whole is at work.
  const bool runWide = status_ == enumUpdStatusDownloadIni || status_ == enumUpdStatusParseIni ||
                       status_ == enumUpdStatusFinished || status_ == enumUpdStatusNoUpdate;
  std::wstring line = (runWide ? std::wstring(L"update") : StageName(stage_)) + L"  " + ProgressBar(progress_) +
                      L"  " + StatusName(status_);
  if (!currentFile_.empty()) line += L"  " + currentFile_;
  output_.Progress(line);
}

void __stdcall UpdatePrinter::OnUpdateType(DWORD type) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  stage_ = type;
  if (verbose_) output_.Line(L"OnUpdateType(" + std::to_wstring(type) + L" " + StageName(type) + L")");
} catch (...) {
}

int __stdcall UpdatePrinter::OnUpdateStatus(DWORD status, DWORD progress) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (status == enumUpdStatusDownloadIni || !active_) {
    // A run that ended without its final report (cancelled) gives way to the next.
    if (active_ && !ended_) EndRunLocked(ORBIL_E_CANCELLED);
    BeginRunLocked();
    output_.Line(L"update run started");
  }
  if (verbose_) {
    output_.Line(L"OnUpdateStatus(" + std::to_wstring(status) + L" " + StatusEnumName(status) + L", " +
                 std::to_wstring(progress) + L")");
  }
  // The program stage starts with status 3 before its OnUpdateType.
  if (status == enumUpdStatusDownloadFiles && (progress == 60 || progress == 10)) {
    stage_ = progress == 60 ? enumUpdTypeBinUpdate : enumUpdTypeLibUpdate;
  }
  status_ = status;
  progress_ = progress;
  if (status != enumUpdStatusDownloadFiles) currentFile_.clear();

  if (output_.IsConsole()) {
    ShowProgressLocked();
  } else {
    const bool runWide = status == enumUpdStatusDownloadIni || status == enumUpdStatusParseIni ||
                         status == enumUpdStatusFinished || status == enumUpdStatusNoUpdate;
    output_.Line(L"status: " + (runWide ? std::wstring() : StageName(stage_) + L": ") + StatusName(status) + L" (" +
                 std::to_wstring(progress) + L"%)");
  }

  if (status == enumUpdStatusUpdateFilesFinished) PrintFilesLocked(false, stage_);
  if (status == enumUpdStatusNoUpdate) noUpdate_ = true;
  if (status == enumUpdStatusFinished) EndRunLocked(S_OK);
  return CancelAnswerLocked() ? 1 : 0;
} catch (...) {
  return StopRequested() ? 0 : 1;
}

void __stdcall UpdatePrinter::OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  const std::wstring url = Text(failedUrl);
  if (verbose_) {
    output_.Line(L"OnUpdateError(" + std::to_wstring(status) + L", " + HexCode(code) + L", " + url + L")");
  }
  if (status == enumUpdStatusDownloadFiles) {
    // One file of a download stage: the stage goes on.
    // Program files are named before their downloads; the library stage
    // names its files only after them.
    const auto program = binUrls_.find(url);
    if (program != binUrls_.end()) {
      downloadErrors_[program->second] = code;
    } else {
      ++libraryDownloadFailures_;
    }
    output_.Line(L"download failed: " + url + L": " + DescribeResult(code));
    return;
  }
  // The run's own failure: its summary says it, with the URL.
  if (!active_ || ended_) BeginRunLocked();
  finalError_ = code;
  finalErrorStatus_ = status;
  finalErrorUrl_ = url;
  EndRunLocked(code);
} catch (...) {
}

void __stdcall UpdatePrinter::OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind,
                                             const wchar_t* version, const wchar_t* notify) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    output_.Line(L"OnPreUpdateFile(" + Text(group) + L", " + Text(fileName) + L", " + std::to_wstring(kind) + L", " +
                 Text(version) + L", " + Text(notify) + L")");
  }
  FileRecord& record = RecordLocked(Text(group), Text(fileName));
  record.kind = kind;
  record.version = Text(version);
  record.stage = stage_;
  const auto failed = downloadErrors_.find(record.fileName);
  if (failed != downloadErrors_.end() && record.stage == enumUpdTypeBinUpdate) {
    record.downloadError = failed->second;
    record.downloadFailed = true;
  }
} catch (...) {
}

int __stdcall UpdatePrinter::OnBeforeReplace(DWORD type) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) output_.Line(L"OnBeforeReplace(" + std::to_wstring(type) + L" " + StageName(type) + L")");
  return CancelAnswerLocked() ? 1 : 0;
} catch (...) {
  return StopRequested() ? 0 : 1;
}

void __stdcall UpdatePrinter::OnReplaceFile(const wchar_t* group, const wchar_t* installedPath,
                                           const OrbilFileEntry* entry, DWORD step, DWORD error) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    output_.Line(L"OnReplaceFile(" + Text(group) + L", " + Text(installedPath) + L", step " + std::to_wstring(step) +
                 L" " + ReplaceStepName(step) + L", error " + std::to_wstring(error) + L")");
  }
  const std::wstring fileName = entry != nullptr ? Text(entry->fileName) : Text(installedPath);
  FileRecord& record = RecordLocked(Text(group), fileName);
  record.installedPath = Text(installedPath);
  if (entry != nullptr) {
    record.kind = entry->kind;
    if (record.version.empty()) record.version = Text(entry->version);
  }
  currentFile_ = fileName;
  switch (step) {
    case enumUpdReplaceBackup:
      if (error != 0) {
        record.backupFailed = true;
        record.error = error;
        record.errorStep = step;
      }
      break;
    case enumUpdReplaceMove:
      if (error == 0) {
        record.outcome = FileOutcome::kReplaced;
      } else {
        record.moveFailed = true;
        record.error = error;
        record.errorStep = step;
      }
      break;
    case enumUpdReplaceAtRestart:
      record.scheduled = true;
      if (error == 0) {
        record.outcome = FileOutcome::kDeferred;
      } else {
        record.outcome = FileOutcome::kFailed;
        record.error = error;
        record.errorStep = step;
      }
      break;
    default:
      break;
  }
  if (output_.IsConsole()) ShowProgressLocked();
} catch (...) {
}

void __stdcall UpdatePrinter::OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                            const OrbilFileEntry* entry) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) output_.Line(L"OnFileReplaced(" + Text(group) + L", " + Text(installedPath) + L")");
  // An update pack item comes without an entry, named by its target name.
  const std::wstring fileName = entry != nullptr ? Text(entry->fileName) : Text(installedPath);
  FileRecord& record = RecordLocked(Text(group), fileName);
  record.reported = true;
  if (entry == nullptr) record.kind = 0;
} catch (...) {
}

void __stdcall UpdatePrinter::OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                                           const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                                           const wchar_t* version, DWORD size, DWORD registryFlag, DWORD forceFlag,
                                           DWORD kind) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    output_.Line(L"OnBinFileInfo(" + Text(url) + L", " + Text(fileName) + L", " + Text(targetName) + L", " +
                 Text(path) + L", " + Text(crc) + L", " + Text(notify) + L", " + Text(version) + L", " +
                 std::to_wstring(size) + L", " + std::to_wstring(registryFlag) + L", " + std::to_wstring(forceFlag) +
                 L", " + std::to_wstring(kind) + L")");
  }
  binUrls_[Text(url)] = Text(fileName);
  output_.Line(L"offered: " + FileKindName(kind) + L" " + Text(fileName) +
               (Text(version).empty() ? std::wstring() : L" " + Text(version)) + L", " + ByteCount(size) + L", to " +
               Text(path));
} catch (...) {
}

std::wstring UpdatePrinter::FileLine(const FileRecord& r) const {
  std::wstring line = std::wstring(OutcomeWord(r.outcome));
  line.resize(12, L' ');
  line += r.fileName;
  if (!r.version.empty()) line += L" " + r.version;
  switch (r.outcome) {
    case FileOutcome::kReplaced:
      line += L" -> " + r.installedPath;
      break;
    case FileOutcome::kDeferred:
      line += L" -> " + r.installedPath + L" at the next restart";
      break;
    case FileOutcome::kFailed:
      line += L": " + ReplaceStepName(r.errorStep) + L" failed, " + DescribeSystemError(r.error);
      if (!r.scheduled) line += L" (the old version stays)";
      break;
    case FileOutcome::kHandedOver:
      line += L" (an update pack: the host installs it)";
      break;
    case FileOutcome::kKept:
    case FileOutcome::kPending:
      if (r.downloadFailed) {
        line += L" (not downloaded: " + ResultMeaning(r.downloadError) + L")";
      } else if (r.moduleFailed) {
        line += L" (another file of its module was not downloaded)";
      } else if (r.stage == enumUpdTypeLibUpdate && libraryDownloadFailures_ > 0) {
        line += L" (not replaced: a library download failed, see above)";
      } else {
        line += L" (not replaced)";
      }
      break;
  }
  return line;
}

void UpdatePrinter::PrintFilesLocked(bool allStages, DWORD stage) {
  // A program file whose download failed keeps every file of its module at
  // the old version.
  for (const FileRecord& failed : files_) {
    if (!failed.downloadFailed) continue;
    for (FileRecord& record : files_) {
      if (&record != &failed && record.group == failed.group && record.stage == failed.stage) {
        record.moduleFailed = true;
      }
    }
  }
  for (FileRecord& record : files_) {
    if (record.printed || (!allStages && record.stage != stage)) continue;
    record.outcome = Settle(record);
    record.printed = true;
    output_.Line(FileLine(record));
  }
}

void UpdatePrinter::EndRunLocked(HRESULT result) {
  PrintFilesLocked(true, 0);
  output_.EndProgress();
  unsigned replaced = 0, deferred = 0, failed = 0, kept = 0, handedOver = 0;
  for (const FileRecord& record : files_) {
    switch (record.outcome) {
      case FileOutcome::kReplaced: ++replaced; break;
      case FileOutcome::kDeferred: ++deferred; break;
      case FileOutcome::kFailed: ++failed; break;
      case FileOutcome::kHandedOver: ++handedOver; break;
      case FileOutcome::kKept:
      case FileOutcome::kPending: ++kept; break;
    }
  }
  std::wstring counts = std::to_wstring(replaced) + L" replaced, " + std::to_wstring(deferred) +
                        L" deferred to the next restart, " + std::to_wstring(kept) + L" kept, " +
                        std::to_wstring(failed) + L" failed";
  if (handedOver > 0) counts += L", " + std::to_wstring(handedOver) + L" handed over";

  int code = kExitDone;
  std::wstring summary;
  if (result == ORBIL_E_CANCELLED) {
    code = kExitCancelled;
    summary = L"update cancelled while " + StatusName(status_) + L" (" + counts + L")";
  } else if (FAILED(result)) {
    code = kExitFailed;
    const DWORD status = finalError_ == result ? finalErrorStatus_ : status_;
    summary = (status == 0 ? std::wstring(L"update failed before it began")
                           : L"update failed while " + StatusName(status)) +
              L": " + DescribeResult(result);
    if (finalError_ == result && !finalErrorUrl_.empty()) summary += L" (" + finalErrorUrl_ + L")";
  } else if (noUpdate_ && files_.empty()) {
    summary = L"no update: the manifest offers nothing newer for this installation";
  } else if (failed > 0 || kept > 0) {
    code = kExitFailed;
    summary = L"update finished with files not updated: " + counts;
  } else if (deferred > 0) {
    code = kExitRestartPending;
    summary = L"update finished: " + counts + L"; restart Windows to complete it";
  } else {
    summary = L"update finished: " + counts;
  }
  output_.Line(summary);
  ended_ = true;
  active_ = false;
  lastExitCode_ = code;
  ++runsEnded_;
}

int UpdatePrinter::Conclude(HRESULT result) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (ended_) {
    // The run ended with its own report; a failure returned after a clean
    // end still fails the command.
    return FAILED(result) && lastExitCode_ == kExitDone ? kExitFailed : lastExitCode_;
  }
  // A run refused before its first status report ends here as well.
  if (!active_) BeginRunLocked();
  EndRunLocked(result);
  return lastExitCode_;
}

bool UpdatePrinter::RunActive() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return active_ && !ended_;
}

unsigned UpdatePrinter::RunsEnded() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return runsEnded_;
}

int UpdatePrinter::LastExitCode() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastExitCode_;
}

DWORD UpdatePrinter::LastEventTick() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastEventTick_;
}

std::vector<FileRecord> UpdatePrinter::Files() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return files_;
}

}  // namespace host
