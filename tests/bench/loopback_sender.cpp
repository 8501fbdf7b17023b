#include "tests/bench/loopback_sender.h"

#include <ws2tcpip.h>

#include <cstdio>

namespace bench {

LoopbackSender::LoopbackSender(const std::string& body) : body_(&body) { Start(); }

LoopbackSender::LoopbackSender(const std::map<std::string, std::string>& bodies) : bodies_(&bodies) { Start(); }

void LoopbackSender::Start() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 4) != 0 ||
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
  if (thread_.joinable()) thread_.join();
  ::WSACleanup();
}

void LoopbackSender::Serve() {
  while (!stop_) {
    SOCKET client = ::accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    Answer(client);
    ::closesocket(client);
  }
}

const std::string* LoopbackSender::BodyFor(const std::string& request) const {
  if (body_ != nullptr) return body_;
  // "GET <target> HTTP/1.1": the path of an absolute target, as a proxy
  // gets it, is what follows the host.
  const std::size_t start = request.find(' ');
  const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
  if (end == std::string::npos) return nullptr;
  std::string target = request.substr(start + 1, end - start - 1);
  if (target.compare(0, 7, "http://") == 0) {
    const std::size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  const auto found = bodies_->find(target);
  return found == bodies_->end() ? nullptr : &found->second;
}

void LoopbackSender::Answer(SOCKET client) {
  // Reads the request up to its blank line; the benchmark's requests carry
  // no body.
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int read = ::recv(client, buffer, sizeof(buffer), 0);
    if (read <= 0) return;
    request.append(buffer, static_cast<size_t>(read));
  }
  const std::string* found = BodyFor(request);
  static const std::string kNone;
  const std::string& body = found != nullptr ? *found : kNone;
  char header[256];
  std::snprintf(header, sizeof(header), "HTTP/1.1 %s\r\nContent-Length: %lu\r\nConnection: close\r\n\r\n",
                found != nullptr ? "200 OK" : "404 Not Found", static_cast<unsigned long>(body.size()));
  ::send(client, header, static_cast<int>(std::char_traits<char>::length(header)), 0);
  const size_t kBlock = 1 << 20;
  for (size_t at = 0; at < body.size();) {
    const int n = static_cast<int>(body.size() - at < kBlock ? body.size() - at : kBlock);
    const int sent = ::send(client, body.data() + at, n, 0);
    if (sent <= 0) return;
    at += static_cast<size_t>(sent);
  }
  ::shutdown(client, SD_SEND);
  // Wait for the client to close, so the last bytes are not cut off.
  while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
  }
}

}  // namespace bench
