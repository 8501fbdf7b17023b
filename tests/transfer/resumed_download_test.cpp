// Pack downloads that break off and go on where they broke, over both
// stacks, against the tests' server taking ranges as a real one does: a
// later try (or a later run, from the partial pack kept beside the target)
// asks for the rest with Range and If-Range, a fitting 206 is appended, and
// anything else starts the pack over. Whatever came in how many pieces,
// the file is decoded and checked whole.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/result.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"
#include "transfer/download_operations.h"
#include "transfer/http_backend.h"
#include "transfer/partial_pack.h"
#include "transfer/stoppable_get.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::FileExists;
using testsupport::Packed;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using transfer::ForcedHttpStack;

// Bytes that pack to some 30 KB, so that a cut lies well inside the pack.
std::string Content(char seed) {
  std::string bytes;
  unsigned state = static_cast<unsigned char>(seed);
  while (bytes.size() < 96 * 1024) {
    state = state * 1103515245u + 12345u;
    bytes += "line " + std::to_string(state % 1000) + " of the file\r\n";
  }
  return bytes;
}

// An answer of body that takes ranges and names tag, its connection closed
// after cut bytes of what it sends.
Response Cut(const std::string& body, size_t cut, const std::string& tag = "\"v1\"") {
  Response r = Response::CloseAfter(body, cut);
  r.WithRanges(tag);
  return r;
}
Response Whole(const std::string& body, const std::string& tag = "\"v1\"") {
  Response r = Response::Ok(body);
  r.WithRanges(tag);
  return r;
}

// The byte a request's Range asks from, or -1 without one.
long long RangeStart(const testhttp::Request& request) {
  const std::string range = request.Header("Range");
  if (range.empty()) return -1;
  return std::stoll(range.substr(6));
}

class ResumedDownload : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  ResumedDownload() : content_(Content('a')), pack_(Packed(content_)), target_(folder_.Child(L"f.dll")) {
    transfer::ForceHttpStackForTest(GetParam());
    testsupport::AcceptLoopbackHost();
    BindDecompressor();
  }
  ~ResumedDownload() override {
    testsupport::RestoreBuiltInSettings();
    transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);
  }

  // One download of the file as a run makes it: its requests on the run's
  // thread, its size as the manifest gives it.
  HRESULT Download(const std::string& content, const transfer::IStopSource* stop = nullptr) {
    CZrUpdWebFile file(target_);
    failedUrl_.clear();
    return transfer::DownloadPackToFile(&failedUrl_, server_.Url("/f.pack").c_str(), &file,
                                        static_cast<DWORD>(content.size()), stop, &thread_);
  }
  std::vector<long long> RangeStarts() const {
    std::vector<long long> starts;
    for (const testhttp::Request& request : server_.Requests()) starts.push_back(RangeStart(request));
    return starts;
  }
  bool PartialLeft() const {
    return FileExists(transfer::PartialPackPath(target_)) || FileExists(transfer::PartialRecordPath(target_));
  }

  testsupport::TempFolder folder_;
  const std::string content_;
  const std::string pack_;
  const std::wstring target_;
  HttpTestServer server_;
  transfer::RequestThread thread_;
  std::wstring failedUrl_;
};

TEST_P(ResumedDownload, ATryAfterACutAsksForTheRestAndTakesOnlyAFittingAnswer) {
  const std::string other = Content('b');
  const std::string otherPack = Packed(other);
  const size_t size = pack_.size();
  Response misfit = Whole(pack_);
  misfit.misfitRange = 1;
  Response noValidator = Response::CloseAfter(pack_, size * 6 / 10);
  Response weak = Cut(pack_, size * 6 / 10, "W/\"v1\"");
  struct Case {
    const char* name;
    std::vector<Response> answers;
    const std::string* result;  // what the target holds afterwards
    // Which requests asked for a range (true) or for the whole pack.
    std::vector<bool> ranged;
  };
  const Case cases[] = {
      {"a fitting 206 continues the pack", {Cut(pack_, size * 6 / 10), Whole(pack_)}, &content_, {false, true}},
      {"a 200 after a Range starts it over", {Cut(pack_, size * 6 / 10), Response::Ok(pack_)}, &content_,
       {false, true}},
      {"a changed validator starts it over", {Cut(pack_, size * 6 / 10), Whole(otherPack, "\"v2\"")}, &other,
       {false, true}},
      {"a 206 that does not fit fails its try, the next starts over",
       {Cut(pack_, size * 6 / 10), misfit, Whole(pack_)}, &content_, {false, true, false}},
      {"a cut in the resumed part is continued again",
       {Cut(pack_, size * 4 / 10), Cut(pack_, size / 4), Whole(pack_)}, &content_, {false, true, true}},
      {"an answer without a validator is not continued", {noValidator, Response::Ok(pack_)}, &content_,
       {false, false}},
      {"a weak ETag is no validator", {weak, Response::Ok(pack_)}, &content_, {false, false}},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.RouteInTurn("/f.pack", c.answers);
    EXPECT_HR(S_OK, Download(*c.result));
    EXPECT_TRUE(*c.result == ReadFileBytes(target_));
    EXPECT_FALSE(PartialLeft());
    const std::vector<testhttp::Request> requests = server_.Requests();
    ASSERT_EQ(seen + c.ranged.size(), requests.size());
    long long last = 0;
    for (size_t i = 0; i < c.ranged.size(); ++i) {
      const testhttp::Request& request = requests[seen + i];
      const long long start = RangeStart(request);
      EXPECT_EQ(c.ranged[i], start >= 0) << "request " << i + 1;
      if (start < 0) continue;
      // Each try asks for more than the one before it got.
      EXPECT_GT(start, last) << "request " << i + 1;
      last = start;
      EXPECT_EQ("\"v1\"", request.Header("If-Range")) << "request " << i + 1;
    }
    seen = requests.size();
    ::DeleteFileW(target_.c_str());
  }
}

// A download whose every try broke off keeps what came as the target's
// partial pack (and nothing that passes for the pack or the file); the
// next download of the same URL asks for the rest only.
TEST_P(ResumedDownload, APackThatBrokeOffIsContinuedByTheNextDownload) {
  const size_t size = pack_.size();
  server_.RouteInTurn("/f.pack", {Cut(pack_, size * 3 / 10), Cut(pack_, size / 5), Cut(pack_, size / 5)});
  EXPECT_TRUE(FAILED(Download(content_)));
  EXPECT_EQ(server_.Url("/f.pack"), failedUrl_);
  EXPECT_FALSE(FileExists(target_));
  EXPECT_FALSE(FileExists(target_ + L".pack"));
  ASSERT_TRUE(FileExists(transfer::PartialPackPath(target_)));
  const std::string partial = ReadFileBytes(transfer::PartialPackPath(target_));
  ASSERT_GT(partial.size(), 0u);
  EXPECT_EQ(pack_.substr(0, partial.size()), partial);
  const std::vector<long long> starts = RangeStarts();
  ASSERT_EQ(3u, starts.size());
  EXPECT_EQ(-1, starts[0]);
  EXPECT_GT(starts[2], starts[1]);

  server_.Route("/f.pack", Whole(pack_));
  EXPECT_HR(S_OK, Download(content_));
  EXPECT_TRUE(content_ == ReadFileBytes(target_));
  EXPECT_EQ(static_cast<long long>(partial.size()), RangeStarts().back());
  EXPECT_FALSE(PartialLeft());
}

// A stopped download keeps what came the same way.
TEST_P(ResumedDownload, AStoppedDownloadIsContinuedByTheNextDownload) {
  Response drip = Response::Drip(pack_, 4000, 19000);
  drip.WithRanges("\"v1\"");
  server_.Route("/f.pack", drip);
  class StopOnceAsked final : public transfer::IStopSource {
   public:
    explicit StopOnceAsked(const HttpTestServer& server) : server_(server) {}
    bool StopRequested() const override { return server_.RequestCount() > 0 && ++asked_ > 3; }

   private:
    const HttpTestServer& server_;
    mutable int asked_ = 0;
  } stop(server_);
  EXPECT_HR(result::kCancelled, Download(content_, &stop));
  EXPECT_EQ(L"", failedUrl_);
  EXPECT_FALSE(FileExists(target_));
  const std::string partial = ReadFileBytes(transfer::PartialPackPath(target_));
  EXPECT_GT(partial.size(), 0u);

  server_.Route("/f.pack", Whole(pack_));
  EXPECT_HR(S_OK, Download(content_));
  EXPECT_TRUE(content_ == ReadFileBytes(target_));
  EXPECT_EQ(static_cast<long long>(partial.size()), RangeStarts().back());
  EXPECT_FALSE(PartialLeft());
}

// The record beside a partial pack lies where, without elevation, others
// may write: only one this component would write, for this very URL and
// the bytes beside it, is taken; any other is removed and the pack fetched
// from its start. Nothing of a record reaches the request but a validator
// of one plain line.
TEST_P(ResumedDownload, APartialPackIsTakenOnlyWithASoundRecordForItsUrl) {
  const std::wstring wideUrl = server_.Url("/f.pack");
  const std::string url(wideUrl.begin(), wideUrl.end());
  const auto record = [&](const std::string& u, const std::string& validator, size_t total, size_t held) {
    return "orbil partial pack 1\nurl=" + u + "\nvalidator=" + validator + "\ntotal=" + std::to_string(total) +
           "\nheld=" + std::to_string(held) + "\n";
  };
  const size_t held = 1000;
  const size_t total = pack_.size();
  struct Case {
    const char* name;
    std::string record;
    bool withBytes;
    bool taken;
  };
  const Case cases[] = {
      {"a sound record", record(url, "\"v1\"", total, held), true, true},
      {"another URL", record(url + "?x", "\"v1\"", total, held), true, false},
      {"more held than lies beside it", record(url, "\"v1\"", total, held + 1), true, false},
      {"no bytes beside it", record(url, "\"v1\"", total, held), false, false},
      {"a validator that is two lines", record(url, "\"v1\"\r\nX-Planted: 1", total, held), true, false},
      {"a weak validator", record(url, "W/\"v1\"", total, held), true, false},
      {"a whole larger than the pack may be", record(url, "\"v1\"", 4000000000u, held), true, false},
      {"all of it held", record(url, "\"v1\"", held, held), true, false},
      {"a line more", record(url, "\"v1\"", total, held) + "path=C:\\\\Windows\n", true, false},
      {"not a record", std::string("\x00\xff garbage", 10), true, false},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(transfer::PartialRecordPath(target_), c.record);
    if (c.withBytes) WriteFileBytes(transfer::PartialPackPath(target_), pack_.substr(0, held));
    server_.Route("/f.pack", Whole(pack_));
    EXPECT_HR(S_OK, Download(content_));
    EXPECT_TRUE(content_ == ReadFileBytes(target_));
    EXPECT_FALSE(PartialLeft());
    const std::vector<testhttp::Request> requests = server_.Requests();
    ASSERT_EQ(seen + 1, requests.size());
    EXPECT_EQ(c.taken ? static_cast<long long>(held) : -1, RangeStart(requests.back()));
    EXPECT_FALSE(requests.back().HasHeader("X-Planted"));
    seen = requests.size();
    ::DeleteFileW(target_.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(BothStacks, ResumedDownload,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return std::string(info.param == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet");
                         });

}  // namespace
