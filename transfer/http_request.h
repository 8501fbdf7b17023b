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
//   0xA0060000 | status        a status other than 200 (the sink is not begun),
//                              or a 206 that does not fit the range asked
//                              for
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

#include <string>

#include "transfer/download_callback.h"
#include "transfer/http_connections.h"
#include "transfer/proxy_settings.h"
#include "transfer/web_file_sink.h"

namespace transfer {

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";

// The rest of a body that an earlier answer began: the request asks for it
// with "Range: bytes=HELD-" and "If-Range: VALIDATOR". A 206 whose
// Content-Range is "bytes HELD-(TOTAL-1)/TOTAL" (and whose ETag, if it gives
// one, is the validator) continues it: the sink is begun with TOTAL and
// sought to HELD. A 200 is the whole body anew, begun and sought to 0 as
// ever; any other answer fails as its status does.
struct RangeRequest {
  DWORD held = 0;          // 0: the whole body is asked for, as without a range
  std::wstring validator;  // a sendable one (transfer/resume_text.h)
  DWORD total = 0;         // the whole body's length as the earlier answer gave it
};

// What an answer that was taken told of its body.
struct AnswerFacts {
  DWORD total = 0;         // the whole body's length
  DWORD start = 0;         // where this answer's bytes began in it (HELD for a 206, else 0)
  DWORD received = 0;      // bytes of the body the sink got: start up to its end or a break
  // The answer's strong ETag, else its Last-Modified: what a later request
  // may resume it by. Empty when it has neither, when they cannot be sent
  // back, or when the server says it takes no ranges.
  std::wstring validator;
  bool begun = false;      // the sink was begun for this answer
};

HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink);

// The same over connections (null: a session and connection of the call's
// own, closed at its end), asking for range (null: the whole body) and
// telling facts (may be null). A request over a connection that served an
// earlier one and that the server has closed in the meantime (the request
// fails before any answer) is sent once more over a new connection; that
// second sending is no try of the caller's. A connection whose request
// failed on the way (not by its HTTP status) is closed.
HRESULT HttpGet(IZrDownloadCallback* progress, const HttpRequestOptions& options, const wchar_t* url,
                IZrUpdWebFile* sink, HttpConnections* connections, const RangeRequest* range, AnswerFacts* facts);

}  // namespace transfer
