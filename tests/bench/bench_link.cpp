// Update runs over a link with a round trip and a rate (tests/bench/
// link_server.h), each against the link's own limit: the bytes it carried
// back over its rate, plus one round trip per request. Two releases, the
// end-to-end set (200 files, 100 MB) and 200 small files (8 KB to 512 KB,
// 9 MB), over http and, where run_bench.sh could set it up, over https
// with the test CA; and one file of 50 MB whose connection the link cuts
// at 60% of its pack, against the pack's size. The machine may be shared:
// each figure is the median of its rounds, with how far the rounds lie
// apart.

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/create_object.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_release.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/link_server.h"
#include "tests/bench/loopback_sender.h"
#include "tests/support/temp_folder.h"
#include "transfer/download_operations.h"
#include "transfer/pack_decoder.h"
#include "transfer/stoppable_get.h"
#include "transfer/web_file.h"

namespace bench {
namespace {

constexpr int kRounds = 3;
constexpr std::size_t kCutFileBytes = 50u * 1024 * 1024;
constexpr double kCutAt = 0.6;

// The TLS server run_bench.sh starts: its port, and the folder it serves.
struct TlsOrigin {
  unsigned short port = 0;
  std::wstring folder;
};

bool TlsOriginFromEnvironment(TlsOrigin* origin) {
  wchar_t port[16] = {};
  wchar_t folder[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"ORBIL_BENCH_TLS_PORT", port, 16) == 0 ||
      ::GetEnvironmentVariableW(L"ORBIL_BENCH_TLS_FOLDER", folder, MAX_PATH) == 0) {
    return false;
  }
  origin->port = static_cast<unsigned short>(std::wcstoul(port, nullptr, 10));
  origin->folder = folder;
  return origin->port != 0;
}

// The release's packs fetched one after another over one session and
// connection, each read to its end and nothing done with it: how close a
// client that does nothing else comes to the link's limit.
double BareFetchAll(const BenchRelease& release, unsigned short port) {
  const handles::UniqueInternet session = WinHttpHandle(::WinHttpOpen(
      L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  const handles::UniqueInternet connection = WinHttpHandle(::WinHttpConnect(session.get(), L"127.0.0.1", port, 0));
  if (!connection.get()) return 0;
  const double start = Now();
  for (const auto& body : release.bodies) {
    const std::wstring path(body.first.begin(), body.first.end());
    const handles::UniqueInternet request = WinHttpHandle(::WinHttpOpenRequest(
        connection.get(), nullptr, path.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request.get() ||
        !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request.get(), nullptr)) {
      return 0;
    }
    BYTE buffer[1024];
    DWORD read = 0;
    do {
      if (!::WinHttpReadData(request.get(), buffer, sizeof(buffer), &read)) return 0;
    } while (read != 0);
  }
  return Now() - start;
}

struct RunFigure {
  std::vector<double> seconds;
  std::vector<double> limits;
  std::vector<double> ratios;
  std::vector<std::vector<TimingSink::Mark>> marks;
};

// One release through the policy object over the link, rounds times.
bool TimeRuns(IFreshet2* policy, TimingSink& sink, LinkServer& link, const BenchRelease& release,
              const std::wstring& base, const std::wstring& install, const std::wstring& temp, RunFigure* figure) {
  for (int round = 0; round < kRounds; ++round) {
    for (const std::wstring& f : {install, temp}) testsupport::RemoveTree(f);
    for (const std::wstring& f : {install, temp}) folders::CreateFolderTree(f);
    ::Sleep(300);
    sink.marks.clear();
    sink.errors = 0;
    link.ResetCount();
    const double start = Now();
    const HRESULT hr = policy->UpdateFromManifest(BenchRelease::ManifestUrl(base).c_str(), L"bench.ini", 0);
    const double seconds = Now() - start;
    if (hr != S_OK || sink.errors != 0 || !ReleaseInstalled(release)) {
      std::printf("  update run over the link failed: 0x%08lx, %d errors\n", static_cast<unsigned long>(hr),
                  sink.errors);
      return false;
    }
    const double limit =
        link.SecondsFor(link.BytesSent()) + release.Requests() * link.shape().roundTripMs / 1000.0;
    figure->seconds.push_back(seconds);
    figure->limits.push_back(limit);
    figure->ratios.push_back(seconds / limit);
    figure->marks.push_back(sink.marks);
  }
  return true;
}

bool ReportRun(const char* what, const char* scheme, const RunFigure& figure, double needed) {
  const Spread ratio = SpreadOf(figure.ratios);
  std::printf("%-22s over %-5s %7.2f s | the link's limit %7.2f s | ratio %.2fx (needs <= %.2fx) %s\n", what, scheme,
              SpreadOf(figure.seconds).median, SpreadOf(figure.limits).median, ratio.median, needed,
              ratio.median <= needed ? "ok" : "TOO SLOW");
  std::printf("  (median of %d rounds, which lie %.0f%% apart:", kRounds, SpreadOf(figure.seconds).noise * 100);
  for (double r : figure.ratios) std::printf(" %.2f", r);
  std::printf(")\n");
  TimingSink stages;
  for (std::size_t i = 0; i < figure.ratios.size(); ++i) {
    if (figure.ratios[i] == ratio.median) stages.marks = figure.marks[i];
  }
  std::printf("  (that run by stage: manifest %.2f s, library files %.2f s down and %.2f s in place, program files "
              "%.2f s down and %.2f s in place)\n",
              stages.Between(1, 0, 3, 10), stages.Between(3, 10, 4, 40), stages.Between(4, 40, 5, 49),
              stages.Between(3, 60, 4, 90), stages.Between(4, 90, 5, 99));
  return ratio.median <= needed;
}

// The sets over one scheme: http through the benchmark's own sender, or
// https through the TLS server.
bool BenchSetsOver(const LinkShape& shape, const TlsOrigin* tls, const std::wstring& folder) {
  const std::wstring install = path::Join(folder, L"install");
  const std::wstring temp = path::Join(folder, L"tmp");
  std::map<std::string, std::string> bodies;
  LoopbackSender sender(bodies);
  if (!sender.ok()) return false;
  LinkServer link(tls != nullptr ? tls->port : sender.port(), shape);
  if (!link.ok()) return false;
  const std::wstring base = tls != nullptr ? L"https://files.orbil.com:" + std::to_wstring(link.port())
                                           : L"http://127.0.0.1:" + std::to_wstring(link.port());

  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  const testsupport::ScopedWorkFolder work(temp);
  void* object = nullptr;
  if (FAILED(CreateObject(IID_IFreshet2, &object))) return false;
  IFreshet2* policy = static_cast<IFreshet2*>(object);
  TimingSink sink;
  policy->SetCallbacks(&sink, nullptr);
  policy->BindDecompressor();

  bool ok = true;
  const struct {
    const char* what;
    std::vector<std::size_t> sizes;
  } sets[] = {{"200 files, 100 MB", EndToEndSizes()}, {"200 small files, 9 MB", SmallFileSizes()}};
  for (const auto& set : sets) {
    BenchRelease release;
    if (!MakeRelease(set.sizes, install, base, &release)) {
      ok = false;
      break;
    }
    if (tls != nullptr) {
      if (!WriteReleaseFiles(release, tls->folder)) {
        std::printf("  cannot write the release where the TLS server serves it\n");
        ok = false;
        break;
      }
    } else {
      bodies = release.bodies;
    }
    RunFigure figure;
    if (!TimeRuns(policy, sink, link, release, base, install, temp, &figure)) {
      ok = false;
      break;
    }
    ok = ReportRun(set.what, tls != nullptr ? "https" : "http", figure, tls != nullptr ? 1.2 : 1.1) && ok;
    if (tls == nullptr) {
      link.ResetCount();
      const double bare = BareFetchAll(release, link.port());
      const double limit =
          link.SecondsFor(link.BytesSent()) + release.Requests() * link.shape().roundTripMs / 1000.0;
      std::printf("  (a bare WinHTTP loop that only fetches the same packs over the link: %.2f s, %.2fx its limit)\n",
                  bare, bare / limit);
    }
  }
  policy->ReleaseDecompressor();
  policy->Release();
  testsupport::RemoveTree(folder);
  return ok;
}

// One file of 50 MB whose connection the link cuts at 60% of its pack: the
// next try asks for the rest, so the server sends little more than the
// pack once.
bool BenchCutFile(const LinkShape& shape, const std::wstring& folder) {
  folders::CreateFolderTree(folder);
  BenchRelease release;
  if (!MakeRelease({kCutFileBytes}, folder, L"http://127.0.0.1", &release)) return false;
  const std::string& pack = release.files[0].pack;
  std::map<std::string, std::string> bodies = {{"/big.pack", pack}};
  LoopbackSender sender(bodies);
  LinkServer link(sender.port(), shape);
  if (!sender.ok() || !link.ok()) return false;
  if (FAILED(BindDecompressor())) return false;
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(link.port()) + L"/big.pack";
  const std::wstring target = path::Join(folder, L"big.bin");

  std::vector<double> ratios, seconds;
  for (int round = 0; round < kRounds; ++round) {
    ::DeleteFileW(target.c_str());
    link.ResetCount();
    link.CutOnceAt(static_cast<std::uint64_t>(pack.size() * kCutAt));
    transfer::RequestThread thread;
    CZrUpdWebFile file(target);
    std::wstring failedUrl;
    const double start = Now();
    const HRESULT hr = transfer::DownloadPackToFile(&failedUrl, url.c_str(), &file,
                                                    static_cast<DWORD>(kCutFileBytes), nullptr, &thread);
    seconds.push_back(Now() - start);
    if (FAILED(hr) || FileSize(target) != kCutFileBytes) {
      std::printf("  the cut download failed: 0x%08lx\n", static_cast<unsigned long>(hr));
      return false;
    }
    ratios.push_back(static_cast<double>(link.BytesSent()) / pack.size());
  }
  testsupport::RemoveTree(folder);
  const Spread ratio = SpreadOf(ratios);
  std::printf("50 MB file cut at 60%%      %7.2f s | server sent %.3fx the pack's %lu bytes (needs <= 1.10x) %s\n",
              SpreadOf(seconds).median, ratio.median, static_cast<unsigned long>(pack.size()),
              ratio.median <= 1.1 ? "ok" : "TOO MUCH");
  return ratio.median <= 1.1;
}

}  // namespace

bool BenchLink(const std::wstring& folder, const LinkShape& shape, bool https) {
  settings::Values values;
  values.updateBaseUrl = L"http://127.0.0.1";
  values.acceptedDomains = {L".0.0.1", L".orbil.com", L".0.0.1", L".0.0.1"};
  settings::OverrideForTest(&values);
  std::printf("orbil benchmark: update runs over a link of %.0f ms round trip and %.1f Mbit/s\n", shape.roundTripMs,
              shape.megabitsPerSecond);
  bool ok = true;
  if (!https) {
    ok = BenchSetsOver(shape, nullptr, path::Join(folder, L"link")) && ok;
    ok = BenchCutFile(shape, path::Join(folder, L"cut")) && ok;
  } else {
    TlsOrigin tls;
    if (TlsOriginFromEnvironment(&tls)) {
      ok = BenchSetsOver(shape, &tls, path::Join(folder, L"link_tls")) && ok;
    } else {
      std::printf("https over the link: skipped (tests/bench/run_bench.sh starts its TLS server where mount "
                  "namespaces are permitted)\n");
    }
  }
  settings::OverrideForTest(nullptr);
  return ok;
}

}  // namespace bench
