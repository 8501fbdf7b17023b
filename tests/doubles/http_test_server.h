#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests: it listens on an
// ephemeral port, answers on its own thread from a script the test sets up,
// and records every request it saw.
//
//   testhttp::HttpTestServer server;
//   server.Expect("/orbil/quick.pack", testhttp::Response::Ok("body"));
//   ... download server.Url("/orbil/quick.pack") ...
//
// Script: responses are queued in order; each request takes the next one.
// A request whose path differs from the queued entry's path, or one that
// arrives after the queue is empty, is "unexpected": it is answered 404 (or
// with the fallback response, when one is set) and fails the test when the
// server goes away. Entries that were never used fail the test as well,
// unless they were added with Optional(). Each connection carries one
// request and is closed after the answer ("Connection: close"), unless
// KeepConnectionsOpen(true): then answers say nothing of the connection and
// the server reads the next request on it, as a server that keeps
// connections alive does (a new connection takes the place of an idle one).
//
// Routes: Route(path, response) answers every request for path that the
// script does not take, as often as it comes, and is never unexpected: a
// fault that lasts through a client's tries, or a healthy server whose
// client may skip files it already has.
//
// Every wait of the server is bounded, so it always stops; the destructor
// stops the thread and joins it.
//
// URLs: tests either let "127.0.0.1" pass the host check (settings seam with
// an accepted suffix such as ".0.0.1") and use Url(), or send an accepted
// host through the server as a proxy: EnableProxyMode(), then request
// "http://files.orbil.com/x" with proxy host "127.0.0.1" and port PortText().

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testhttp {

struct Response {
  int status = 200;
  std::string reason;  // empty: a standard phrase for the status
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, sent as given
  std::string body;

  enum class Length {
    kExact,     // Content-Length is the body's size
    kMissing,   // no Content-Length; the body ends when the connection closes
    kDeclared,  // Content-Length is declaredLength, whatever the body's size
  };
  Length length = Length::kExact;
  uint64_t declaredLength = 0;

  bool chunked = false;  // "Transfer-Encoding: chunked", no Content-Length, body in chunks of chunkSize
  size_t chunkSize = 7;

  // After the headers and the first stallAfter body bytes, send nothing more
  // and wait until the client closes the connection or opens another one
  // (bounded by the server's stall limit), then close. SIZE_MAX: no stall.
  size_t stallAfter = SIZE_MAX;

  // Reset the connection (RST) after resetAfter body bytes, the headers sent
  // first; resetBeforeHeaders resets as soon as the request is read.
  bool resetBeforeHeaders = false;
  size_t resetAfter = SIZE_MAX;

  // Close the connection in good order after closeAfter body bytes, the
  // Content-Length the whole body's: a transfer that breaks off with every
  // byte sent still reaching the client. SIZE_MAX: no such close.
  size_t closeAfter = SIZE_MAX;

  // Close the connection in good order as soon as the request is read,
  // without answering.
  bool closeBeforeHeaders = false;

  // After the headers and the first dripAfter body bytes, send the rest one
  // byte at a time, dripIntervalMs apart, while the client stays (bounded by
  // the server's drip limit); a slow server that never quite stops. SIZE_MAX:
  // no drip. A dripping answer holds the server: later requests wait, until
  // the client opens a new connection (which ends the drip).
  size_t dripAfter = SIZE_MAX;
  int dripIntervalMs = 19000;
  size_t dripBytes = 1;  // sent at each interval

  // Read the request, then send nothing at all until the client leaves or
  // opens another connection (bounded by the stall limit): a server that
  // accepted the connection and never answers.
  bool silent = false;

  // Honour "Range: bytes=N-" as a server that takes ranges does: when the
  // request's If-Range is absent or equals this answer's ETag header and N
  // lies within the body, the answer is a 206 with the rest of the body and
  // "Content-Range: bytes N-(size-1)/size", else the whole body. Cuts
  // (stallAfter, resetAfter, closeAfter, dripAfter) count the bytes of
  // that answer.
  // misfitRange adds to the start the Content-Range gives: a 206 that does
  // not fit what was asked.
  bool ranges = false;
  size_t misfitRange = 0;

  static Response Ok(std::string body) {
    Response r;
    r.body = std::move(body);
    return r;
  }
  static Response Status(int status, std::string body = std::string()) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static Response ShortBody(std::string body, uint64_t declared) {  // declared > body size
    Response r;
    r.body = std::move(body);
    r.length = Length::kDeclared;
    r.declaredLength = declared;
    return r;
  }
  static Response LongBody(std::string body, uint64_t declared) {  // declared < body size
    return ShortBody(std::move(body), declared);
  }
  static Response NoLength(std::string body) {
    Response r;
    r.body = std::move(body);
    r.length = Length::kMissing;
    return r;
  }
  static Response Chunked(std::string body) {
    Response r;
    r.body = std::move(body);
    r.chunked = true;
    return r;
  }
  static Response Reset() {
    Response r;
    r.resetBeforeHeaders = true;
    return r;
  }
  static Response CloseWithoutAnswer() {
    Response r;
    r.closeBeforeHeaders = true;
    return r;
  }
  static Response ResetAfter(std::string body, size_t bytes) {
    Response r;
    r.body = std::move(body);
    r.resetAfter = bytes;
    return r;
  }
  static Response CloseAfter(std::string body, size_t bytes) {
    Response r;
    r.body = std::move(body);
    r.closeAfter = bytes;
    return r;
  }
  static Response StallAfter(std::string body, size_t bytes) {
    Response r;
    r.body = std::move(body);
    r.stallAfter = bytes;
    return r;
  }
  static Response Silent() {
    Response r;
    r.silent = true;
    return r;
  }
  // A body that a validator names and that a request may take a range of.
  Response& WithRanges(const std::string& etag) {
    headers.emplace_back("ETag", etag);
    ranges = true;
    return *this;
  }
  static Response Drip(std::string body, size_t after, int intervalMs) {
    Response r;
    r.body = std::move(body);
    r.dripAfter = after;
    r.dripIntervalMs = intervalMs;
    return r;
  }
};

// One request as the server read it.
struct Request {
  std::string method;
  std::string target;   // as on the request line: "/x?y" or, to a proxy, "http://host/x?y"
  std::string path;     // target without scheme and host (a proxy request's path part)
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  int connection = 0;   // which connection it came on: 1 for the first the server took

  // Value of the first header of that name (case-insensitive); empty if none.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class HttpTestServer {
 public:
  HttpTestServer();   // binds 127.0.0.1:0 and starts serving; a failure fails the test
  ~HttpTestServer();  // stops, joins, and reports unexpected or unused script entries
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const;
  std::wstring PortText() const;                  // L"49152"
  std::wstring Url(const std::string& path) const;  // L"http://127.0.0.1:49152" + path

  // Queues response for the next request, which must ask for path (the path
  // part of the target, query included); an empty path matches any request.
  void Expect(const std::string& path, const Response& response, int times = 1);
  // Like Expect, but not using the entry is no failure (a client that gives
  // up early, for example).
  void Optional(const std::string& path, const Response& response, int times = 1);
  // Answer for requests beyond the script; with it they are not unexpected.
  void SetFallback(const Response& response);
  // A standing answer for every request for path that the script does not
  // take (replacing an earlier route of that path). ClearRoutes drops all.
  void Route(const std::string& path, const Response& response);
  // A route that answers its requests with the responses in turn, the last
  // one for every request after.
  void RouteInTurn(const std::string& path, const std::vector<Response>& responses);
  void ClearRoutes();

  // The bytes of bodies sent so far (what a client was sent, whether or not
  // it read them).
  uint64_t BodyBytesSent() const;

  // An address on 127.0.0.1 where nothing listens: a port this server holds
  // bound without listening, so every connection to it is refused and no
  // other program can take the port while the server lives.
  std::wstring RefusedUrl(const std::string& path) const;

  // Proxy mode: every request line must carry an absolute URI
  // ("GET http://host/path HTTP/1.1"); one that does not is unexpected. With
  // credentials given, a request without "Proxy-Authorization: Basic
  // base64(user:password)" is answered 407 with a Basic challenge (the
  // script entry stays queued), and a wrong one is unexpected.
  void EnableProxyMode(const std::string& user = std::string(), const std::string& password = std::string());

  // Requests seen so far, in arrival order (407 challenges included).
  std::vector<Request> Requests() const;
  size_t RequestCount() const;

  // See the script above; off by default.
  void KeepConnectionsOpen(bool keep);
  // Connections taken so far.
  int ConnectionCount() const;

  // With false, requests are still counted and answered but no longer kept
  // for Requests(): a test that measures the process's memory over many
  // requests sees none of the server's. On by default.
  void KeepRequests(bool keep);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// "Basic " + base64(user ":" password), as a proxy expects it.
std::string BasicCredentials(const std::string& user, const std::string& password);

}  // namespace testhttp
