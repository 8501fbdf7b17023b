#include "transfer/proxy_settings.h"

#include <utility>

#include "foundation/path_string.h"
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
SRWLOCK g_hostProxyLock = SRWLOCK_INIT;

ProxySettings& HostProxyRecord() {
  static ProxySettings* const record = new ProxySettings;  // lives to process end
  return *record;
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

void LoadProxyFile(HttpRequestOptions* options) {
  LoadProxyFileFrom(path::Join(folders::ConfigFolder(), L"orbil_proxy.ini"), options);
}

void SetHostProxy(const ::ProxySettings* settings) {
  if (settings == nullptr) return;
  ProxySettings copy;  // built outside the lock: allocation may be slow
  copy.enabled = settings->enabled;
  copy.type = settings->type;
  copy.validate = settings->validate;
  copy.user = TextOrEmpty(settings->user);
  copy.password = TextOrEmpty(settings->password);
  copy.host = TextOrEmpty(settings->host);
  copy.port = TextOrEmpty(settings->port);
  ::AcquireSRWLockExclusive(&g_hostProxyLock);
  std::swap(HostProxyRecord(), copy);
  ::ReleaseSRWLockExclusive(&g_hostProxyLock);
}

ProxySettings HostProxy() {
  ::AcquireSRWLockShared(&g_hostProxyLock);
  ProxySettings copy;
  try {
    copy = HostProxyRecord();
  } catch (...) {
    ::ReleaseSRWLockShared(&g_hostProxyLock);
    throw;
  }
  ::ReleaseSRWLockShared(&g_hostProxyLock);
  return copy;
}

void ResetHostProxyForTest() {
  ::AcquireSRWLockExclusive(&g_hostProxyLock);
  HostProxyRecord() = ProxySettings{};
  ::ReleaseSRWLockExclusive(&g_hostProxyLock);
}

bool NamesProxy(const ProxySettings& proxy) {
  return proxy.enabled == 1 && !proxy.host.empty() && !proxy.port.empty();
}

ProxySettings EffectiveProxy(const ProxySettings& requested) {
  return NamesProxy(requested) ? requested : HostProxy();
}

}  // namespace transfer
