#include "core/upd_utility.h"

#include "foundation/base/result.h"
#include "manifest/evaluate_condition.h"
#include "transfer/download_operations.h"

CUpdUtility::~CUpdUtility() { downloadCallback_ = nullptr; }

HRESULT __stdcall CUpdUtility::UtilityDownload(const wchar_t* url, const wchar_t* path, DWORD pack, const wchar_t* md5,
                                               IOrbilDownloadCallback* callback) {
  if (url == nullptr || path == nullptr) return E_INVALIDARG;
  downloadCallback_ = callback;
  return result::Guard(
      [&] { return transfer::UtilityDownload(this, downloadCallback_, url, path, pack, md5, stop_); });
}

int __stdcall CUpdUtility::EvaluateCondition(const wchar_t* expression) {
  if (expression == nullptr || expression[0] == L'\0') return 0;
  // Parse and evaluation errors, and anything else raised on the way, mean
  // "does not hold": nothing may escape into the host.
  try {
    return condition::EvaluateCondition(expression) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int CUpdUtility::OnProgress(DWORD totalLength, DWORD bytesSoFar) {
  IOrbilDownloadCallback* callback = downloadCallback_;
  if (callback == nullptr) return 1;
  return callback->OnProgress(totalLength, bytesSoFar);
}
