#pragma once
// A link with a round trip and a rate over loopback: a relay between the
// component and an origin server on 127.0.0.1, shaped as a network between
// a client and an update server is. It holds each new connection for one
// round trip before anything passes, holds each answer (the first bytes
// back after the client has sent) for one round trip, and sends back no
// faster than its rate, over every connection together. Nothing is held
// back for acknowledgements (Nagle off on every socket), as a production
// server sends. It counts the bytes it sends back, and can cut, once, the
// connection that carries a given byte.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

struct LinkShape {
  double roundTripMs = 50;
  double megabitsPerSecond = 40;
};

class LinkServer {
 public:
  LinkServer(unsigned short originPort, LinkShape shape);
  ~LinkServer();
  LinkServer(const LinkServer&) = delete;
  LinkServer& operator=(const LinkServer&) = delete;

  bool ok() const { return listener_ != INVALID_SOCKET; }
  unsigned short port() const { return port_; }
  const LinkShape& shape() const { return shape_; }

  // Bytes sent back to clients since the last ResetCount.
  std::uint64_t BytesSent() const { return sent_.load(); }
  void ResetCount() { sent_ = 0; }
  // The connection that carries the byte sent back at offset bytes (counted
  // as BytesSent counts) is reset there, the bytes before it sent; once.
  void CutOnceAt(std::uint64_t bytes);

  // The seconds it takes the link to carry bytes back, at its rate.
  double SecondsFor(std::uint64_t bytes) const;

 private:
  struct Connection;
  void Serve();
  void Relay(SOCKET client);
  void Down(Connection& connection);
  void Up(Connection& connection);
  void Pace(std::size_t bytes);

  const unsigned short originPort_;
  const LinkShape shape_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<std::int64_t> cutAt_{-1};
  std::mutex paceLock_;
  double linkFreeAt_ = 0;  // when the link has sent what it was given
  std::thread acceptor_;
  std::mutex threadsLock_;
  std::vector<std::thread> threads_;
};

// Sets TCP_NODELAY: bytes go out as they are sent.
void SendAtOnce(SOCKET s);

}  // namespace bench
