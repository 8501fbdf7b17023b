// Throughput of the component's transfer paths beside their bare
// counterparts, measured in one run and printed as ratios:
//   HttpGet into a web file    vs a bare WinHTTP loop, same 1,024-byte reads, into a plain file
//   DecodeFile                 vs one bare uncompress call and one write
//   the web file's MD5         vs the system's MD5 (BCrypt), same 1,024-byte updates
// Each side runs several times, alternating; the best run of each counts.
// Then the cost of a started policy object with nothing due (CPU per hour,
// measured over a minute) and the time from Stop until Wait returns.
//   orbil_bench.exe [transfer | schedule]   one half only; both by default

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/md5.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/loopback_sender.h"
#include "tests/bench/schedule_bench.h"
#include "transfer/http_request.h"
#include "transfer/pack_decoder.h"
#include "transfer/web_file.h"
#include "transfer/zlib_api.h"

namespace {

using bench::Compare;
using bench::Comparison;
using bench::FileSize;
using bench::Filler;
using bench::PackableContent;
using bench::Report;
using bench::WinHttpHandle;

// Must stay a multiple of kReadSize: the MD5 loops hash whole chunks only. 200 MB is 209,715,200
// bytes, exactly 204,800 chunks of 1,024.
constexpr size_t kBodySize = 200u * 1024 * 1024;
constexpr size_t kPackContentSize = 100u * 1024 * 1024;
constexpr DWORD kReadSize = 1024;  // what the request reads per call
// Other work on the machine slows single runs by bursts; more runs of the
// short operations make it likely that each side gets a quiet one.
constexpr int kHttpRounds = 5;
constexpr int kDecodeRounds = 15;
constexpr int kMd5Rounds = 9;

// --- HTTP ---------------------------------------------------------------------

bool ComponentHttpGet(const std::wstring& url, const std::wstring& path) {
  CZrUpdWebFile file(path);
  file.Reset(FALSE);
  transfer::HttpRequestOptions options;
  options.keepAlive = 1;
  const HRESULT hr = transfer::HttpGet(nullptr, options, url.c_str(), &file);
  // A success code alone is not enough: a body cut short would make a run look fast, so the size
  // on disk must match too. The content itself is not compared.
  return SUCCEEDED(hr) && FileSize(path) == kBodySize;
}

// Opens session, connection and request anew on each call, so the timed run includes connecting,
// not just the transfer. Any failing step answers false.
bool BareWinHttp(unsigned short port, const std::wstring& path) {
  const handles::UniqueInternet session = WinHttpHandle(::WinHttpOpen(
      transfer::kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.get()) return false;
  const handles::UniqueInternet connection = WinHttpHandle(::WinHttpConnect(session.get(), L"127.0.0.1", port, 0));
  if (!connection.get()) return false;
  const handles::UniqueInternet request = WinHttpHandle(::WinHttpOpenRequest(
      connection.get(), nullptr, L"/bench.bin", L"HTTP/1.1", WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request.get()) return false;
  if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return false;
  if (!::WinHttpReceiveResponse(request.get(), nullptr)) return false;
  // CREATE_ALWAYS empties a file left by an earlier run, so the size check at the end counts this
  // run's bytes only.
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  BYTE buffer[kReadSize];
  // The session was opened without the async flag, so each read blocks until it has data. A
  // successful read of 0 bytes marks the end of the body.
  for (;;) {
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), buffer, kReadSize, &read)) return false;
    if (read == 0) break;
    DWORD written = 0;
    // One write per read, with no gathering of chunks. The written count is not looked at here; a
    // short write shows up in the final size check.
    if (!::WriteFile(file.get(), buffer, read, &written, nullptr)) return false;
  }
  // Closed before the size is taken: the handle was opened with share mode 0, which refuses any
  // other open while it lives.
  file.reset();
  return FileSize(path) == kBodySize;
}

bool BenchHttp(const std::wstring& folder) {
  const std::string body = Filler(kBodySize);
  bench::LoopbackSender sender(body);
  if (!sender.ok()) {
    std::printf("loopback sender failed\n");
    return false;
  }
  settings::Values values;
  // Both the base URL and the accepted domains have to fit the loopback address the sender serves
  // from; \".0.0.1\" is the tail of 127.0.0.1.
  values.updateBaseUrl = L"http://127.0.0.1";
  values.acceptedDomains = {L".0.0.1", L".0.0.1", L".0.0.1", L".0.0.1"};
  settings::OverrideForTest(&values);
  // The port is known only once the sender runs, so the URL is put together here.
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(sender.port()) + L"/bench.bin";
  const std::wstring webPath = path::Join(folder, L"web_file.bin");
  const std::wstring barePath = path::Join(folder, L"bare_loop.bin");
  // Deleting a file that does not exist merely fails, and the result is ignored, so this may run
  // before either side has written anything.
  const auto removeOutputs = [&] {
    ::DeleteFileW(webPath.c_str());
    ::DeleteFileW(barePath.c_str());
  };
  const Comparison c = Compare(
      kBodySize, kHttpRounds, removeOutputs, [&] { return ComponentHttpGet(url, webPath); }, [&] { return BareWinHttp(sender.port(), barePath); });
  // Lifted right after the comparison, with no return in between, so that later measurements do
  // not run under these settings.
  settings::OverrideForTest(nullptr);
  ::DeleteFileW(webPath.c_str());
  ::DeleteFileW(barePath.c_str());
  return Report("HttpGet into a web file", "bare WinHTTP loop into a file", c, 0.9);
}

// --- Pack decoding --------------------------------------------------------------

bool BenchDecode(const std::wstring& folder) {
  // Binding comes before zlib::Uncompress() is asked for its function below, and before the first
  // DecodeFile.
  if (FAILED(BindDecompressor())) {
    std::printf("zlib1.dll not bound\n");
    return false;
  }
  // The component only decodes, so compress2, needed to make the pack, is looked up here in the
  // zlib1.dll of the host folder.
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto compress2 = zlib1.ProcAs<zlib::Compress2Fn>("compress2");
  const zlib::UncompressFn uncompress = zlib::Uncompress();
  if (compress2 == nullptr || uncompress == nullptr) return false;

  std::string pack;
  {
    // The inner block frees these 100 MB as soon as the pack is made, before the timed runs
    // allocate their own output.
    const std::string content = PackableContent(kPackContentSize);
    // Room for content that does not shrink at all: 104,857,600 + 104,857 + 64 = 104,962,521
    // bytes, more than zlib's worst case. compress2 takes this as the capacity and puts the real
    // length in its place.
    unsigned long packSize = static_cast<unsigned long>(content.size() + content.size() / 1000 + 64);
    pack.resize(packSize);
    if (compress2(reinterpret_cast<unsigned char*>(&pack[0]), &packSize,
                  reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()),
                  6) != zlib::kOk)
      return false;
    // Cuts the buffer to the length compress2 reported; the unused tail must not reach the pack
    // file or the bare side.
    pack.resize(packSize);
  }
  const std::wstring packPath = path::Join(folder, L"bench.bin.pack");
  {
    // The block closes this unshared handle at its end; DecodeFile could not open the pack while
    // it was held.
    handles::UniqueFile file(
        ::CreateFileW(packPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), pack.data(), static_cast<DWORD>(pack.size()), &written, nullptr))
      return false;
  }
  const std::wstring decodedPath = path::Join(folder, L"bench.bin");
  const std::wstring barePath = path::Join(folder, L"bench_bare.bin");

  const auto removeOutputs = [&] {
    ::DeleteFileW(decodedPath.c_str());
    ::DeleteFileW(barePath.c_str());
  };
  // Both sides are rated by the decoded size, not the pack's. DecodeFile is given the pack as a
  // file, while the bare side has it in memory already, so the bare side is spared that read.
  const Comparison c = Compare(
      kPackContentSize, kDecodeRounds, removeOutputs,
      [&] {
        return SUCCEEDED(DecodeFile(packPath, decodedPath, static_cast<DWORD>(kPackContentSize))) &&
               FileSize(decodedPath) == kPackContentSize;
      },
      [&] {
        // A decode of its own needs its own output memory, as DecodeFile does.
        std::unique_ptr<unsigned char[]> output(new unsigned char[kPackContentSize]);
        // In and out, as with compress2: the capacity going in, the decoded length coming back,
        // which is then what gets written.
        unsigned long length = static_cast<unsigned long>(kPackContentSize);
        if (uncompress(output.get(), &length, reinterpret_cast<const unsigned char*>(pack.data()),
                       static_cast<unsigned long>(pack.size())) != zlib::kOk)
          return false;
        handles::UniqueFile file(::CreateFileW(barePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        // The whole output goes out in one write, and a short one fails the run. The handle closes
        // as the lambda returns, so closing is timed as well.
        return file && ::WriteFile(file.get(), output.get(), length, &written, nullptr) && written == length;
      });
  std::printf("  (pack of %lu bytes decoding to %lu bytes)\n", static_cast<unsigned long>(pack.size()),
              static_cast<unsigned long>(kPackContentSize));
  ::DeleteFileW(packPath.c_str());
  ::DeleteFileW(decodedPath.c_str());
  ::DeleteFileW(barePath.c_str());
  return Report("DecodeFile", "bare uncompress and one write", c, 0.85);
}

// --- MD5 ------------------------------------------------------------------------

bool BenchMd5() {
  const std::string data = Filler(kBodySize);
  // Each run overwrites its side's digest, so the check after the comparison sees the last run of
  // each.
  unsigned char ours[16] = {};
  unsigned char system[16] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Opened once, outside the timing; the hash object, which can be used for one digest only, is
  // made anew in every run.
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
    std::printf("BCrypt MD5 not available\n");
    return false;
  }
  const Comparison c = Compare(
      kBodySize, kMd5Rounds, [] {},
      [&] {
        checksum::Md5 md5;
        // Passes a full kReadSize each time without trimming the last chunk, which holds only
        // while kBodySize divides evenly by it.
        for (size_t at = 0; at < data.size(); at += kReadSize) md5.Update(data.data() + at, kReadSize);
        md5.Finish(ours);
        return true;
      },
      [&] {
        BCRYPT_HASH_HANDLE hash = nullptr;
        // With no buffer given, BCrypt allocates the hash object's memory itself;
        // BCryptDestroyHash frees it.
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) return false;
        bool ok = true;
        for (size_t at = 0; ok && at < data.size(); at += kReadSize) {
          // BCryptHashData takes a non-const pointer but only reads the input, hence the
          // const_cast.
          ok = BCRYPT_SUCCESS(::BCryptHashData(
              hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), kReadSize, 0));
        }
        // Finishing is skipped after a failed update, but the hash is destroyed either way.
        ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, system, sizeof(system), 0));
        ::BCryptDestroyHash(hash);
        return ok;
      });
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  // Speeds mean nothing if the two sides computed different things, so a mismatch fails the
  // measurement before any ratio is reported.
  if (std::memcmp(ours, system, sizeof(ours)) != 0) {
    std::printf("MD5 digests differ\n");
    return false;
  }
  return Report("web file MD5", "system MD5 (BCrypt)", c, 0.8);
}

}  // namespace

// Without names every measurement runs; with names (decode, md5, sha256,
// crc, walk, http, run, link, https, schedule) only those. --rtt-ms N and
// --mbit N shape the link of link and https (50 ms and 40 Mbit/s unless
// given).
int wmain(int argc, wchar_t** argv) {
  bench::LinkShape shape;
  std::vector<std::wstring> names;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if ((argument == L"--rtt-ms" || argument == L"--mbit") && i + 1 < argc) {
      // Advancing i here consumes the value, so the loop does not take it for a measurement's
      // name. Text that is no number converts to 0 and is refused below along with negatives.
      const double value = std::wcstod(argv[++i], nullptr);
      if (value <= 0) {
        std::fprintf(stderr, "orbil_bench: %ls needs a positive number\n", argument.c_str());
        // 2 tells a bad command line apart from 1, a measurement that failed or missed its goal.
        return 2;
      }
      (argument == L"--rtt-ms" ? shape.roundTripMs : shape.megabitsPerSecond) = value;
      continue;
    }
    names.push_back(argument);
  }
  const auto wanted = [&](const wchar_t* name) {
    // An empty list selects everything: no names runs all ten, \"md5 crc\" only those two.
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
  };
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = path::Join(temp, L"orbil_bench");
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::printf("orbil benchmark: 200 MB body over loopback (best of %d runs), 100 MB pack (best of %d), 200 MB MD5 "
              "(best of %d), 200 MB SHA-256, 64 MB file CRC, manifest walks, a whole update run (median of 5), "
              "update runs over a link\n",
              kHttpRounds, kDecodeRounds, kMd5Rounds);
  // The memory-bound measurements first, before 200 MB bodies have churned
  // through the process's address space and the system's page cache.
  bool ok = true;
  // The call stands left of && ok on purpose: the other way round, one missed goal would
  // short-circuit and skip every later measurement.
  if (wanted(L"run")) ok = bench::BenchUpdateRun(path::Join(folder, L"run")) && ok;
  if (wanted(L"decode")) ok = BenchDecode(folder) && ok;
  if (wanted(L"md5")) ok = BenchMd5() && ok;
  if (wanted(L"sha256")) ok = bench::BenchSha256() && ok;
  if (wanted(L"crc")) ok = bench::BenchFileCrc(folder) && ok;
  if (wanted(L"walk")) ok = bench::BenchManifestWalk(folder) && ok;
  if (wanted(L"http")) ok = BenchHttp(folder) && ok;
  if (wanted(L"link")) ok = bench::BenchLink(folder, shape, false) && ok;
  // The same function as for link, with the same shape; the last argument alone picks https.
  if (wanted(L"https")) ok = bench::BenchLink(folder, shape, true) && ok;
  ::RemoveDirectoryW(folder.c_str());
  // Comes after the scratch folder is removed, as the idle measurement is given no folder. It
  // takes at least a minute, so naming other measurements is the way to a quick run.
  if (wanted(L"schedule")) {
    std::printf("orbil benchmark: started policy object idle for 60 s, then Stop to Wait\n");
    ok = bench::BenchIdlePolicy(60) && ok;
  }
  return ok ? 0 : 1;
}
