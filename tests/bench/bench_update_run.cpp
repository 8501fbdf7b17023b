// A whole update run against the sum of its bare parts. The component side
// is UpdateFromManifest of a manifest with 200 files (100 library files,
// 100 program files; 100 MB in all, from 1 KB to 20 MB) served packed over
// loopback. The bare side, in the same run, fetches the same packs with a
// plain WinHTTP loop of 1,024-byte reads, decodes each with one uncompress
// call and one write, and moves each file into place with one MoveFileEx.

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/create_object.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/loopback_sender.h"
#include "tests/support/null_update_sink.h"
#include "tests/support/temp_folder.h"
#include "transfer/http_request.h"
#include "transfer/zlib_api.h"

namespace bench {
namespace {

constexpr int kFiles = 200;
constexpr std::size_t kTotalBytes = 100u * 1024 * 1024;
constexpr std::size_t kSmallest = 1024;
constexpr std::size_t kLargest = 20u * 1024 * 1024;
constexpr DWORD kReadSize = 1024;
constexpr int kRounds = 5;

// 200 sizes from 1 KB to 20 MB adding up to 100 MB: one of each end, the
// others spread evenly over the logarithm in between and scaled to fit.
std::vector<std::size_t> FileSizes() {
  std::vector<double> weights;
  for (int i = 0; i < kFiles - 2; ++i) weights.push_back(std::exp(std::log(2.0 * kSmallest) + (i % 66) * 0.135));
  double sum = 0;
  for (double w : weights) sum += w;
  const double scale = static_cast<double>(kTotalBytes - kSmallest - kLargest) / sum;
  std::vector<std::size_t> sizes = {kSmallest, kLargest};
  std::size_t total = kSmallest + kLargest;
  for (double w : weights) {
    const std::size_t size = std::max<std::size_t>(kSmallest, std::min<std::size_t>(kLargest, static_cast<std::size_t>(w * scale)));
    sizes.push_back(size);
    total += size;
  }
  // Whatever rounding and the bounds left goes to the largest of the others.
  std::size_t& largest = *std::max_element(sizes.begin() + 2, sizes.end());
  largest = static_cast<std::size_t>(static_cast<long long>(largest) + static_cast<long long>(kTotalBytes) -
                                     static_cast<long long>(total));
  return sizes;
}

struct BenchFile {
  std::wstring name;  // f000.bin
  bool library = false;
  std::string content;
  std::string pack;
};

// Goes on at every report, and notes when each stage's status came, so the
// run's time can be told by stage.
class TimingSink : public testsupport::NullUpdateSink {
 public:
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    marks.push_back({status, progress, Now()});
    return 1;
  }
  void __stdcall OnUpdateError(DWORD, HRESULT code, const wchar_t*) override { errors += code != 0 ? 1 : 0; }
  int errors = 0;
  struct Mark {
    DWORD status;
    DWORD progress;
    double at;
  };
  std::vector<Mark> marks;

  // Seconds from the first report of (status, progress) to the next report
  // of (untilStatus, untilProgress).
  double Between(DWORD status, DWORD progress, DWORD untilStatus, DWORD untilProgress) const {
    double from = -1;
    for (const Mark& mark : marks) {
      if (from < 0 && mark.status == status && mark.progress == progress) from = mark.at;
      if (from >= 0 && mark.status == untilStatus && mark.progress == untilProgress) return mark.at - from;
    }
    return 0;
  }
};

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

bool BareDecode(zlib::UncompressFn uncompress, const std::string& pack, std::size_t size, const std::wstring& target) {
  std::unique_ptr<unsigned char[]> output(new unsigned char[size > 0 ? size : 1]);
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

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool BenchUpdateRun(const std::wstring& folder) {
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto compress2 = zlib1.ProcAs<zlib::Compress2Fn>("compress2");
  const auto uncompress = zlib1.ProcAs<zlib::UncompressFn>("uncompress");
  if (compress2 == nullptr || uncompress == nullptr) return false;
  const auto pack = [&](const std::string& content) {
    unsigned long size = static_cast<unsigned long>(content.size() + content.size() / 1000 + 64);
    std::string packed(size, '\0');
    compress2(reinterpret_cast<unsigned char*>(&packed[0]), &size, reinterpret_cast<const unsigned char*>(content.data()),
              static_cast<unsigned long>(content.size()), 6);
    packed.resize(size);
    return packed;
  };

  const std::wstring install = path::Join(folder, L"install");
  const std::wstring temp = path::Join(folder, L"tmp");
  const std::wstring bare = path::Join(folder, L"bare");
  const std::wstring bareInstall = path::Join(folder, L"bare_install");

  std::vector<BenchFile> files;
  std::map<std::string, std::string> bodies;
  std::size_t packBytes = 0;
  const std::vector<std::size_t> sizes = FileSizes();
  for (int i = 0; i < kFiles; ++i) {
    BenchFile file;
    char name[16];
    std::snprintf(name, sizeof(name), "f%03d.bin", i);
    file.name = Wide(name);
    file.library = i % 2 == 0;
    file.content = PackableContent(sizes[i], static_cast<std::uint32_t>(i + 1));
    file.pack = pack(file.content);
    packBytes += file.pack.size();
    bodies["/files/" + std::string(name) + ".pack"] = file.pack;
    files.push_back(std::move(file));
  }

  LoopbackSender sender(bodies);
  if (!sender.ok()) return false;
  const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(sender.port());
  std::wstring libList, binList, sections;
  for (const BenchFile& file : files) {
    std::wstring& list = file.library ? libList : binList;
    list += (list.empty() ? L"" : L",") + file.name;
    const std::string crc = checksum::Crc32Hex(checksum::Crc32(0, file.content.data(), file.content.size()));
    sections += L"[" + file.name + L"]\r\npath=" + path::Join(install, file.library ? L"Lib" : L"Program") +
                L"\r\nurl=" + base + L"/files/" + file.name + L".pack\r\ncrc=" + Wide(crc) + L"\r\nver=1.0.0.1\r\n" +
                L"filesize=" + std::to_wstring(file.content.size()) + L"\r\n";
  }
  const std::wstring manifest =
      L"[main]\r\nmodule=bench\r\n[bench]\r\nlibfile=" + libList + L"\r\nbinfile=" + binList + L"\r\n" + sections;
  const std::string manifestPack = pack(std::string(manifest.begin(), manifest.end()));
  bodies["/orbil/bench.pack"] = manifestPack;
  packBytes += manifestPack.size();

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
  const auto installedBytes = [&](const std::wstring& lib, const std::wstring& program) {
    std::uint64_t total = 0;
    for (const BenchFile& file : files) total += FileSize(path::Join(file.library ? lib : program, file.name));
    return total;
  };

  double bestComponent = 1e9;
  std::vector<TimingSink::Mark> bestMarks;
  double bestFetch = 1e9, bestDecode = 1e9, bestMove = 1e9, bestBare = 1e9;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    clean();
    sink.marks.clear();
    double start = Now();
    const HRESULT hr = policy->UpdateFromManifest((base + L"/orbil/bench.pack").c_str(), L"bench.ini", 0);
    const double seconds = Now() - start;
    if (seconds < bestComponent) {
      bestComponent = seconds;
      bestMarks = sink.marks;
    }
    if (hr != S_OK || sink.errors != 0 ||
        installedBytes(path::Join(install, L"Lib"), path::Join(install, L"Program")) != kTotalBytes) {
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
    ok = ok && BareDecode(uncompress, manifestPack, manifest.size(), path::Join(bare, L"bench.ini"));
    decode += Now() - start;
    for (const BenchFile& file : files) {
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
    if (!ok || installedBytes(bareInstall, bareInstall) != kTotalBytes) {
      std::printf("  bare run failed\n");
      ok = false;
      break;
    }
    bestFetch = std::min(bestFetch, fetch);
    bestDecode = std::min(bestDecode, decode);
    bestMove = std::min(bestMove, move);
    bestBare = std::min(bestBare, fetch + decode + move);
  }

  policy->ReleaseDecompressor();
  policy->Release();
  settings::OverrideForTest(nullptr);
  testsupport::RemoveTree(folder);
  if (!ok) return false;
  const double ratio = bestComponent / bestBare;
  std::printf("UpdateFromManifest, %d files  %7.3f s | bare parts %7.3f s (fetch %.3f, uncompress+write %.3f, "
              "MoveFileEx %.3f) | ratio %.2fx (needs <= 1.30x) %s\n",
              kFiles, bestComponent, bestBare, bestFetch, bestDecode, bestMove, ratio, ratio <= 1.3 ? "ok" : "TOO SLOW");
  sink.marks = bestMarks;
  std::printf("  (the run by stage: manifest %.3f s, library files %.3f s down and %.3f s in place, program files "
              "%.3f s down and %.3f s in place)\n",
              sink.Between(1, 0, 3, 10), sink.Between(3, 10, 4, 40), sink.Between(4, 40, 5, 49),
              sink.Between(3, 60, 4, 90), sink.Between(4, 90, 5, 99));
  std::printf("  (%lu bytes of files in %lu bytes of packs, best of %d runs)\n",
              static_cast<unsigned long>(kTotalBytes), static_cast<unsigned long>(packBytes), kRounds);
  return ratio <= 1.3;
}

}  // namespace bench
