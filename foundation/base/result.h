#pragma once
// Result codes. Failures travel as HRESULT-style codes; the few places that
// throw (string conversions, the JSON walker, condition evaluation) are caught
// before an interface operation returns.

#include <windows.h>

#include <cstdint>
#include <exception>

namespace result {

// The update engine's own codes.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0xA0070005);    // never reported as an error
constexpr HRESULT kMd5Mismatch = static_cast<HRESULT>(0xA0070004);
// Signed releases: the pack came without its signature, the signature does
// not verify, the release is older than one already accepted, a downloaded
// program is not signed by a trusted publisher, a downloaded file differs
// from the one the signed manifest names.
constexpr HRESULT kSignatureMissing = static_cast<HRESULT>(0xA0070010);
constexpr HRESULT kSignatureInvalid = static_cast<HRESULT>(0xA0070011);
constexpr HRESULT kReleaseRollback = static_cast<HRESULT>(0xA0070012);
constexpr HRESULT kProgramNotTrusted = static_cast<HRESULT>(0xA0070013);
// A downloaded file is not the one its signed manifest pins (SHA-256).
constexpr HRESULT kFileNotAsSigned = static_cast<HRESULT>(0xA0070014);
// A signed release whose serial cannot be recorded: taken, it would leave
// the next run unable to refuse an older one.
constexpr HRESULT kSerialNotSaved = static_cast<HRESULT>(0xA0070015);
// A manifest entry whose names or paths a manifest may not give
// (manifest/manifest_names.h); it fails as a file of its group.
constexpr HRESULT kEntryRefused = static_cast<HRESULT>(0xA0070016);
// The work folder (product/work_folder.h) that this process must use is
// there already and cannot be trusted: a reparse point, another owner's, or
// writable by others. ORBIL_E_WORK_FOLDER_REFUSED for the host.
constexpr HRESULT kWorkFolderRefused = static_cast<HRESULT>(0xA0070017);
// A file about to be installed or scheduled for the restart is not the one
// the manifest names: its size or its CRC-32 differs.
// ORBIL_E_FILE_NOT_AS_LISTED for the host.
constexpr HRESULT kFileNotAsListed = static_cast<HRESULT>(0xA0070018);
// What a manifest's URL gave does not decode as a pack (the server sends the
// manifest's .ini, or a page of its own), or decodes to no manifest (no
// [main] section: a file's pack, most likely).
constexpr HRESULT kNotAPack = static_cast<HRESULT>(0xA0070019);
constexpr HRESULT kNotAManifest = static_cast<HRESULT>(0xA007001A);
// An expression given to the utility object does not evaluate.
constexpr HRESULT kConditionInvalid = static_cast<HRESULT>(0xA007001B);
// A signed release whose "expires" time is past.
constexpr HRESULT kReleaseExpired = static_cast<HRESULT>(0xA0070020);
// The restart did not replace the whole program set that waited for it (an
// entry lost, a file locked at boot, a move that failed); the set has been
// brought back to one version. ORBIL_E_RESTART_INCOMPLETE for the host.
constexpr HRESULT kRestartIncomplete = static_cast<HRESULT>(0xA0070022);
// The same, but the set could not be brought to one version now (its files
// in use both ways): what the restart did not replace waits for the next
// one. ORBIL_E_RESTART_STILL_MIXED for the host.
constexpr HRESULT kRestartStillMixed = static_cast<HRESULT>(0xA0070023);
// Another replacement of the program set held it for longer than a run
// waits; the program stage did nothing. ORBIL_E_PROGRAM_SET_BUSY.
constexpr HRESULT kProgramSetBusy = static_cast<HRESULT>(0xA0070024);
constexpr uint32_t kHttpConnectionStage = 0xA0050000;  // OR last system error
constexpr uint32_t kHttpStatusFailure = 0xA0060000;    // OR HTTP status

// A system error n becomes 0x8007xxxx with n in the low 16 bits; no error
// (0) stays 0, which callers that need a failure replace with E_FAIL.
constexpr HRESULT FromWin32(DWORD error) {
  return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

// The last system error as a result code; 0 when the system reports none.
inline HRESULT FromLastError() { return FromWin32(::GetLastError()); }

// The last system error as a failure code; E_FAIL when the system reports none.
inline HRESULT FailureFromLastError() {
  const HRESULT hr = FromLastError();
  return FAILED(hr) ? hr : E_FAIL;
}

// Only the error's low 16 bits go in: a last error that is itself a result
// code must not turn into one of the engine's own (0x80070005 would read as
// cancelled).
inline HRESULT HttpConnectionStage(DWORD error) {
  return static_cast<HRESULT>(kHttpConnectionStage | (error & 0xFFFFu));
}
inline HRESULT HttpStatus(DWORD status) {
  return static_cast<HRESULT>(kHttpStatusFailure | status);
}

// Raised by the string and conversion helpers on an invalid length, an
// invalid index or a failed conversion.
class HresultError : public std::exception {
 public:
  explicit HresultError(HRESULT code) : code_(code) {}
  HRESULT code() const noexcept { return code_; }
  const char* what() const noexcept override { return "result code"; }

 private:
  HRESULT code_;
};

[[noreturn]] inline void Throw(HRESULT code) { throw HresultError(code); }

// Runs body at an interface boundary: whatever it throws becomes a result
// code, so nothing escapes into the host.
template <typename Body>
HRESULT Guard(Body&& body) noexcept {
  try {
    return body();
  } catch (const HresultError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace result
