/*
 * Words an update run for people: the live bar, status lines, transfer lines, one line per file
 * and the closing summary. The functions only read the run and its records and return a string, so
 * printing and the order of events stay with the caller. Larger lines are put together from
 * smaller ones, and some pieces, such as the outcome word, the reason and the summary, also go
 * into the JSON output.
 */
#include "host/update_lines.h"

#include "host/names.h"
#include "host/output.h"
#include "host/result_text.h"

namespace host {
// ProgressLine, StatusLine and StatusJson leave out the stage for these statuses, so a status
// added here changes all three.
bool RunWideStatus(DWORD status) {
  return status == enumUpdStatusDownloadIni || status == enumUpdStatusParseIni || status == enumUpdStatusFinished ||
         status == enumUpdStatusNoUpdate;
}

// A file still pending reads as kept, since nothing has replaced it. The word is used in the JSON
// outcome field as well.
std::wstring OutcomeWord(FileOutcome outcome) {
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

std::wstring TransferText(const Transfer& t) {
  std::wstring text = ByteCount(t.received);
  if (t.total > 0) text += L" of " + ByteCount(t.total);
  if (t.bytesPerSecond > 0) text += L", " + ByteCount(t.bytesPerSecond) + L"/s";
  return text;
}

std::wstring SilenceLine(const std::wstring& host, DWORD seconds) {
  return L"no answer from " + host + L" for " + std::to_wstring(seconds) + L" s";
}

std::wstring DiskShortLine(const std::wstring& volume, unsigned long long needed, unsigned long long available) {
  // The amounts are unsigned, so subtracting a larger available would wrap round to a huge number.
  const unsigned long long missing = needed > available ? needed - available : 0;
  return L"not enough room on " + volume + L" for the update: it needs " + ByteCount(needed) + L" there, " +
         ByteCount(available) + L" free, " + ByteCount(missing) + L" missing";
}

std::wstring TransferLine(const Transfer& t) {
  std::wstring line = L"received " + ByteCount(t.received);
  if (t.total > 0) line += L" of " + ByteCount(t.total);
  line += L" of " + t.name;
  std::wstring details;
  if (t.total > 0) {
    // Widened before the multiplication, as 32 bits would overflow once received passes about 42.9
    // million bytes. The division rounds down, so 999 of 1000 bytes is still 99%.
    details = std::to_wstring(static_cast<unsigned long long>(t.received) * 100 / t.total) + L"%";
  }
  // The comma is set only behind a percent; with a rate alone the brackets hold just "8.1 MB/s".
  if (t.bytesPerSecond > 0) details += (details.empty() ? L"" : L", ") + ByteCount(t.bytesPerSecond) + L"/s";
  return details.empty() ? line : line + L" (" + details + L")";
}

std::wstring ProgressLine(const UpdateRun& run) {
  std::wstring line = (RunWideStatus(run.status()) ? std::wstring(L"update") : StageName(run.stage())) + L"  " +
                      ProgressBar(run.progress()) + L"  " + StatusName(run.status());
  if (!run.currentFile().empty()) line += L"  " + run.currentFile();
  // A large file takes long within one step of the bar: its bytes show it moving.
  if (const Transfer* transfer = run.transfer()) line += L"  " + TransferText(*transfer);
  return line;
}

std::wstring StatusLine(const UpdateRun& run) {
  return L"status: " + (RunWideStatus(run.status()) ? std::wstring() : StageName(run.stage()) + L": ") +
         StatusName(run.status()) + L" (" + std::to_wstring(run.progress()) + L"%)";
}

// The first reason that fits wins, going from the file's own download error to its module and then
// to the whole library stage. A different order would hide the specific cause behind a general
// one.
std::wstring WhyNotUpdated(const UpdateRun& run, const FileRecord& r) {
  switch (r.outcome) {
    case FileOutcome::kFailed:
      // The remark on the old version is left off when the record is marked scheduled.
      return ReplaceStepName(r.errorStep) + L" failed, " + DescribeSystemError(r.error) +
             (r.scheduled ? std::wstring() : L" (the old version stays)");
    case FileOutcome::kKept:
    case FileOutcome::kPending:
      if (r.downloadFailed) return L"not downloaded: " + ResultMeaning(r.downloadError);
      if (r.moduleFailed) return L"another file of its module was not downloaded";
      if (r.stage == enumUpdTypeLibUpdate && run.libraryDownloadFailed()) {
        return L"not replaced: a library download failed, see above";
      }
      return L"not replaced";
    default: break;
  }
  return std::wstring();
}

std::wstring FileLine(const UpdateRun& run, const FileRecord& r) {
  std::wstring line = std::wstring(OutcomeWord(r.outcome));
  // Pads the word to a column of 12. The longest, "handed over", has 11 letters and so keeps one
  // blank before the name; a word of 12 or more would run into the name or be cut.
  line.resize(12, L' ');
  line += r.fileName;
  const bool kept = r.outcome == FileOutcome::kKept || r.outcome == FileOutcome::kPending;
  if (kept) {
    // What stays is the installed version, not the one offered.
    if (!r.installedVersion.empty()) line += L" " + r.installedVersion;
    if (!r.version.empty()) line += L", not " + r.version;
  } else if (!r.version.empty()) {
    line += L" " + r.version;
  }
  switch (r.outcome) {
    case FileOutcome::kReplaced:
      line += L" -> " + r.installedPath;
      break;
    case FileOutcome::kDeferred:
      line += L" -> " + r.installedPath + L" at the next restart";
      break;
    case FileOutcome::kFailed:
      line += L": " + WhyNotUpdated(run, r);
      break;
    case FileOutcome::kHandedOver:
      line += L" (an update pack: the host installs it)";
      break;
    case FileOutcome::kKept:
    case FileOutcome::kPending:
      line += L" (" + WhyNotUpdated(run, r) + L")";
      break;
  }
  return line;
}

// The counts come from the run as it stands, so its files must be settled before this is called,
// as EndRunLocked does. A failed run is told by status and result, without the counts.
std::wstring SummaryLine(const UpdateRun& run, RunEnding ending, HRESULT result) {
  const RunCounts c = run.Counts();
  std::wstring counts = std::to_wstring(c.replaced) + L" replaced, " + std::to_wstring(c.deferred) +
                        L" deferred to the next restart, " + std::to_wstring(c.kept) + L" kept, " +
                        std::to_wstring(c.failed) + L" failed";
  if (c.handedOver > 0) counts += L", " + std::to_wstring(c.handedOver) + L" handed over";

  switch (ending) {
    case RunEnding::kCancelled:
      return L"update cancelled while " + StatusName(run.status()) + L" (" + counts + L")";
    case RunEnding::kFailed: {
      // A failure reported through OnUpdateError brings its own status, which may differ from the
      // last one shown. A status of 0 leaves no step to name, hence the wording for a run that
      // never began.
      const DWORD status = run.ReportedFailure(result) ? run.failureStatus() : run.status();
      std::wstring summary = (status == 0 ? std::wstring(L"update failed before it began")
                                          : L"update failed while " + StatusName(status)) +
                             L": " + DescribeResult(result);
      const RefusedSerial& refused = run.refusedSerial();
      // With serial 41 refused and 57 accepted, this adds "serial 41 is lower than the 57 this
      // machine accepted for" and the manifest's name.
      if (result == ORBIL_E_RELEASE_ROLLBACK && refused.known) {
        summary += L": serial " + std::to_wstring(refused.serial) + L" is lower than the " +
                   std::to_wstring(refused.accepted) + L" this machine accepted for " + refused.manifestName;
      }
      if (run.ReportedFailure(result) && !run.failureUrl().empty()) summary += L" (" + run.failureUrl() + L")";
      return summary;
    }
    case RunEnding::kNoUpdate:
      return L"no update: the manifest offers nothing newer for this installation";
    case RunEnding::kFilesNotUpdated:
      return L"update finished with files not updated: " + counts;
    case RunEnding::kRestartPending:
      return L"update finished: " + counts + L"; restart Windows to complete it";
    case RunEnding::kDone:
      break;
  }
  return L"update finished: " + counts;
}

}  // namespace host
