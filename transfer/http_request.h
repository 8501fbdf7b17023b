#pragma once
// One HTTP GET of a URL, its body streamed into a sink. The stack (WinHTTP
// or WinINet) is the one chosen for the process; proxies come from the
// options or, failing that, from the host proxy; URLs whose host is not under
// an accepted domain are refused before any connection. http URLs go in the
// clear, https URLs over TLS with the certificate checked (a certificate that
// does not verify fails the request).
//
// Result: the non-negative value the sink's Begin returned, on success; on
// failure
//   0xA0050000 | system error  URL refused or unsplittable, no stack, proxy
//                              text too long, session, connect, request,
//                              proxy option, send, receive, status (none,
//                              or not of three digits: 12152) or
//                              content-length failure (no Content-Length,
//                              e.g. chunked, or one that is not all ASCII
//                              digits or does not fit 32 bits: 12150)
//   0xA0060000 | status        a status other than 200 (the sink is not begun)
//   0xA0070005                 progress answered 0
//   0x8007xxxx                 reading the body failed, or the sink's Write
//                              failed (its code)
//   0x80070026                 the body ended before its Content-Length
//   the sink's code            its Begin failed (E_FAIL becomes 0xA0050000 | e)
//   0x80070057                 no sink
// The sink's End is called on every path. A body longer than its
// Content-Length is cut there.
// Re-entrant: any thread, any number at once.

#include <windows.h>

#include "transfer/download_callback.h"
#include "transfer/proxy_settings.h"
#include "transfer/web_file_sink.h"

namespace transfer {

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";

HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink);

}  // namespace transfer
