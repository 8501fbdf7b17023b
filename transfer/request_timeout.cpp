/*
 * Answers how long requests wait, taking a test's value when one is set and the header's constant
 * otherwise. The three values are independent atomics, so relaxed order is enough.
 */
#include "transfer/request_timeout.h"

#include <atomic>

namespace transfer {
namespace {

// Requests start on any thread; each test value is read as a whole.
std::atomic<DWORD> g_testTimeoutMs{0};
std::atomic<DWORD> g_testSilenceLimitMs{0};
std::atomic<DWORD> g_testSilenceNoticeMs{0};

// Zero means "not set": 50 gives 50, while 0 gives builtIn, so no test can ask for a zero wait.
DWORD OrBuiltIn(const std::atomic<DWORD>& test, DWORD builtIn) {
  const DWORD value = test.load(std::memory_order_relaxed);
  return value != 0 ? value : builtIn;
}

}  // namespace

DWORD RequestTimeoutMs() { return OrBuiltIn(g_testTimeoutMs, kRequestTimeoutMs); }
DWORD SilenceLimitMs() { return OrBuiltIn(g_testSilenceLimitMs, kSilenceLimitMs); }
DWORD SilenceNoticeMs() { return OrBuiltIn(g_testSilenceNoticeMs, kSilenceNoticeMs); }

void SetRequestTimeoutForTest(DWORD ms) { g_testTimeoutMs.store(ms, std::memory_order_relaxed); }

void SetSilenceForTest(DWORD limitMs, DWORD noticeMs) {
  g_testSilenceLimitMs.store(limitMs, std::memory_order_relaxed);
  g_testSilenceNoticeMs.store(noticeMs, std::memory_order_relaxed);
}

}  // namespace transfer
