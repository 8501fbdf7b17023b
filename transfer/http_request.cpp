#include "transfer/http_request.h"

#include <memory>
#include <string>

#include "foundation/base/result.h"
#include "transfer/http_adapter.h"
#include "transfer/http_backend.h"
#include "transfer/url_check.h"

namespace transfer {
namespace {

constexpr size_t kProxyTextCapacity = 260;  // "host:port" and the terminator
constexpr DWORD kReadChunk = 1024;
// ERROR_HTTP_INVALID_SERVER_RESPONSE of both stacks.
constexpr DWORD kNoServerResponse = 12152;

HRESULT StageFailure() { return result::HttpConnectionStage(::GetLastError()); }

// Everything up to the sink's Begin result; the sink's End and the closing
// of the handles are the caller's, so they happen on every path.
HRESULT Transfer(HttpStackAdapter& http, bool loaded, IZrDownloadCallback* progress,
                 const HttpRequestOptions& options, const UrlParts& url, IZrUpdWebFile* sink) {
  const ProxySettings proxy = EffectiveProxy(options.proxy);
  const bool useProxy = NamesProxy(proxy);
  std::wstring proxyText;
  if (useProxy) {
    proxyText = proxy.host + L":" + proxy.port;
    // A proxy that cannot be named in full is not used cut short.
    if (proxyText.size() >= kProxyTextCapacity) {
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return StageFailure();
    }
  }

  HRESULT hr = http.OpenSession(kUserAgent, useProxy ? proxyText.c_str() : nullptr);
  if (FAILED(hr)) return hr;
  hr = http.Connect(url.host, url.port);
  if (FAILED(hr)) return hr;
  hr = http.OpenRequest(url.path, url.secure);
  if (FAILED(hr)) return hr;
  if (options.keepAlive != 0) {
    http.AddHeader(L"Keep-Alive: 5");
    http.AddHeader(L"Connection: Keep-Alive");
  } else {
    http.AddHeader(L"Connection: Close");
  }
  if (useProxy) {
    hr = http.ApplyProxy(proxyText.c_str());
    if (FAILED(hr)) return hr;
    if (!proxy.user.empty() && proxy.validate != 0) {
      hr = http.SetProxyUser(proxy.user);
      if (FAILED(hr)) return hr;
      if (!proxy.password.empty()) {
        hr = http.SetProxyPassword(proxy.password);
        if (FAILED(hr)) return hr;
      }
    }
  }
  hr = http.Send();
  if (FAILED(hr)) return hr;

  DWORD status = 0;
  hr = http.QueryStatus(&status);
  if (FAILED(hr)) return hr;
  // A server that closed before answering leaves WinINet with a status of 0
  // on some systems instead of a failed send, and WinINet takes any number
  // as a status where WinHTTP refuses what is not three digits. Neither is
  // an HTTP status: OR-ed into the status code, 65541 would even read as a
  // cancel by the host.
  if (status < 100 || status > 999) {
    ::SetLastError(kNoServerResponse);
    return StageFailure();
  }
  if (status != 200) return result::HttpStatus(status);
  DWORD length = 0;
  hr = http.QueryContentLength(&length);
  if (FAILED(hr)) return hr;

  const HRESULT begun = sink->Begin(length);
  if (FAILED(begun)) return begun;
  hr = sink->Seek(0);
  if (FAILED(hr)) return hr;

  BYTE buffer[kReadChunk];
  DWORD total = 0;
  while (loaded && total < length) {
    DWORD read = 0;
    hr = http.Read(buffer, kReadChunk, &read);
    if (FAILED(hr)) return hr;
    // The connection closed before the announced length: a truncated file
    // must not pass as downloaded (the callers try again).
    if (read == 0) return result::FromWin32(ERROR_HANDLE_EOF);
    if (read > length - total) read = length - total;
    // A chunk that did not reach the file must not pass as downloaded.
    hr = sink->Write(buffer, read);
    if (FAILED(hr)) return hr;
    total += read;
    if (progress != nullptr && progress->OnProgress(length, total) == 0) return result::kCancelled;
  }
  return begun;
}

}  // namespace

HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink) {
  if (sink == nullptr) return E_INVALIDARG;
  HRESULT hr = result::Guard([&]() -> HRESULT {
    const UrlParts parts = SplitAcceptedUrl(url);
    if (!parts.valid) return StageFailure();
    const HttpBackend backend = CurrentHttpBackend();
    std::unique_ptr<HttpStackAdapter> http = MakeHttpStackAdapter(backend);
    if (!http) {
      ::SetLastError(ERROR_NOT_SUPPORTED);
      return StageFailure();
    }
    const HRESULT transferred = Transfer(*http, backend.loaded, progress, options, parts, sink);
    http->Close();
    return transferred;
  });
  sink->End();
  // A plain failure without a code of its own reads as a connection failure.
  if (hr == E_FAIL) hr = StageFailure();
  return hr;
}

}  // namespace transfer
