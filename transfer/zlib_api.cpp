#include "transfer/zlib_api.h"

#include <atomic>

#include "foundation/base/result.h"
#include "foundation/base/win_module.h"

namespace zlib {
namespace {

class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION* section) : section_(section) { ::EnterCriticalSection(section_); }
  ~ScopedLock() { ::LeaveCriticalSection(section_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// Process-wide: the lock must outlive every caller, so the binding is kept
// to the end of the process, or until the DLL is unloaded by FreeLibrary
// (FreeBinding). Freed at process exit, it could go from under a thread that
// still decodes. The library goes only through Release: freeing it while the
// DLL unloads would call FreeLibrary inside the loader lock.
struct Binding {
  Binding() { ::InitializeCriticalSection(&lock); }
  ~Binding() {
    module.Detach();  // a library still bound stays loaded
    ::DeleteCriticalSection(&lock);
  }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  CRITICAL_SECTION lock;
  WinMod::CWinModule module;
  std::atomic<CompressFn> compress{nullptr};
  std::atomic<Compress2Fn> compress2{nullptr};
  std::atomic<UncompressFn> uncompress{nullptr};
  std::atomic<UncompressFn> testWrapper{nullptr};
  // Written under the lock while binding, read only after a successful Bind.
  DeflateFunctions deflate;

  void Clear() {
    deflate = DeflateFunctions();
    uncompress = nullptr;
    compress2 = nullptr;
    compress = nullptr;
    module.Free();
  }
};

// The binding that TheBinding made, for the unload to take back.
std::atomic<Binding*> g_binding{nullptr};

Binding& TheBinding() {
  static Binding* const binding = [] {
    auto* made = new Binding;
    g_binding.store(made);
    return made;
  }();
  return *binding;
}

}  // namespace

HRESULT Bind(const std::wstring& dllPath) {
  Binding& b = TheBinding();
  ScopedLock hold(&b.lock);
  if (b.module.IsLoaded()) return S_OK;

  HRESULT hr = b.module.Load(dllPath.c_str());
  if (FAILED(hr)) {
    b.Clear();
    return hr;
  }
  const auto compress = b.module.ProcAs<CompressFn>("compress");
  const auto compress2 = compress ? b.module.ProcAs<Compress2Fn>("compress2") : nullptr;
  const auto uncompress = compress2 ? b.module.ProcAs<UncompressFn>("uncompress") : nullptr;
  if (uncompress == nullptr) {
    // A library without all three is no decompressor: report the lookup's
    // error, and a failure even if the system gave none.
    hr = result::FailureFromLastError();
    b.Clear();
    return hr;
  }
  DeflateFunctions deflate;
  deflate.version = b.module.ProcAs<ZlibVersionFn>("zlibVersion");
  deflate.init2 = b.module.ProcAs<DeflateInit2Fn>("deflateInit2_");
  deflate.deflate = b.module.ProcAs<DeflateFn>("deflate");
  deflate.end = b.module.ProcAs<DeflateEndFn>("deflateEnd");
  if (deflate.version && deflate.init2 && deflate.deflate && deflate.end) b.deflate = deflate;
  b.compress = compress;
  b.compress2 = compress2;
  b.uncompress = uncompress;
  return S_OK;
}

void Release() {
  Binding& b = TheBinding();
  ScopedLock hold(&b.lock);
  b.Clear();
}

UncompressFn Uncompress() {
  Binding& b = TheBinding();
  const UncompressFn bound = b.uncompress;
  if (bound == nullptr) return nullptr;
  const UncompressFn wrapper = b.testWrapper;
  return wrapper ? wrapper : bound;
}

Compress2Fn Compress2() { return TheBinding().compress2; }

DeflateFunctions Deflate() {
  Binding& b = TheBinding();
  ScopedLock hold(&b.lock);
  return b.deflate;
}

UncompressFn BoundUncompress() { return TheBinding().uncompress; }

void SetUncompressWrapperForTest(UncompressFn wrapper) { TheBinding().testWrapper = wrapper; }

void FreeBinding() { delete g_binding.exchange(nullptr); }

}  // namespace zlib
