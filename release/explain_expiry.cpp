/*
 * Words the validity lines for a manifest from its signed and expires values. A missing or
 * unreadable expiry ends the answer early; otherwise release_expiry::AcceptExpiry gives the
 * verdict, and the machine's clock serves for the distance shown and for noticing that it lags the
 * signing time.
 */
#include "release/explain_expiry.h"

#include <cstdint>

#include "foundation/base/clock.h"
#include "foundation/formats/utc_time.h"
#include "product/release_expiry.h"
#include "release/release_times.h"

namespace release {

std::vector<std::wstring> ExpiryLines(manifest::Manifest& loaded) {
  std::vector<std::wstring> lines;
  const bool hasSigned = loaded.HasValue(L"main", L"signed");
  const bool hasExpires = loaded.HasValue(L"main", L"expires");
  if (!hasSigned && !hasExpires) return lines;
  const std::wstring signedText = loaded.ReadText(L"main", L"signed");
  const std::wstring expiresText = loaded.ReadText(L"main", L"expires");
  const std::uint64_t now = clock_seam::Clock().SystemTimeNow();
  std::wstring line = L"validity: ";
  line += hasSigned ? L"signed " + signedText : L"no signing time";
  if (!hasExpires) {
    lines.push_back(line + L"; no expiry, so it holds until a newer release replaces it");
    return lines;
  }
  std::uint64_t expires = 0;
  std::uint64_t signedAt = 0;
  if (!utc_time::Parse(expiresText, &expires)) {
    lines.push_back(line + L"; expires=" + expiresText +
                    L" is no UTC time, so a component built for signed releases refuses it (0xA0070020)");
    return lines;
  }
  line += L", expires " + expiresText;
  // A day of lag is tolerated: with signing on 5 March at 12:00, a clock at 4 March 13:00 is not
  // behind, one at 3 March 13:00 is. An absent or unreadable signing time leaves this false.
  // Adding to now avoids the unsigned wrap that subtracting from a small signedAt could cause.
  const bool behind = hasSigned && utc_time::Parse(signedText, &signedAt) && now + utc_time::kDay < signedAt;
  const std::wstring* expiresValue = &expiresText;
  const std::wstring* signedValue = hasSigned ? &signedText : nullptr;
  // When the clock is behind, the distance runs from the signing time, the same moment that the
  // second line names as the one judged.
  if (SUCCEEDED(release_expiry::AcceptExpiry(L"", expiresValue, signedValue))) {
    line += L" (" + Distance(behind ? signedAt : now, expires) + L"): it holds by this machine's clock";
  } else {
    line += L" (" + Distance(behind ? signedAt : now, expires) +
            L"): past, so a component built for signed releases refuses it (0xA0070020)";
  }
  lines.push_back(line);
  if (behind) {
    lines.push_back(L"validity: this machine's clock (" + utc_time::Format(now) +
                    L") is more than a day behind the signing time; the component judges the release at its "
                    L"signing time");
  }
  return lines;
}

}  // namespace release
