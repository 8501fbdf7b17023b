#pragma once
// The stacks' tables as a test counts them: every entry point the
// system's, except that opening a session and opening a connection are
// counted on the way. While the object lives, the stack it is made for is
// forced (transfer::ForceHttpStackForTest) and its requests go through the
// counting tables (transfer::SetHttpApisForTest).

#include <atomic>

#include "transfer/http_backend.h"

namespace testsupport {

class CountingHttpApi {
 public:
  explicit CountingHttpApi(transfer::ForcedHttpStack stack);
  ~CountingHttpApi();
  CountingHttpApi(const CountingHttpApi&) = delete;
  CountingHttpApi& operator=(const CountingHttpApi&) = delete;

  int Sessions() const { return sessions.load(); }
  int Connections() const { return connections.load(); }

  // The counts; static because the stacks call plain functions.
  static std::atomic<int> sessions;
  static std::atomic<int> connections;
};

// The counting tables, one per stack (each in a file of its own: the two
// stacks' headers do not go together).
const transfer::WinHttpApi* CountingWinHttpTable();
const transfer::WinInetApi* CountingWinInetTable();

}  // namespace testsupport
