/*
 * Serves bodies held in memory over HTTP on the loopback address. Start binds a port that the
 * system picks and starts the accept thread; Serve gives each accepted socket a thread, where
 * ServeConnection cuts the incoming bytes into requests and Answer writes the reply. The threads
 * share the stop flag and, under its lock, the list of connection threads. The bodies are held by
 * pointer and read without a lock, so the caller must keep them alive and unchanged until the
 * destructor has joined the threads.
 */
#include "tests/bench/loopback_sender.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>

#include "tests/bench/link_server.h"

namespace bench {

LoopbackSender::LoopbackSender(const std::string& body) : body_(&body) { Start(); }

LoopbackSender::LoopbackSender(const std::map<std::string, std::string>& bodies) : bodies_(&bodies) { Start(); }

// A failed step returns with listener_ invalid, which is what ok() reports, and with no thread
// started.
void LoopbackSender::Start() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname then overwrites address with the one it
  // chose.
  address.sin_port = 0;
  int length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackSender::~LoopbackSender() {
  stop_ = true;
  if (listener_ != INVALID_SOCKET) {
    ::closesocket(listener_);  // ends the accept
    listener_ = INVALID_SOCKET;
  }
  // The acceptor is joined before the list is taken, so no connection thread can be added after
  // the swap.
  if (thread_.joinable()) thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> guard(connectionsLock_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  ::WSACleanup();
}

void LoopbackSender::Serve() {
  while (!stop_) {
    SOCKET client = ::accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    SendAtOnce(client);
    std::lock_guard<std::mutex> guard(connectionsLock_);
    connections_.emplace_back([this, client] { ServeConnection(client); });
  }
}

// One request after another, each read up to its blank line (the
// benchmark's requests carry no body), until the client closes or asks to.
// Waits are bounded, so that a client that keeps the connection never
// keeps the sender from going.
void LoopbackSender::ServeConnection(SOCKET client) {
  std::string pending;
  char buffer[4096];
  while (!stop_) {
    // Bytes past the blank line stay in pending, so a second request that came in the same read is
    // answered before the socket is read again.
    const std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::string request = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      if (!Answer(client, request)) break;
      continue;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(client, &set);
    // After 50 ms without data select returns 0, and the loop looks at stop_ again.
    timeval wait{0, 50 * 1000};
    if (::select(0, &set, nullptr, nullptr, &wait) != 1) continue;
    const int read = ::recv(client, buffer, sizeof(buffer), 0);
    if (read <= 0) break;
    pending.append(buffer, static_cast<size_t>(read));
  }
  ::shutdown(client, SD_SEND);
  ::closesocket(client);
}

const std::string* LoopbackSender::BodyFor(const std::string& request) const {
  if (body_ != nullptr) return body_;
  // "GET <target> HTTP/1.1": the path of an absolute target, as a proxy
  // gets it, is what follows the host.
  const std::size_t start = request.find(' ');
  // A missing first space passes on as npos, so the one test below covers both spaces.
  const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
  if (end == std::string::npos) return nullptr;
  std::string target = request.substr(start + 1, end - start - 1);
  // The search starts at 7, past the slashes of the scheme, and so finds the one that ends the
  // host; a target without it means the root.
  if (target.compare(0, 7, "http://") == 0) {
    const std::size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  const auto found = bodies_->find(target);
  return found == bodies_->end() ? nullptr : &found->second;
}

namespace {

// The value of a request header ("Range"), or empty.
std::string HeaderOf(const std::string& request, const std::string& name) {
  // The line break in front keeps "Range" from matching inside "If-Range". Case and the single
  // blank must match too.
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = request.find(key);
  if (at == std::string::npos) return std::string();
  const std::size_t start = at + key.size();
  return request.substr(start, request.find("\r\n", start) - start);
}

std::string TargetOf(const std::string& request) {
  const std::size_t start = request.find(' ');
  const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
  return end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
}

}  // namespace

bool LoopbackSender::Answer(SOCKET client, const std::string& request) {
  const std::string* found = BodyFor(request);
  // An empty body lets the 404 take the same path as the rest: length 0 and no pass of the send
  // loop.
  static const std::string kNone;
  const std::string& body = found != nullptr ? *found : kNone;
  const bool close = request.find("Connection: Close") != std::string::npos ||
                     request.find("Connection: close") != std::string::npos;
  std::string target = TargetOf(request);
  // A quote inside the target would end the quoted tag early.
  for (char& c : target) {
    if (c == '"') c = '_';
  }
  const std::string tag = "\"" + target + "-" + std::to_string(body.size()) + "\"";
  std::size_t from = 0;
  const std::string range = HeaderOf(request, "Range");
  const std::string ifRange = HeaderOf(request, "If-Range");
  // One open-ended range is honoured: "bytes=400-" is, "bytes=0-99" gets the whole body. The
  // prefix test comes first, so back() never sees an empty string.
  if (found != nullptr && range.compare(0, 6, "bytes=") == 0 && range.back() == '-' &&
      (ifRange.empty() || ifRange == tag)) {
    from = static_cast<std::size_t>(std::strtoull(range.c_str() + 6, nullptr, 10));
    // From here on 0 means the whole body with a 200, which "bytes=0-" gets as well.
    if (from >= body.size()) from = 0;
  }
  std::string header = found == nullptr ? "HTTP/1.1 404 Not Found\r\n"
                       : from != 0      ? "HTTP/1.1 206 Partial Content\r\n"
                                        : "HTTP/1.1 200 OK\r\n";
  // For 1000 bytes from 400 on: length 600, range 400-999/1000.
  header += "Content-Length: " + std::to_string(body.size() - from) + "\r\n";
  if (found != nullptr) header += "ETag: " + tag + "\r\n";
  if (from != 0) {
    header += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
              std::to_string(body.size()) + "\r\n";
  }
  if (close) header += "Connection: close\r\n";
  header += "\r\n";
  if (::send(client, header.data(), static_cast<int>(header.size()), 0) <= 0) return false;
  const size_t kBlock = 1 << 20;
  for (size_t at = from; at < body.size();) {
    // The cap keeps the length within an int; send may take less, so at moves on by what it
    // reports.
    const int n = static_cast<int>(body.size() - at < kBlock ? body.size() - at : kBlock);
    const int sent = ::send(client, body.data() + at, n, 0);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return !close;
}

}  // namespace bench
