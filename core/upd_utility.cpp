/*
 * Lets the host download a file, evaluate conditions and ask for build settings, turning each
 * outcome into a return code. Downloads and evaluations take the machine's policies first, because
 * the mirror's domains and the rollout ring come from them. UtilityDownload stores the host's
 * callback before it hands this object to the transfer code, whose progress comes back through
 * OnProgress; the object has one such field, so progress goes to the callback stored last.
 */
#include "core/upd_utility.h"

#include <string>

#include "core/policies_in_force.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "manifest/evaluate_condition.h"
#include "transfer/download_operations.h"

namespace {

// The column in the wide expression of a byte offset in its narrow form.
DWORD ColumnOf(const wchar_t* expression, std::size_t offset) {
  try {
    const std::string narrow = text::ToNarrow(expression, std::wstring::npos, CP_THREAD_ACP);
    // The offset counts bytes and the column counts wide characters from 1, so the prefix is
    // converted back and measured. With two double-byte characters ahead of the error, offset 4
    // gives a prefix of 2 wide characters and column 3. An offset past the end is cut to the
    // length.
    return static_cast<DWORD>(text::ToWide(narrow.substr(0, offset < narrow.size() ? offset : narrow.size()),
                                           CP_THREAD_ACP).size()) + 1;
  } catch (...) {
    return 1;
  }
}

void CopyText(const std::wstring& text, wchar_t* buffer, DWORD chars) {
  if (buffer == nullptr || chars == 0) return;
  // One place is kept for the terminator: with chars 4, "abcdef" is cut to "abc", while "abc" fits
  // whole.
  const std::size_t count = text.size() < chars ? text.size() : chars - 1;
  text.copy(buffer, count);
  buffer[count] = L'\0';
}

std::wstring BuildInfo(DWORD item, bool* known) {
  *known = true;
  switch (item) {
    case enumBuildVersion: return settings::ComponentVersion();
    case enumBuildUpdateServer: return settings::UpdateBaseUrl();
    case enumBuildAcceptedDomains: {
      std::wstring domains;
      for (const std::wstring& domain : settings::AcceptedDomains()) domains += (domains.empty() ? L"" : L",") + domain;
      return domains;
    }
    case enumBuildReleaseKey: return settings::ReleasePublicKey();
    case enumBuildSignedPrograms: return settings::RequireSignedPrograms() ? L"1" : L"0";
    default: break;
  }
  *known = false;
  return std::wstring();
}

}  // namespace

CUpdUtility::~CUpdUtility() { downloadCallback_ = nullptr; }

HRESULT __stdcall CUpdUtility::UtilityDownload(const wchar_t* url, const wchar_t* path, DWORD pack, const wchar_t* md5,
                                               IOrbilDownloadCallback* callback) {
  if (url == nullptr || path == nullptr) return E_INVALIDARG;
  downloadCallback_ = callback;
  return result::Guard([&] {
    // The host may fetch from the machine's mirror too: its domains count.
    TakeMachinePolicies();
    return transfer::UtilityDownload(this, downloadCallback_, url, path, pack, md5, stop_);
  });
}

int __stdcall CUpdUtility::EvaluateCondition(const wchar_t* expression) {
  if (expression == nullptr || expression[0] == L'\0') return 0;
  // Parse and evaluation errors, and anything else raised on the way, mean
  // "does not hold": nothing may escape into the host.
  try {
    TakeMachinePolicies();  // the ring a rollout() meets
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

HRESULT __stdcall CUpdUtility::EvaluateConditionText(const wchar_t* expression, double* value, wchar_t* message,
                                                     DWORD messageChars, DWORD* column) {
  if (value == nullptr) return E_POINTER;
  *value = 0.0;
  CopyText(std::wstring(), message, messageChars);
  if (column != nullptr) *column = 0;
  if (expression == nullptr) return S_OK;
  // Nothing may escape into the host: an evaluation error comes back as a
  // code with its message and column.
  try {
    TakeMachinePolicies();  // the ring a rollout() meets
    *value = condition::ConditionValue(expression);
    return S_OK;
  } catch (const condition::ConditionError& error) {
    // An exception thrown here would not reach the catch below, which belongs to the same outer
    // try, so the conversion has its own. If it fails, the message stays empty and the column and
    // code are still returned.
    try {
      CopyText(text::ToWide(error.message(), CP_THREAD_ACP), message, messageChars);
    } catch (...) {
    }
    if (column != nullptr) *column = ColumnOf(expression, error.offset());
    return result::kConditionInvalid;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT __stdcall CUpdUtility::GetBuildInfo(DWORD item, wchar_t* buffer, DWORD chars, DWORD* needed) {
  return result::Guard([&]() -> HRESULT {
    bool known = false;
    const std::wstring text = BuildInfo(item, &known);
    if (!known) return E_INVALIDARG;
    // Set before the size test, so a call with a null buffer learns the size: 11 characters of
    // text ask for 12. A buffer that is too short is left untouched, not filled with cut text.
    if (needed != nullptr) *needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || chars < text.size() + 1) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    CopyText(text, buffer, chars);
    return S_OK;
  });
}
