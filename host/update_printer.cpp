/*
 * Receives the component's callbacks, records them in an UpdateRun and shows them as text, JSON or
 * a live bar. One mutex guards the run, the flags and the counters: callbacks and public getters
 * take it, and the helpers ending in Locked rely on the caller holding it. A run opens at the
 * manifest download, or at another status or failure while none is active, and closes through
 * EndRunLocked, from a callback or from Conclude. Ctrl+C reaches the component through the return
 * values of OnUpdateStatus and OnBeforeReplace.
 */
#include "host/update_printer.h"

#include "host/ctrl_c.h"
#include "host/names.h"
#include "host/restart_lines.h"
#include "host/result_text.h"
#include "host/json_text.h"
#include "host/update_json.h"
#include "host/update_lines.h"

// Every callback body is a function try block: nothing it throws (no memory
// for a line of output) goes back into the component.

namespace host {
namespace {

// Building a std::wstring from a null pointer is undefined, so text arguments pass through here
// before use.
std::wstring Text(const wchar_t* value) { return value != nullptr ? value : L""; }

// Where there is no bar, a file in flight gets its lines once it has taken
// this long.
constexpr DWORD kSlowTransferMs = 1000;

}  // namespace

// Reads the system's tick count directly, not ticks_, so a test's time source does not move
// LastEventTick.
void UpdatePrinter::TouchLocked() { lastEventTick_ = ::GetTickCount(); }

void UpdatePrinter::VerboseLocked(const std::wstring& call) {
  output_.Line(CallbackLine(json_, call));
}

// ended_ has to be cleared here, or Conclude would answer for the new run with the exit code of
// the one before.
void UpdatePrinter::BeginRunLocked() {
  active_ = true;
  ended_ = false;
  run_.Begin();
}

// True means go on. The notice is printed once for the printer's lifetime: cancelNoticed_ is not
// cleared when a run begins, and later calls just answer false.
bool UpdatePrinter::CancelAnswerLocked() {
  if (!StopRequested()) return true;
  if (!cancelNoticed_) {
    cancelNoticed_ = true;
    output_.Line(json_ ? JsonObject().Text(L"event", L"stopping").Line()
                       : L"Ctrl+C: stopping the update at this step (press Ctrl+C again to end at once)");
  }
  return false;
}

void __stdcall UpdatePrinter::OnUpdateType(DWORD type) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  // Later status and progress lines take their stage name from the run, so it is recorded as soon
  // as it is announced.
  run_.SetStage(type);
  if (verbose_) VerboseLocked(L"OnUpdateType(" + std::to_wstring(type) + L" " + StageName(type) + L")");
} catch (...) {
}

int __stdcall UpdatePrinter::OnUpdateStatus(DWORD status, DWORD progress) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (status == enumUpdStatusDownloadIni || !active_) {
    // A run that ended without its final report (cancelled) gives way to the next.
    if (active_ && !ended_) EndRunLocked(ORBIL_E_CANCELLED);
    BeginRunLocked();
    output_.Line(json_ ? RunStartedJson() : L"update run started");
  }
  if (verbose_) {
    VerboseLocked(L"OnUpdateStatus(" + std::to_wstring(status) + L" " + StatusEnumName(status) + L", " +
                 std::to_wstring(progress) + L")");
  }
  // Recorded before anything is drawn, because the line, bar and JSON alike read the status and
  // progress back from run_.
  run_.Status(status, progress);
  if (DrawsProgress()) {
    output_.Progress(ProgressLine(run_));
  } else {
    output_.Line(json_ ? StatusJson(run_) : StatusLine(run_));
  }

  // The stage's files follow its closing status line. Of the statuses only the finished one ends
  // the run here; one that stops at another status is closed by Conclude.
  if (status == enumUpdStatusUpdateFilesFinished) PrintFilesLocked(false, run_.stage());
  if (status == enumUpdStatusFinished) EndRunLocked(S_OK);
  // Answered last, so that a report is recorded and shown even when the answer is to stop.
  return CancelAnswerLocked() ? 1 : 0;
} catch (...) {
  // The lock is already released here, as a function try block destroys the body's locals before
  // its handler runs. The answer still follows Ctrl+C, so a failed print neither cancels an update
  // nor loses a stop request.
  return StopRequested() ? 0 : 1;
}

void __stdcall UpdatePrinter::OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  const std::wstring url = Text(failedUrl);
  if (verbose_) {
    VerboseLocked(L"OnUpdateError(" + std::to_wstring(status) + L", " + HexCode(code) + L", " + url + L")");
  }
  // A report that PrintRestartReport takes as its own ends here and leaves the run untouched.
  if (PrintRestartReport(output_, code, url)) return;
  if (status == enumUpdStatusDownloadFiles) {
    // One file of a download stage: the stage goes on.
    run_.FileDownloadFailed(url, code);
    output_.Line(json_ ? DownloadFailedJson(url, code) : L"download failed: " + url + L": " + DescribeResult(code));
    return;
  }
  // The run's own failure: its summary says it, with the URL.
  if (!active_ || ended_) BeginRunLocked();
  // Must come before EndRunLocked: the summary asks the run for the status and URL of this
  // failure. As a run is opened when none is active, an early failure still gets a summary and
  // counts as a run.
  run_.RunFailed(status, code, url);
  EndRunLocked(code);
} catch (...) {
}

void __stdcall UpdatePrinter::OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind,
                                             const wchar_t* version, const wchar_t* notify) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    VerboseLocked(L"OnPreUpdateFile(" + Text(group) + L", " + Text(fileName) + L", " + std::to_wstring(kind) + L", " +
                 Text(version) + L", " + Text(notify) + L")");
  }
  run_.PreUpdateFile(Text(group), Text(fileName), kind, Text(version));
} catch (...) {
}

int __stdcall UpdatePrinter::OnBeforeReplace(DWORD type) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) VerboseLocked(L"OnBeforeReplace(" + std::to_wstring(type) + L" " + StageName(type) + L")");
  return CancelAnswerLocked() ? 1 : 0;
} catch (...) {
  return StopRequested() ? 0 : 1;
}

void __stdcall UpdatePrinter::OnReplaceFile(const wchar_t* group, const wchar_t* installedPath,
                                           const OrbilFileEntry* entry, DWORD step, DWORD error) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    VerboseLocked(L"OnReplaceFile(" + Text(group) + L", " + Text(installedPath) + L", step " + std::to_wstring(step) +
                 L" " + ReplaceStepName(step) + L", error " + std::to_wstring(error) + L")");
  }
  run_.ReplaceStep(Text(group), Text(installedPath), entry, step, error);
  if (DrawsProgress()) output_.Progress(ProgressLine(run_));
} catch (...) {
}

void __stdcall UpdatePrinter::OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                            const OrbilFileEntry* entry) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) VerboseLocked(L"OnFileReplaced(" + Text(group) + L", " + Text(installedPath) + L")");
  run_.FileReplaced(Text(group), Text(installedPath), entry);
} catch (...) {
}

void __stdcall UpdatePrinter::OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                                           const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                                           const wchar_t* version, DWORD size, DWORD registryFlag, DWORD forceFlag,
                                           DWORD kind) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  if (verbose_) {
    VerboseLocked(L"OnBinFileInfo(" + Text(url) + L", " + Text(fileName) + L", " + Text(targetName) + L", " +
                 Text(path) + L", " + Text(crc) + L", " + Text(notify) + L", " + Text(version) + L", " +
                 std::to_wstring(size) + L", " + std::to_wstring(registryFlag) + L", " + std::to_wstring(forceFlag) +
                 L", " + std::to_wstring(kind) + L")");
  }
  // An absent or empty target name falls back to the file name: path C:\Orbil with file orbil.exe
  // gives C:\Orbil\orbil.exe.
  const std::wstring installed = Text(path) + L"\\" + Text(targetName != nullptr && *targetName ? targetName : fileName);
  run_.ProgramFileOffered(Text(url), Text(fileName), installed);
  if (json_) {
    output_.Line(OfferedJson(Text(url), Text(fileName), kind, Text(version), size, Text(path)));
    return;
  }
  output_.Line(L"offered: " + FileKindName(kind) + L" " + Text(fileName) +
               (Text(version).empty() ? std::wstring() : L" " + Text(version)) + L", " + ByteCount(size) + L", to " +
               Text(path));
} catch (...) {
}

void __stdcall UpdatePrinter::OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  // One reading serves both the run's record and the slow-file check below, and a test can supply
  // it.
  const DWORD now = ticks_();
  run_.FileTransfer(Text(url), received, total, now);
  const Transfer* transfer = run_.transfer();
  if (transfer == nullptr) return;
  if (DrawsProgress()) {
    output_.Progress(ProgressLine(run_));
    return;
  }
  // Without a bar, a line a quarter for a file that takes a while: a
  // small one comes and goes within its status lines.
  if (transferUrl_ != transfer->url) {
    // Another URL means another file, so its quarters are counted afresh.
    transferUrl_ = transfer->url;
    transferQuarter_ = 0;
  }
  // Rounds down: 130 of 250 bytes gives 520 / 250 = 2. Times four, received would overflow 32 bits
  // from 1 GiB on, hence the wider type. An unknown total stays at quarter 0 and so prints no
  // line.
  const DWORD quarter = total > 0 ? static_cast<DWORD>(static_cast<unsigned long long>(received) * 4 / total) : 0;
  // A quarter reached too early is not stored, so a later report can still tell it: quarter 1 at
  // 400 ms is passed over and printed at 1,200 ms. A jump from 1 to 3 gives one line.
  if (quarter <= transferQuarter_ || now - transfer->startTick < kSlowTransferMs) return;
  transferQuarter_ = quarter;
  output_.Line(json_ ? TransferJson(*transfer) : TransferLine(*transfer));
} catch (...) {
}

void __stdcall UpdatePrinter::OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  // Nothing is printed yet; the serials appear in the summary if the run ends with
  // ORBIL_E_RELEASE_ROLLBACK.
  run_.ReleaseRefused(Text(manifestName), serial, acceptedSerial);
} catch (...) {
}

void __stdcall UpdatePrinter::OnServerSilent(const wchar_t* host, DWORD seconds) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  output_.Line(json_ ? SilenceJson(Text(host), seconds) : SilenceLine(Text(host), seconds));
} catch (...) {
}

void __stdcall UpdatePrinter::OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) try {
  std::lock_guard<std::mutex> hold(mutex_);
  TouchLocked();
  output_.Line(json_ ? DiskShortJson(Text(volume), needed, available) : DiskShortLine(Text(volume), needed, available));
} catch (...) {
}

void UpdatePrinter::PrintFilesLocked(bool allStages, DWORD stage) {
  // SettleFiles picks the records to print. They are reached through pointers, so the lock must be
  // held until the loop is done.
  for (const FileRecord* record : run_.SettleFiles(allStages, stage)) {
    output_.Line(json_ ? FileJson(run_, *record) : FileLine(run_, *record));
  }
}

// The order matters: settling all remaining files first lets the ending and the summary's counts
// include them, and the live bar is closed before the summary goes out.
void UpdatePrinter::EndRunLocked(HRESULT result) {
  PrintFilesLocked(true, 0);
  output_.EndProgress();
  const RunEnding ending = run_.Ending(result);
  output_.Line(json_ ? SummaryJson(run_, ending, result) : SummaryLine(run_, ending, result));
  ended_ = true;
  active_ = false;
  // Stays readable after the run, for Conclude and LastExitCode, until another run ends.
  lastExitCode_ = ExitCodeFor(ending);
  ++runsEnded_;
}

// Closes a run that is still open with result, or only reads off the code of one that has ended.
// ended_ stays set until the next run begins, so a second call prints no second summary. A run
// that ended with kExitDone turns into kExitFailed on a failed result, while any other code is
// kept.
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

// Only ever grows, so a watching thread can compare two readings to see that a run ended in
// between, even if another has begun.
unsigned UpdatePrinter::RunsEnded() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return runsEnded_;
}

int UpdatePrinter::LastExitCode() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastExitCode_;
}

// 0 until the first callback arrives.
DWORD UpdatePrinter::LastEventTick() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastEventTick_;
}

// Returned by value, so the caller's list is its own and does not change as callbacks go on
// updating the run.
std::vector<FileRecord> UpdatePrinter::Files() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return run_.files();
}

}  // namespace host
