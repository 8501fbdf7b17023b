// The request steps over WinHTTP.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "transfer/http_adapter.h"
#include "transfer/request_timeout.h"
#include "transfer/winhttp_api.h"

namespace transfer {
namespace {

// Without the number flag the status would come back as text instead of filling a DWORD.
constexpr DWORD kQueryStatusNumber = WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER;        // 0x20000013
// Counted in characters, not bytes. A date such as "Sun, 06 Nov 1994 08:49:37 GMT" takes 29 and a
// terminator, so it fits the first query; a long ETag may need the second.
constexpr DWORD kFirstHeaderChars = 32;

// Each step works on the handle that the step before it stored: Connect needs session_,
// OpenRequest needs connect_, and the headers, proxy credentials, Send, queries and Read need
// request_. HttpConnections::Open runs the first two steps, Exchange the rest.
class WinHttpAdapter final : public HttpStackAdapter {
 public:
  explicit WinHttpAdapter(const WinHttpApi& api) : api_(api) {}
  ~WinHttpAdapter() override { Close(); }

  HRESULT OpenSession(const wchar_t* userAgent, const wchar_t* proxyText) override {
    // Some WinHTTP implementations ignore a proxy option set after opening,
    // so a proxy is named here as well as by ApplyProxy.
    HINTERNET session = proxyText != nullptr
                            ? api_.Open(userAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyText, WINHTTP_NO_PROXY_BYPASS, 0)
                            : api_.Open(userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return StageFailure();
    // Owned before the timeouts are set, so a failure there still closes the session when the
    // adapter goes.
    session_ = handles::UniqueInternet(session, api_.CloseHandle);
    const int timeout = static_cast<int>(RequestTimeoutMs());
    if (!api_.SetTimeouts(session_.get(), timeout, timeout, timeout, timeout)) return StageFailure();
    return S_OK;
  }

  HRESULT Connect(const std::wstring& host, WORD port) override {
    // The old request and connection go first, so a failed Connect leaves both handles empty
    // rather than pointing at the previous server.
    CloseConnection();
    HINTERNET connect = api_.Connect(session_.get(), host.c_str(), port, 0);
    if (connect == nullptr) return StageFailure();
    connect_ = handles::UniqueInternet(connect, api_.CloseHandle);
    return S_OK;
  }

  HRESULT OpenRequest(const std::wstring& path, bool secure) override {
    request_.reset();
    // A null verb means GET.
    HINTERNET request = api_.OpenRequest(connect_.get(), nullptr, path.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return StageFailure();
    request_ = handles::UniqueInternet(request, api_.CloseHandle);
    // The session keeps the waits it was opened with; a request over a
    // session kept from an earlier one waits as long as one started now.
    const int timeout = static_cast<int>(RequestTimeoutMs());
    if (!api_.SetTimeouts(request_.get(), timeout, timeout, timeout, timeout)) return StageFailure();
    // A redirect would lead the download to a host that never passed the
    // host check: answer it as the status it is instead of following it.
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    // A request that would still follow redirects must not be sent, so a failure here ends the
    // step.
    if (!api_.SetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature))) {
      return StageFailure();
    }
    return S_OK;
  }

  void AddHeader(const wchar_t* header) override {
    // The length is in characters without the terminator. If a Range header is left out, a server
    // answers 200 and Exchange then writes the whole body from offset 0.
    api_.AddRequestHeaders(request_.get(), header, static_cast<DWORD>(std::wcslen(header)), WINHTTP_ADDREQ_FLAG_ADD);
  }

  HRESULT ApplyProxy(const wchar_t* proxyText) override {
    WINHTTP_PROXY_INFO info = {};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    // The structure's fields are not const, hence the cast; the text is only read. Exchange calls
    // this only with a non-empty proxy text.
    info.lpszProxy = const_cast<wchar_t*>(proxyText);
    info.lpszProxyBypass = nullptr;
    if (!api_.SetOption(session_.get(), WINHTTP_OPTION_PROXY, &info, sizeof(info))) return StageFailure();
    return S_OK;
  }

  // The credentials are set on the request handle, so they must follow OpenRequest, come before
  // Send, and be given again for every new request.
  HRESULT SetProxyUser(const std::wstring& user) override {
    return SetTextOption(WINHTTP_OPTION_PROXY_USERNAME, user);
  }
  HRESULT SetProxyPassword(const std::wstring& password) override {
    return SetTextOption(WINHTTP_OPTION_PROXY_PASSWORD, password);
  }

  HRESULT Send() override {
    if (!api_.SendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return StageFailure();
    }
    // SendRequest alone does not wait for the answer; status, headers and body can be read only
    // after ReceiveResponse has succeeded.
    if (!api_.ReceiveResponse(request_.get(), nullptr)) return StageFailure();
    return S_OK;
  }

  HRESULT QueryStatus(DWORD* status) override { return QueryNumber(kQueryStatusNumber, status); }
  HRESULT QueryContentLength(DWORD* length) override {
    *length = 0;
    std::wstring text;
    // An absent header fails here with the stack's own error, and *length is already 0 for that
    // case.
    const HRESULT hr = QueryText(WINHTTP_QUERY_CONTENT_LENGTH, &text);
    if (FAILED(hr)) return hr;
    return ContentLengthFromText(text, length);
  }

  HRESULT Read(BYTE* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    // Reported as a system error, not a connection-stage code, so ClosedBeforeAnswer does not
    // match it and HttpGet does not send again after a broken body.
    if (!api_.ReadData(request_.get(), buffer, size, read)) return result::FailureFromLastError();
    return S_OK;
  }

  bool QueryHeader(DWORD level, std::wstring* text) override {
    text->clear();
    // The reason for a failure is dropped here. A header that is present but empty still counts as
    // found.
    if (SUCCEEDED(QueryText(level, text))) return true;
    text->clear();
    return false;
  }

  void CloseRequest() override { request_.reset(); }

  void CloseConnection() override {
    // Child before parent: the request was opened on the connection, so it is closed first.
    request_.reset();
    connect_.reset();
  }

  void Close() override {
    request_.reset();
    connect_.reset();
    session_.reset();
  }

 private:
  HRESULT SetTextOption(DWORD option, const std::wstring& text) {
    // These options take their length in characters, so size() is passed without multiplying by
    // sizeof(wchar_t).
    if (!api_.SetOption(request_.get(), option, const_cast<wchar_t*>(text.c_str()), static_cast<DWORD>(text.size()))) {
      return StageFailure();
    }
    return S_OK;
  }

  HRESULT QueryNumber(DWORD level, DWORD* value) {
    *value = 0;
    DWORD size = sizeof(*value);
    if (!api_.QueryHeaders(request_.get(), level, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
      return StageFailure();
    }
    return S_OK;
  }

  // The header's value as the server wrote it; a value longer than the first
  // buffer is asked for again with the size the stack reports.
  HRESULT QueryText(DWORD level, std::wstring* text) {
    std::vector<wchar_t> buffer(kFirstHeaderChars, L'\0');
    // Two attempts at most: the first with 32 characters, the second with the size the first one
    // reported.
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      if (api_.QueryHeaders(request_.get(), level, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &bytes,
                            WINHTTP_NO_HEADER_INDEX)) {
        // On success bytes excludes the terminator, so 58 bytes give 29 characters. The minimum
        // keeps the copy inside the buffer whatever the stack reports.
        text->assign(buffer.data(), std::min<size_t>(bytes / sizeof(wchar_t), buffer.size()));
        return S_OK;
      }
      // Other errors, such as an absent header, would not change with a larger buffer. The last
      // error stays in place for StageFailure below.
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      // The size comes back in bytes: 82 gives 41 characters, plus one to spare.
      buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    }
    return StageFailure();
  }

  // Held by reference, so the function table must outlive the adapter and its handles.
  const WinHttpApi& api_;
  // Declared parent first: members are destroyed in reverse, which keeps the closing order of
  // request, connection, session.
  handles::UniqueInternet session_;
  handles::UniqueInternet connect_;
  handles::UniqueInternet request_;
};

}  // namespace

std::unique_ptr<HttpStackAdapter> MakeWinHttpAdapter(const WinHttpApi& api) {
  return std::make_unique<WinHttpAdapter>(api);
}

}  // namespace transfer
