#pragma once
// The utility object: downloads one file for the host with progress, three
// tries and an optional MD5 check, and evaluates one condition expression;
// its second interface says why an expression does not evaluate, and what
// the component was built with.
// Both operations run on the caller's thread and block until they end. The
// message check flow creates one of its own for its download.

#include <windows.h>

#include "orbilupd.h"
#include "transfer/download_callback.h"
#include "transfer/stop_source.h"

class CUpdUtility : public IUpdUtility2, public IZrDownloadCallback {
 public:
  using PrimaryInterface = IUpdUtility2;
  static const IID& OwnIid() { return IID_IUpdUtility; }
  static const IID& ExtensionIid() { return IID_IUpdUtility2; }

  CUpdUtility() = default;
  CUpdUtility(const CUpdUtility&) = delete;
  CUpdUtility& operator=(const CUpdUtility&) = delete;

  // IUpdUtility. The callback is kept (without a reference) until the next
  // download replaces it; E_INVALIDARG without url or path, and then
  // nothing is stored.
  HRESULT __stdcall UtilityDownload(const wchar_t* url, const wchar_t* path, DWORD pack, const wchar_t* md5,
                                    IOrbilDownloadCallback* callback) override;
  int __stdcall EvaluateCondition(const wchar_t* expression) override;

  // IUpdUtility2
  HRESULT __stdcall EvaluateConditionText(const wchar_t* expression, double* value, wchar_t* message,
                                          DWORD messageChars, DWORD* column) override;
  HRESULT __stdcall GetBuildInfo(DWORD item, wchar_t* buffer, DWORD chars, DWORD* needed) override;

  // IZrDownloadCallback: the request's progress, forwarded to the stored
  // host callback; go on (1) when there is none.
  int OnProgress(DWORD totalLength, DWORD bytesSoFar) override;

  // For the component's own utility object (the message check's): its
  // downloads end as soon as stop (may be null) asks, as the update runs'
  // do. Not part of IUpdUtility; a host's utility object has none.
  void SetStopSource(const transfer::IStopSource* stop) { stop_ = stop; }

 protected:
  // Only the wrapper's last Release destroys the object.
  ~CUpdUtility();

 private:
  IOrbilDownloadCallback* downloadCallback_ = nullptr;
  const transfer::IStopSource* stop_ = nullptr;
};
