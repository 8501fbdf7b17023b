#include "transfer/proxy_settings.h"

#include <memory>
#include <utility>

#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace transfer {
namespace {

constexpr wchar_t kSection[] = L"proxy";
constexpr DWORD kTextCapacity = 259;  // 258 characters and the terminator

std::wstring ReadText(const wchar_t* key, const std::wstring& path) {
  wchar_t buffer[kTextCapacity] = {};
  const DWORD length = ::GetPrivateProfileStringW(kSection, key, L"", buffer, kTextCapacity, path.c_str());
  return std::wstring(buffer, length);
}

LONG ReadInteger(const wchar_t* key, const std::wstring& path) {
  return static_cast<LONG>(::GetPrivateProfileIntW(kSection, key, -1, path.c_str()));
}

// The host replaces its proxy on its own thread while a download may be
// copying it on the worker thread: a slim reader/writer lock (statically
// initialised, so nothing runs while the DLL loads) keeps each copy whole.
// The record exists once the host has handed one over; until then, and
// after a reset, the host proxy is the initial record. It is freed only
// when the DLL is unloaded by FreeLibrary (FreeHostProxy), never at process
// exit, where another thread may have died holding the lock.
SRWLOCK g_hostProxyLock = SRWLOCK_INIT;
ProxySettings* g_hostProxy = nullptr;

// Puts record (may be null) in place and gives back the one it replaced, so
// that nothing is allocated or freed under the lock.
std::unique_ptr<ProxySettings> ExchangeHostProxy(std::unique_ptr<ProxySettings> record) {
  ::AcquireSRWLockExclusive(&g_hostProxyLock);
  std::unique_ptr<ProxySettings> previous(g_hostProxy);
  g_hostProxy = record.release();
  ::ReleaseSRWLockExclusive(&g_hostProxyLock);
  return previous;
}

std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

void LoadProxyFileFrom(const std::wstring& path, HttpRequestOptions* options) {
  if (options == nullptr) return;
  // Without the file every key reads as missing and nothing applies; asking
  // first spares each download six failed reads of it.
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // A read-only or hidden file would still be read, but the product has
  // always cleared its attributes first; keep doing so.
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ProxySettings file;
  file.type = ReadInteger(L"type", path);
  file.host = ReadText(L"host", path);
  file.port = ReadText(L"port", path);
  file.validate = ReadInteger(L"validate", path);
  file.user = ReadText(L"user", path);
  file.password = ReadText(L"password", path);
  if (file.host.empty() || file.type != 1) return;
  file.enabled = 1;
  options->proxy = file;
}

std::wstring ProxyFilePath() { return path::Join(folders::ConfigFolder(), L"orbil_proxy.ini"); }

void LoadProxyFile(HttpRequestOptions* options) { LoadProxyFileFrom(ProxyFilePath(), options); }

void SetHostProxy(const ::ProxySettings* settings) {
  if (settings == nullptr) return;
  auto copy = std::make_unique<ProxySettings>();
  copy->enabled = settings->enabled;
  copy->type = settings->type;
  copy->validate = settings->validate;
  copy->user = TextOrEmpty(settings->user);
  copy->password = TextOrEmpty(settings->password);
  copy->host = TextOrEmpty(settings->host);
  copy->port = TextOrEmpty(settings->port);
  ExchangeHostProxy(std::move(copy));
}

ProxySettings HostProxy() {
  ProxySettings copy;
  ::AcquireSRWLockShared(&g_hostProxyLock);
  try {
    if (g_hostProxy != nullptr) copy = *g_hostProxy;
  } catch (...) {
    ::ReleaseSRWLockShared(&g_hostProxyLock);
    throw;
  }
  ::ReleaseSRWLockShared(&g_hostProxyLock);
  return copy;
}

void ResetHostProxyForTest() { ExchangeHostProxy(nullptr); }

void FreeHostProxy() { ExchangeHostProxy(nullptr); }

bool NamesProxy(const ProxySettings& proxy) {
  return proxy.enabled == 1 && !proxy.host.empty() && !proxy.port.empty();
}

ProxySettings EffectiveProxy(const ProxySettings& requested) {
  return NamesProxy(requested) ? requested : HostProxy();
}

}  // namespace transfer
