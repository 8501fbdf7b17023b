/*
 * Zeroes the shared counters, then forces one stack and installs both counting tables; the
 * destructor takes them back. The counters belong to the class, so objects must not overlap.
 */
#include "tests/support/counting_http_api.h"

namespace testsupport {

std::atomic<int> CountingHttpApi::sessions{0};
std::atomic<int> CountingHttpApi::connections{0};

CountingHttpApi::CountingHttpApi(transfer::ForcedHttpStack stack) {
  sessions = 0;
  connections = 0;
  transfer::ForceHttpStackForTest(stack);
  transfer::SetHttpApisForTest(CountingWinHttpTable(), CountingWinInetTable());
}

CountingHttpApi::~CountingHttpApi() {
  transfer::SetHttpApisForTest(nullptr, nullptr);
  transfer::ForceHttpStackForTest(transfer::ForcedHttpStack::kProcessChoice);
}

}  // namespace testsupport
