#pragma once
// The host's update sink: receives the component's progress reports, keeps
// what they say of the run (host/update_run.h) and shows it as it goes, in
// the words of host/update_lines.h: a live progress line, one line per file
// at the end of each stage, and a closing summary per run. Several runs may
// pass through one printer (the scheduled checks of watch); each starts
// afresh at its manifest download.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/exit_code.h"
#include "host/output.h"
#include "host/update_run.h"
#include "orbilupd.h"

namespace host {

class UpdatePrinter final : public IOrbilUpdateSink, public IOrbilRunDetailSink {
 public:
  // json: every event is one JSON object a line (host/update_json.h).
  UpdatePrinter(Output& output, bool verbose, bool json = false) : output_(output), verbose_(verbose), json_(json) {}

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

  // IOrbilRunDetailSink: the bytes of the file in flight, a release
  // refused for its serial, a server that keeps the run waiting (a line
  // each time, so that a run that waits never looks hung), and a volume
  // without room for the run (how much is missing where).
  void __stdcall OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) override;
  void __stdcall OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) override;
  void __stdcall OnServerSilent(const wchar_t* host, DWORD seconds) override;
  void __stdcall OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) override;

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

  // Tests give the time the transfer reports are taken at (null: the
  // system's tick count).
  using TickSource = DWORD(WINAPI*)();
  void SetTickSourceForTest(TickSource ticks) { ticks_ = ticks != nullptr ? ticks : &::GetTickCount; }

 private:
  void BeginRunLocked();
  void PrintFilesLocked(bool allStages, DWORD stage);
  void EndRunLocked(HRESULT result);
  void TouchLocked();
  // --verbose: a callback as it arrives.
  void VerboseLocked(const std::wstring& call);
  bool CancelAnswerLocked();

  // The progress line on a console; nothing in JSON.
  bool DrawsProgress() const { return output_.IsConsole() && !json_; }

  Output& output_;
  const bool verbose_;
  const bool json_;
  mutable std::mutex mutex_;
  // The quarter of the file in flight last told where there is no bar.
  std::wstring transferUrl_;
  DWORD transferQuarter_ = 0;
  DWORD(WINAPI* ticks_)() = &::GetTickCount;

  UpdateRun run_;
  bool active_ = false;
  bool ended_ = false;
  bool cancelNoticed_ = false;

  unsigned runsEnded_ = 0;
  int lastExitCode_ = kExitDone;
  DWORD lastEventTick_ = 0;
};

}  // namespace host
