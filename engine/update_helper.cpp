/*
 * Runs one operation of a handler DLL: existence, publisher check, load, export and creation
 * follow in that order, and the first that fails ends the call. What is acquired is held by
 * locals, so every return path cleans up in reverse order of declaration.
 */
#include "engine/update_helper.h"

#include "foundation/base/win_module.h"
#include "foundation/files/file_exists.h"
#include "foundation/files/log_file.h"
#include "foundation/trust/trusted_file.h"

namespace engine {

const GUID kUpdateHelperIid = {0x00140123, 0x5CCE, 0x4279, {0xBD, 0x9B, 0x11, 0xD6, 0x66, 0x77, 0xBB, 0x76}};

namespace {

// Releases the helper before its DLL goes away.
class HelperReference {
 public:
  // Takes over the reference the factory handed out, without an AddRef of its own.
  explicit HelperReference(IUpdateHelper* helper) : helper_(helper) {}
  ~HelperReference() {
    if (helper_ != nullptr) helper_->Release();
  }
  // A copy would release the same reference twice.
  HelperReference(const HelperReference&) = delete;
  HelperReference& operator=(const HelperReference&) = delete;
  IUpdateHelper* operator->() const { return helper_; }

 private:
  IUpdateHelper* helper_;
};

void LogRefused(HelperOperation operation, const std::wstring& handler) {
  if (operation == HelperOperation::kCombine) {
    GetLog()->WriteLog(L"DoCombine: Handler->%s Signer is not trusted, not loaded", handler.c_str());
  } else {
    GetLog()->WriteLog(L"DoNotify: Handler->%s Signer is not trusted, not loaded", handler.c_str());
  }
}

}  // namespace

HelperOutcome RunUpdateHelper(const std::wstring& handler, HelperOperation operation, const std::wstring& filePath) {
  // A handler that is not there is one that does not load: nothing to say.
  if (!IsExistingFile(handler)) return HelperOutcome::kUnavailable;
  TrustedFile trusted;
  if (!trusted.Check(handler)) {
    LogRefused(operation, handler);
    return HelperOutcome::kRefused;
  }
  WinMod::CWinModule module;  // declared before the helper: unloaded after its release
  // Loads the path that was checked, not handler as given: a bare or relative name could resolve
  // to another file at load time.
  if (FAILED(module.LoadExact(trusted.FullPath().c_str()))) return HelperOutcome::kUnavailable;
  const auto create = module.ProcAs<CreateUpdateHelperFn>("CreateUpdateHelper");
  if (create == nullptr) return HelperOutcome::kUnavailable;

  void* made = nullptr;
  // A factory can report success and still leave made null, which the calls below would
  // dereference.
  if (FAILED(create(kUpdateHelperIid, &made)) || made == nullptr) return HelperOutcome::kUnavailable;
  HelperReference helper(static_cast<IUpdateHelper*>(made));
  if (operation == HelperOperation::kCombine) {
    helper->Combine(filePath.c_str());
  } else {
    helper->Notify(filePath.c_str());
  }
  // The operation's HRESULT is not passed on: kRan says that it was called, not that it succeeded.
  return HelperOutcome::kRan;
}

}  // namespace engine
