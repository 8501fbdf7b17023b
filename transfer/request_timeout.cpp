#include "transfer/request_timeout.h"

#include <atomic>

namespace transfer {
namespace {

// Requests start on any thread; the test's value is read as a whole.
std::atomic<DWORD> g_testTimeoutMs{0};

}  // namespace

DWORD RequestTimeoutMs() {
  const DWORD test = g_testTimeoutMs.load(std::memory_order_relaxed);
  return test != 0 ? test : kRequestTimeoutMs;
}

void SetRequestTimeoutForTest(DWORD ms) { g_testTimeoutMs.store(ms, std::memory_order_relaxed); }

}  // namespace transfer
