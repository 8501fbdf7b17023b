/*
 * Runs a small scripted HTTP server on a loopback port, with answers that can also stall, drip,
 * break off or stay silent. The constructor binds a port and starts one thread, which accepts a
 * connection, reads a request head, picks an answer from the script, the routes or the fallback,
 * and sends it. One connection is served at a time, so idle, stalled and dripping ones give way
 * when another arrives. Test threads and the server thread share the script, routes and records
 * under one mutex. Wrong requests are noted as problems and become test failures in the
 * destructor, after the thread has been joined.
 */
#include "tests/doubles/http_test_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace testhttp {
namespace {

// Every wait is bounded so that a client that misbehaves never keeps a test
// from ending.
constexpr int kPollMs = 20;
// Limits the wait for the head of a connection's first request. A kept connection that waits for
// its next request is not held to it.
constexpr auto kRequestLimit = std::chrono::seconds(5);
// How long a silent or stalled answer waits for the client to leave before the server closes the
// connection itself.
constexpr auto kStallLimit = std::chrono::seconds(10);
constexpr auto kDripLimit = std::chrono::seconds(60);
// Checked before each read, so a head can pass it by up to one read buffer. A head that reaches it
// without its closing blank line is dropped unanswered.
constexpr size_t kMaxRequestBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Changes ASCII letters only and ignores the locale, which is enough to compare header names.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Used when an answer brings no reason of its own. Unlisted codes get a neutral word, so the
// status line is never without a phrase.
const char* Phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 416: return "Range Not Satisfiable";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  // Empty input passes through to an empty result.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes become four 6-bit digits: "a:b" is 0x613A62, which splits into 24, 19, 41 and 34
    // and gives "YTpi". The casts keep bytes above 127 from being sign-extended into the others.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte is left: its 8 bits fill two digits, the second padded with zero bits, so "a" gives
  // "YQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes are left: their 16 bits need three digits, so "a:" gives "YTo=".
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Waits up to waitMs for s to become readable.
bool Readable(SOCKET s, int waitMs = kPollMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // select counts in microseconds, so 20 ms becomes 20000, and a wait of 0 returns at once. A
  // closed peer and a connection waiting on a listener count as readable too. Winsock ignores the
  // first argument.
  timeval wait{0, waitMs * 1000};
  return ::select(0, &set, nullptr, nullptr, &wait) == 1;
}

// Waits up to kPollMs for either socket: the first readable one, a before
// b, or INVALID_SOCKET.
SOCKET WhichReadable(SOCKET a, SOCKET b) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(a, &set);
  FD_SET(b, &set);
  timeval wait{0, kPollMs * 1000};
  // Covers the timeout and an error alike, so callers simply poll again.
  if (::select(0, &set, nullptr, nullptr, &wait) < 1) return INVALID_SOCKET;
  return FD_ISSET(a, &set) ? a : FD_ISSET(b, &set) ? b : INVALID_SOCKET;
}

// send may take only part of the data, so the loop goes on from where it stopped. Pieces are
// capped at 64 KB, which also keeps the size within int. Zero bytes count as success without a
// call.
bool SendAll(SOCKET s, const char* data, size_t size) {
  while (size > 0) {
    const int sent = ::send(s, data, static_cast<int>(std::min<size_t>(size, 64 * 1024)), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}
bool SendAll(SOCKET s, const std::string& text) { return SendAll(s, text.data(), text.size()); }

// Expects a head that holds at least one line end, which ReadHead ensures by returning true only
// after a blank line. The first and last spaces split the request line: "GET /a HTTP/1.1" gives
// "GET", "/a" and "HTTP/1.1".
bool ParseRequest(const std::string& head, Request* request) {
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t a = line.find(' ');
  const size_t b = line.rfind(' ');
  // Fewer than two spaces means that a part is missing.
  if (a == std::string::npos || b == a) return false;
  request->method = line.substr(0, a);
  request->target = line.substr(a + 1, b - a - 1);
  request->version = line.substr(b + 1);
  request->path = request->target;
  const size_t scheme = request->target.find("://");
  if (scheme != std::string::npos && request->target[0] != '/') {
    const size_t slash = request->target.find('/', scheme + 3);
    request->path = slash == std::string::npos ? "/" : request->target.substr(slash);
  }
  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    const size_t end = head.find("\r\n", pos);
    // The empty line ends the headers; anything received after it is ignored.
    if (end == std::string::npos || end == pos) break;
    const std::string header = head.substr(pos, end - pos);
    const size_t colon = header.find(':');
    if (colon != std::string::npos) {
      // Spaces before the value are skipped, those after it are kept. The name keeps the client's
      // case, as lookups fold it.
      size_t v = colon + 1;
      while (v < header.size() && header[v] == ' ') ++v;
      request->headers.emplace_back(header.substr(0, colon), header.substr(v));
    }
    pos = end + 2;
  }
  return true;
}

// An entry with an empty path takes whatever request comes. An optional entry may stay unserved
// without failing the test, but it still holds its place in the order.
struct ScriptEntry {
  std::string path;
  Response response;
  bool optional = false;
};

// Closes a socket with an RST instead of a graceful FIN.
void ResetSocket(SOCKET s) {
  // Linger switched on with a time of zero makes closesocket drop unsent data and abort the
  // connection.
  linger hard{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof(hard));
  ::closesocket(s);
}

}  // namespace

// The first header of that name wins, whatever its case. A missing header and an empty one both
// give an empty string; HasHeader tells them apart.
std::string Request::Header(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const auto& header : headers) {
    if (Lower(header.first) == wanted) return header.second;
  }
  return std::string();
}

bool Request::HasHeader(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const auto& header : headers) {
    if (Lower(header.first) == wanted) return true;
  }
  return false;
}

std::string BasicCredentials(const std::string& user, const std::string& password) {
  return "Basic " + Base64(user + ":" + password);
}

class HttpTestServer::Impl {
 public:
  // On a failure the constructor returns early with port 0 and no thread, a state the destructor
  // can handle.
  Impl() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!started_) {
      ADD_FAILURE() << "WSAStartup failed";
      return;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers in
    // parallel test runs do not collide.
    address.sin_port = 0;
    int size = sizeof(address);
    if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1: " << ::WSAGetLastError();
      return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the listener at once and port_ is read elsewhere without a
    // lock.
    thread_ = std::thread([this] { Serve(); });
  }

  ~Impl() {
    // The thread uses the listener in its polls, so it is stopped and joined before the sockets
    // are closed, and Winsock is shut down after them.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    if (refusing_ != INVALID_SOCKET) ::closesocket(refusing_);
    if (started_) ::WSACleanup();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& problem : problems_) ADD_FAILURE() << "HTTP test server: " << problem;
    // Whatever is still in the script was never asked for, which fails the test unless the entry
    // is optional.
    for (const ScriptEntry& entry : script_) {
      if (!entry.optional) ADD_FAILURE() << "HTTP test server: scripted request for \"" << entry.path << "\" never came";
    }
  }

  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  // Served from the front, so the script also checks the order of the requests.
  std::deque<ScriptEntry> script_;
  bool hasFallback_ = false;
  Response fallback_;
  // Each list is used up to its last response, which then stays.
  std::map<std::string, std::deque<Response>> routes_;
  // Atomic because the server thread adds to it while sending, outside the mutex. Dripped answers
  // are not counted.
  std::atomic<uint64_t> bodyBytes_{0};
  SOCKET refusing_ = INVALID_SOCKET;  // bound, never listening
  uint16_t refusingPort_ = 0;
  bool proxyMode_ = false;
  std::string expectedProxyAuthorization_;
  std::vector<Request> requests_;
  size_t requestCount_ = 0;
  bool keepRequests_ = true;
  bool keepConnections_ = false;
  int connections_ = 0;
  std::vector<std::string> problems_;

 private:
  void Serve() {
    while (!stop_) {
      // Waiting in short polls instead of blocking in accept lets the loop notice stop_.
      if (!Readable(listener_)) continue;
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      // A head and its body go out as they are sent, as production servers
      // send them: held back for the head's acknowledgement, the body of
      // every answer on a kept connection would wait for the client's
      // delayed ACK.
      const BOOL noDelay = TRUE;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
      int connection = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Connections are numbered from 1. Each request carries its number, so a test can see
        // whether two requests shared a connection.
        connection = ++connections_;
      }
      // One request after another on a kept connection, until it ends or
      // a new one comes.
      while (HandleConnection(client, connection)) {
      }
    }
  }

  bool KeepingConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keepConnections_;
  }

  // Reads one request head; false when the client sent none in time, or,
  // on a kept connection, when it closed it or a new connection came.
  bool ReadHead(SOCKET client, std::string* head, bool kept) {
    const auto deadline = Clock::now() + kRequestLimit;
    char buffer[4096];
    // Only a connection that has not been answered yet has the deadline. A kept one may stay idle
    // until it closes, the server stops or another connection comes.
    while (!stop_ && (kept || Clock::now() < deadline) && head->size() < kMaxRequestBytes) {
      // Nothing of the next request has arrived yet, so the listener is watched as well: a new
      // connection would otherwise wait behind an idle one.
      if (kept && head->empty()) {
        if (WhichReadable(client, listener_) != client) {
          // The result above was either a timeout or the listener. This immediate check tells them
          // apart and gives up the idle connection only for a waiting one.
          if (Readable(listener_, 0)) return false;
          continue;
        }
      } else if (!Readable(client)) {
        continue;
      }
      const int got = ::recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) return false;
      head->append(buffer, static_cast<size_t>(got));
      // The whole head is searched, not just the latest piece, because the blank line may be split
      // between two reads.
      if (head->find("\r\n\r\n") != std::string::npos) return true;
    }
    return false;
  }

  // Chooses the answer under the lock; the sending happens outside it.
  Response Decide(const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the proxy checks, so a request answered with a challenge counts as well.
    ++requestCount_;
    if (keepRequests_) requests_.push_back(request);
    if (proxyMode_) {
      // A client that talks to a proxy over plain HTTP sends the full URI in its request line. A
      // bare path means that it took the proxy for the origin server.
      if (request.target.compare(0, 7, "http://") != 0) {
        problems_.push_back("proxy request without an absolute URI: " + request.method + " " + request.target);
        return Response::Status(400);
      }
      if (!expectedProxyAuthorization_.empty()) {
        // The first request of a proxy login normally comes without credentials, so this is no
        // problem to report. The script is not touched, and the repeated request still finds its
        // entry.
        if (!request.HasHeader("Proxy-Authorization")) {
          Response challenge = Response::Status(407);
          challenge.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"test proxy\"");
          return challenge;
        }
        if (request.Header("Proxy-Authorization") != expectedProxyAuthorization_) {
          // Wrong credentials are noted as a problem and refused with 403, which carries no new
          // challenge.
          problems_.push_back("wrong Proxy-Authorization: " + request.Header("Proxy-Authorization"));
          return Response::Status(403);
        }
      }
    }
    if (!script_.empty()) {
      ScriptEntry& next = script_.front();
      // Only the front entry is compared. A request that does not match it can still be served by
      // a route, and the entry stays in place.
      if (next.path.empty() || next.path == request.path) {
        // Copied before pop_front, which destroys the entry that next refers to.
        Response response = next.response;
        script_.pop_front();
        return response;
      }
    }
    const auto route = routes_.find(request.path);
    if (route != routes_.end() && !route->second.empty()) {
      const Response response = route->second.front();
      // The last response is left in the list: with A and B the answers are A, B, B and so on.
      if (route->second.size() > 1) route->second.pop_front();
      return response;
    }
    if (!script_.empty()) {
      // A fallback makes unmatched requests acceptable. Without one they are noted, and the client
      // gets a 404.
      if (!hasFallback_) {
        problems_.push_back("request for \"" + request.path + "\" while \"" + script_.front().path +
                            "\" was expected");
      }
    } else if (!hasFallback_) {
      problems_.push_back("unexpected request: " + request.method + " " + request.target);
    }
    return hasFallback_ ? fallback_ : Response::Status(404);
  }

  // Answers one request; true when the connection is kept for the next.
  bool HandleConnection(SOCKET client, int connection) {
    // Read once per request, so a change made by the test applies from the next request on.
    const bool keep = KeepingConnections();
    std::string head;
    Request request;
    // The first request on a connection is read with the deadline, later ones as on a kept
    // connection. A head that cannot be parsed closes the connection without an answer.
    if (!ReadHead(client, &head, keep && requestsOnConnection_ > 0) || !ParseRequest(head, &request)) {
      ::closesocket(client);
      requestsOnConnection_ = 0;
      return false;
    }
    request.connection = connection;
    ++requestsOnConnection_;
    Response response = Decide(request);
    // Not a byte is sent: the client has to give up by itself, or the stall limit ends the wait.
    if (response.silent) {
      WaitForClientToLeave(client);
      ::closesocket(client);
      requestsOnConnection_ = 0;
      return false;
    }
    // Done before the headers are built, since it may change the status, the headers and the body
    // whose size is declared.
    if (response.ranges) AnswerRange(request, &response);
    if (response.resetBeforeHeaders) {
      ResetSocket(client);
      requestsOnConnection_ = 0;
      return false;
    }
    if (response.closeBeforeHeaders) {
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
      requestsOnConnection_ = 0;
      return false;
    }

    char line[128];
    std::snprintf(line, sizeof(line), "HTTP/1.1 %d %s\r\n", response.status,
                  response.reason.empty() ? Phrase(response.status) : response.reason.c_str());
    std::string headers = line;
    // Chunked coding takes precedence over the length setting. A declared length may differ from
    // the body's size, and kMissing sends no length header, so the body ends with the connection.
    if (response.chunked) {
      headers += "Transfer-Encoding: chunked\r\n";
    } else if (response.length == Response::Length::kExact) {
      headers += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    } else if (response.length == Response::Length::kDeclared) {
      headers += "Content-Length: " + std::to_string(response.declaredLength) + "\r\n";
    }
    for (const auto& header : response.headers) headers += header.first + ": " + header.second + "\r\n";
    // A body that ends with the connection cannot leave it open.
    const bool keepThis = keep && response.length != Response::Length::kMissing &&
                          response.stallAfter == SIZE_MAX && response.resetAfter == SIZE_MAX &&
                          response.closeAfter == SIZE_MAX && response.dripAfter == SIZE_MAX;
    headers += keepThis ? "\r\n" : "Connection: close\r\n\r\n";

    std::string body = response.body;
    if (response.chunked) {
      std::string chunked;
      // A chunk size of 0 is taken as 1, or the loop below would not advance. The body "hello" in
      // steps of 2 becomes chunks of 2, 2 and 1 bytes, followed by the closing chunk of size 0.
      const size_t step = response.chunkSize == 0 ? 1 : response.chunkSize;
      for (size_t at = 0; at < response.body.size(); at += step) {
        const std::string piece = response.body.substr(at, step);
        char size[24];
        std::snprintf(size, sizeof(size), "%lx\r\n", static_cast<unsigned long>(piece.size()));
        chunked += size + piece + "\r\n";
      }
      chunked += "0\r\n\r\n";
      // From here on the offsets for stalls, cuts and drips count the chunk framing too.
      body = chunked;
    }

    // Dripping goes before the other ways to break off. The first dripAfter bytes go out at once
    // and Drip sends the rest.
    if (response.dripAfter != SIZE_MAX) {
      if (SendAll(client, headers) && SendAll(client, body.data(), std::min(response.dripAfter, body.size()))) {
        Drip(client, body, response.dripAfter, std::chrono::milliseconds(response.dripIntervalMs),
             response.dripBytes == 0 ? 1 : response.dripBytes);
      }
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
      requestsOnConnection_ = 0;
      return false;
    }

    // SIZE_MAX stands for an offset that is not set, so the smallest one set decides. With a body
    // of 100, stallAfter 40 and closeAfter 60, 40 bytes go out and the stall follows. With none
    // set the whole body is sent.
    const size_t cut = std::min(std::min(response.stallAfter, response.resetAfter), response.closeAfter);
    const size_t sent = std::min(cut, body.size());
    const bool ok = SendAll(client, headers) && SendAll(client, body.data(), sent);
    if (ok) bodyBytes_ += sent;
    // requestsOnConnection_ stays above zero here, which is how the next call knows that the
    // connection was kept.
    if (ok && keepThis) return true;
    requestsOnConnection_ = 0;
    // When reset and stall share an offset the reset wins. When the stall comes first the
    // connection stalls and is then closed in an orderly way.
    if (ok && response.resetAfter != SIZE_MAX && response.resetAfter <= response.stallAfter) {
      ResetSocket(client);
      return false;
    }
    if (ok && response.stallAfter != SIZE_MAX) WaitForClientToLeave(client);
    ::shutdown(client, SD_SEND);
    ::closesocket(client);
    return false;
  }

  // A request for "bytes=N-" of a body that takes ranges: the rest of it as
  // a 206, when its If-Range (if any) names this version.
  static void AnswerRange(const Request& request, Response* response) {
    const std::string range = request.Header("Range");
    const std::string prefix = "bytes=";
    // Only the open form "bytes=N-" is served; "bytes=0-4" leaves the whole body as the answer. A
    // missing header fails the prefix test first, so back() is not called on an empty string.
    if (range.compare(0, prefix.size(), prefix) != 0 || range.back() != '-') return;
    const std::string digits = range.substr(prefix.size(), range.size() - prefix.size() - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return;
    const size_t start = static_cast<size_t>(std::stoull(digits));
    std::string etag;
    for (const auto& header : response->headers) {
      if (Lower(header.first) == "etag") etag = header.second;
    }
    // Another version's tag means that the client's partial copy is out of date, so it gets the
    // whole body.
    if (request.HasHeader("If-Range") && request.Header("If-Range") != etag) return;
    const size_t size = response->body.size();
    if (start >= size) return;
    response->status = 206;
    // Of a 10-byte body, "bytes=4-" gives "bytes 4-9/10" and the last 6 bytes. A misfitRange of 1
    // would announce 5-9 while the body still starts at 4, to show how a client handles a range it
    // did not ask for.
    response->headers.emplace_back("Content-Range", "bytes " + std::to_string(start + response->misfitRange) + "-" +
                                                        std::to_string(size - 1) + "/" + std::to_string(size));
    response->body = response->body.substr(start);
  }

  // dripBytes of body from at, every interval, until the body is sent, the
  // client has gone or opened another connection, the server stops or the
  // drip limit has passed.
  void Drip(SOCKET client, const std::string& body, size_t at, std::chrono::milliseconds interval,
            size_t dripBytes) {
    const auto deadline = Clock::now() + kDripLimit;
    auto next = Clock::now() + interval;
    char buffer[512];
    // An offset at or past the end of the body finishes at once.
    while (at < body.size() && !stop_ && Clock::now() < deadline) {
      // A client that gave the request up but not its connection lets it
      // go once it opens the next one.
      const SOCKET readable = WhichReadable(client, listener_);
      if (readable == listener_) return;
      // Anything the client still sends is read and thrown away; zero or an error means that it
      // has gone.
      if (readable == client && ::recv(client, buffer, sizeof(buffer), 0) <= 0) return;
      // The poll above paces this loop, so intervals shorter than kPollMs are stretched to about
      // its length while the client is quiet.
      if (Clock::now() < next) continue;
      const size_t piece = std::min(dripBytes, body.size() - at);
      if (!SendAll(client, body.data() + at, piece)) return;
      at += piece;
      next = Clock::now() + interval;
    }
  }

  // A client that gave the request up but not its connection (a request's
  // thread left blocked) lets it go once it opens the next one.
  void WaitForClientToLeave(SOCKET client) {
    const auto deadline = Clock::now() + kStallLimit;
    char buffer[512];
    while (!stop_ && Clock::now() < deadline) {
      const SOCKET readable = WhichReadable(client, listener_);
      // The new connection is not accepted here. It stays queued on the listener until Serve takes
      // it.
      if (readable == listener_) return;
      if (readable != client) continue;
      if (::recv(client, buffer, sizeof(buffer), 0) <= 0) return;
    }
  }

  bool started_ = false;
  int requestsOnConnection_ = 0;  // of the connection being served; the serving thread's own
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>()) {}
HttpTestServer::~HttpTestServer() = default;

uint16_t HttpTestServer::port() const { return impl_->port_; }

std::wstring HttpTestServer::PortText() const { return std::to_wstring(impl_->port_); }

std::wstring HttpTestServer::Url(const std::string& path) const {
  // Each byte of the path becomes one wide character, so the path has to be ASCII, with other
  // characters already escaped.
  return L"http://127.0.0.1:" + PortText() + std::wstring(path.begin(), path.end());
}

void HttpTestServer::Expect(const std::string& path, const Response& response, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  for (int i = 0; i < times; ++i) impl_->script_.push_back(ScriptEntry{path, response, false});
}

void HttpTestServer::Optional(const std::string& path, const Response& response, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  for (int i = 0; i < times; ++i) impl_->script_.push_back(ScriptEntry{path, response, true});
}

// Besides answering, a fallback stops unmatched requests from being noted as problems. Script
// entries that never came still fail the test.
void HttpTestServer::SetFallback(const Response& response) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->hasFallback_ = true;
  impl_->fallback_ = response;
}

void HttpTestServer::Route(const std::string& path, const Response& response) { RouteInTurn(path, {response}); }

// Replaces the path's former list, including what was left of it. An empty list counts as no
// route.
void HttpTestServer::RouteInTurn(const std::string& path, const std::vector<Response>& responses) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->routes_[path] = std::deque<Response>(responses.begin(), responses.end());
}

uint64_t HttpTestServer::BodyBytesSent() const { return impl_->bodyBytes_.load(); }

void HttpTestServer::ClearRoutes() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->routes_.clear();
}

std::wstring HttpTestServer::RefusedUrl(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  // The port is bound on first use and then held until the server is destroyed. Nobody listens on
  // it, so connections are refused, and no other program can be given it meanwhile. Later calls
  // return the same port.
  if (impl_->refusing_ == INVALID_SOCKET) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot bind a port on 127.0.0.1: " << ::WSAGetLastError();
      if (s != INVALID_SOCKET) ::closesocket(s);
      return std::wstring();
    }
    impl_->refusing_ = s;
    impl_->refusingPort_ = ntohs(address.sin_port);
  }
  return L"http://127.0.0.1:" + std::to_wstring(impl_->refusingPort_) + std::wstring(path.begin(), path.end());
}

void HttpTestServer::EnableProxyMode(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->proxyMode_ = true;
  // With both parts empty no credentials are asked for, and the proxy checks only the form of the
  // request line.
  impl_->expectedProxyAuthorization_ = user.empty() && password.empty() ? std::string() : BasicCredentials(user, password);
}

std::vector<Request> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->requests_;
}

size_t HttpTestServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->requestCount_;
}

void HttpTestServer::KeepConnectionsOpen(bool keep) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->keepConnections_ = keep;
}

int HttpTestServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->connections_;
}

// Switching this off stops the stored list from growing in tests with many requests; RequestCount
// goes on counting.
void HttpTestServer::KeepRequests(bool keep) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->keepRequests_ = keep;
}

}  // namespace testhttp
