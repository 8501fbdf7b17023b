#pragma once
// A minimal HTTP server for the benchmark: on its own thread it answers
// each connection with one 200 response, sent in large blocks, so that the
// client and not the server limits the speed. The body is the same for
// every request, or the one of the request's path (404 for another path).

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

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
  void Answer(SOCKET client);
  const std::string* BodyFor(const std::string& request) const;

  const std::string* body_ = nullptr;
  const std::map<std::string, std::string>* bodies_ = nullptr;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bench
