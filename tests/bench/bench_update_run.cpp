// A whole update run against the sum of its bare parts. The component side
// is UpdateFromManifest of a manifest with 200 files (100 library files,
// 100 program files; 100 MB in all, from 1 KB to 20 MB) served packed over
// loopback. The bare side, in the same run, fetches the same packs with a
// plain WinHTTP loop of 1,024-byte reads, decodes each with one uncompress
// call and one write, and moves each file into place with one MoveFileEx.
// Five rounds, the sides alternating; the medians count.

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/create_object.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/win_module.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_release.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/loopback_sender.h"
#include "tests/support/temp_folder.h"
#include "transfer/http_request.h"
#include "transfer/zlib_api.h"

namespace bench {
namespace {

constexpr DWORD kReadSize = 1024;
constexpr int kRounds = 5;

bool BareFetch(HINTERNET session, unsigned short port, const std::wstring& path, const std::wstring& target) {
  const handles::UniqueInternet connection = WinHttpHandle(::WinHttpConnect(session, L"127.0.0.1", port, 0));
  if (!connection.get()) return false;
  const handles::UniqueInternet request = WinHttpHandle(::WinHttpOpenRequest(
      connection.get(), nullptr, path.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request.get()) return false;
  if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    return false;
  }
  handles::UniqueFile file(
      ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  BYTE buffer[kReadSize];
  for (;;) {
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), buffer, kReadSize, &read)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!::WriteFile(file.get(), buffer, read, &written, nullptr)) return false;
  }
}

// size 0: not known, room for a manifest.
bool BareDecode(zlib::UncompressFn uncompress, const std::string& pack, std::size_t size, const std::wstring& target) {
  if (size == 0) size = 1000000;
  std::unique_ptr<unsigned char[]> output(new unsigned char[size]);
  unsigned long length = static_cast<unsigned long>(size);
  if (uncompress(output.get(), &length, reinterpret_cast<const unsigned char*>(pack.data()),
                 static_cast<unsigned long>(pack.size())) != zlib::kOk) {
    return false;
  }
  handles::UniqueFile file(
      ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), output.get(), length, &written, nullptr) && written == length;
}

}  // namespace

bool BenchUpdateRun(const std::wstring& folder) {
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto uncompress = zlib1.ProcAs<zlib::UncompressFn>("uncompress");
  if (uncompress == nullptr) return false;

  const std::wstring install = path::Join(folder, L"install");
  const std::wstring temp = path::Join(folder, L"tmp");
  const std::wstring bare = path::Join(folder, L"bare");
  const std::wstring bareInstall = path::Join(folder, L"bare_install");

  // The sender serves the bodies of the release made for its address, so
  // the release is made once for the address and its bodies then served.
  std::map<std::string, std::string> bodies;
  LoopbackSender sender(bodies);
  if (!sender.ok()) return false;
  const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(sender.port());
  BenchRelease release;
  if (!MakeRelease(EndToEndSizes(), install, base, &release)) return false;
  bodies = release.bodies;

  settings::Values values;
  values.updateBaseUrl = L"http://127.0.0.1";
  values.acceptedDomains = {L".0.0.1", L".0.0.1", L".0.0.1", L".0.0.1"};
  settings::OverrideForTest(&values);
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  // The run's downloads and backups there too, so that each round starts
  // from nothing, whatever work folder the process would have.
  const testsupport::ScopedWorkFolder work(temp);

  void* object = nullptr;
  if (FAILED(CreateObject(IID_IFreshet2, &object))) return false;
  IFreshet2* policy = static_cast<IFreshet2*>(object);
  TimingSink sink;
  policy->SetCallbacks(&sink, nullptr);
  policy->BindDecompressor();
  const handles::UniqueInternet session = WinHttpHandle(::WinHttpOpen(
      transfer::kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));

  // Before each timed run, outside its time: nothing of an earlier run is
  // left, and the file system has had a moment to free what was removed.
  const auto clean = [&] {
    for (const std::wstring& f : {install, temp, bare, bareInstall}) testsupport::RemoveTree(f);
    for (const std::wstring& f : {install, temp, bare, bareInstall}) folders::CreateFolderTree(f);
    ::Sleep(300);
  };

  std::vector<double> component, bareTotal, fetchTimes, decodeTimes, moveTimes;
  std::vector<std::vector<TimingSink::Mark>> marks;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    clean();
    sink.marks.clear();
    double start = Now();
    const HRESULT hr = policy->UpdateFromManifest(BenchRelease::ManifestUrl(base).c_str(), L"bench.ini", 0);
    component.push_back(Now() - start);
    marks.push_back(sink.marks);
    if (hr != S_OK || sink.errors != 0 || !ReleaseInstalled(release)) {
      std::printf("  update run failed: 0x%08lx, %d errors\n", static_cast<unsigned long>(hr), sink.errors);
      ok = false;
      break;
    }

    clean();
    double fetch = 0, decode = 0, move = 0;
    start = Now();
    ok = BareFetch(session.get(), sender.port(), L"/orbil/bench.pack", path::Join(bare, L"bench.ini.pack"));
    fetch += Now() - start;
    start = Now();
    ok = ok && BareDecode(uncompress, release.manifestPack, 0, path::Join(bare, L"bench.ini"));
    decode += Now() - start;
    for (const BenchFile& file : release.files) {
      const std::wstring packPath = path::Join(bare, file.name + L".pack");
      const std::wstring decoded = path::Join(bare, file.name);
      start = Now();
      ok = ok && BareFetch(session.get(), sender.port(), L"/files/" + file.name + L".pack", packPath);
      fetch += Now() - start;
      start = Now();
      ok = ok && BareDecode(uncompress, file.pack, file.content.size(), decoded);
      decode += Now() - start;
      start = Now();
      ok = ok && ::MoveFileExW(decoded.c_str(), path::Join(bareInstall, file.name).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
      move += Now() - start;
    }
    if (!ok) {
      std::printf("  bare run failed\n");
      break;
    }
    fetchTimes.push_back(fetch);
    decodeTimes.push_back(decode);
    moveTimes.push_back(move);
    bareTotal.push_back(fetch + decode + move);
  }

  policy->ReleaseDecompressor();
  policy->Release();
  settings::OverrideForTest(nullptr);
  testsupport::RemoveTree(folder);
  if (!ok) return false;
  const Spread run = SpreadOf(component);
  const Spread parts = SpreadOf(bareTotal);
  const double ratio = run.median / parts.median;
  std::printf("UpdateFromManifest, %d files  %7.3f s | bare parts %7.3f s (fetch %.3f, uncompress+write %.3f, "
              "MoveFileEx %.3f) | ratio %.2fx (needs <= 1.30x) %s\n",
              static_cast<int>(release.files.size()), run.median, parts.median, SpreadOf(fetchTimes).median,
              SpreadOf(decodeTimes).median, SpreadOf(moveTimes).median, ratio, ratio <= 1.3 ? "ok" : "TOO SLOW");
  std::printf("  (medians of %d rounds; the rounds lie %.0f%% (run) and %.0f%% (bare parts) apart; ratios by round:",
              kRounds, run.noise * 100, parts.noise * 100);
  for (std::size_t i = 0; i < component.size(); ++i) std::printf(" %.2f", component[i] / bareTotal[i]);
  std::printf(")\n");
  // The stages of the median run.
  std::size_t middle = 0;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (component[i] == run.median) middle = i;
  }
  sink.marks = marks[middle];
  std::printf("  (that run by stage: manifest %.3f s, library files %.3f s down and %.3f s in place, program files "
              "%.3f s down and %.3f s in place)\n",
              sink.Between(1, 0, 3, 10), sink.Between(3, 10, 4, 40), sink.Between(4, 40, 5, 49),
              sink.Between(3, 60, 4, 90), sink.Between(4, 90, 5, 99));
  std::printf("  (%lu bytes of files in %lu bytes of packs)\n", static_cast<unsigned long>(release.contentBytes),
              static_cast<unsigned long>(release.packBytes));
  return ratio <= 1.3;
}

}  // namespace bench
