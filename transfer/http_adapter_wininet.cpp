// The request steps over WinINet.

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "transfer/http_adapter.h"
#include "transfer/wininet_api.h"

namespace transfer {
namespace {

// Obsolete for a session and ignored by the system; kept as the flags that a
// direct session is opened with.
constexpr DWORD kDirectOpenFlags = INTERNET_FLAG_MAKE_PERSISTENT;  // 0x02000000
// The flag makes WinINet convert the status into a DWORD; without it QueryNumber would receive
// characters.
constexpr DWORD kQueryStatusNumber = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;       // 0x20000013
// A redirect would lead the download to a host that never passed the host
// check: it is answered as the status it is instead of being followed.
constexpr DWORD RequestFlags(bool secure) {
  // For a plain http request only the redirect flag is set; TLS adds its flag on top.
  return INTERNET_FLAG_NO_AUTO_REDIRECT | (secure ? INTERNET_FLAG_SECURE : 0);
}
// In characters: the buffer offers the stack 64 bytes on the first query.
constexpr DWORD kFirstHeaderChars = 32;

// Follows the same order of steps as the WinHTTP adapter, but settles more of them when a handle
// is opened: the proxy goes in with the session, and the redirect rule with the request flags.
class WinInetAdapter final : public HttpStackAdapter {
 public:
  explicit WinInetAdapter(const WinInetApi& api) : api_(api) {}
  ~WinInetAdapter() override { Close(); }

  HRESULT OpenSession(const wchar_t* userAgent, const wchar_t* proxyText) override {
    // With no proxy text the session is direct, so WinINet does not consult the proxy configured
    // in the system. The choice holds for the session's life, which is why the proxy text is part
    // of ConnectionKey.
    HINTERNET session = proxyText != nullptr
                            ? api_.Open(userAgent, INTERNET_OPEN_TYPE_PROXY, proxyText, nullptr, 0)
                            : api_.Open(userAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, kDirectOpenFlags);
    if (session == nullptr) return StageFailure();
    session_ = handles::UniqueInternet(session, api_.CloseHandle);
    return S_OK;
  }

  HRESULT Connect(const std::wstring& host, WORD port) override {
    // Also makes a repeated Connect on a kept session work: only the request and connection
    // handles are replaced.
    CloseConnection();
    HINTERNET connect =
        api_.Connect(session_.get(), host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connect == nullptr) return StageFailure();
    connect_ = handles::UniqueInternet(connect, api_.CloseHandle);
    return S_OK;
  }

  HRESULT OpenRequest(const std::wstring& path, bool secure) override {
    request_.reset();
    // The null verb stands for GET. Redirects are ruled out in the same call, so there is no
    // moment at which the handle exists without that rule.
    HINTERNET request = api_.OpenRequest(connect_.get(), nullptr, path.c_str(), L"HTTP/1.1", nullptr, nullptr,
                                         RequestFlags(secure), 0);
    if (request == nullptr) return StageFailure();
    request_ = handles::UniqueInternet(request, api_.CloseHandle);
    return S_OK;
  }

  void AddHeader(const wchar_t* header) override {
    // The result is ignored, so the request goes on without a header that was refused. The header
    // must be a terminated string, since its length is measured here.
    api_.AddRequestHeaders(request_.get(), header, static_cast<DWORD>(std::wcslen(header)), HTTP_ADDREQ_FLAG_ADD);
  }

  // The session was opened with the proxy named; nothing more to do.
  HRESULT ApplyProxy(const wchar_t*) override { return S_OK; }

  // Works on request_, so OpenRequest must have succeeded. Exchange sets the password only after
  // the user name, and only when it is not empty.
  HRESULT SetProxyUser(const std::wstring& user) override {
    return SetTextOption(INTERNET_OPTION_PROXY_USERNAME, user);
  }
  HRESULT SetProxyPassword(const std::wstring& password) override {
    return SetTextOption(INTERNET_OPTION_PROXY_PASSWORD, password);
  }

  HRESULT Send() override {
    // This single call both sends and waits for the response headers, so no separate receiving
    // step follows as with WinHTTP.
    if (!api_.SendRequest(request_.get(), nullptr, 0, nullptr, 0)) return StageFailure();
    return S_OK;
  }

  // The number is passed on unchecked; Exchange turns anything outside 100 to 999 into a
  // connection-stage failure.
  HRESULT QueryStatus(DWORD* status) override { return QueryNumber(kQueryStatusNumber, status); }
  HRESULT QueryContentLength(DWORD* length) override {
    *length = 0;
    std::wstring text;
    // A failed query and a malformed text both leave *length at 0, so the result code, not the
    // length, tells them from a real length of 0.
    const HRESULT hr = QueryText(HTTP_QUERY_CONTENT_LENGTH, &text);
    if (FAILED(hr)) return hr;
    return ContentLengthFromText(text, length);
  }

  HRESULT Read(BYTE* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    // Success with *read at 0 is the end of the body. Exchange compares that with the announced
    // length to detect a truncated file.
    if (!api_.ReadFile(request_.get(), buffer, size, read)) return result::FailureFromLastError();
    return S_OK;
  }

  bool QueryHeader(DWORD level, std::wstring* text) override {
    text->clear();
    // QueryText succeeds for an empty value too, so true means present, not non-empty.
    if (SUCCEEDED(QueryText(level, text))) return true;
    text->clear();
    return false;
  }

  void CloseRequest() override { request_.reset(); }

  void CloseConnection() override {
    // The session is left open, so HttpConnections can connect again without opening a new one.
    request_.reset();
    connect_.reset();
  }

  void Close() override {
    // Closes from the innermost handle outwards. Calling it again does nothing, as the handles are
    // empty by then.
    request_.reset();
    connect_.reset();
    session_.reset();
  }

 private:
  HRESULT SetTextOption(DWORD option, const std::wstring& text) {
    // The length is in characters and leaves out the terminator. The cast is needed because the
    // option's parameter is not const.
    if (!api_.SetOption(request_.get(), option, const_cast<wchar_t*>(text.c_str()), static_cast<DWORD>(text.size()))) {
      return StageFailure();
    }
    return S_OK;
  }

  HRESULT QueryNumber(DWORD level, DWORD* value) {
    *value = 0;
    // Goes in as the room available, 4 bytes for a DWORD.
    DWORD size = sizeof(*value);
    if (!api_.QueryInfo(request_.get(), level, value, &size, nullptr)) return StageFailure();
    return S_OK;
  }

  // The header's value as the server wrote it; a value longer than the first
  // buffer is asked for again with the size the stack reports.
  HRESULT QueryText(DWORD level, std::wstring* text) {
    std::vector<wchar_t> buffer(kFirstHeaderChars, L'\0');
    // A second failure for lack of room is not tried again; the loop ends and the failure is
    // returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      if (api_.QueryInfo(request_.get(), level, buffer.data(), &bytes, nullptr)) {
        // bytes now holds the value's length without the terminator: 20 bytes give 10 characters.
        // The minimum bounds the copy by the buffer.
        text->assign(buffer.data(), std::min<size_t>(bytes / sizeof(wchar_t), buffer.size()));
        return S_OK;
      }
      // Only a short buffer is worth another attempt, because only then does bytes hold the size
      // needed.
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      // Converts bytes to characters and adds one: a reported 100 bytes make a buffer of 51.
      buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    }
    return StageFailure();
  }

  // Only referenced: a table set by a test must stay in place for as long as this adapter lives.
  const WinInetApi& api_;
  // The order of declaration matters, since destruction runs backwards from request_ to session_.
  handles::UniqueInternet session_;
  handles::UniqueInternet connect_;
  handles::UniqueInternet request_;
};

}  // namespace

std::unique_ptr<HttpStackAdapter> MakeWinInetAdapter(const WinInetApi& api) {
  return std::make_unique<WinInetAdapter>(api);
}

}  // namespace transfer
