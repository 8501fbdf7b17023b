/*
 * Judges one release in a single pass: the expiry is parsed first, then a time to judge by is
 * chosen, and the two are compared. That time is the clock seam's, unless the clock lags the
 * signing time by more than the slack.
 */
#include "product/release_expiry.h"

#include <cstdint>

#include "foundation/base/clock.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/formats/utc_time.h"

namespace release_expiry {
namespace {

// How far behind the signing time a clock may be before it counts as wrong
// rather than merely unsynchronised.
constexpr std::uint64_t kClockSlack = utc_time::kDay;

}  // namespace

HRESULT AcceptExpiry(const std::wstring& manifestName, const std::wstring* expires, const std::wstring* signedAt) {
  if (expires == nullptr) return S_OK;
  std::uint64_t expiresAt = 0;
  // An expiry that is present but unreadable refuses the release, whereas a missing one has
  // already passed above.
  if (!utc_time::Parse(*expires, &expiresAt)) {
    GetLog()->WriteLog(L"AcceptExpiry: %s expires=%s is no UTC time, refused", manifestName.c_str(), expires->c_str());
    return result::kReleaseExpired;
  }
  const std::uint64_t clock = clock_seam::Clock().SystemTimeNow();
  std::uint64_t now = clock;
  std::uint64_t signedTime = 0;
  // An unreadable signing time refuses nothing: now stays at the clock. With signing on day 10, a
  // clock at day 5 gives 5 + 1 < 10 and is replaced by day 10; one at day 9 gives 10 < 10, which
  // is false, and is kept.
  if (signedAt != nullptr && !utc_time::Parse(*signedAt, &signedTime)) {
    GetLog()->WriteLog(L"AcceptExpiry: %s signed=%s is no UTC time; the clock is not compared with it",
                       manifestName.c_str(), signedAt->c_str());
  } else if (signedAt != nullptr && clock + kClockSlack < signedTime) {
    GetLog()->WriteLog(L"AcceptExpiry: this machine's clock (%s) is more than a day behind the signing time of %s "
                       L"(%s); the release is judged at its signing time",
                       utc_time::Format(clock).c_str(), manifestName.c_str(), signedAt->c_str());
    now = signedTime;
  }
  // Strictly less: at the very moment of expiry the release is already refused.
  if (now < expiresAt) return S_OK;
  GetLog()->WriteLog(L"AcceptExpiry: %s expired at %s, it is %s, refused", manifestName.c_str(), expires->c_str(),
                     utc_time::Format(now).c_str());
  return result::kReleaseExpired;
}

}  // namespace release_expiry
