#include "engine/update_actions.h"

#include "engine/action_callback.h"
#include "engine/update_helper.h"
#include "foundation/base/ascii.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_lexer.h"
#include "manifest/evaluate_condition.h"
#include "manifest/path_macro.h"

namespace engine {
namespace {

const std::wstring kTrayHandler = L"tray";

bool IsTray(const std::wstring& handler) { return ascii::EqualsNoCase(handler, kTrayHandler); }

// An entry's installed file: its folder (macros expanded) and a name.
std::wstring InstalledPath(const manifest::FileEntry& entry, const std::wstring& name) {
  std::wstring folder = entry.path;
  ExpandPathMacro(folder);
  return path::Join(folder, name);
}

std::wstring ExpandedHandler(const std::wstring& handler) {
  std::wstring expanded = handler;
  ExpandPathMacro(expanded);
  return expanded;
}

// One action expression: S_OK when true, S_FALSE when false, E_UNEXPECTED
// when it does not evaluate.
HRESULT RunActionText(const std::wstring& action) {
  try {
    return condition::EvaluateCondition(action.c_str()) ? S_OK : S_FALSE;
  } catch (const condition::ConditionError&) {
    return E_UNEXPECTED;
  }
}

void ActOnEntry(const UpdRunContext& run, const manifest::FileEntry& entry) {
  if (entry.kind == manifest::kFileUpdatePack) return;  // handed to the host, not installed here
  const manifest::ActionRecord* record = run.updateInfo.FindAction(entry.fileName);
  if (record == nullptr) return;
  GetLog()->WriteLog(L"_DoAction: actionvalue=%s", record->action.c_str());
  // The outcome of one action neither stops nor changes the others, and
  // nobody is told of it.
  RunActionText(record->action);
}

void CombineEntry(const UpdRunContext& run, const manifest::FileEntry& entry) {
  GetLog()->WriteLog(L"DoCombine: module=%s", entry.group.c_str());
  const std::wstring file = InstalledPath(entry, entry.targetName);
  const std::wstring* handler = run.updateInfo.FindCombine(entry.targetName);
  if (handler == nullptr) return;
  if (IsTray(*handler)) {
    if (run.actionCallback != nullptr) run.actionCallback->OnCombineFile(file.c_str());
    return;
  }
  // The difference file is merged: it goes once the helper has had it. A
  // handler that was refused or did not load leaves it for the next run.
  if (RunUpdateHelper(ExpandedHandler(*handler), HelperOperation::kCombine, file) == HelperOutcome::kRan) {
    ::DeleteFileW(file.c_str());
  }
}

void NotifyEntry(const UpdRunContext& run, const manifest::FileEntry& entry) {
  GetLog()->WriteLog(L"DoNotify: module=%s", entry.group.c_str());
  const std::wstring file = InstalledPath(entry, entry.fileName);
  const std::wstring* handler = run.updateInfo.FindNotify(entry.fileName);
  if (handler == nullptr) return;
  if (IsTray(*handler)) {
    if (run.actionCallback != nullptr) run.actionCallback->OnNotifyFile(file.c_str());
    return;
  }
  RunUpdateHelper(ExpandedHandler(*handler), HelperOperation::kNotify, file);
}

// Runs one entry's step so that whatever it throws stays with that entry:
// the log tells of it and the next entry runs.
template <typename Step>
void ContainStep(const wchar_t* failureLine, const manifest::FileEntry& entry, Step&& step) noexcept {
  try {
    step();
  } catch (...) {
    GetLog()->WriteLog(failureLine, entry.fileName.c_str());
  }
}

}  // namespace

HRESULT DoAction(UpdRunContext& run) {
  const manifest::FileList& files = run.updateInfo.binFiles;
  GetLog()->WriteLog(L"DoAction: actionCount=%d", static_cast<int>(files.Count()));
  for (const manifest::FileEntry& entry : files.Entries()) {
    ContainStep(L"DoAction: file = %s, catch", entry, [&] { ActOnEntry(run, entry); });
  }
  return S_OK;
}

HRESULT DoCombine(UpdRunContext& run) {
  for (const manifest::FileEntry& entry : run.updateInfo.libFiles.Entries()) {
    ContainStep(L"DoCombine: file = %s, catch", entry, [&] { CombineEntry(run, entry); });
  }
  return S_OK;
}

HRESULT DoNotify(UpdRunContext& run) {
  for (const manifest::FileEntry& entry : run.updateInfo.libFiles.Entries()) {
    ContainStep(L"DoNotify: file = %s, catch", entry, [&] { NotifyEntry(run, entry); });
  }
  return S_OK;
}

}  // namespace engine
