/*
 * Collects the reports of one update run into one FileRecord per file, then settles those records
 * into outcomes, counts, an ending and an exit code. Reports reach their record through Record,
 * which looks it up by group and file name, and stage_ decides which stage a new record belongs
 * to. What was learned by URL or by file name waits in maps until a report or SettleFiles needs
 * it. Ending works from Counts, so files should be settled first: a pending file counts as kept
 * and makes the run end as kFilesNotUpdated.
 */
#include "host/update_run.h"

#include "host/file_version.h"

namespace host {
namespace {

// Null becomes an empty text, because a std::wstring must not be built from a null pointer.
std::wstring Text(const wchar_t* value) { return value != nullptr ? value : L""; }

std::wstring Key(const std::wstring& group, const std::wstring& fileName) { return group + L"\\" + fileName; }

// The outcome of a file from the replacement steps it went through: a
// scheduled replacement wins over a replacement now (the second pass of a
// deferred set schedules files that were replaced before), and an error
// that nothing repaired makes the file failed.
FileOutcome Settle(const FileRecord& r) {
  // These outcomes come from ReplaceStep and stand even when an earlier step set backupFailed or
  // moveFailed.
  if (r.outcome == FileOutcome::kReplaced || r.outcome == FileOutcome::kDeferred ||
      r.outcome == FileOutcome::kFailed) {
    return r.outcome;
  }
  if (r.kind == 0 && r.reported) return FileOutcome::kHandedOver;
  if (r.backupFailed || r.moveFailed) return FileOutcome::kFailed;
  return FileOutcome::kKept;
}

}  // namespace

// Assigning a fresh object puts every field back to its initial value and destroys the records, so
// pointers from SettleFiles do not survive it.
void UpdateRun::Begin() { *this = UpdateRun(); }

// Finds the file's record or adds one in the current stage. The reference holds only until the
// next record is added, since files_ may then reallocate.
FileRecord& UpdateRun::Record(const std::wstring& group, const std::wstring& fileName) {
  const std::wstring key = Key(group, fileName);
  const auto found = index_.find(key);
  if (found != index_.end()) return files_[found->second];
  FileRecord record;
  record.group = group;
  record.fileName = fileName;
  record.stage = stage_;
  // Taken before push_back, so the size is the position the new record is about to get.
  index_[key] = files_.size();
  files_.push_back(record);
  return files_.back();
}

void UpdateRun::Status(DWORD status, DWORD progress) {
  // The program stage starts with status 3 before its OnUpdateType.
  if (status == enumUpdStatusDownloadFiles && (progress == 60 || progress == 10)) {
    stage_ = progress == 60 ? enumUpdTypeBinUpdate : enumUpdTypeLibUpdate;
  }
  status_ = status;
  progress_ = progress;
  // Leaving the download status ends the transfer, so transfer() returns null until the next
  // FileTransfer.
  if (status != enumUpdStatusDownloadFiles) {
    currentFile_.clear();
    transferActive_ = false;
  }
  if (status == enumUpdStatusNoUpdate) noUpdate_ = true;
}

void UpdateRun::FileDownloadFailed(const std::wstring& url, HRESULT code) {
  // Program files are named before their downloads; the library stage
  // names its files only after them.
  const auto program = binUrls_.find(url);
  if (program != binUrls_.end()) {
    downloadErrors_[program->second] = code;
  } else {
    ++libraryDownloadFailures_;
  }
}

void UpdateRun::RunFailed(DWORD status, HRESULT code, const std::wstring& url) {
  finalError_ = code;
  finalErrorStatus_ = status;
  finalErrorUrl_ = url;
}

void UpdateRun::PreUpdateFile(const std::wstring& group, const std::wstring& fileName, DWORD kind,
                              const std::wstring& version) {
  FileRecord& record = Record(group, fileName);
  record.kind = kind;
  record.version = version;
  record.stage = stage_;
  // The errors are stored by file name without the group or stage, so the stage test keeps a
  // library file of the same name from taking over a program file's error.
  const auto failed = downloadErrors_.find(record.fileName);
  if (failed != downloadErrors_.end() && record.stage == enumUpdTypeBinUpdate) {
    record.downloadError = failed->second;
    record.downloadFailed = true;
  }
}

void UpdateRun::ReplaceStep(const std::wstring& group, const std::wstring& installedPath, const OrbilFileEntry* entry,
                            DWORD step, DWORD error) {
  const std::wstring fileName = entry != nullptr ? Text(entry->fileName) : installedPath;
  FileRecord& record = Record(group, fileName);
  record.installedPath = installedPath;
  if (entry != nullptr) {
    record.kind = entry->kind;
    // A version already given by PreUpdateFile is kept; the entry's only fills a gap.
    if (record.version.empty()) record.version = Text(entry->version);
  }
  currentFile_ = fileName;
  switch (step) {
    case enumUpdReplaceBackup:
      // Not final: only the flag and error are noted, and a later successful move still makes the
      // file kReplaced.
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
    // Overrides whatever the earlier steps set. A move that failed with error 5 and is then
    // scheduled with error 0 ends as kDeferred, while moveFailed and error 5 stay in the record.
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
}

void UpdateRun::FileReplaced(const std::wstring& group, const std::wstring& installedPath,
                             const OrbilFileEntry* entry) {
  // An update pack item comes without an entry, named by its target name.
  const std::wstring fileName = entry != nullptr ? Text(entry->fileName) : installedPath;
  FileRecord& record = Record(group, fileName);
  record.reported = true;
  if (entry == nullptr) record.kind = 0;
}

void UpdateRun::ProgramFileOffered(const std::wstring& url, const std::wstring& fileName,
                                   const std::wstring& installedPath) {
  // The first map lets FileDownloadFailed and FileTransfer name a file from its URL; the second
  // gives SettleFiles a path for a file that never reached a replacement step.
  binUrls_[url] = fileName;
  binTargets_[fileName] = installedPath;
}

void UpdateRun::FileTransfer(const std::wstring& url, DWORD received, DWORD total, DWORD tick) {
  if (!transferActive_ || transfer_.url != url) {
    transfer_ = Transfer();
    transfer_.url = url;
    const auto program = binUrls_.find(url);
    if (program != binUrls_.end()) {
      transfer_.name = program->second;
    } else {
      // A library is named only after its download: its pack's name says it.
      std::wstring name = url.substr(0, url.find_first_of(L"?#"));
      // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
      // text. For example, "a/lib.dat.pack?v=2" has become "a/lib.dat.pack" above, is
      // "lib.dat.pack" here and "lib.dat" after the next line.
      name = name.substr(name.find_last_of(L'/') + 1);
      if (name.size() > 5 && name.compare(name.size() - 5, 5, L".pack") == 0) name.erase(name.size() - 5);
      transfer_.name = name;
    }
    transfer_.startTick = tick;
    transferActive_ = true;
  }
  transfer_.received = received;
  transfer_.total = total;
  // Unsigned subtraction stays right when the tick counter wraps past zero between the two
  // reports.
  const DWORD elapsed = tick - transfer_.startTick;
  // Widened before multiplying, as received * 1000 would overflow 32 bits from about 4.3 million
  // bytes. 500000 bytes in 250 ticks give 2000000 per second.
  if (elapsed >= 100) transfer_.bytesPerSecond = static_cast<unsigned long long>(received) * 1000 / elapsed;
  currentFile_ = transfer_.name;
}

void UpdateRun::ReleaseRefused(const std::wstring& manifestName, DWORD serial, DWORD accepted) {
  refusedSerial_.known = true;
  refusedSerial_.manifestName = manifestName;
  refusedSerial_.serial = serial;
  refusedSerial_.accepted = accepted;
}

// With allStages set, stage is ignored. The returned pointers lead into files_ and hold only until
// a record is added or Begin is called.
std::vector<const FileRecord*> UpdateRun::SettleFiles(bool allStages, DWORD stage) {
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
  std::vector<const FileRecord*> settled;
  for (FileRecord& record : files_) {
    // printed makes sure a file is handed out once, however many times the stages are settled.
    if (record.printed || (!allStages && record.stage != stage)) continue;
    record.outcome = Settle(record);
    if (record.outcome == FileOutcome::kKept || record.outcome == FileOutcome::kFailed) {
      if (record.installedPath.empty()) {
        const auto target = binTargets_.find(record.fileName);
        if (target != binTargets_.end() && record.stage == enumUpdTypeBinUpdate) record.installedPath = target->second;
      }
      // Read from disk at this moment, and only for kept or failed files.
      if (!record.installedPath.empty()) record.installedVersion = InstalledVersion(record.installedPath);
    }
    record.printed = true;
    settled.push_back(&record);
  }
  return settled;
}

RunCounts UpdateRun::Counts() const {
  RunCounts counts;
  for (const FileRecord& record : files_) {
    switch (record.outcome) {
      case FileOutcome::kReplaced: ++counts.replaced; break;
      case FileOutcome::kDeferred: ++counts.deferred; break;
      case FileOutcome::kFailed: ++counts.failed; break;
      case FileOutcome::kHandedOver: ++counts.handedOver; break;
      case FileOutcome::kKept:
      // A file not settled yet counts as kept.
      case FileOutcome::kPending: ++counts.kept; break;
    }
  }
  return counts;
}

RunEnding UpdateRun::Ending(HRESULT result) const {
  // Tested before FAILED, because the cancel code is itself a failure code and would otherwise end
  // as kFailed.
  if (result == ORBIL_E_CANCELLED) return RunEnding::kCancelled;
  if (FAILED(result)) return RunEnding::kFailed;
  if (noUpdate_ && files_.empty()) return RunEnding::kNoUpdate;
  const RunCounts counts = Counts();
  // The worst outcome decides: three files replaced, one deferred and one kept give
  // kFilesNotUpdated, not kRestartPending.
  if (counts.failed > 0 || counts.kept > 0) return RunEnding::kFilesNotUpdated;
  if (counts.deferred > 0) return RunEnding::kRestartPending;
  return RunEnding::kDone;
}

// Several endings share a code: a run with nothing to update exits like a completed one, and files
// left behind exit like a failed run.
int ExitCodeFor(RunEnding ending) {
  switch (ending) {
    case RunEnding::kCancelled: return kExitCancelled;
    case RunEnding::kFailed:
    case RunEnding::kFilesNotUpdated: return kExitFailed;
    case RunEnding::kRestartPending: return kExitRestartPending;
    case RunEnding::kNoUpdate:
    case RunEnding::kDone: break;
  }
  return kExitDone;
}

}  // namespace host
