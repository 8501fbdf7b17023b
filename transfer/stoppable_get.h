#pragma once
// HTTP GETs that their starter can end at once. Neither stack returns from a
// blocked read when the request's handles are closed from another thread,
// so a server that sends one byte now and then would hold the downloading
// thread for as long as it likes. With a stop source, the requests
// therefore run on a thread of their own and write through a relay; the
// calling thread waits in short slices and asks the stop source in between.
// Once told to stop it detaches: from then on the request's thread never
// touches the caller's sink again, and it ends by itself when its blocked
// call returns. It holds a reference on the module that carries its code,
// so a host may unload the DLL as soon as its own calls have returned.

#include <windows.h>

#include "foundation/base/handles.h"
#include "transfer/download_callback.h"
#include "transfer/proxy_settings.h"
#include "transfer/stop_source.h"
#include "transfer/web_file_sink.h"

namespace transfer {

// How long the calling thread waits for a request before it asks the stop
// source again.
constexpr DWORD kStopPollMs = 100;

struct RequestWorker;

// The thread that the stoppable requests of one caller (an update run) run
// on, one after another: started with the first, so that the others do not
// each pay for a thread of their own. Used from one thread at a time.
class RequestThread {
 public:
  RequestThread() = default;
  // An idle thread is told to end and given a moment to; one left behind
  // by a stop ends by itself.
  ~RequestThread();
  RequestThread(const RequestThread&) = delete;
  RequestThread& operator=(const RequestThread&) = delete;

  // See StoppableHttpGet.
  HRESULT Get(const IStopSource& stop, const HttpRequestOptions& options, const wchar_t* url, IZrUpdWebFile* sink,
              IZrDownloadCallback* progress = nullptr);

 private:
  bool Start();
  void LetGo();

  RequestWorker* worker_ = nullptr;  // shared with the thread
  handles::UniqueHandle thread_;
};

// Without a stop source: HttpGet(nullptr, options, url, sink) on the
// calling thread. With one: the same request with the same result, run on
// thread (or, when it is null, on a thread for this request alone), unless
// the stop source answers true before it has ended; then 0xA0070005 at most
// about kStopPollMs later, with the sink's End called on the calling thread
// and no call reaching the sink afterwards. A stop requested before the
// call sends no request. When no thread can be started, the request runs on
// the calling thread as without a stop source.
// With progress, the calling thread hears how far the body has come: after
// every chunk without a stop source, at each of the waits' slices with one
// (and once more when the body is complete). Its answer 0 ends the download
// as cancelled, as a stop would.
HRESULT StoppableHttpGet(const IStopSource* stop, RequestThread* thread, const HttpRequestOptions& options,
                         const wchar_t* url, IZrUpdWebFile* sink, IZrDownloadCallback* progress = nullptr);

}  // namespace transfer
