// The requests of one update run share one session and one connection
// handle per server, over both stacks: a run of 200 files opens one of
// each, not one per file, and a server that keeps its connections alive
// sees the Keep-Alive the requests ask for. (Wine keeps one pool of
// connections for the whole process, so the saving shows in the handles
// the run opens, counted through the stack's table.)

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/update_run.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/counting_http_api.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::Packed;
using enginetest::RunFixture;
using transfer::ForcedHttpStack;

constexpr int kFiles = 200;

class RunConnections : public RunFixture, public ::testing::WithParamInterface<ForcedHttpStack> {};

TEST_P(RunConnections, TwoHundredFilesGoOverOneSessionAndOneConnection) {
  std::wstring list, sections;
  for (int i = 0; i < kFiles; ++i) {
    const std::wstring name = L"c" + std::to_wstring(i) + L".dat";
    const std::string content = "file " + std::to_string(i) + " of the run";
    list += (i == 0 ? L"" : L",") + name;
    sections += L"[" + name + L"]\r\nurl={url}/files/" + name + L".pack\r\ncrc=" + CrcOf(content) +
                L"\r\nfilesize=" + std::to_wstring(content.size()) + L"\r\nver=1.0.0.1\r\npath={dir}\\bin\r\n";
    server_.Route("/files/" + enginetest::Narrow(name) + ".pack", testhttp::Response::Ok(Packed(content)));
  }
  ServeManifest(L"[main]\r\nmodule=many\r\n[many]\r\nbinfile=" + list + L"\r\n" + sections);
  server_.KeepConnectionsOpen(true);

  const testsupport::CountingHttpApi counted(GetParam());
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  EXPECT_TRUE(callback_.Only("error ").empty());
  EXPECT_EQ(static_cast<size_t>(kFiles + 1), server_.RequestCount());
  EXPECT_EQ(1, counted.Sessions());
  EXPECT_EQ(1, counted.Connections());
  const std::vector<testhttp::Request> requests = server_.Requests();
  EXPECT_EQ("Keep-Alive", requests.back().Header("Connection"));
  std::printf("%d requests over %d TCP connection(s)\n", static_cast<int>(requests.size()),
              server_.ConnectionCount());
}

INSTANTIATE_TEST_SUITE_P(BothStacks, RunConnections,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return std::string(info.param == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet");
                         });

}  // namespace
