#include "transfer/http_request.h"

#include <winsock2.h>

#include <string>

#include "foundation/base/result.h"
#include "transfer/http_adapter.h"
#include "transfer/http_backend.h"
#include "transfer/resume_text.h"
#include "transfer/url_check.h"

namespace transfer {
namespace {

constexpr size_t kProxyTextCapacity = 260;  // "host:port" and the terminator
constexpr DWORD kReadChunk = 1024;
// ERROR_HTTP_INVALID_SERVER_RESPONSE of both stacks.
constexpr DWORD kNoServerResponse = 12152;
// ERROR_WINHTTP_CONNECTION_ERROR and ERROR_INTERNET_CONNECTION_ABORTED;
// ERROR_INTERNET_CONNECTION_RESET.
constexpr DWORD kConnectionError = 12030;
constexpr DWORD kConnectionReset = 12031;

// How a request that was sent over a connection kept from an earlier one
// fails when the server had closed that connection: before any answer, with
// the connection's end as its reason (the stacks word it differently).
bool ClosedBeforeAnswer(HRESULT hr) {
  if ((static_cast<DWORD>(hr) & 0xFFFF0000u) != result::kHttpConnectionStage) return false;
  switch (static_cast<DWORD>(hr) & 0xFFFFu) {
    case kConnectionError:
    case kConnectionReset:
    case kNoServerResponse:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return true;
    default:
      return false;
  }
}

// The validator a later request may resume this answer by: its ETag when
// that is a strong one, else its Last-Modified; none when the server says
// it takes no ranges. Both go back in a header, so neither may be more
// than one line of plain text (transfer/resume_text.h).
std::wstring ValidatorOf(HttpStackAdapter& http) {
  std::wstring text;
  if (http.QueryHeader(kHeaderAcceptRanges, &text) && text == L"none") return std::wstring();
  if (http.QueryHeader(kHeaderETag, &text) && IsSendableValidator(text)) return text;
  if (http.QueryHeader(kHeaderLastModified, &text) && IsSendableValidator(text)) return text;
  return std::wstring();
}

// A 206 continues the body only where it gives exactly the rest asked for,
// of the same whole, in the same version.
bool FitsRange(HttpStackAdapter& http, const RangeRequest& range, DWORD length) {
  std::wstring text;
  ContentRange answered;
  if (!http.QueryHeader(kHeaderContentRange, &text) || !ParseContentRange(text, &answered)) return false;
  if (answered.first != range.held || answered.complete != range.total || answered.last != range.total - 1) {
    return false;
  }
  if (length != range.total - range.held) return false;
  std::wstring tag;
  return range.validator[0] != L'"' || !http.QueryHeader(kHeaderETag, &tag) || tag == range.validator;
}

struct Request {
  const HttpRequestOptions& options;
  const ProxySettings& proxy;
  const std::wstring& proxyText;  // empty: no proxy
  const UrlParts& url;
  const RangeRequest* range;  // null or held 0: the whole body
  IZrDownloadCallback* progress;
  IZrUpdWebFile* sink;
};

// One sending of the request over http and the answer's body into the
// sink, up to the sink's Begin result. *onTheWay tells a failure of the
// connection (a step of the stack's) from one of the answer or the sink.
HRESULT Exchange(HttpStackAdapter& http, bool loaded, const Request& request, AnswerFacts* facts, bool* onTheWay) {
  *onTheWay = true;
  const bool ranged = request.range != nullptr && request.range->held != 0;
  HRESULT hr = http.OpenRequest(request.url.path, request.url.secure);
  if (FAILED(hr)) return hr;
  if (request.options.keepAlive != 0) {
    http.AddHeader(L"Keep-Alive: 5");
    http.AddHeader(L"Connection: Keep-Alive");
  } else {
    http.AddHeader(L"Connection: Close");
  }
  if (ranged) {
    http.AddHeader((L"Range: bytes=" + std::to_wstring(request.range->held) + L"-").c_str());
    http.AddHeader((L"If-Range: " + request.range->validator).c_str());
  }
  if (!request.proxyText.empty()) {
    hr = http.ApplyProxy(request.proxyText.c_str());
    if (FAILED(hr)) return hr;
    if (!request.proxy.user.empty() && request.proxy.validate != 0) {
      hr = http.SetProxyUser(request.proxy.user);
      if (FAILED(hr)) return hr;
      if (!request.proxy.password.empty()) {
        hr = http.SetProxyPassword(request.proxy.password);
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
  DWORD length = 0;
  if (status == 200 || (status == 206 && ranged)) {
    hr = http.QueryContentLength(&length);
    if (FAILED(hr)) return hr;
  }
  *onTheWay = false;
  DWORD start = 0;
  DWORD total = length;
  if (status == 206 && ranged) {
    if (!FitsRange(http, *request.range, length)) return result::HttpStatus(status);
    start = request.range->held;
    total = request.range->total;
    facts->validator = request.range->validator;
  } else if (status != 200) {
    return result::HttpStatus(status);
  } else {
    facts->validator = ValidatorOf(http);
  }
  facts->total = total;
  facts->start = start;
  facts->received = start;

  const HRESULT begun = request.sink->Begin(total);
  if (FAILED(begun)) return begun;
  facts->begun = true;
  hr = request.sink->Seek(start);
  if (FAILED(hr)) return hr;

  BYTE buffer[kReadChunk];
  DWORD received = start;
  while (loaded && received < total) {
    DWORD read = 0;
    hr = http.Read(buffer, kReadChunk, &read);
    if (FAILED(hr)) {
      *onTheWay = true;
      return hr;
    }
    // The connection closed before the announced length: a truncated file
    // must not pass as downloaded (the callers try again).
    if (read == 0) {
      *onTheWay = true;
      return result::FromWin32(ERROR_HANDLE_EOF);
    }
    if (read > total - received) read = total - received;
    // A chunk that did not reach the file must not pass as downloaded.
    hr = request.sink->Write(buffer, read);
    if (FAILED(hr)) return hr;
    received += read;
    facts->received = received;
    if (request.progress != nullptr && request.progress->OnProgress(total, received) == 0) return result::kCancelled;
  }
  return begun;
}

}  // namespace

HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink) {
  return HttpGet(progress, options, url, sink, nullptr, nullptr, nullptr);
}

HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink, HttpConnections* connections, const RangeRequest* range, AnswerFacts* facts) {
  if (sink == nullptr) return E_INVALIDARG;
  AnswerFacts unused;
  if (facts == nullptr) facts = &unused;
  *facts = AnswerFacts();
  HRESULT hr = result::Guard([&]() -> HRESULT {
    const UrlParts parts = SplitAcceptedUrl(url);
    if (!parts.valid) return StageFailure();
    const HttpBackend backend = CurrentHttpBackend();
    const ProxySettings proxy = EffectiveProxy(options.proxy);
    std::wstring proxyText;
    if (NamesProxy(proxy)) {
      proxyText = proxy.host + L":" + proxy.port;
      // A proxy that cannot be named in full is not used cut short.
      if (proxyText.size() >= kProxyTextCapacity) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return StageFailure();
      }
    }
    ConnectionKey key;
    key.secure = parts.secure;
    key.host = parts.host;
    key.port = parts.port;
    key.proxyText = proxyText;
    const Request request{options, proxy, proxyText, parts, range, progress, sink};

    HttpConnections own;
    HttpConnections& set = connections != nullptr ? *connections : own;
    for (int sending = 0;; ++sending) {
      bool reused = false;
      HRESULT opened = S_OK;
      HttpStackAdapter* http = set.Open(backend, key, kUserAgent, &reused, &opened);
      if (http == nullptr) return opened;
      bool onTheWay = false;
      const HRESULT exchanged = Exchange(*http, backend.loaded, request, facts, &onTheWay);
      if (SUCCEEDED(exchanged) || !onTheWay) {
        set.Served(key);
        return exchanged;
      }
      set.Drop(key);
      // The server let the kept connection go between two requests: a
      // new one, once, without the caller noticing.
      if (!(reused && sending == 0 && !facts->begun && ClosedBeforeAnswer(exchanged))) return exchanged;
      *facts = AnswerFacts();
    }
  });
  sink->End();
  // A plain failure without a code of its own reads as a connection failure.
  if (hr == E_FAIL) hr = StageFailure();
  return hr;
}

}  // namespace transfer
