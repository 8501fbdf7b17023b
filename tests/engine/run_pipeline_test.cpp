// Whole update runs: the manifest from the server, the library and program
// stages over a real installation, and every report in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::RunFixture;
using enginetest::Versioned;
using manifesttest::LibraryFile;

using Calls = std::vector<std::string>;

TEST_F(RunFixture, ManifestWithoutFilesReportsEveryStatusOfBothStages) {
  ServeManifest(L"[main]\nmodule=e11empty\n[e11empty]\n");
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_EQ((Calls{"status 1 0", "status 2 5",
                   // library stage
                   "status 3 10", "type 0", "status 4 40", "before 0", "status 5 49", "status 6 49", "status 8 49",
                   // program stage
                   "status 3 60", "type 1", "status 4 90", "before 1", "status 5 99", "status 7 99",
                   // the run
                   "status 10 99", "status 9 100"}),
            callback_.calls);
  EXPECT_EQ(L"quick.ini", run_.manifestName);
  EXPECT_TRUE(testsupport::FileExists(path::Join(run_.downloadFolder, L"quick.ini")));
  EXPECT_FALSE(testsupport::FileExists(path::Join(run_.downloadFolder, L"quick.ini.pack")));
}

// A manifest whose walk stops at a missing section is incomplete: what came
// before the gap may be part of a set, so the run takes none of it, not even
// the modules that were whole, and fetches nothing.
TEST_F(RunFixture, AManifestThatStopsShortGivesTheRunNothing) {
  Put(L"bin\\whole.dll", Versioned(L"ver_1_2_3_4.dll"));
  ServeManifest(LR"ini([main]
module=e14whole,e14cut
[e14whole]
binfile=whole.dll
[whole.dll]
path={dir}\bin
url={url}/files/whole.dll.pack
ver=2.0.0.0
[e14cut]
binfile=first.dll,gone.dll
[first.dll]
path={dir}\bin
url={url}/files/first.dll.pack
ver=2.0.0.0
)ini");
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_TRUE(run_.updateInfo.binFiles.Empty());
  EXPECT_TRUE(callback_.Only("error ").empty());
  const Calls statuses = callback_.Only("status ");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ((Calls{"status 10 99", "status 9 100"}), Calls(statuses.end() - 2, statuses.end()));
  EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"bin\\whole.dll"));
  EXPECT_FALSE(Exists(L"bin\\first.dll"));
}

// A manifest's URL that gives no manifest fails the run with a code that
// says what it gave, reported with the URL while the manifest downloads.
TEST_F(RunFixture, AManifestUrlThatGivesNoManifestFailsTheRunAndSaysSo) {
  struct Case {
    const char* what;
    std::string body;
    HRESULT code;
  };
  const std::vector<Case> cases = {
      {"a file's pack", testsupport::Packed("MZ not a manifest"), result::kNotAManifest},
      {"an INI file of another kind", testsupport::Packed("[notes]\r\nmodule=a\r\n"), result::kNotAManifest},
      {"the manifest's .ini itself", "[main]\r\nmodule=a\r\n", result::kNotAPack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    callback_.calls.clear();
    server_.Expect("/orbil/quick.pack", testhttp::Response::Ok(c.body));
    EXPECT_HR(c.code, engine::RunUpdate(run_));
    EXPECT_EQ((Calls{"error 1 " + enginetest::Hex(static_cast<DWORD>(c.code)) + " " +
                     enginetest::Narrow(run_.manifestUrl)}),
              callback_.Only("error "));
    EXPECT_TRUE(callback_.Only("status 2 ").empty()) << "no walk";
  }
}

// Two library files (one recorded in the registry) and two program files,
// over an installation that has one of each in an older version.
class WholeRun : public RunFixture {
 protected:
  void SetUp() override {
    Put(L"lib\\e11_a.lib", LibraryFile(1, 0, 0, 0));
    Put(L"bin\\app.dll", Versioned(L"ver_1_2_3_4.dll"));
    versions_.Track(L"e11_a.lib");
    versions_.Track(L"e11_b.lib");
  }

  std::wstring Manifest() const {
    return LR"ini(
[main]
module=e11run
[e11run]
libfile=e11_a.lib,e11_b.lib
binfile=app.dll,tool.exe
[e11_a.lib]
path={dir}\lib
url={url}/files/e11_a.lib.pack
3rd=1
ver=2.0.0.0
)ini" + Sized(L"e11_a.lib", newA_) + LR"ini(
[e11_b.lib]
path={dir}\lib
url={url}/files/e11_b.lib.pack
ver=2.0.0.0
)ini" + Sized(L"e11_b.lib", newB_) + LR"ini(
[app.dll]
path={dir}\bin
url={url}/files/app.dll.pack
ver=2.0.0.0
)ini" + Sized(L"app.dll", newApp_) + LR"ini(
[tool.exe]
path={dir}\bin
url={url}/files/tool.exe.pack
ver=3.1.4.1
)ini" + Sized(L"tool.exe", newTool_);
  }

  static std::wstring Sized(const std::wstring&, const std::string& content) {
    return L"crc=" + CrcOf(content) + L"\nfilesize=" + std::to_wstring(content.size()) + L"\n";
  }

  void ServeAllFiles() {
    ServeFile("/files/e11_a.lib.pack", newA_);
    ServeFile("/files/e11_b.lib.pack", newB_);
    ServeFile("/files/app.dll.pack", newApp_);
    ServeFile("/files/tool.exe.pack", newTool_);
  }

  // Runs the manifest with every file served and checks every report and
  // every file afterwards.
  void RunAndExpectEverythingInstalled();
  // Runs the manifest with a detail sink and checks that it heard each
  // file's download end with the whole pack.
  void ExpectEachFileToldWhole(const transfer::IStopSource* stop);

  const std::string newA_ = LibraryFile(2, 0, 0, 0, 300);
  const std::string newB_ = LibraryFile(2, 0, 0, 0, 50);
  const std::string newApp_ = Versioned(L"ver_2_0_0_0.dll");
  const std::string newTool_ = Versioned(L"ver_exe_3_1_4_1.exe");
};

class NeverStop final : public transfer::IStopSource {
 public:
  bool StopRequested() const override {
    ++asked;
    return false;
  }
  mutable int asked = 0;
};

TEST_F(WholeRun, InstallsLibrariesOneByOneAndProgramsTogether) { RunAndExpectEverythingInstalled(); }

// Downloads that a stop source could end, but that nobody stops, make the
// same run with the same reports and the same requests.
TEST_F(WholeRun, AStopSourceThatNeverStopsChangesNothing) {
  const NeverStop never;
  run_.stopSource = &never;
  RunAndExpectEverythingInstalled();
  EXPECT_GE(never.asked, 5);  // once before each download at least
  std::vector<std::string> targets;
  for (const testhttp::Request& request : server_.Requests()) targets.push_back(request.target);
  EXPECT_EQ((std::vector<std::string>{"/orbil/quick.pack", "/files/e11_a.lib.pack", "/files/e11_b.lib.pack",
                                      "/files/app.dll.pack", "/files/tool.exe.pack"}),
            targets);
}

// The detail sink hears every file come down, on the run's thread, ending
// with the whole pack; with a stop source the bytes are counted on the
// request thread and told between the slices of the run's wait.
TEST_F(WholeRun, TheDetailSinkHearsEachFileComeDownWhole) { ExpectEachFileToldWhole(nullptr); }

TEST_F(WholeRun, TheDetailSinkHearsEachFileComeDownWholeThroughTheRequestThread) {
  const NeverStop never;
  ExpectEachFileToldWhole(&never);
}

void WholeRun::ExpectEachFileToldWhole(const transfer::IStopSource* stop) {
  run_.stopSource = stop;
  enginetest::RecordingDetails details;
  run_.details = &details;
  ServeManifest(Manifest());
  ServeAllFiles();
  ASSERT_HR(S_OK, engine::RunUpdate(run_));
  // The last report of each URL, in the order the URLs came.
  std::vector<std::string> last;
  std::string previousUrl;
  std::string all;
  for (const std::string& call : details.calls) {
    all += call + "\n";
    const std::string url = call.substr(9, call.find(' ', 9) - 9);
    if (url != previousUrl) last.emplace_back();
    last.back() = call;
    previousUrl = url;
  }
  std::vector<std::string> expected;
  for (const auto& file : std::vector<std::pair<std::string, std::string>>{
           {"e11_a.lib", newA_}, {"e11_b.lib", newB_}, {"app.dll", newApp_}, {"tool.exe", newTool_}}) {
    const std::string size = std::to_string(testsupport::Packed(file.second).size());
    expected.push_back("transfer " + enginetest::Narrow(server_.Url("/files/" + file.first + ".pack")) + " " + size +
                       " " + size);
  }
  EXPECT_EQ(expected, last) << all;
}

void WholeRun::RunAndExpectEverythingInstalled() {
  ServeManifest(Manifest());
  ServeAllFiles();
  EXPECT_HR(S_OK, engine::RunUpdate(run_));

  const std::string appInfo = "bininfo app.dll 3 2.0.0.0 " + std::to_string(newApp_.size()) + " " +
                              enginetest::Narrow(CrcOf(newApp_));
  const std::string toolInfo = "bininfo tool.exe 3 3.1.4.1 " + std::to_string(newTool_.size()) + " " +
                               enginetest::Narrow(CrcOf(newTool_));
  EXPECT_EQ((Calls{"status 1 0",
                   "status 2 5",
                   "status 3 10",
                   "type 0",
                   "status 3 10",
                   "status 3 25",
                   "status 4 40",
                   "pre e11run e11_a.lib 1 2.0.0.0",
                   "pre e11run e11_b.lib 1 2.0.0.0",
                   "before 0",
                   "replace e11run {dir}\\lib\\e11_a.lib e11_a.lib 0 0",
                   "replace e11run {dir}\\lib\\e11_a.lib e11_a.lib 1 0",
                   "replaced e11run {dir}\\lib\\e11_a.lib e11_a.lib",
                   "replace e11run {dir}\\lib\\e11_b.lib e11_b.lib 1 0",
                   "replaced e11run {dir}\\lib\\e11_b.lib e11_b.lib",
                   "status 5 49",
                   "status 6 49",
                   "status 8 49",
                   "status 3 60",
                   "type 1",
                   appInfo,
                   toolInfo,
                   "status 3 60",
                   "status 3 75",
                   "status 4 90",
                   "pre e11run app.dll 3 2.0.0.0",
                   "pre e11run tool.exe 3 3.1.4.1",
                   "before 1",
                   "replace e11run {dir}\\bin\\app.dll app.dll 0 0",
                   "replace e11run {dir}\\bin\\app.dll app.dll 1 0",
                   "replaced e11run {dir}\\bin\\app.dll app.dll",
                   "replace e11run {dir}\\bin\\tool.exe tool.exe 1 0",
                   "replaced e11run {dir}\\bin\\tool.exe tool.exe",
                   "status 5 99",
                   "status 7 99",
                   "status 9 100"}),
            callback_.calls);

  EXPECT_EQ(newA_, Read(L"lib\\e11_a.lib"));
  EXPECT_EQ(newB_, Read(L"lib\\e11_b.lib"));
  EXPECT_EQ(newApp_, Read(L"bin\\app.dll"));
  EXPECT_EQ(newTool_, Read(L"bin\\tool.exe"));
  // The old versions wait in the backup folder of the module.
  EXPECT_EQ(LibraryFile(1, 0, 0, 0), Read(L"update\\e11run\\e11_a.lib"));
  EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"update\\e11run\\app.dll"));
  EXPECT_FALSE(Exists(L"update\\e11run\\e11_b.lib"));
  EXPECT_FALSE(Exists(L"update\\e11run\\tool.exe"));
  // Only the library flagged for it is recorded.
  std::wstring recorded;
  ASSERT_TRUE(manifesttest::InstalledVersions::Get(L"e11_a.lib", &recorded));
  EXPECT_EQ(L"2.0.0.0", recorded);
  EXPECT_FALSE(manifesttest::InstalledVersions::Get(L"e11_b.lib", &recorded));
  // Nothing waits for a restart.
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
}

TEST_F(WholeRun, WritesItsLogLinesInOrder) {
  StartLog();
  ServeManifest(Manifest());
  ServeAllFiles();
  ASSERT_HR(S_OK, engine::RunUpdate(run_));
  // The walk's own lines come first; the stages' follow from "Call UpdateLib".
  std::vector<std::string> log = LogMessages();
  const auto stages = std::find(log.begin(), log.end(), "Call UpdateLib");
  ASSERT_NE(log.end(), stages);
  log.erase(log.begin(), stages);
  // The combine, notify and action steps write lines of their own, tested
  // with those steps.
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& line) {
                             return line.rfind("DoCombine", 0) == 0 || line.rfind("DoNotify", 0) == 0 ||
                                    line.rfind("DoAction", 0) == 0 || line.rfind("_DoAction", 0) == 0;
                           }),
            log.end());
  const std::string url = enginetest::Narrow(server_.Url("/files/"));
  const std::string backingUp = Cp936(L"UpdateBinFiles::\u5907\u4efd\u7a0b\u5e8f\u76ee\u5f55\u6587\u4ef6");
  const std::string movingIn =
      Cp936(L"UpdateBinFiles::\u79fb\u52a8\u65b0\u4e0b\u8f7d\u7684\u6587\u4ef6\u5230\u7a0b\u5e8f\u76ee\u5f55");
  const std::string start = backingUp + Cp936(L"\u5f00\u59cb\u3002\u3002\u3002");
  EXPECT_EQ((std::vector<std::string>{"Call UpdateLib",
                                      "GetDownloadFile: file= e11_a.lib, url=" + url + "e11_a.lib.pack",
                                      "GetDownloadFile: file= e11_b.lib, url=" + url + "e11_b.lib.pack",
                                      "PreUpdateFiles",
                                      "UpdateLibFiles: libCount=2",
                                      "DownloadLibFile: file=e11_a.lib, url=" + url + "e11_a.lib.pack",
                                      "DownloadLibFile: file=e11_b.lib, url=" + url + "e11_b.lib.pack",
                                      "UpdateBin",
                                      "UpdateBin:updateType=1",
                                      "DownloadBinFiles:binFileCount=2",
                                      "DownloadBinFiles:download file=app.dll, url=" + url + "app.dll.pack",
                                      "DownloadBinFiles:download file=tool.exe, url=" + url + "tool.exe.pack",
                                      "PreUpdateFiles",
                                      start,
                                      backingUp + " MoveFile 1",
                                      movingIn + " MoveFileEx 1",
                                      start,
                                      movingIn + " MoveFileEx 1",
                                      "UpdateBinFiles::bReplaceFaild = 0",
                                      "UpdateBinFiles::hr = 0"}),
            log);
}

TEST_F(WholeRun, ASecondRunFindsEverythingCurrentAndReportsNoUpdate) {
  ServeManifest(Manifest());
  ServeAllFiles();
  ASSERT_HR(S_OK, engine::RunUpdate(run_));
  UpdRunContext second;
  second.downloadFolder = run_.downloadFolder;
  second.manifestUrl = run_.manifestUrl;
  second.manifestName = run_.manifestName;
  second.callback = &callback_;
  callback_.calls.clear();
  ServeManifest(Manifest());
  EXPECT_HR(S_OK, engine::RunUpdate(second));
  EXPECT_EQ((Calls{"status 10 99", "status 9 100"}),
            (Calls(callback_.calls.end() - 2, callback_.calls.end())));
}

struct RefusalCase {
  const char* name;
  DWORD status;
  DWORD progress;
  int beforeReplace;
  const char* lastCall;
  bool librariesReplaced;
  const char* logLine;  // the library stage's line for the refusal; null: none
};

class Refusal : public WholeRun, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal ends the run at once as cancelled: no later report, no error
// report, and nothing beyond that point is fetched or replaced.
TEST_P(Refusal, EndsTheRunAsCancelledWithoutAnError) {
  const RefusalCase& c = GetParam();
  callback_.refuseStatus = c.status;
  callback_.refuseProgress = c.progress;
  callback_.refuseBeforeReplace = c.beforeReplace;
  ServeManifest(Manifest(), true);
  server_.Optional("/files/e11_a.lib.pack", testhttp::Response::Ok(enginetest::Packed(newA_)));
  server_.Optional("/files/e11_b.lib.pack", testhttp::Response::Ok(enginetest::Packed(newB_)));
  server_.Optional("/files/app.dll.pack", testhttp::Response::Ok(enginetest::Packed(newApp_)));
  server_.Optional("/files/tool.exe.pack", testhttp::Response::Ok(enginetest::Packed(newTool_)));

  StartLog();
  EXPECT_HR(result::kCancelled, engine::RunUpdate(run_));
  const std::vector<std::string> log = LogMessages();
  if (c.logLine != nullptr) {
    EXPECT_EQ(c.logLine, log.back());
  } else {
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find(" Error")) << line;
  }
  ASSERT_FALSE(callback_.calls.empty());
  EXPECT_EQ(c.lastCall, callback_.calls.back());
  EXPECT_TRUE(callback_.Only("error ").empty());
  EXPECT_EQ(c.librariesReplaced ? newA_ : LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_a.lib"));
  EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"bin\\app.dll"));
}

INSTANTIATE_TEST_SUITE_P(
    Points, Refusal,
    ::testing::Values(
        RefusalCase{"ManifestDownload", 1, 0, -1, "status 1 0", false, nullptr},
        RefusalCase{"LibraryStageStart", 3, 10, -1, "status 3 10", false, "UpdateLib: enumUpdStatusDownloadFiles Error"},
        RefusalCase{"LibraryDownloadStatus4", 4, 40, -1, "status 4 40", false,
                    "UpdateLib: enumUpdStatusUpdateFiles Error"},
        RefusalCase{"LibraryReplaceConfirmation", 0, 0, 0, "before 0", false, "UpdateLib: enumUpdTypeLibUpdate Error"},
        RefusalCase{"LibraryFilesReplaced", 5, 49, -1, "status 5 49", true,
                    "UpdateLib: enumUpdStatusUpdateFilesFinished Error"},
        RefusalCase{"Combined", 6, 49, -1, "status 6 49", true, "UpdateLib: enumUpdStatusCombine Error"},
        RefusalCase{"ProgramStageStart", 3, 60, -1, "status 3 60", true, nullptr},
        RefusalCase{"ProgramDownload", 3, 75, -1, "status 3 75", true, nullptr},
        RefusalCase{"ProgramStatus4", 4, 90, -1, "status 4 90", true, nullptr},
        RefusalCase{"ProgramReplaceConfirmation", 0, 0, 1, "before 1", true, nullptr}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Asks to stop a few slices after the server has the request for path:
// the download of its body has begun.
class StopOnceAsked final : public transfer::IStopSource {
 public:
  StopOnceAsked(const testhttp::HttpTestServer& server, std::string path) : server_(server), path_(std::move(path)) {}
  bool StopRequested() const override {
    if (asked_ == 0) {
      bool seen = false;
      for (const testhttp::Request& request : server_.Requests()) seen = seen || request.path == path_;
      if (!seen) return false;
    }
    return ++asked_ > 3;
  }

 private:
  const testhttp::HttpTestServer& server_;
  std::string path_;
  mutable int asked_ = 0;
};

struct StopCase {
  const char* name;
  const char* dripping;  // the path whose answer drips; the ones before it come whole
  const wchar_t* pack;   // where that download writes, below the download folder
  const char* lastCall;
  bool librariesReplaced;
  std::vector<std::string> fetchedAgain;  // by the next run, after the manifest
};

class StopDuringADownload : public WholeRun, public ::testing::WithParamInterface<StopCase> {
 protected:
  void ServeUpTo(const std::string& dripping) {
    const std::vector<std::pair<std::string, std::string>> files = {{"/files/e11_a.lib.pack", newA_},
                                                                    {"/files/e11_b.lib.pack", newB_},
                                                                    {"/files/app.dll.pack", newApp_},
                                                                    {"/files/tool.exe.pack", newTool_}};
    if (dripping == "/orbil/quick.pack") return;
    for (const auto& file : files) {
      if (file.first == dripping) return;
      ServeFile(file.first, file.second);
    }
  }
  const std::string& Content(const std::string& path) const {
    if (path == "/files/e11_a.lib.pack") return newA_;
    if (path == "/files/e11_b.lib.pack") return newB_;
    if (path == "/files/app.dll.pack") return newApp_;
    return newTool_;
  }
};

// A download that the run's stop source ends is no failure of its file:
// the run ends as cancelled at once, long before the server would have
// sent the rest, with no error report and nothing of the file left where
// it would be installed from or taken for current. What came down whole
// before it stays, and the next run goes on from there.
TEST_P(StopDuringADownload, EndsTheRunAsCancelledAndTheNextRunFinishesTheJob) {
  const StopCase& c = GetParam();
  // 2 bytes at once, then one every 250 ms: 2.5 s for the whole body.
  const testhttp::Response drip = testhttp::Response::Drip(std::string(12, 'x'), 2, 250);
  if (std::string(c.dripping) == "/orbil/quick.pack") {
    server_.Expect(c.dripping, drip);
  } else {
    ServeManifest(Manifest());
  }
  ServeUpTo(c.dripping);
  if (std::string(c.dripping) != "/orbil/quick.pack") server_.Expect(c.dripping, drip);
  const std::wstring pack = path::Join(run_.downloadFolder, c.pack);
  const StopOnceAsked stop(server_, c.dripping);
  run_.stopSource = &stop;
  StartLog();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_HR(result::kCancelled, engine::RunUpdate(run_));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 1500);
  EXPECT_EQ(c.lastCall, callback_.calls.back());
  EXPECT_TRUE(callback_.Only("error ").empty());
  EXPECT_FALSE(testsupport::FileExists(pack));
  std::wstring place = pack;
  place.resize(place.size() - 5);  // without ".pack"
  EXPECT_FALSE(testsupport::FileExists(place));
  EXPECT_TRUE(run_.failedGroups.empty());
  EXPECT_EQ(L"", run_.failedUrl);
  for (const std::string& line : LogMessages()) EXPECT_EQ(std::string::npos, line.find("Error Code")) << line;
  EXPECT_EQ(c.librariesReplaced ? newA_ : LibraryFile(1, 0, 0, 0), Read(L"lib\\e11_a.lib"));
  EXPECT_EQ(Versioned(L"ver_1_2_3_4.dll"), Read(L"bin\\app.dll"));

  // The next run, which nobody stops, waits for the server to finish the
  // old answer and then completes the update.
  UpdRunContext next;
  next.downloadFolder = run_.downloadFolder;
  next.manifestUrl = run_.manifestUrl;
  next.manifestName = run_.manifestName;
  next.callback = &callback_;
  ServeManifest(Manifest());
  for (const std::string& path : c.fetchedAgain) ServeFile(path, Content(path));
  callback_.calls.clear();
  EXPECT_HR(S_OK, engine::RunUpdate(next));
  EXPECT_TRUE(callback_.Only("error ").empty());
  EXPECT_EQ(newA_, Read(L"lib\\e11_a.lib"));
  EXPECT_EQ(newB_, Read(L"lib\\e11_b.lib"));
  EXPECT_EQ(newApp_, Read(L"bin\\app.dll"));
  EXPECT_EQ(newTool_, Read(L"bin\\tool.exe"));
}

const std::vector<std::string> kEveryFile = {"/files/e11_a.lib.pack", "/files/e11_b.lib.pack", "/files/app.dll.pack",
                                             "/files/tool.exe.pack"};

INSTANTIATE_TEST_SUITE_P(
    Points, StopDuringADownload,
    ::testing::Values(StopCase{"Manifest", "/orbil/quick.pack", L"quick.ini.pack", "status 1 0", false, kEveryFile},
                      StopCase{"FirstLibraryFile", "/files/e11_a.lib.pack", L"e11run\\e11_a.lib.pack", "type 0",
                               false, kEveryFile},
                      StopCase{"LastProgramFile", "/files/tool.exe.pack", L"e11run\\tool.exe.pack", "status 3 60",
                               true, {"/files/tool.exe.pack"}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(RunFixture, AManifestThatCannotBeFetchedIsReportedOnceWithStatus1) {
  server_.Expect("/orbil/quick.pack", testhttp::Response::Status(404), 3);
  const HRESULT notFound = result::HttpStatus(404);
  EXPECT_HR(notFound, engine::RunUpdate(run_));
  EXPECT_EQ((Calls{"status 1 0", "error 1 " + enginetest::Hex(static_cast<DWORD>(notFound)) + " " +
                                     enginetest::Narrow(server_.Url("/orbil/quick.pack"))}),
            callback_.calls);
}

TEST_F(RunFixture, ARunWithoutCallbackFails) {
  ServeManifest(L"[main]\nmodule=e11empty\n[e11empty]\n");
  run_.callback = nullptr;
  EXPECT_HR(E_FAIL, engine::RunUpdate(run_));
  EXPECT_HR(E_FAIL, engine::UpdateLib(run_));
  EXPECT_HR(E_FAIL, engine::UpdateBin(run_));
}

// The answers to statuses 2, 7, 8 and 9 do not change the run.
TEST_F(WholeRun, AnswersToTheClosingStatusesAreIgnored) {
  for (DWORD status : {2u, 8u, 7u, 9u}) {
    callback_.refuseStatus = status;
    callback_.calls.clear();
    ServeManifest(Manifest());
    if (status == 2) ServeAllFiles();
    UpdRunContext run;
    run.downloadFolder = run_.downloadFolder;
    run.manifestUrl = run_.manifestUrl;
    run.manifestName = run_.manifestName;
    run.callback = &callback_;
    EXPECT_HR(S_OK, engine::RunUpdate(run)) << status;
    EXPECT_EQ("status 9 100", callback_.calls.back()) << status;
  }
}

// A module variant is the host's to install: it is reported, never fetched
// or moved, and its action is not run.
TEST_F(RunFixture, AnUpdatePackItemIsOnlyReported) {
  StartLog();
  ServeManifest(LR"ini(
[main]
module=e11pack
[e11pack]
branch=1
check0=1
filename0=setup.exe
url0={url}/files/setup.exe.pack
path0={dir}\bin
ver0=2.0.0.0
filesize0=4
crc0=01234567
action0=1
)ini");
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_EQ((Calls{"status 3 60", "type 1", "bininfo setup.exe 0 2.0.0.0 4 01234567", "status 4 90",
                   "pre e11pack setup.exe 0 2.0.0.0", "before 1", "replaced e11pack setup.exe -", "status 5 99",
                   "status 7 99", "status 9 100"}),
            (Calls(callback_.calls.begin() + 9, callback_.calls.end())));
  EXPECT_FALSE(Exists(L"bin\\setup.exe"));
  EXPECT_TRUE(ops_.calls.empty());
  const std::vector<std::string> log = LogMessages();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "UpdateBinFiles::enumTypeUpdatePack"));
}

}  // namespace
