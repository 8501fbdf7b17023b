#pragma once
// A minimal HTTP server for the benchmark: it answers each request with one
// 200 response in large blocks, so that the client and not the server
// limits the speed, and keeps the connection for the next request, as a
// production server does (with Nagle off: a head and its body go out at
// once). Each connection is served on a thread of its own. The body is the
// same for every request, or the one of the request's path (404 for
// another path). Each body names a validator (an ETag of its path and
// size) and is given from a byte on as a 206 for "Range: bytes=N-" when
// the request's If-Range, if any, is that validator.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LoopbackSender {
 public:
  explicit LoopbackSender(const std::string& body);
  // Bodies by path ("/files/a.pack"); the map must outlive the sender.
  explicit LoopbackSender(const std::map<std::string, std::string>& bodies);
  ~LoopbackSender();
  LoopbackSender(const LoopbackSender&) = delete;
  LoopbackSender& operator=(const LoopbackSender&) = delete;

  bool ok() const { return listener_ != INVALID_SOCKET; }
  unsigned short port() const { return port_; }

 private:
  void Start();
  void Serve();
  void ServeConnection(SOCKET client);
  // False when the connection is to close.
  bool Answer(SOCKET client, const std::string& request);
  const std::string* BodyFor(const std::string& request) const;

  const std::string* body_ = nullptr;
  const std::map<std::string, std::string>* bodies_ = nullptr;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex connectionsLock_;
  std::vector<std::thread> connections_;
};

}  // namespace bench
