#pragma once
// The sessions and connections that the requests of one caller (an update
// run) share: one session and one connection handle per scheme, host, port
// and proxy, opened by the first request that needs them and kept until the
// set goes. Closing a session closes its connections, so a run that opened
// one per request would pay a TCP handshake (and over https a TLS one) for
// every file; over one connection handle the stack keeps the connection
// alive from one request to the next. Used from one thread at a time.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "transfer/http_adapter.h"
#include "transfer/http_backend.h"

namespace transfer {

// What a request is sent over: the scheme, the server, and the proxy text
// ("host:port", empty for none) the session was opened with.
struct ConnectionKey {
  bool secure = false;
  std::wstring host;
  WORD port = 0;
  std::wstring proxyText;

  bool operator==(const ConnectionKey& other) const {
    return secure == other.secure && port == other.port && host == other.host && proxyText == other.proxyText;
  }
};

class HttpConnections {
 public:
  HttpConnections() = default;
  ~HttpConnections() = default;
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  // The open connection for key on backend's stack, opened now (session
  // with userAgent, then the connection) when there is none. *reused tells
  // whether it served a request before. Null with *failure set when the
  // session or the connection cannot be opened.
  HttpStackAdapter* Open(const HttpBackend& backend, const ConnectionKey& key, const wchar_t* userAgent, bool* reused,
                         HRESULT* failure);

  // The request on key's connection has ended; closes its handle.
  void Served(const ConnectionKey& key);

  // Closes key's connection (its session stays): the next Open opens a
  // new one.
  void Drop(const ConnectionKey& key);

 private:
  struct Entry {
    ConnectionKey key;
    const void* stack = nullptr;  // the table it was opened with
    std::unique_ptr<HttpStackAdapter> http;  // its session open
    bool connected = false;
    bool served = false;  // the connection served a request
  };
  Entry* Find(const ConnectionKey& key);

  std::vector<Entry> open_;
};

}  // namespace transfer
