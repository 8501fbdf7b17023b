#pragma once
// The steps of requests on one HTTP stack. Each adapter turns its stack's
// BOOL-and-last-error into result codes: a failed step gives the
// connection-stage code (0xA0050000 | last error), a failed read the system
// error as 0x8007xxxx. The adapter owns one session, one connection and the
// handle of the request at hand, and closes them request first. A session
// and its connection serve one request after another: each OpenRequest
// closes the request before it.

#include <windows.h>

#include <memory>
#include <string>

#include "foundation/base/result.h"
#include "transfer/http_backend.h"

namespace transfer {

// The stack's last error, as a failure before any answer came.
inline HRESULT StageFailure() { return result::HttpConnectionStage(::GetLastError()); }

class HttpStackAdapter {
 public:
  virtual ~HttpStackAdapter() = default;

  // proxyText null: no proxy.
  virtual HRESULT OpenSession(const wchar_t* userAgent, const wchar_t* proxyText) = 0;
  virtual HRESULT Connect(const std::wstring& host, WORD port) = 0;
  // secure: TLS with the certificate checked. Closes the request before.
  virtual HRESULT OpenRequest(const std::wstring& path, bool secure) = 0;
  // A header that cannot be added is left out.
  virtual void AddHeader(const wchar_t* header) = 0;
  // Names the proxy on the session where the stack needs it after opening.
  virtual HRESULT ApplyProxy(const wchar_t* proxyText) = 0;
  virtual HRESULT SetProxyUser(const std::wstring& user) = 0;
  virtual HRESULT SetProxyPassword(const std::wstring& password) = 0;
  // Sends the request without a body and waits for the response headers.
  virtual HRESULT Send() = 0;
  virtual HRESULT QueryStatus(DWORD* status) = 0;
  // Fails when the response has no numeric Content-Length: none, or one
  // whose text is not all ASCII digits or does not fit 32 bits.
  virtual HRESULT QueryContentLength(DWORD* length) = 0;
  // The value of a response header (a query level that both stacks number
  // alike: 11 Last-Modified, 42 Accept-Ranges, 53 Content-Range, 54 ETag)
  // as the server wrote it; false, with text empty, when the response has
  // none.
  virtual bool QueryHeader(DWORD level, std::wstring* text) = 0;
  // *read = 0 at the end of the body.
  virtual HRESULT Read(BYTE* buffer, DWORD size, DWORD* read) = 0;
  // Closes the request handle; the connection stays for the next one.
  virtual void CloseRequest() = 0;
  // Closes the request and connection handles; the session stays, and a
  // Connect opens a new connection on it.
  virtual void CloseConnection() = 0;
  // Closes the request, connection and session handles, in that order.
  virtual void Close() = 0;
};

// Header query levels, the same number on both stacks.
constexpr DWORD kHeaderLastModified = 11;
constexpr DWORD kHeaderAcceptRanges = 42;
constexpr DWORD kHeaderContentRange = 53;
constexpr DWORD kHeaderETag = 54;

// The length that a Content-Length text gives. The header is read as text
// because both stacks' number conversion reads a malformed value as 0 or as
// its leading digits; a text that is no plain number fails with the code of
// a missing header (connection stage, 12150).
HRESULT ContentLengthFromText(const std::wstring& text, DWORD* length);

// The adapter of the backend's stack; null when no stack is loaded.
std::unique_ptr<HttpStackAdapter> MakeHttpStackAdapter(const HttpBackend& backend);

std::unique_ptr<HttpStackAdapter> MakeWinHttpAdapter(const WinHttpApi& api);
std::unique_ptr<HttpStackAdapter> MakeWinInetAdapter(const WinInetApi& api);

}  // namespace transfer
