#pragma once
// The reports of a step that holds the program set's lock
// (replacement_lock.h), kept in their order and handed to the run's
// callback once the lock is let go. A host may do anything in a callback,
// wait for its own user interface thread for one, while that thread runs
// another update of the same set; made under the lock, that callback would
// keep the other run waiting for as long, and the two would wait for each
// other.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/std_update_callback.h"
#include "engine/upd_run_context.h"

namespace engine {

class DeferredReports final : public IStdUpdateCallback {
 public:
  // Takes the place of run's callback until Deliver.
  explicit DeferredReports(UpdRunContext& run);
  ~DeferredReports();
  DeferredReports(const DeferredReports&) = delete;
  DeferredReports& operator=(const DeferredReports&) = delete;

  // Gives the run its callback back and makes every report kept, in order.
  void Deliver();

  void __stdcall OnUpdateType(DWORD type) override;
  // Nothing that holds the lock asks the host anything: these go on.
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override;
  int __stdcall OnBeforeReplace(DWORD type) override;
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) override;
  void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind, const wchar_t* version,
                                 const wchar_t* notify) override;
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry* entry,
                               DWORD step, DWORD error) override;
  void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                const OrbilFileEntry* entry) override;
  void __stdcall OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                               const wchar_t* path, const wchar_t* crc, const wchar_t* notify, const wchar_t* version,
                               DWORD size, DWORD registryFlag, DWORD forceFlag, DWORD kind) override;

 private:
  struct Report;

  UpdRunContext& run_;
  IStdUpdateCallback* host_;
  std::vector<std::unique_ptr<Report>> reports_;
  bool delivered_ = false;
};

}  // namespace engine
