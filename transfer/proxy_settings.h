#pragma once
// Proxy settings of a request: the proxy settings file read by every
// download operation, and the host proxy that the host hands to the policy
// object. The file's proxy, when complete, wins over the host's.

#include <windows.h>

#include <string>

#include "orbilupd.h"

namespace transfer {

// The component's own copy of a proxy record; the host's C layout is
// ::ProxySettings in orbilupd.h.
struct ProxySettings {
  LONG enabled = 0;    // 1 = this proxy is to be used
  LONG type = -1;      // from the settings file; -1 when missing
  LONG validate = -1;  // non-zero = send user and password; -1 when missing
  std::wstring user;
  std::wstring password;  // never logged or shown
  std::wstring host;
  std::wstring port;  // kept as text
};

struct HttpRequestOptions {
  LONG keepAlive = 0;  // non-zero = ask for a kept-alive connection
  ProxySettings proxy;
};

// "orbil_proxy.ini" in the Config folder.
std::wstring ProxyFilePath();
// Fills options.proxy from the file at ProxyFilePath(): only a "type" of 1
// with a non-empty "host" enables the file's proxy; otherwise options.proxy
// is left as it was.
void LoadProxyFile(HttpRequestOptions* options);
// The same, from a file named by the caller.
void LoadProxyFileFrom(const std::wstring& path, HttpRequestOptions* options);

// Replaces the host proxy with a copy of *settings (texts copied; null
// texts become empty). A null pointer is ignored. Safe against downloads
// that read the host proxy at the same time.
void SetHostProxy(const ::ProxySettings* settings);
// A copy of the host proxy as it is now.
ProxySettings HostProxy();
// Back to the initial state (enabled 0, type -1, validate -1, empty texts).
void ResetHostProxyForTest();
// Only while the DLL is unloaded by FreeLibrary: frees the host proxy's
// record.
void FreeHostProxy();

// A record names a proxy when it is enabled and has a host and a port.
bool NamesProxy(const ProxySettings& proxy);

// The proxy a request uses: the options' own when it names one, else the
// host proxy. The answer's NamesProxy() tells whether a proxy is in use.
ProxySettings EffectiveProxy(const ProxySettings& requested);

}  // namespace transfer
