#include "transfer/stoppable_get.h"

#include <atomic>
#include <string>

#include "foundation/base/result.h"
#include "transfer/http_request.h"
#include "transfer/request_timeout.h"

namespace transfer {
namespace {

// An idle thread that was told to end needs no more than this; the wait is
// only for tidiness, since the thread keeps its code loaded by itself.
constexpr DWORD kIdleEndWaitMs = 1000;

class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~ExclusiveLock() { ::ReleaseSRWLockExclusive(&lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SRWLOCK& lock_;
};

// The sink as the request's thread sees it. Every call reaches the caller's
// sink while it is attached; none does after Detach, and each answers
// "cancelled" so that the request ends at its next step. A call in progress
// holds the lock, so Detach returns only once it has completed. It notes
// when the request last heard from its server (the answer's headers, a
// chunk of its body), and what the answer told of its body up to there, so
// that a request given up on its way still tells what the sink got.
class RelaySink final : public IZrUpdWebFile {
 public:
  // live: the facts the request's thread fills in as the answer comes.
  void Attach(IZrUpdWebFile* sink, const AnswerFacts* live) {
    ExclusiveLock guard(lock_);
    sink_ = sink;
    live_ = live;
    facts_ = AnswerFacts();
    heard_.store(::GetTickCount());
  }
  void Detach() {
    ExclusiveLock guard(lock_);
    sink_ = nullptr;
    live_ = nullptr;
  }

  // Milliseconds since the server was last heard.
  DWORD Silence() const { return ::GetTickCount() - heard_.load(); }
  AnswerFacts Facts() {
    ExclusiveLock guard(lock_);
    return facts_;
  }
  // How far the body of the request under way has come (a resumed one
  // counted from its start), for the caller's thread to tell.
  DWORD Received() const { return received_.load(); }
  DWORD Total() const { return total_.load(); }
  void ForgetProgress() {
    received_.store(0);
    total_.store(0);
  }

  HRESULT Reset(BOOL computeDigest) override {
    return Forward([&](IZrUpdWebFile& sink) { return sink.Reset(computeDigest); });
  }
  HRESULT Begin(DWORD totalLength) override {
    ExclusiveLock guard(lock_);
    heard_.store(::GetTickCount());
    if (sink_ == nullptr) return result::kCancelled;
    const HRESULT hr = sink_->Begin(totalLength);
    if (SUCCEEDED(hr) && live_ != nullptr) {
      facts_ = *live_;  // written by this thread before it began the sink
      facts_.begun = true;
      facts_.received = facts_.start;
    }
    total_.store(totalLength);
    received_.store(live_ != nullptr ? live_->start : 0);
    return hr;
  }
  HRESULT Seek(DWORD offset) override {
    return Forward([&](IZrUpdWebFile& sink) { return sink.Seek(offset); });
  }
  HRESULT Write(const BYTE* bytes, DWORD count) override {
    ExclusiveLock guard(lock_);
    heard_.store(::GetTickCount());
    if (sink_ == nullptr) return result::kCancelled;
    const HRESULT hr = sink_->Write(bytes, count);
    if (SUCCEEDED(hr)) {
      facts_.received += count;
      received_.fetch_add(count);
    }
    return hr;
  }
  // A detached sink has been ended by the caller.
  HRESULT End() override {
    ExclusiveLock guard(lock_);
    return sink_ != nullptr ? sink_->End() : S_OK;
  }
  HRESULT GetDigest(std::wstring* digest) override {
    return Forward([&](IZrUpdWebFile& sink) { return sink.GetDigest(digest); });
  }

 private:
  template <typename Call>
  HRESULT Forward(Call&& call) {
    ExclusiveLock guard(lock_);
    return sink_ != nullptr ? call(*sink_) : result::kCancelled;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  IZrUpdWebFile* sink_ = nullptr;
  const AnswerFacts* live_ = nullptr;
  AnswerFacts facts_;
  // A tick count; differences of two are right across its wrap.
  std::atomic<DWORD> heard_{0};
  std::atomic<DWORD> received_{0};
  std::atomic<DWORD> total_{0};
};

// How often the calling thread looks: as often as the stop source wants,
// and often enough for a silence limit that a test has shortened.
DWORD PollSliceMs() {
  DWORD slice = kStopPollMs;
  const DWORD notice = SilenceNoticeMs() / 4;
  if (notice < slice) slice = notice;
  return slice < 5 ? 5 : slice;
}

}  // namespace

// What the calling side and the request's thread share. Each holds a
// reference and the last one to let go frees it, so a thread left behind by
// a stop outlives the caller. The request's thread reads only what is in
// here: the caller's options and URL may be gone when its blocked call
// returns. The fields of a request are written while the thread waits for
// work and read by it after the work event; its result is written before
// the done event and read after it.
struct RequestWorker {
  handles::UniqueHandle work{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  handles::UniqueHandle done{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<bool> end{false};
  std::atomic<LONG> references{1};
  // The thread's reference on the module of this code, given back as the
  // thread ends.
  HMODULE module = nullptr;

  HttpRequestOptions options;
  std::wstring url;
  bool ranged = false;
  RangeRequest range;
  RelaySink relay;
  // The requests' connections: they go with the thread, which may still
  // be using one after the caller has given its request up.
  HttpConnections connections;
  AnswerFacts facts;
  HRESULT result = E_FAIL;

  void AddRef() { references.fetch_add(1); }
  void Release() {
    if (references.fetch_sub(1) == 1) delete this;
  }
};

namespace {

void ServeRequests(RequestWorker& worker) noexcept {
  while (::WaitForSingleObject(worker.work.get(), INFINITE) == WAIT_OBJECT_0 && !worker.end.load()) {
    worker.result = result::Guard([&] {
      return HttpGet(nullptr, worker.options, worker.url.c_str(), &worker.relay, &worker.connections,
                     worker.ranged ? &worker.range : nullptr, &worker.facts);
    });
    ::SetEvent(worker.done.get());
  }
}

// Made with CreateThread, not the runtime's thread call: the thread ends
// through FreeLibraryAndExitThread, which a runtime-made thread must not.
// So the code it runs stays loaded until it has ended, even when the host
// has unloaded the DLL in the meantime.
DWORD WINAPI RequestThreadBody(void* argument) {
  auto* worker = static_cast<RequestWorker*>(argument);
  ServeRequests(*worker);
  const HMODULE module = worker->module;
  worker->Release();
  ::FreeLibraryAndExitThread(module, 0);
}

}  // namespace

RequestThread::~RequestThread() {
  if (worker_ == nullptr) return;
  const handles::UniqueHandle thread = std::move(thread_);
  LetGo();
  ::WaitForSingleObject(thread.get(), kIdleEndWaitMs);
}

bool RequestThread::Start() {
  auto* worker = new RequestWorker;
  if (!worker->work || !worker->done) {
    worker->Release();
    return false;
  }
  handles::UniqueModule module;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RequestThreadBody),
                            module.put())) {
    worker->Release();
    return false;
  }
  worker->module = module.get();
  worker->AddRef();
  thread_.reset(::CreateThread(nullptr, 0, RequestThreadBody, worker, 0, nullptr));
  if (!thread_) {
    worker->Release();
    worker->Release();
    return false;
  }
  module.release();  // the thread gives it back
  worker_ = worker;
  return true;
}

// The thread ends after the request it is running, if any; it is not
// waited for here.
void RequestThread::LetGo() {
  worker_->end.store(true);
  ::SetEvent(worker_->work.get());
  worker_->Release();
  worker_ = nullptr;
  thread_.reset();
}

HRESULT RequestThread::Get(const IStopSource* stop, const HttpRequestOptions& options, const wchar_t* url,
                           IZrUpdWebFile* sink, const RangeRequest* range, AnswerFacts* facts,
                           IZrDownloadCallback* progress) {
  AnswerFacts unused;
  if (facts == nullptr) facts = &unused;
  *facts = AnswerFacts();
  if (stop != nullptr && stop->StopRequested()) {
    sink->End();
    return result::kCancelled;
  }
  if (worker_ == nullptr && !Start()) {
    return HttpGet(progress, options, url, sink, &ownConnections_, range, facts);
  }

  worker_->options = options;
  worker_->url = url;
  worker_->ranged = range != nullptr;
  worker_->range = range != nullptr ? *range : RangeRequest();
  worker_->facts = AnswerFacts();
  worker_->relay.ForgetProgress();
  worker_->relay.Attach(sink, &worker_->facts);
  ::SetEvent(worker_->work.get());

  // The request's thread only counts the bytes; they are told from here,
  // on the caller's thread, between the slices of the wait. An answer 0
  // ends the request as a stop does.
  DWORD told = 0;
  const auto tell = [&]() {
    const DWORD received = worker_->relay.Received();
    if (progress == nullptr || received == told) return true;
    told = received;
    return progress->OnProgress(worker_->relay.Total(), received) != 0;
  };

  const DWORD limit = SilenceLimitMs();
  const DWORD notice = SilenceNoticeMs();
  const DWORD slice = PollSliceMs();
  DWORD noticed = 0;  // notices given in the silence at hand
  bool stopped = false;
  bool silent = false;
  const HANDLE ends[] = {worker_->done.get(), thread_.get()};
  DWORD waited = WAIT_TIMEOUT;
  while ((waited = ::WaitForMultipleObjects(2, ends, FALSE, slice)) == WAIT_TIMEOUT) {
    if ((stop != nullptr && stop->StopRequested()) || !tell()) {
      stopped = true;
      break;
    }
    const DWORD silence = worker_->relay.Silence();
    if (silence >= limit) {
      silent = true;
      break;
    }
    if (silence < notice) {
      noticed = 0;
    } else if (silence >= (noticed + 1) * notice) {
      ++noticed;
      if (listener_ != nullptr) listener_->OnSilence(url, noticed * notice);
    }
  }
  if (waited == WAIT_OBJECT_0) {
    worker_->relay.Detach();
    *facts = worker_->facts;
    if (SUCCEEDED(worker_->result)) tell();
    return worker_->result;
  }

  // Stopped, silent for too long, or the thread has gone or can no longer
  // be waited for: it is left to end by itself and never reaches the sink
  // again.
  worker_->relay.Detach();
  *facts = worker_->relay.Facts();
  HRESULT failure = E_FAIL;
  if (stopped) {
    failure = result::kCancelled;
  } else if (silent) {
    // What the stack itself gives for a time-out at that point.
    failure = facts->begun ? result::FromWin32(kTimeoutError) : result::HttpConnectionStage(kTimeoutError);
  }
  sink->End();
  LetGo();
  return failure;
}

HRESULT StoppableHttpGet(const IStopSource* stop, RequestThread* thread, const HttpRequestOptions& options,
                         const wchar_t* url, IZrUpdWebFile* sink, const RangeRequest* range, AnswerFacts* facts,
                         IZrDownloadCallback* progress) {
  if (url == nullptr || sink == nullptr) return HttpGet(progress, options, url, sink, nullptr, range, facts);
  if (thread != nullptr) return thread->Get(stop, options, url, sink, range, facts, progress);
  if (stop == nullptr) return HttpGet(progress, options, url, sink, nullptr, range, facts);
  RequestThread own;
  return own.Get(stop, options, url, sink, range, facts, progress);
}

}  // namespace transfer
