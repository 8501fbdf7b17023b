#pragma once
// A minimal HTTP server for the benchmark: on its own thread it answers
// every connection with one 200 response carrying the same body, sent in
// large blocks, so that the client and not the server limits the speed.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace bench {

class LoopbackSender {
 public:
  explicit LoopbackSender(const std::string& body);
  ~LoopbackSender();
  LoopbackSender(const LoopbackSender&) = delete;
  LoopbackSender& operator=(const LoopbackSender&) = delete;

  bool ok() const { return listener_ != INVALID_SOCKET; }
  unsigned short port() const { return port_; }

 private:
  void Serve();
  void Answer(SOCKET client);

  const std::string& body_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bench
