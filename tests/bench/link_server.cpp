#include "tests/bench/link_server.h"

#include <ws2tcpip.h>

#include <algorithm>

#include "tests/bench/bench_support.h"

namespace bench {
namespace {

constexpr int kChunk = 16 * 1024;

// A sleep may last some milliseconds longer than asked: the last of a wait
// is spent yielding instead, so that the link keeps its times.
constexpr double kSleepSlack = 0.004;

// Waits until the given time (bench::Now seconds).
void WaitUntil(double at) {
  for (;;) {
    const double left = at - Now();
    if (left <= 0) return;
    if (left > kSleepSlack) {
      ::Sleep(static_cast<DWORD>((left - kSleepSlack) * 1000));
    } else {
      ::SwitchToThread();
    }
  }
}

bool SendAll(SOCKET s, const char* data, int size) {
  while (size > 0) {
    const int sent = ::send(s, data, size, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

}  // namespace

void SendAtOnce(SOCKET s) {
  const BOOL noDelay = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
}

// One client connection and its connection to the origin. The client's
// socket is closed by whoever cuts it or by the last of the relay's two
// directions, under the lock.
struct LinkServer::Connection {
  SOCKET client = INVALID_SOCKET;
  SOCKET origin = INVALID_SOCKET;
  std::mutex lock;
  // When the client last began to send after the origin had answered: the
  // answer to it is held until a round trip later.
  std::atomic<bool> asked{false};
  std::atomic<double> askedAt{0};

  void CloseAll() {
    std::lock_guard<std::mutex> guard(lock);
    if (client != INVALID_SOCKET) ::closesocket(client);
    if (origin != INVALID_SOCKET) ::closesocket(origin);
    client = origin = INVALID_SOCKET;
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    if (client != INVALID_SOCKET) {
      linger hard{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof(hard));
      ::closesocket(client);
      client = INVALID_SOCKET;
    }
    if (origin != INVALID_SOCKET) ::shutdown(origin, SD_BOTH);
  }
};

LinkServer::LinkServer(unsigned short originPort, LinkShape shape) : originPort_(originPort), shape_(shape) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Serve(); });
}

LinkServer::~LinkServer() {
  stop_ = true;
  if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
  ::WSACleanup();
}

void LinkServer::CutOnceAt(std::uint64_t bytes) { cutAt_ = static_cast<std::int64_t>(bytes); }

double LinkServer::SecondsFor(std::uint64_t bytes) const {
  return static_cast<double>(bytes) * 8.0 / (shape_.megabitsPerSecond * 1e6);
}

void LinkServer::Serve() {
  while (!stop_) {
    // Bounded waits, so that a client that keeps its connections alive
    // never keeps the link from going.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener_, &set);
    timeval wait{0, 50 * 1000};
    if (::select(0, &set, nullptr, nullptr, &wait) != 1) continue;
    const SOCKET client = ::accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    std::lock_guard<std::mutex> guard(threadsLock_);
    threads_.emplace_back([this, client] { Relay(client); });
  }
}

void LinkServer::Relay(SOCKET client) {
  Connection connection;
  connection.client = client;
  SendAtOnce(client);
  // The new connection's round trip.
  WaitUntil(Now() + shape_.roundTripMs / 1000.0);
  connection.origin = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in origin = {};
  origin.sin_family = AF_INET;
  origin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  origin.sin_port = htons(originPort_);
  if (connection.origin == INVALID_SOCKET ||
      ::connect(connection.origin, reinterpret_cast<sockaddr*>(&origin), sizeof(origin)) != 0) {
    connection.CloseAll();
    return;
  }
  SendAtOnce(connection.origin);
  std::thread up([&] { Up(connection); });
  Down(connection);
  up.join();
  connection.CloseAll();
}

// Client to origin, as it comes; the first bytes after an answer mark when
// the next answer may begin.
void LinkServer::Up(Connection& connection) {
  char buffer[kChunk];
  for (;;) {
    const int got = ::recv(connection.client, buffer, sizeof(buffer), 0);
    if (got <= 0 || stop_) break;
    if (!connection.asked.exchange(true)) connection.askedAt = Now();
    if (!SendAll(connection.origin, buffer, got)) break;
  }
  std::lock_guard<std::mutex> guard(connection.lock);
  if (connection.origin != INVALID_SOCKET) ::shutdown(connection.origin, SD_SEND);
}

// Origin to client: an answer a round trip after its request, at the rate.
void LinkServer::Down(Connection& connection) {
  char buffer[kChunk];
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(connection.origin, &set);
    timeval wait{0, 50 * 1000};
    const int ready = ::select(0, &set, nullptr, nullptr, &wait);
    if (stop_) break;
    if (ready == 0) continue;
    int got = ::recv(connection.origin, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    if (connection.asked.exchange(false)) WaitUntil(connection.askedAt + shape_.roundTripMs / 1000.0);
    bool cut = false;
    const std::int64_t at = cutAt_.load();
    const std::uint64_t before = sent_.load();
    if (at >= 0 && before + static_cast<std::uint64_t>(got) > static_cast<std::uint64_t>(at)) {
      got = static_cast<int>(static_cast<std::uint64_t>(at) - before);
      cut = true;
      cutAt_ = -1;
    }
    Pace(static_cast<std::size_t>(got));
    SOCKET client = INVALID_SOCKET;
    {
      std::lock_guard<std::mutex> guard(connection.lock);
      client = connection.client;
    }
    if (client == INVALID_SOCKET || !SendAll(client, buffer, got)) break;
    sent_ += static_cast<std::uint64_t>(got);
    if (cut) {
      connection.Reset();
      break;
    }
  }
  // The origin is done; a client that keeps its connection lets it go
  // once it has read what came. When the link goes, the client's side is
  // ended as well, so that nothing waits for it.
  std::lock_guard<std::mutex> guard(connection.lock);
  if (connection.client != INVALID_SOCKET) ::shutdown(connection.client, stop_ ? SD_BOTH : SD_SEND);
}

// The link carries one chunk after another at its rate, over all its
// connections: a chunk goes out once the link has sent it. A chunk that
// comes while the link is still busy, or only just done, follows the one
// before it at the rate, so that a wait that lasted longer than asked is
// made up for; one after a pause starts the link anew.
void LinkServer::Pace(std::size_t bytes) {
  double at = 0;
  {
    std::lock_guard<std::mutex> guard(paceLock_);
    const double now = Now();
    const double from = now - linkFreeAt_ > kSleepSlack ? now : linkFreeAt_;
    linkFreeAt_ = from + SecondsFor(bytes);
    at = linkFreeAt_;
  }
  WaitUntil(at);
}

}  // namespace bench
