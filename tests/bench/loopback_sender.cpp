#include "tests/bench/loopback_sender.h"

#include <ws2tcpip.h>

#include <cstdio>

namespace bench {

LoopbackSender::LoopbackSender(const std::string& body) : body_(body) {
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
  char header[256];
  std::snprintf(header, sizeof(header), "HTTP/1.1 200 OK\r\nContent-Length: %lu\r\nConnection: close\r\n\r\n",
                static_cast<unsigned long>(body_.size()));
  ::send(client, header, static_cast<int>(std::char_traits<char>::length(header)), 0);
  const size_t kBlock = 1 << 20;
  for (size_t at = 0; at < body_.size();) {
    const int n = static_cast<int>(body_.size() - at < kBlock ? body_.size() - at : kBlock);
    const int sent = ::send(client, body_.data() + at, n, 0);
    if (sent <= 0) return;
    at += static_cast<size_t>(sent);
  }
  ::shutdown(client, SD_SEND);
  // Wait for the client to close, so the last bytes are not cut off.
  while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
  }
}

}  // namespace bench
