#include "core/upd_virus_lib.h"

#include "foundation/base/clock.h"
#include "foundation/base/folder_override.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/files/file_exists.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "foundation/trust/trusted_file.h"
#include "product/product_folders.h"
#include "product/registry_key_path.h"

namespace virus_lib {
namespace {

FolderOverride& TestFolder() {
  static FolderOverride folder;
  return folder;
}

enum class EngineState { kUnknown, kNotInstalled, kInstalled };

// "Install" under the engine key: unknown when the key cannot be opened or
// the value is missing or no REG_DWORD.
EngineState ReadEngineState() {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(kEngineKey).c_str(), 0, KEY_QUERY_VALUE,
                      key.put()) != ERROR_SUCCESS) {
    return EngineState::kUnknown;
  }
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (::RegQueryValueExW(key.get(), kInstallValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof(value)) {
    return EngineState::kUnknown;
  }
  return value != 0 ? EngineState::kInstalled : EngineState::kNotInstalled;
}

}  // namespace

std::wstring UpdaterLibraryPath() { return path::Join(TestFolder().Or(folders::ModFolder), vsignup::kLibraryName); }

void UseUpdaterFolderForTest(const std::wstring& folder) { TestFolder().Set(folder); }

}  // namespace virus_lib

CUpdVirusLib::CUpdVirusLib() : wakeEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CUpdVirusLib::~CUpdVirusLib() {
  // The normal way out is ReleaseResources; a runner dropped without it
  // still must not call into a library that is gone.
  if (updater_) {
    updater_->Uninitialise();
    updater_.reset();
  }
}

HRESULT CUpdVirusLib::Initialise(IZREngVsgUpdateCallbackExt* engineCallback) {
  // Without its event the runner's thread could neither wait nor be woken.
  if (!wakeEvent_) return E_FAIL;

  switch (virus_lib::ReadEngineState()) {
    case virus_lib::EngineState::kUnknown:
      // Nothing says the engine is there: kept, and its signals do nothing.
      return S_OK;
    case virus_lib::EngineState::kNotInstalled:
      return E_NOINTERFACE;
    case virus_lib::EngineState::kInstalled:
      break;
  }

  const HRESULT loaded = LoadUpdaterLibrary();
  if (FAILED(loaded)) return loaded;
  factory_ = module_.ProcAs<vsignup::FactoryFn>(vsignup::kFactoryName);
  if (factory_ == nullptr) return E_NOINTERFACE;

  void* object = nullptr;
  const HRESULT created = factory_(vsignup::kIidUpdater, &object, 0);
  if (FAILED(created)) return created;
  // A factory that reports success without an object has nothing to call.
  if (object == nullptr) return E_POINTER;
  updater_.reset(static_cast<vsignup::IVsgUpdater*>(object));

  const HRESULT initialised = updater_->Initialise(vsignup::kInitialiseRecord);
  if (FAILED(initialised)) {
    updater_.reset();
    return initialised;
  }
  engineCallback_ = engineCallback;
  return S_OK;
}

HRESULT CUpdVirusLib::LoadUpdaterLibrary() {
  const std::wstring path = virus_lib::UpdaterLibraryPath();
  if (!settings::RequireSignedPrograms()) return module_.Load(path.c_str());
  // Where downloaded programs must be signed, a library update may have
  // brought this file too: it is loaded only as the very file that passed
  // the publisher check, as the combine and notify handlers are.
  // One that is not there is not loaded, as the loader would say.
  if (!IsExistingFile(path)) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  TrustedFile trusted;
  if (!trusted.Check(path)) {
    GetLog()->WriteLog(L"CUpdVirusLib: %s is not signed by a trusted publisher, not loaded", path.c_str());
    return result::kProgramNotTrusted;
  }
  return module_.LoadExact(trusted.FullPath().c_str());
}

void CUpdVirusLib::Signal() { ::SetEvent(wakeEvent_.get()); }

void CUpdVirusLib::CancelUpdater() {
  if (updater_) updater_->Cancel();
}

void CUpdVirusLib::UpdateOnce() {
  vsignup::UpdateRequest request;
  request.callback = engineCallback_;
  vsignup::UpdateResult outcome;
  const HRESULT hr =
      updater_->Update(reinterpret_cast<const BYTE*>(&request), reinterpret_cast<BYTE*>(&outcome));
  if (engineCallback_ == nullptr) return;
  if (FAILED(hr)) {
    engineCallback_->OnVsgLibUpdated(0, 0, 0);
    return;
  }
  // The version a.b.c.d as a version value's two halves: c.d low, a.b high.
  const DWORD low = (static_cast<DWORD>(outcome.words[6]) << 16) | outcome.words[7];
  const DWORD high = (static_cast<DWORD>(outcome.words[4]) << 16) | outcome.words[5];
  engineCallback_->OnVsgLibUpdated(low, high, 1);
}

HRESULT CUpdVirusLib::Run() {
  while (stop_.load() == 0) {
    const DWORD waited = ::WaitForSingleObject(wakeEvent_.get(), 1000);
    if (waited == WAIT_TIMEOUT) {
      clock_seam::Clock().Sleep(100);
      continue;
    }
    if (waited != WAIT_OBJECT_0) break;
    if (stop_.load() != 0) break;
    if (updater_) UpdateOnce();
    ::ResetEvent(wakeEvent_.get());
  }
  return S_OK;
}

void CUpdVirusLib::ReleaseResources() {
  // Stop first: a thread woken before it is set would start another update,
  // one that the cancel came too early for.
  SetStop();
  CancelUpdater();
  Signal();
  if (thread_.handle) ::WaitForSingleObject(thread_.handle.get(), INFINITE);
  if (updater_) {
    updater_->Uninitialise();
    updater_.reset();
  }
  factory_ = nullptr;
  module_.Free();
}
