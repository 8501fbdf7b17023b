#pragma once
// HTTP GETs that their starter can end at once, and that a silent server
// cannot hold. Neither stack returns from a blocked read when the request's
// handles are closed from another thread, and neither keeps to its
// time-outs under every configuration, so a server that answers nothing, or
// sends one byte now and then, would hold the downloading thread for as
// long as it likes. The requests of a caller therefore run on a thread of
// their own and write through a relay; the calling thread waits in short
// slices and, in between, asks the stop source and looks at how long
// nothing has come (transfer/request_timeout.h). Once it gives a request
// up it detaches: from then on the request's thread never touches the
// caller's sink again, and it ends by itself when its blocked call
// returns. It holds a reference on the module that carries its code, so a
// host may unload the DLL as soon as its own calls have returned.

#include <windows.h>

#include "foundation/base/handles.h"
#include "transfer/download_callback.h"
#include "transfer/http_connections.h"
#include "transfer/http_request.h"
#include "transfer/proxy_settings.h"
#include "transfer/silence_listener.h"
#include "transfer/stop_source.h"
#include "transfer/web_file_sink.h"

namespace transfer {

// How long the calling thread waits for a request before it asks the stop
// source again.
constexpr DWORD kStopPollMs = 100;

struct RequestWorker;

// The thread that the requests of one caller (an update run) run on, one
// after another, over one set of connections (transfer/http_connections.h):
// started with the first, so that the others do not each pay for a thread
// and a connection of their own. A request that was given up takes its
// thread and its connections with it; the next one starts afresh. Used
// from one thread at a time.
class RequestThread {
 public:
  RequestThread() = default;
  // An idle thread is told to end and given a moment to; one left behind
  // by a stop ends by itself.
  ~RequestThread();
  RequestThread(const RequestThread&) = delete;
  RequestThread& operator=(const RequestThread&) = delete;

  // Who hears that a request waits (null: nobody); set before the requests.
  void SetSilenceListener(ISilenceListener* listener) { listener_ = listener; }

  // See StoppableHttpGet.
  HRESULT Get(const IStopSource* stop, const HttpRequestOptions& options, const wchar_t* url, IZrUpdWebFile* sink,
              const RangeRequest* range = nullptr, AnswerFacts* facts = nullptr,
              IZrDownloadCallback* progress = nullptr);

 private:
  bool Start();
  void LetGo();

  RequestWorker* worker_ = nullptr;  // shared with the thread
  handles::UniqueHandle thread_;
  ISilenceListener* listener_ = nullptr;
  // The connections of requests that run on the calling thread, when no
  // thread can be started.
  HttpConnections ownConnections_;
};

// With a thread: HttpGet(nullptr, options, url, sink, its connections,
// range, facts) run on it, with the same result, unless
//   - stop (may be null) answers true before it has ended: then 0xA0070005
//     at most about kStopPollMs later; a stop requested before the call
//     sends no request;
//   - nothing has come for SilenceLimitMs(): then the time-out's code
//     (0xA0052EE2 before the answer, 0x80072EE2 within its body), after the
//     thread's listener heard of the silence at every SilenceNoticeMs();
// in both cases the sink's End is called on the calling thread, no call
// reaches the sink afterwards, and facts tell what the sink got until
// then. When no thread can be started, the request runs on the calling
// thread, unwatched.
// Without a thread: with a stop source, the same on a thread for this
// request alone; without one, HttpGet on the calling thread over a
// connection of its own.
// With progress, the calling thread hears how far the body has come (a
// resumed body counted from where it starts): after every chunk when the
// request runs on the calling thread, at each of the waits' slices
// otherwise (and once more when the body is complete). Its answer 0 ends
// the download as cancelled, as a stop would.
HRESULT StoppableHttpGet(const IStopSource* stop, RequestThread* thread, const HttpRequestOptions& options,
                         const wchar_t* url, IZrUpdWebFile* sink, const RangeRequest* range = nullptr,
                         AnswerFacts* facts = nullptr, IZrDownloadCallback* progress = nullptr);

}  // namespace transfer
