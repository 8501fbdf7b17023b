/*
 * Turns result codes and system errors into text for one line of output. ResultMeaning does most
 * of the work, going from the specific to the general: codes known by name, then families that
 * carry a number in their low 16 bits, then a few common codes, and last a plain success or
 * failure. Error numbers inside a code are worded by ErrorText, which tries its own table before
 * the system's messages. No state is kept.
 */
#include "host/result_text.h"

#include <cwchar>

#include "orbilupd.h"

namespace host {
namespace {

// The upper 16 bits of a code name the family and the lower 16 carry its number: 0xA0060194 splits
// into 0xA0060000 and 0x194, which is 404.
constexpr DWORD kStageMask = 0xFFFF0000u;
constexpr DWORD kConnectionStage = 0xA0050000u;
constexpr DWORD kHttpStatusStage = 0xA0060000u;

// The errors of the HTTP stacks that a download meets most; the system's
// own message table does not hold them.
const wchar_t* InternetErrorText(DWORD error) {
  switch (error) {
    case 12002: return L"the request timed out";
    case 12005: return L"the URL is not valid, or its host is not one of the update service's domains";
    case 12006: return L"the URL's scheme is not supported";
    case 12007: return L"the server name could not be resolved";
    case 12017: return L"the request was cancelled";
    case 12029: return L"the server could not be reached";
    case 12030: return L"the connection was closed";
    case 12031: return L"the connection was reset";
    case 12152: return L"the server sent an answer that is not HTTP";
    case 12157: return L"the secure channel failed";
    case 12175: return L"the server's certificate could not be verified";
    // An expired certificate (12037) and a wrong host name (12038) share one wording that covers
    // both.
    case 12037:
    case 12038: return L"the server's certificate is out of date or names another host";
    case 12044: return L"the server asks for a client certificate";
    case 12045: return L"the server's certificate authority is not trusted";
    default: return nullptr;
  }
}

// Null is a normal answer: ResultMeaning then gives the status number without a reason in
// brackets.
const wchar_t* HttpReason(DWORD status) {
  switch (status) {
    case 301: return L"Moved Permanently";
    case 302: return L"Found";
    case 304: return L"Not Modified";
    case 400: return L"Bad Request";
    case 401: return L"Unauthorized";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 407: return L"Proxy Authentication Required";
    case 408: return L"Request Timeout";
    case 500: return L"Internal Server Error";
    case 502: return L"Bad Gateway";
    case 503: return L"Service Unavailable";
    case 504: return L"Gateway Timeout";
    default: return nullptr;
  }
}

// The system's message for error, on one line; empty when it has none.
std::wstring SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text itself and stores its address in buffer,
  // hence the cast of &buffer; the text must be given back with LocalFree. IGNORE_INSERTS leaves
  // marks such as %1 as they are, because no arguments are supplied for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  // Copied before the buffer is freed below, so the returned string does not depend on it.
  if (length > 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages usually end with a line break. Breaks and tabs become spaces here, and the
  // loop below then drops those at the end.
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  while (!message.empty() && message.back() == L' ') message.pop_back();
  return message;
}

// Never returns an empty string, so callers can put it after a colon without checking.
std::wstring ErrorText(DWORD error) {
  if (const wchar_t* text = InternetErrorText(error)) return text;
  const std::wstring message = SystemMessage(error);
  return message.empty() ? L"no description" : message;
}

}  // namespace

// Eight digits with "0x" and the terminating zero take 11 of the 16 places.
std::wstring HexCode(HRESULT code) {
  wchar_t buffer[16] = {};
  std::swprintf(buffer, 16, L"0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(code)));
  return buffer;
}

std::wstring DescribeSystemError(DWORD error) {
  return L"system error " + std::to_wstring(error) + L": " + ErrorText(error);
}

// The order of the tests matters: an exact code has to be tested before any family it might fall
// into, or the general wording would hide its own. A new code with its own meaning belongs above
// the family tests.
std::wstring ResultMeaning(HRESULT code) {
  // An unsigned copy, because failure codes are negative as HRESULT while the masks and constants
  // below are unsigned.
  const DWORD value = static_cast<DWORD>(code);
  if (code == S_OK) return L"success";
  if (code == ORBIL_E_CANCELLED) return L"cancelled";
  if (code == ORBIL_E_MD5_MISMATCH) return L"the download's MD5 differs from the one expected";
  if (code == ORBIL_E_WORK_FOLDER_REFUSED) {
    return L"the component's work folder is there already and cannot be trusted (the log says why)";
  }
  if (code == ORBIL_E_FILE_NOT_AS_LISTED) return L"the file is not the one its manifest names (size or CRC-32)";
  if (code == ORBIL_E_SIGNATURE_MISSING) return L"the manifest pack came without its signature (.sig)";
  if (code == ORBIL_E_SIGNATURE_INVALID) return L"the manifest pack's signature does not verify with the release key";
  if (code == ORBIL_E_RELEASE_ROLLBACK) return L"the release is older than one already accepted";
  if (code == ORBIL_E_PROGRAM_NOT_TRUSTED) return L"the program file is not signed by a trusted publisher";
  if (code == ORBIL_E_FILE_NOT_AS_SIGNED) return L"the file is not the one its signed manifest names";
  if (code == ORBIL_E_SERIAL_NOT_SAVED) {
    return L"the release's serial cannot be recorded (is HKEY_LOCAL_MACHINE writable?), so it is not taken";
  }
  if (code == ORBIL_E_ENTRY_REFUSED) {
    return L"the manifest names a file name or path the component refuses (see the log)";
  }
  if (code == ORBIL_E_RELEASE_EXPIRED) {
    return L"the signed release has expired: its expires time is past on this machine's clock";
  }
  if (code == ORBIL_E_NOT_A_PACK) {
    return L"not a manifest: what the server sent does not decode as a pack (a manifest is served as its .pack, "
           L"not its .ini)";
  }
  if (code == ORBIL_E_NOT_A_MANIFEST) return L"not a manifest: it has no [main] section";
  if (code == ORBIL_E_CONDITION_INVALID) return L"the expression does not evaluate";
  if (code == ORBIL_E_RESTART_INCOMPLETE) {
    return L"the last restart did not replace the whole program set; it was brought back to one version (the log "
           L"names each file)";
  }
  if (code == ORBIL_E_RESTART_STILL_MIXED) {
    return L"the last restart did not replace the whole program set, and the files in use keep it mixed until the "
           L"next restart, which replaces the rest";
  }
  if (code == ORBIL_E_PROGRAM_SET_BUSY) {
    return L"another replacement of the program files held them for longer than a run waits";
  }
  // For example 0xA0052EE7 carries 0x2EE7, which is 12007, and reads "connection failed: the
  // server name could not be resolved (system error 12007)".
  if ((value & kStageMask) == kConnectionStage) {
    const DWORD error = value & 0xFFFF;
    return L"connection failed: " + ErrorText(error) + L" (system error " + std::to_wstring(error) + L")";
  }
  // The low half is the HTTP status itself: 0xA00601F7 carries 0x1F7, which is 503, and gives
  // "Service Unavailable" in brackets.
  if ((value & kStageMask) == kHttpStatusStage) {
    const DWORD status = value & 0xFFFF;
    const wchar_t* reason = HttpReason(status);
    return L"the server answered HTTP status " + std::to_wstring(status) +
           (reason != nullptr ? L" (" + std::wstring(reason) + L")" : std::wstring());
  }
  // Stands before the 0x8007 test below, because 0x8007000E and 0x80070057 belong to that family
  // too and would otherwise get the system's wording.
  switch (value) {
    case 0x00000001u: return L"done; program files are replaced at the next restart";
    case 0x80004001u: return L"not available in this build of the component";
    case 0x80004002u: return L"the pack decoder is not bound (is zlib1.dll beside the host?)";
    case 0x80004003u: return L"a required pointer was missing";
    case 0x80004005u: return L"the operation failed";
    case 0x8007000Eu: return L"out of memory";
    case 0x80070057u: return L"an argument is not valid";
    case 0x8000FFFFu: return L"an expression could not be evaluated";
    default: break;
  }
  // The 0x8007 family wraps a system error in its low 16 bits: 0x80070005 is described as system
  // error 5.
  if ((value & kStageMask) == 0x80070000u) return DescribeSystemError(value & 0xFFFF);
  // S_OK and 1 have been answered above, so this is for other success codes: 2 gives "success
  // (2)".
  if (SUCCEEDED(code)) return L"success (" + std::to_wstring(value) + L")";
  // Says nothing about the code itself; DescribeResult puts the hexadecimal form before it, so the
  // number is not lost there.
  return L"failure";
}

std::wstring DescribeResult(HRESULT code) { return HexCode(code) + L": " + ResultMeaning(code); }

}  // namespace host
