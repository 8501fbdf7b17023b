#pragma once
// The update policy object that the host drives through IFreshet2: it binds
// the pack decompressor, takes the host's two sinks, starts and stops the
// worker thread, forces checks, sets the proxy and runs host-named updates;
// through IFreshet3 it also takes a sink for the details of runs.
//
// The object also implements the callback interfaces that its own parts
// report to (update runs, the virus library runner, post-update actions) and
// forwards each report to the host's sinks. The host's thread calls the
// IFreshet2 operations; the worker and runner threads call the callbacks.
// The two sides share only the plain 32-bit flags below.

#include <windows.h>

#include <atomic>

#include "core/engine_update_callback.h"
#include "core/thread_start.h"
#include "core/upd_thread_owner.h"
#include "engine/action_callback.h"
#include "engine/std_update_callback.h"
#include "foundation/base/win_module.h"
#include "orbilupd.h"
#include "transfer/stop_source.h"

class CUpdPolicy : public IFreshet3,
                   public WinMod::IWinRunnable,
                   public IStdUpdateCallback,
                   public IRunDetailCallback,
                   public IZREngVsgUpdateCallbackExt,
                   public IActionCallback {
 public:
  using PrimaryInterface = IFreshet3;
  static const IID& OwnIid() { return IID_IFreshet2; }
  static const IID& ExtensionIid() { return IID_IFreshet3; }

  CUpdPolicy() : threadOwner_(*this), stopSource_(*this) {}
  CUpdPolicy(const CUpdPolicy&) = delete;
  CUpdPolicy& operator=(const CUpdPolicy&) = delete;

  // The host's last reference is gone. From any other thread, a running
  // worker thread is stopped and joined before the object is destroyed
  // (true). From the worker thread itself (a release inside a callback)
  // nothing can be joined: the thread is told to stop, the host's sinks are
  // dropped, since the host has let go, and the thread destroys the object
  // as it ends, after its pass and the saving of its times (false).
  bool OnFinalRelease(void (*destroy)(CUpdPolicy*));

  // IFreshet2
  HRESULT __stdcall BindDecompressor() override;
  HRESULT __stdcall ReleaseDecompressor() override;
  void __stdcall SetCallbacks(IOrbilUpdateSink* updateSink, IOrbilMessageSink* messageSink) override;
  HRESULT __stdcall Start() override;
  void __stdcall Stop() override;
  DWORD __stdcall Wait(DWORD milliseconds) override;
  HRESULT __stdcall CheckMessageNow() override;
  HRESULT __stdcall CheckManifestNow(DWORD kind) override;
  HRESULT __stdcall ParseMsgIniModuleUpdate(const wchar_t* path) override;
  void __stdcall SetHostProxy(const ProxySettings* proxy) override;
  HRESULT __stdcall UpdateFromManifest(const wchar_t* url, const wchar_t* manifestName, DWORD flag) override;

  // IFreshet3
  void __stdcall SetRunDetailSink(IOrbilRunDetailSink* sink) override;

  // WinMod::IWinRunnable: the worker thread.
  HRESULT Run() override;

  // IStdUpdateCallback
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
                               const wchar_t* path, const wchar_t* crc, const wchar_t* notify, const wchar_t* version,
                               DWORD size, DWORD registryFlag, DWORD forceFlag, DWORD kind) override;

  // IRunDetailCallback
  void __stdcall OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) override;
  void __stdcall OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) override;
  void __stdcall OnServerSilent(const wchar_t* host, DWORD seconds) override;
  void __stdcall OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) override;

  // IZREngVsgUpdateCallbackExt
  HRESULT __stdcall OnVsgUpdateBegin() override;
  HRESULT __stdcall OnVsgUpdateProgress(DWORD percent) override;
  HRESULT __stdcall OnVsgUpdateFile(const wchar_t* fileName) override;
  HRESULT __stdcall OnVsgUpdateEnd(HRESULT result) override;
  HRESULT __stdcall OnVsgLibUpdated(DWORD low, DWORD high, DWORD flag) override;

  // IActionCallback
  void __stdcall OnCombineFile(const wchar_t* path) override;
  void __stdcall OnNotifyFile(const wchar_t* path) override;
  void __stdcall OnActionReserved() override;

  // What the worker thread sees of the object.
  IUpdThreadOwner& ThreadOwner() { return threadOwner_; }

  // For the worker thread and the check flows.
  bool StopRequested() const { return stop_.load() != 0; }
  bool IsDue(UpdCheck check) const { return due_[Index(check)].load() != 0; }
  void MarkDue(UpdCheck check) { due_[Index(check)].store(1); }
  void ClearDue(UpdCheck check) { due_[Index(check)].store(0); }
  IOrbilMessageSink* MessageSink() const { return messageSink_.load(); }
  IStdUpdateCallback* UpdateCallbackSide() { return this; }
  IRunDetailCallback* RunDetailSide() { return this; }
  IActionCallback* ActionCallbackSide() { return this; }
  IZREngVsgUpdateCallbackExt* EngineCallbackSide() { return this; }
  // The stop flag as the update runs' downloads ask for it, so that Stop
  // ends a download at once instead of after the file.
  const transfer::IStopSource* StopSourceSide() const { return &stopSource_; }

 protected:
  // Only the wrapper's last Release destroys the object, after
  // OnFinalRelease: the worker thread has ended or is the caller.
  ~CUpdPolicy() = default;

 private:
  // The worker thread's narrow view of the object.
  class ThreadOwnerSide final : public IUpdThreadOwner {
   public:
    explicit ThreadOwnerSide(CUpdPolicy& policy) : policy_(policy) {}
    bool StopRequested() const override { return policy_.StopRequested(); }
    bool IsDue(UpdCheck check) const override { return policy_.IsDue(check); }
    void MarkDue(UpdCheck check) override { policy_.MarkDue(check); }
    void ClearDue(UpdCheck check) override { policy_.ClearDue(check); }
    IStdUpdateCallback* UpdateCallbackSide() override { return policy_.UpdateCallbackSide(); }
    IActionCallback* ActionCallbackSide() override { return policy_.ActionCallbackSide(); }
    IZREngVsgUpdateCallbackExt* EngineCallbackSide() override { return policy_.EngineCallbackSide(); }
    IOrbilMessageSink* MessageSink() const override { return policy_.MessageSink(); }
    const transfer::IStopSource* StopSourceSide() const override { return policy_.StopSourceSide(); }
    IRunDetailCallback* RunDetailSide() override { return policy_.RunDetailSide(); }

   private:
    CUpdPolicy& policy_;
  };

  class StopFlagSide final : public transfer::IStopSource {
   public:
    explicit StopFlagSide(const CUpdPolicy& policy) : policy_(policy) {}
    bool StopRequested() const override { return policy_.StopRequested(); }

   private:
    const CUpdPolicy& policy_;
  };

  static int Index(UpdCheck check) { return static_cast<int>(check); }

  // Runs an update from the manifest pack at url on the caller's thread.
  HRESULT RunHostManifestUpdate(const wchar_t* url, const wchar_t* manifestName);
  // Runs the modules of a decoded message manifest on the caller's thread.
  HRESULT RunMessageManifest(const wchar_t* path);

  ThreadSlot thread_;
  std::atomic<IOrbilUpdateSink*> updateSink_{nullptr};
  std::atomic<IOrbilMessageSink*> messageSink_{nullptr};
  std::atomic<IOrbilRunDetailSink*> detailSink_{nullptr};
  std::atomic<LONG> stop_{0};
  std::atomic<LONG> due_[kUpdCheckCount] = {{0}, {0}, {0}};  // message, quick, slow

  ThreadOwnerSide threadOwner_;
  StopFlagSide stopSource_;
  // Set when the last Release happened on the worker thread: the thread
  // destroys the object as it ends.
  std::atomic<void (*)(CUpdPolicy*)> destroyWhenThreadEnds_{nullptr};
};
