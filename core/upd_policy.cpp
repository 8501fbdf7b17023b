#include "core/upd_policy.h"

#include "core/component_thread_parts.h"
#include "core/host_runs.h"
#include "core/interface_guard.h"
#include "foundation/files/log_file.h"
#include "transfer/pack_decoder.h"
#include "transfer/proxy_settings.h"

bool CUpdPolicy::OnFinalRelease(void (*destroy)(CUpdPolicy*)) {
  if (!thread_.handle.valid() || ::WaitForSingleObject(thread_.handle.get(), 0) != WAIT_TIMEOUT) return true;
  Stop();
  if (::GetCurrentThreadId() == thread_.threadId) {
    SetCallbacks(nullptr, nullptr);
    SetRunDetailSink(nullptr);
    destroyWhenThreadEnds_.store(destroy);
    return false;
  }
  ::WaitForSingleObject(thread_.handle.get(), INFINITE);
  return true;
}

// --- IFreshet2 ---------------------------------------------------------------

HRESULT __stdcall CUpdPolicy::BindDecompressor() {
  // A missing decompressor shows later, as the failure of the first decode.
  ::BindDecompressor();
  return S_OK;
}

HRESULT __stdcall CUpdPolicy::ReleaseDecompressor() {
  ::ReleaseDecompressor();
  return S_OK;
}

void __stdcall CUpdPolicy::SetCallbacks(IOrbilUpdateSink* updateSink, IOrbilMessageSink* messageSink) {
  updateSink_.store(updateSink);
  messageSink_.store(messageSink);
}

HRESULT __stdcall CUpdPolicy::Start() { return StartRunnableThread(static_cast<WinMod::IWinRunnable*>(this), thread_); }

void __stdcall CUpdPolicy::Stop() { stop_.store(1); }

DWORD __stdcall CUpdPolicy::Wait(DWORD milliseconds) {
  // Before Start there is no handle, and the wait fails at once.
  return ::WaitForSingleObject(thread_.handle.get(), milliseconds);
}

HRESULT __stdcall CUpdPolicy::CheckMessageNow() {
  MarkDue(UpdCheck::Message);
  return S_OK;
}

HRESULT __stdcall CUpdPolicy::CheckManifestNow(DWORD kind) {
  if (kind == 0) MarkDue(UpdCheck::Quick);
  if (kind == 1) MarkDue(UpdCheck::Slow);
  return S_OK;
}

HRESULT __stdcall CUpdPolicy::ParseMsgIniModuleUpdate(const wchar_t* path) { return RunMessageManifest(path); }

void __stdcall CUpdPolicy::SetHostProxy(const ProxySettings* proxy) {
  // A null record leaves the proxy the host set before; so does a copy that
  // runs out of memory, which must not throw into the host.
  if (proxy == nullptr) return;
  try {
    transfer::SetHostProxy(proxy);
  } catch (...) {
  }
}

HRESULT __stdcall CUpdPolicy::UpdateFromManifest(const wchar_t* url, const wchar_t* manifestName, DWORD flag) {
  if (url == nullptr) return E_FAIL;
  // No flag value is defined yet: a caller that sets one gets nothing done
  // rather than something it did not ask for.
  if (flag != 0) return E_FAIL;
  return RunHostManifestUpdate(url, manifestName);
}

void __stdcall CUpdPolicy::SetRunDetailSink(IOrbilRunDetailSink* sink) { detailSink_.store(sink); }

// The host-driven runs share the update run pipeline with the scheduled
// checks. They run on the host's thread, so nothing they raise may get past
// this point.
HRESULT CUpdPolicy::RunHostManifestUpdate(const wchar_t* url, const wchar_t* manifestName) {
  return core_guard::GuardInterface(L"UpdateFromManifest", [&] {
    return RunManifestFromUrl(url, manifestName, UpdateCallbackSide(), ActionCallbackSide(), StopSourceSide(),
                              RunDetailSide());
  });
}

HRESULT CUpdPolicy::RunMessageManifest(const wchar_t* path) {
  return core_guard::GuardInterface(L"ParseMsgIniModuleUpdate", [&]() -> HRESULT {
    GetLog()->WriteLog(L"ParseMsgIniModuleUpdate: %s", path != nullptr ? path : L"(null)");
    if (path == nullptr) return E_FAIL;
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return E_FAIL;
    return RunMessageManifestFile(path, UpdateCallbackSide(), ActionCallbackSide(), StopSourceSide());
  });
}

// --- WinMod::IWinRunnable ------------------------------------------------------

HRESULT CUpdPolicy::Run() {
  const HRESULT hr = UpdThread(threadOwner_, ComponentUpdThreadParts());
  // The host let go of the object on this very thread; nothing else holds it.
  if (void (*destroy)(CUpdPolicy*) = destroyWhenThreadEnds_.load()) destroy(this);
  return hr;
}

// --- IRunDetailCallback: forwarded to the host's detail sink -----------------

void __stdcall CUpdPolicy::OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) {
  if (IOrbilRunDetailSink* sink = detailSink_.load()) sink->OnFileTransfer(url, received, total);
}

void __stdcall CUpdPolicy::OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) {
  if (IOrbilRunDetailSink* sink = detailSink_.load()) sink->OnReleaseRefused(manifestName, serial, acceptedSerial);
}

void __stdcall CUpdPolicy::OnServerSilent(const wchar_t* host, DWORD seconds) {
  if (IOrbilRunDetailSink* sink = detailSink_.load()) sink->OnServerSilent(host, seconds);
}

void __stdcall CUpdPolicy::OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) {
  if (IOrbilRunDetailSink* sink = detailSink_.load()) sink->OnDiskShort(volume, needed, available);
}

// --- IStdUpdateCallback: forwarded to the host's update sink -------------------

void __stdcall CUpdPolicy::OnUpdateType(DWORD type) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) sink->OnUpdateType(type);
}

int __stdcall CUpdPolicy::OnUpdateStatus(DWORD status, DWORD progress) {
  // After Stop every run ends at its next status report, whatever the host
  // would answer.
  if (StopRequested()) {
    Stop();
    return 0;
  }
  IOrbilUpdateSink* sink = updateSink_.load();
  return sink != nullptr ? sink->OnUpdateStatus(status, progress) : 1;
}

void __stdcall CUpdPolicy::OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) sink->OnUpdateError(status, code, failedUrl);
}

void __stdcall CUpdPolicy::OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind,
                                           const wchar_t* version, const wchar_t* notify) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) sink->OnPreUpdateFile(group, fileName, kind, version, notify);
}

int __stdcall CUpdPolicy::OnBeforeReplace(DWORD type) {
  if (StopRequested()) {
    Stop();
    return 0;
  }
  IOrbilUpdateSink* sink = updateSink_.load();
  return sink != nullptr ? sink->OnBeforeReplace(type) : 1;
}

void __stdcall CUpdPolicy::OnReplaceFile(const wchar_t* group, const wchar_t* installedPath,
                                         const OrbilFileEntry* entry, DWORD step, DWORD error) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) sink->OnReplaceFile(group, installedPath, entry, step, error);
}

void __stdcall CUpdPolicy::OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                          const OrbilFileEntry* entry) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) sink->OnFileReplaced(group, installedPath, entry);
}

void __stdcall CUpdPolicy::OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                                         const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                                         const wchar_t* version, DWORD size, DWORD registryFlag, DWORD forceFlag,
                                         DWORD kind) {
  if (IOrbilUpdateSink* sink = updateSink_.load()) {
    sink->OnBinFileInfo(url, fileName, targetName, path, crc, notify, version, size, registryFlag, forceFlag, kind);
  }
}

// --- IZREngVsgUpdateCallbackExt: only the outcome reaches the host ------------

HRESULT __stdcall CUpdPolicy::OnVsgUpdateBegin() { return S_OK; }

HRESULT __stdcall CUpdPolicy::OnVsgUpdateProgress(DWORD) { return S_OK; }

HRESULT __stdcall CUpdPolicy::OnVsgUpdateFile(const wchar_t*) { return S_OK; }

HRESULT __stdcall CUpdPolicy::OnVsgUpdateEnd(HRESULT) { return S_OK; }

HRESULT __stdcall CUpdPolicy::OnVsgLibUpdated(DWORD low, DWORD high, DWORD flag) {
  if (IOrbilMessageSink* sink = messageSink_.load()) sink->OnVirusLibUpdated(low, high, flag);
  return S_OK;
}

// --- IActionCallback: only notifications reach the host -----------------------

void __stdcall CUpdPolicy::OnCombineFile(const wchar_t*) {}

void __stdcall CUpdPolicy::OnNotifyFile(const wchar_t* path) {
  if (IOrbilMessageSink* sink = messageSink_.load()) sink->OnActionNotify(path);
}

void __stdcall CUpdPolicy::OnActionReserved() {}
