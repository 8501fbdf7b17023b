/*
 * Turns a Content-Length text into a number or a failure code, and picks the WinHTTP or WinINet
 * adapter that fits the chosen backend.
 */
#include "transfer/http_adapter.h"

#include <cstdint>

#include "foundation/base/result.h"
#include "transfer/content_length.h"

namespace transfer {

// ERROR_WINHTTP_HEADER_NOT_FOUND and ERROR_HTTP_HEADER_NOT_FOUND alike.
constexpr DWORD kHeaderNotFound = 12150;

HRESULT ContentLengthFromText(const std::wstring& text, DWORD* length) {
  uint32_t value = 0;
  if (!ParseContentLength(text, &value)) {
    *length = 0;
    // A text such as "12a" gives length 0 and 0xA0052F76, so callers handle it like an absent
    // header.
    return result::HttpConnectionStage(kHeaderNotFound);
  }
  *length = value;
  return S_OK;
}

std::unique_ptr<HttpStackAdapter> MakeHttpStackAdapter(const HttpBackend& backend) {
  if (!backend.loaded) return nullptr;
  if (backend.useWinHttp) return backend.winHttp != nullptr ? MakeWinHttpAdapter(*backend.winHttp) : nullptr;
  return backend.winInet != nullptr ? MakeWinInetAdapter(*backend.winInet) : nullptr;
}

}  // namespace transfer
