// Requests that a stop source ends at once, over both stacks, against a
// server that drips its body: the stopped request's thread never reaches
// the sink again, and a request nobody stops gives what HttpGet gives.

#include "transfer/stoppable_get.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/base/result.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_bytes.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/download_operations.h"
#include "transfer/http_backend.h"
#include "transfer/http_request.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using transfer::ForcedHttpStack;
using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Records, from whichever thread, what reached it and whether it came after
// the caller had been given its answer.
class SharedSink final : public IZrUpdWebFile {
 public:
  HRESULT Reset(BOOL) override { return Note("reset"); }
  HRESULT Begin(DWORD) override {
    std::lock_guard<std::mutex> guard(mutex_);
    ++begins_;
    if (answered_) ++late_;
    return S_OK;
  }
  HRESULT Seek(DWORD) override { return Note("seek"); }
  HRESULT Write(const BYTE* bytes, DWORD count) override {
    std::lock_guard<std::mutex> guard(mutex_);
    body_.append(reinterpret_cast<const char*>(bytes), count);
    ++writes_;
    if (answered_) ++late_;
    return S_OK;
  }
  HRESULT End() override {
    std::lock_guard<std::mutex> guard(mutex_);
    ++ends_;
    if (answered_) ++late_;
    return S_OK;
  }
  HRESULT GetDigest(std::wstring*) override { return E_NOTIMPL; }

  void Answered() {
    std::lock_guard<std::mutex> guard(mutex_);
    answered_ = true;
  }
  int Begins() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return begins_;
  }
  int Writes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return writes_;
  }
  int Ends() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return ends_;
  }
  int Late() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return late_;
  }
  std::string Body() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return body_;
  }

 private:
  HRESULT Note(const char*) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (answered_) ++late_;
    return S_OK;
  }

  mutable std::mutex mutex_;
  std::string body_;
  int begins_ = 0;
  int writes_ = 0;
  int ends_ = 0;
  int late_ = 0;
  bool answered_ = false;
};

// Never asks to stop, or asks from the moment the sink has been begun (the
// answer's headers are in and the body is on its way), or from the start.
class StopSource final : public transfer::IStopSource {
 public:
  enum class When { kNever, kAtOnce, kOnceBegun };
  StopSource(When when, const SharedSink* sink = nullptr) : when_(when), sink_(sink) {}
  bool StopRequested() const override {
    ++asked;
    switch (when_) {
      case When::kNever: return false;
      case When::kAtOnce: return true;
      case When::kOnceBegun: break;
    }
    return sink_->Begins() > 0;
  }
  mutable std::atomic<int> asked{0};

 private:
  When when_;
  const SharedSink* sink_;
};

const char* StackName(ForcedHttpStack stack) { return stack == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet"; }

class StoppableGetTest : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  void SetUp() override {
    transfer::ForceHttpStackForTest(GetParam());
    testsupport::AcceptLoopbackHost();
    options_.keepAlive = 1;
  }
  void TearDown() override {
    testsupport::RestoreBuiltInSettings();
    transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);
  }

  std::wstring Url(const std::string& path) const { return server_.Url(path); }

  HttpTestServer server_;
  transfer::HttpRequestOptions options_;
  transfer::RequestThread thread_;
};

struct DripCase {
  const char* name;
  int intervalMs;  // between two bytes of the body once the first two are sent
};

class StopDuringADrip : public StoppableGetTest {};

// A slow server either holds the request in its read for good (a byte every
// 19 s) or lets the read complete soon after the stop (20 bytes, one every
// 20 ms): either way the caller has its answer within a few polls of the
// stop, the sink hears End once, from the caller, and nothing after it,
// though the request's thread goes on until the server lets it go.
TEST_P(StopDuringADrip, EndsTheRequestAtOnceAndTheSinkHearsNothingMore) {
  for (const DripCase& c : {DripCase{"blocked in its read", 19000}, DripCase{"read completes later", 20}}) {
    SCOPED_TRACE(c.name);
    HttpTestServer server;
    server.Expect("/drip", Response::Drip(std::string(22, 'd'), 2, c.intervalMs));
    SharedSink sink;
    StopSource stop(StopSource::When::kOnceBegun, &sink);
    transfer::RequestThread thread;

    const auto start = Clock::now();
    const HRESULT hr = thread.Get(&stop, options_, server.Url("/drip").c_str(), &sink);
    sink.Answered();
    const long long took = MillisecondsSince(start);
    EXPECT_HR(result::kCancelled, hr);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(1, sink.Ends());

    // Long enough for the faster drip to have sent all of its body.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(0, sink.Late());
    // The next request of the same thread is refused before it is sent.
    EXPECT_HR(result::kCancelled, thread.Get(&stop, options_, server.Url("/drip").c_str(), &sink));
    EXPECT_EQ(1u, server.RequestCount());
  }
}

TEST_P(StoppableGetTest, AStopRequestedBeforehandSendsNoRequest) {
  SharedSink sink;
  const StopSource stop(StopSource::When::kAtOnce);
  EXPECT_HR(result::kCancelled, transfer::StoppableHttpGet(&stop, &thread_, options_, Url("/f").c_str(), &sink));
  EXPECT_HR(result::kCancelled, transfer::StoppableHttpGet(&stop, nullptr, options_, Url("/f").c_str(), &sink));
  EXPECT_EQ(0u, server_.RequestCount());
  EXPECT_EQ(2, sink.Ends());
  EXPECT_EQ(0, sink.Writes());
}

struct SameCase {
  const char* name;
  Response response;
};

// A request that nobody stops gives the result, the sink's calls and the
// request on the wire that HttpGet gives, whether it waits on the thread of
// many requests, on a thread of its own or on none. The dripping answer
// takes several polls of the stop source.
TEST_P(StoppableGetTest, WithoutAStopEveryRequestEndsAsHttpGetEndsIt) {
  const std::vector<SameCase> cases = {
      {"ok", Response::Ok("the body")},
      {"not found", Response::Status(404, "gone")},
      {"short", Response::ShortBody("0123", 10)},
      {"no length", Response::NoLength("abc")},
      {"dripping", Response::Drip("0123456789", 3, 40)},
  };
  const StopSource never(StopSource::When::kNever);
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int way = 0; way < 3; ++way) server_.Expect("/same", c.response);
    testsupport::RecordingSink direct, onThread, onItsOwn;
    const HRESULT expected = transfer::HttpGet(nullptr, options_, Url("/same").c_str(), &direct);
    EXPECT_HR(expected, transfer::StoppableHttpGet(&never, &thread_, options_, Url("/same").c_str(), &onThread));
    EXPECT_HR(expected, transfer::StoppableHttpGet(&never, nullptr, options_, Url("/same").c_str(), &onItsOwn));
    for (const testsupport::RecordingSink* sink : {&onThread, &onItsOwn}) {
      EXPECT_EQ(direct.body, sink->body);
      EXPECT_EQ(direct.beginCalls, sink->beginCalls);
      EXPECT_EQ(direct.beganWith, sink->beganWith);
      EXPECT_EQ(direct.seeks, sink->seeks);
      EXPECT_EQ(direct.writeSizes, sink->writeSizes);
      EXPECT_EQ(1, sink->endCalls);
    }
  }
  EXPECT_GT(never.asked.load(), 1);
  const std::vector<testhttp::Request> requests = server_.Requests();
  ASSERT_EQ(3 * cases.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); i += 3) {
    for (std::size_t way = 1; way < 3; ++way) {
      EXPECT_EQ(requests[i].target, requests[i + way].target);
      EXPECT_EQ(requests[i].headers, requests[i + way].headers);
    }
  }
}

// The engine's download: stopped within a body that cannot be resumed (its
// answer names no validator), nothing of it stays, nothing is decoded, and
// the run's failed URL is left alone.
TEST_P(StoppableGetTest, AStoppedDownloadLeavesNoFile) {
  testsupport::TempFolder folder;
  server_.Expect("/f.pack", Response::Drip(std::string(300, 'p'), 5, 19000));
  CZrUpdWebFile file(folder.Child(L"f"));
  std::wstring failedUrl;

  // Asks to stop a few slices after the server has the request, while the
  // body drips.
  class StopInTheBody final : public transfer::IStopSource {
   public:
    explicit StopInTheBody(const HttpTestServer& server) : server_(server) {}
    bool StopRequested() const override { return server_.RequestCount() > 0 && ++asked_ > 5; }

   private:
    const HttpTestServer& server_;
    mutable int asked_ = 0;
  } stop(server_);

  EXPECT_HR(result::kCancelled,
            transfer::DownloadPackToFile(&failedUrl, Url("/f.pack").c_str(), &file, 300, &stop, &thread_));
  EXPECT_FALSE(file.IsOpen());
  const std::vector<std::wstring> left = testsupport::NamesIn(folder.path());
  EXPECT_TRUE(left.empty()) << left.size() << " file(s) left, the first " << testsupport::Visible(left[0]);
  EXPECT_EQ(L"", failedUrl);
  EXPECT_EQ(1u, server_.RequestCount());
}

INSTANTIATE_TEST_SUITE_P(BothStacks, StoppableGetTest,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return std::string(StackName(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(BothStacks, StopDuringADrip,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return std::string(StackName(info.param));
                         });

}  // namespace
