// Loading, using and unloading the DLL again and again, as a host that loads
// the component only while it updates: what the component keeps for the
// process (the HTTP stack's table, the host proxy, the decompressor binding
// and its lock, the C++ library's exception buffer) goes with each unload.

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/base/handles.h"
#include "orbilupd.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;

std::wstring DllPath() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\')) + L"\\orbilupd.dll";
}

long long PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
    return 0;
  }
  // The same commit charge on Windows; Wine fills only the older field.
  return static_cast<long long>(counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage);
}

// The bytes held in allocated blocks of every heap of the process: what is
// kept, without the pages that the heaps keep for reuse.
long long HeapBytesInUse() {
  HANDLE heaps[256];
  const DWORD count = ::GetProcessHeaps(256, heaps);
  long long total = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!::HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    ::HeapUnlock(heaps[i]);
  }
  return total;
}

struct Life {
  bool download;  // hand over the host proxy and download through it
  std::wstring proxyPort;
  std::wstring target;
};

// One life of the component: load, create both objects, evaluate a
// condition, optionally download through the host proxy, unload.
void Live(const Life& life) {
  handles::UniqueModule module(::LoadLibraryW(DllPath().c_str()));
  ASSERT_TRUE(module.valid());
  const auto create =
      reinterpret_cast<OrbilCreateObjectFn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "CreateObject")));
  ASSERT_NE(nullptr, create);

  void* object = nullptr;
  ASSERT_HR(S_OK, create(IID_IFreshet2, &object));
  auto* policy = static_cast<IFreshet2*>(object);
  if (life.download) {
    const ProxySettings proxy = {1, 0, 0, L"", L"", L"127.0.0.1", life.proxyPort.c_str()};
    policy->SetHostProxy(&proxy);
  }
  policy->Release();

  ASSERT_HR(S_OK, create(IID_IUpdUtility, &object));
  auto* utility = static_cast<IUpdUtility*>(object);
  EXPECT_EQ(1, utility->EvaluateCondition(L"1"));
  if (life.download) {
    EXPECT_HR(S_OK, utility->UtilityDownload(L"http://files.orbil.com/orbil/f.bin", life.target.c_str(), 0, nullptr,
                                             nullptr));
  }
  utility->Release();
}

struct Growth {
  long long privateBytes;
  long long heapBytes;
};

Growth Lives(const Life& life, int lives) {
  const long long heapBefore = HeapBytesInUse();
  const long long privateBefore = PrivateBytes();
  for (int i = 0; i < lives && !::testing::Test::HasFatalFailure(); ++i) Live(life);
  return Growth{PrivateBytes() - privateBefore, HeapBytesInUse() - heapBefore};
}

TEST(DllUnload, LivesThatDownloadKeepNothingOnceUnloaded) {
  HttpTestServer proxy;  // the built-in domains reach the test server only as a proxy
  proxy.EnableProxyMode();
  proxy.SetFallback(Response::Ok("downloaded"));
  proxy.KeepRequests(false);  // the server's own records would grow the process
  testsupport::TempFolder folder;
  const Life downloading{true, proxy.PortText(), folder.Child(L"f.bin")};
  const Life plain{false, L"", L""};
  ASSERT_NE(0, PrivateBytes());

  // The first lives load the system's libraries, which stay, and let the
  // heaps settle.
  Lives(downloading, 50);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ("downloaded", testsupport::ReadFileBytes(downloading.target));

  // The thread library linked into the DLL keeps under a kilobyte at every
  // load, whatever the component does (its locks and thread-local data):
  // lives that only create the objects and evaluate a condition measure
  // that. Lives that also hand over a proxy and download keep no more;
  // without the unload's frees they keep some 270 bytes more each, and
  // without the C++ library's exception buffer given back some 19 kilobytes
  // each, over 4 of them in private bytes.
  constexpr int kLives = 200;
  constexpr long long kPerLife = 2048;
  const Growth plainGrowth = Lives(plain, kLives);
  const Growth downloadingGrowth = Lives(downloading, kLives);
  EXPECT_LT(downloadingGrowth.heapBytes - plainGrowth.heapBytes, 8 * 1024)
      << kLives << " lives kept " << plainGrowth.heapBytes << " heap bytes without a download and "
      << downloadingGrowth.heapBytes << " with one";
  EXPECT_LT(downloadingGrowth.heapBytes, kLives * kPerLife) << kLives << " lives kept " << downloadingGrowth.heapBytes;
  // Private bytes grow by whole pages, and a download's passing allocations
  // spread the heaps around what the runtime keeps: the same bound per life.
  EXPECT_LT(downloadingGrowth.privateBytes, kLives * kPerLife)
      << kLives << " lives grew the private bytes by " << downloadingGrowth.privateBytes;
}

}  // namespace
