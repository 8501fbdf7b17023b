#include "host/update_lines.h"

#include "host/names.h"
#include "host/output.h"
#include "host/result_text.h"

namespace host {
namespace {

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

// Before the first stage and after the last the run as a whole is at work.
bool RunWide(DWORD status) {
  return status == enumUpdStatusDownloadIni || status == enumUpdStatusParseIni || status == enumUpdStatusFinished ||
         status == enumUpdStatusNoUpdate;
}

}  // namespace

std::wstring ProgressLine(const UpdateRun& run) {
  std::wstring line = (RunWide(run.status()) ? std::wstring(L"update") : StageName(run.stage())) + L"  " +
                      ProgressBar(run.progress()) + L"  " + StatusName(run.status());
  if (!run.currentFile().empty()) line += L"  " + run.currentFile();
  return line;
}

std::wstring StatusLine(const UpdateRun& run) {
  return L"status: " + (RunWide(run.status()) ? std::wstring() : StageName(run.stage()) + L": ") +
         StatusName(run.status()) + L" (" + std::to_wstring(run.progress()) + L"%)";
}

std::wstring FileLine(const UpdateRun& run, const FileRecord& r) {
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
      } else if (r.stage == enumUpdTypeLibUpdate && run.libraryDownloadFailed()) {
        line += L" (not replaced: a library download failed, see above)";
      } else {
        line += L" (not replaced)";
      }
      break;
  }
  return line;
}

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
      const DWORD status = run.ReportedFailure(result) ? run.failureStatus() : run.status();
      std::wstring summary = (status == 0 ? std::wstring(L"update failed before it began")
                                          : L"update failed while " + StatusName(status)) +
                             L": " + DescribeResult(result);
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
